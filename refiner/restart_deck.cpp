#include "refiner/restart_deck.h"

#include <string>
#include <vector>

#include "common/console.h"
#include "refiner/inline_basis.h"
#include "refiner/job_cards.h"
#include "refiner/log_markers.h"

namespace refiner {

namespace {

void writeHeadCard(common::TextWriter& deck, const HeadCard& card) {
    deck.writeLine(cardText(card.line));
    if (!card.opensData) return;
    for (int i = 0; i < card.dataHead.count; ++i) deck.writeLine(cardText(card.dataHead.lines[i]));
}

/// The geometry into the deck, each atom's line followed by the atom's
/// basis where the input gives the basis inside $DATA. Basis sets that do
/// not pair with the geometry's atoms are left out, and said so.
void writeGeometry(RefinerRun& run) {
    std::vector<std::string> names;
    for (const std::string& line : run.geometryLines) {
        const std::size_t first = line.find_first_not_of(' ');
        names.push_back(first == std::string::npos ? "" : line.substr(first, line.find(' ', first) - first));
    }
    CardSource& cards = jobCards(run);
    const InlineBasis basis = run.geometryLines.empty() ? InlineBasis{} : readInlineBasis(run, cards, names);
    run.basisLeftOut = basis.any && !basis.paired;
    for (std::size_t i = 0; i < run.geometryLines.size(); ++i) {
        run.deckFile.writeLine(run.geometryLines[i]);
        if (basis.paired) writeAtomBasis(cards, basis.atoms[i], run.deckFile);
    }
    run.geometryLines.clear();
}

/// The groups that the log echoes after the $DATA group's $END card, up to
/// the last one that the echo shows whole, card by card, upper-cased.
void writeLaterGroups(RefinerRun& run) {
    if (!run.hasLaterGroups) return;
    CardSource& cards = jobCards(run);
    cards.seek(run.dataEndCard);
    cards.skipLine();
    std::string line;
    while (!cards.atEnd() && cards.place() <= run.lastGroupCard) {
        line = common::upperCased(cards.readUpTo(markers::maxLine));
        run.deckFile.writeLine(cardText(line));
        cards.skipLine();
    }
}

}  // namespace

void writeDeckHead(RefinerRun& run) {
    if (!run.deckHeadHasCards) return;
    CardSource& cards = jobCards(run);
    cards.seek(run.firstCard);
    HeadCard card;
    // The same cards as the first pass took, read by the same rules.
    while (cards.passToCard() && cards.place() <= run.lastDeckCard) {
        readHeadCard(cards, card);
        writeHeadCard(run.deckFile, card);
        if (card.opensData) return;
        cards.skipLine();
    }
}

void addGeometryLine(RefinerRun& run, std::string_view line) {
    if (!run.keptStep.geometryComplete) return;
    run.geometryLines.emplace_back(line);
    ++run.geometryLinesWritten;
}

void writeDeckBody(RefinerRun& run) {
    writeGeometry(run);
    run.deckFile.writeLine(" $END");
    writeLaterGroups(run);
}

void reportDeck(RefinerRun& run) {
    common::Console& out = common::console();
    if (run.echoCutShort) {
        out.writeLine(run.logName + " shows only the first " + std::to_string(run.echo.cards) + " input cards and " +
                      companionName(run, ".inp") + " is not its input - the deck lacks the rest");
        run.exitStatus = 1;
    }
    if (!run.dataCardSeen) out.writeLine(run.logName + " shows no $DATA card - the deck is incomplete");
    if (run.basisLeftOut) out.writeLine(run.logName + ": the basis sets inside $DATA are not in the deck");
    if (!run.cutGroup.empty()) {
        out.writeLine(run.logName + " shows only part of " + run.cutGroup + " - it is not in the deck");
    }
}

}  // namespace refiner
