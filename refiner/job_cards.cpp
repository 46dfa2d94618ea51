#include "refiner/job_cards.h"

#include <memory>

#include "refiner/gamess_cards.h"
#include "refiner/log_markers.h"

namespace refiner {

bool isC1PointGroup(std::string_view pointGroupLine) {
    return pointGroupLine.find(markers::pointGroupC1Lower) != std::string_view::npos ||
           pointGroupLine.find(markers::pointGroupC1Upper) != std::string_view::npos;
}

CardSource& jobCards(RefinerRun& run) {
    if (!run.cards) run.cards = std::make_unique<CardSource>(run.files.logFile);
    run.cards->readLogAlone();
    if (run.job.inputContinuesEcho) run.cards->continueWith(run.echo, *run.runInput, run.job.inputResumeOffset);
    return *run.cards;
}

std::string_view cardText(std::string_view logLine) {
    return logLine.size() > markers::cardTextColumn ? logLine.substr(markers::cardTextColumn) : std::string_view{};
}

bool isCommentCard(std::string_view logLine) { return cards::isCommentCard(cardText(logLine)); }

void readHeadCard(CardSource& log, HeadCard& card) {
    card.line = cards::upperCasedOutsideQuotes(log.readUpTo(markers::maxLine));
    card.opensData = cards::groupOpenedBy(cardText(card.line)) == markers::dataGroup;
    if (!card.opensData) return;
    DataHead& head = card.dataHead;
    log.skipLine();  // the rest of the $DATA card's own line
    head.place = log.place();
    head.count = 0;
    do {
        head.present[head.count] = !log.atEnd();
        head.lines[head.count].assign(log.readUpTo(markers::maxLine));
        log.skipLine();
        ++head.count;
    } while (head.count < 2 || (head.count == 2 && !isC1PointGroup(head.lines[1])));
}

}  // namespace refiner
