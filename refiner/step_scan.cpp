#include "refiner/step_scan.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_cause.h"
#include "common/file_ops.h"
#include "refiner/archive_contents.h"
#include "refiner/card_source.h"
#include "refiner/gamess_cards.h"
#include "refiner/job_cards.h"
#include "refiner/log_markers.h"
#include "refiner/stop_codes.h"

namespace refiner {

namespace {


/// State of the search for cards that only the search needs.
struct CardScan {
    HeadCard card;
    bool dataGroupSeen = false;   ///< the $DATA card has been met; no card is copied after it
    bool followingEcho = false;   ///< every line since the $DATA card has been an echoed card
    bool dataGroupEnded = false;  ///< the $DATA group's $END card has been met
    std::string openGroup;        ///< the group that a card has opened and none has ended yet
    std::string laterCard;
};

/// Follows the groups of the cards, as GAMESS finds them, and notes what
/// they ask for. `text`: an upper-cased card that is no comment.
void watchGroups(RefinerRun& run, CardScan& scan, std::string_view text) {
    JobInput& input = run.job.input;
    std::size_t endFrom = 0;
    if (scan.openGroup.empty()) {
        scan.openGroup = cards::groupOpenedBy(text);
        if (scan.openGroup.empty()) return;  // text of no group
        endFrom = 1 + scan.openGroup.size();
        if (scan.openGroup == "$FMO") input.fmo = true;
        if (scan.openGroup == "$FMOXYZ") input.fmoCoordinates = true;
        if (scan.openGroup == "$EFRAG") input.fragments = true;
        if (scan.openGroup == "$GRAD") input.gradient = true;
        if (scan.openGroup == "$GUESS") input.guessGroup = true;
        if (scan.openGroup == "$STATPT") input.statptGroup = true;
    }
    const std::string_view group = scan.openGroup;
    if (group == markers::contrlGroup) {
        if (const std::string coord = cards::keywordValue(text, "COORD"); !coord.empty()) input.coord = coord;
        if (const std::string units = cards::keywordValue(text, "UNITS"); !units.empty()) {
            input.bohrUnits = units == "BOHR";
        }
        if (const std::string scftyp = cards::keywordValue(text, "SCFTYP"); !scftyp.empty()) input.scftyp = scftyp;
        if (const std::string cityp = cards::keywordValue(text, "CITYP"); !cityp.empty()) input.cityp = cityp;
        if (const std::string runtyp = cards::keywordValue(text, "RUNTYP"); !runtyp.empty()) input.runtyp = runtyp;
        run.job.zmatrixMode = input.coord == "ZMT" || input.coord == "ZMTMPC";
        run.job.mopacZmatrix = input.coord == "ZMTMPC";
    } else if (group == "$BASIS" &&
               (!cards::keywordValue(text, "GBASIS").empty() || !cards::keywordValue(text, "BASNAM").empty())) {
        input.namedBasis = true;
    } else if (group == "$EFRAG" && cards::keywordValue(text, "COORD") == "INT") {
        input.internalFragments = true;
    } else if (group == "$GUESS") {
        input.guessKeyword = input.guessKeyword || !cards::keywordValue(text, "GUESS").empty();
        input.norbKeyword = input.norbKeyword || !cards::keywordValue(text, "NORB").empty();
    } else if (group == "$STATPT") {
        input.hessKeyword = input.hessKeyword || !cards::keywordValue(text, "HESS").empty();
    }
    if (cards::groupEndIn(text, endFrom) != std::string_view::npos) scan.openGroup.clear();
}

/// The echo of the input ends: a group it had begun to show is cut off.
void endEcho(RefinerRun& run, CardScan& scan) {
    scan.followingEcho = false;
    if (!scan.openGroup.empty() && scan.dataGroupEnded) run.job.cutGroup = scan.openGroup;
}

/// An echoed card after the $DATA card's head (`line`, as read): first the
/// rest of the $DATA group up to its $END card, then the groups after it.
void takeLaterCard(RefinerRun& run, CardScan& scan, std::string_view line, CardPlace place) {
    const std::string card = common::upperCased(line);
    if (isCommentCard(card)) return;
    const std::string_view text = cardText(card);
    if (!scan.dataGroupEnded) {
        if (cards::endsDataGroup(text)) {
            scan.dataGroupEnded = true;
            run.job.dataGroupClosed = true;
            run.job.dataEndCard = place;
            scan.openGroup.clear();
        }
        return;
    }
    const bool wasOpen = !scan.openGroup.empty();
    watchGroups(run, scan, text);
    if (scan.openGroup.empty() && (wasOpen || !cards::groupOpenedBy(text).empty())) {
        run.job.hasLaterGroups = true;
        run.job.lastGroupCard = place;
    }
}

/// A card before the $DATA card's head: part of the deck's head. For the
/// $DATA card the lines of the group's head are read too, and then the line
/// after them, the first that may be a later card.
void takeHeadCard(RefinerRun& run, CardScan& scan, CardSource& cards, CardPlace place) {
    readHeadCard(cards, scan.card);
    if (!run.job.deckHeadHasCards) run.job.firstCard = place;
    run.job.deckHeadHasCards = true;
    run.job.lastDeckCard = place;
    if (!isCommentCard(scan.card.line) && !scan.card.opensData) watchGroups(run, scan, cardText(scan.card.line));
    if (!scan.card.opensData) {
        if (scan.openGroup.empty()) run.job.lastWholeHeadCard = place;
        return;
    }

    scan.dataGroupSeen = true;
    scan.openGroup = "$DATA";
    run.job.dataCardSeen = true;
    run.job.input.pointGroupC1 = isC1PointGroup(scan.card.dataHead.lines[1]);
    scan.followingEcho = true;
    const DataHead& head = scan.card.dataHead;
    for (int i = 0; i < head.count; ++i) {
        if (head.present[i] && !head.lines[i].starts_with(markers::echoedCard)) scan.followingEcho = false;
    }
    if (cards.atEnd()) return;
    const CardPlace passed = cards.place();
    run.job.dataBody = passed;
    scan.laterCard.assign(cards.readUpTo(markers::maxLine));
    if (!scan.followingEcho) return;
    if (scan.laterCard.starts_with(markers::echoedCard)) {
        takeLaterCard(run, scan, scan.laterCard, passed);
    } else {
        endEcho(run, scan);
    }
}

/// True when the FINAL STEP banner, as trovik writes it, stands right before
/// the step header at `offset`: the log has been trimmed before.
bool bannerStandsBefore(common::TextReader& log, std::uint64_t offset) {
    // An empty line, the banner and an empty line, as trimLog writes them.
    const std::string_view written[] = {"", markers::finalStepBanner, ""};
    return log.linesWrittenBefore(offset, written);
}

/// The step to keep: the last one whose block (in the mode of the job) is
/// complete; without any, the last step, from which no geometry is taken.
/// A Z-matrix run whose steps print no Z-matrix takes the block of all
/// atoms, from which its Z-matrix is computed.
void chooseKeptStep(RefinerRun& run, const StepsFound& steps, bool best) {
    run.firstStepLine = steps.firstStepLine;
    run.lastStepLine = steps.lastStep.line;
    run.jobFirstStepOffset = steps.firstStepOffset;
    // With --best, the step GAMESS advises: of smallest RMS gradient for a
    // saddle-point search, of lowest energy for any other.
    const bool saddlePoint = run.job.input.runtyp == "SADPOINT";
    const CompleteSteps& complete = !best ? steps.complete : saddlePoint ? steps.smallestRms : steps.lowestEnergy;
    run.bestFound = false;
    StepPlace chosen;
    if (run.job.zmatrixMode && !complete.zmatrix.geometryComplete && complete.allAtoms.geometryComplete) {
        run.kept.geometryFrom = GeometrySource::ZmatrixFromAtoms;
        chosen = complete.allAtoms;
    } else if (run.job.zmatrixMode) {
        run.kept.geometryFrom = GeometrySource::ZmatrixBlock;
        chosen = complete.zmatrix;
    } else if (run.job.input.fragmentsOnly()) {
        run.kept.geometryFrom = GeometrySource::FragmentsOnly;
        chosen = complete.fragments;
    } else if (run.job.input.fragments) {
        run.kept.geometryFrom = GeometrySource::CartesianBlock;
        chosen = complete.cartesianWithFragments;
    } else {
        run.kept.geometryFrom = GeometrySource::CartesianBlock;
        chosen = complete.cartesian;
    }
    if (best && !chosen.geometryComplete) {
        // No complete step prints its search line: the last complete one.
        chooseKeptStep(run, steps, false);
        return;
    }
    run.bestFound = best;
    run.kept.place = chosen.geometryComplete ? chosen : steps.lastStep;
    // A log with a single step has been trimmed already; so has one whose
    // kept step is its first, behind the banner: nothing would be cut.
    run.alreadyPrepared =
        run.firstStepLine == run.lastStepLine ||
        (run.kept.place.line == run.firstStepLine && bannerStandsBefore(run.files.logFile, steps.firstStepOffset));
}

/// Finds the echo of the job and, when baseName.inp beside the log is the
/// input the job ran (its cards begin with the echoed ones), has the cards
/// past the echo read from it.
void findRunInput(RefinerRun& run) {
    run.echo = findEchoBlock(run.files.logFile, run.jobOffset);
    run.job.inputContinuesEcho = false;
    bool matched = false;
    if (run.echo.found && run.files.hadInp && !run.runInput) {
        run.runInput = std::make_unique<common::TextReader>();
        if (!run.runInput->tryOpen(companionName(run, ".inp"))) run.runInput.reset();
    }
    if (run.echo.found && run.runInput) {
        const InputMatch match = matchInput(run.files.logFile, run.echo, *run.runInput);
        matched = match.matches;
        run.job.inputContinuesEcho = match.matches && match.hasMoreCards;
        run.job.inputResumeOffset = match.resumeOffset;
    }
    run.job.echoCutShort = run.echo.cards >= echoedCardLimit && !matched;
}

/// Forgets what the cards of one job told, for those of another.
void forgetCards(RefinerRun& run) { run.job = JobCards{}; }

}  // namespace

LineRange scanEchoedCards(RefinerRun& run) {
    CardSource& cards = jobCards(run);
    CardScan scan;
    cards.seek({false, run.jobOffset});
    // The cards before the $DATA card go to the deck's head, wherever in
    // the log they stand.
    while (cards.passToCard()) {
        takeHeadCard(run, scan, cards, cards.place());
        if (scan.dataGroupSeen) break;
        cards.skipLine();
        if (cards.atEnd()) return {};
    }
    if (!scan.dataGroupSeen) {
        // A deck without $DATA (a run of fragments alone) ends with the
        // last group that the cards show whole.
        if (!scan.openGroup.empty()) run.job.cutGroup = scan.openGroup;
        return {};
    }
    // The line after the group's head has been read; from here on the echo
    // is followed line by line, up to the first line that is no card.
    cards.skipLine();
    const CardPlace headEnd = cards.place();
    const CardPlace& headStart = scan.card.dataHead.place;
    // Lines of the log read as the group's head are no step headers.
    const LineRange dataHead =
        headStart.inInput ? LineRange{} : LineRange{headStart.offset, headEnd.inInput ? run.echo.to : headEnd.offset};
    while (scan.followingEcho && !cards.atEnd()) {
        const CardPlace place = cards.place();
        scan.laterCard.assign(cards.readUpTo(markers::maxLine));
        if (!scan.laterCard.starts_with(markers::echoedCard)) break;
        takeLaterCard(run, scan, scan.laterCard, place);
        cards.skipLine();
    }
    if (scan.followingEcho) endEcho(run, scan);
    return dataHead;
}

namespace {

/// A log whose echo is cut, beside a baseName.inp that is not its input
/// but the very deck that baseName.zip holds: trovik's own deck of an
/// earlier run on this log, unpacked again with it. It has every card a
/// new deck would lack, so it stays the deck.
void keepEarlierDeck(RefinerRun& run) {
    if (!run.job.echoCutShort || !run.files.hadInp) return;
    const std::string zipName = companionName(run, ".zip");
    if (!common::canOpenForReading(zipName)) return;
    const std::string deck = companionName(run, ".inp");
    if (!archiveHolds(listArchive(zipName, {lastPathComponent(deck)}), deck)) return;
    run.earlierDeckKept = true;
    run.job.echoCutShort = false;
}

}  // namespace

void scanSteps(RefinerRun& run) { scanSteps(run, ScanWays{}); }

void scanSteps(RefinerRun& run, const ScanWays& ways) {
    common::TextReader& log = run.files.logFile;
    std::uint64_t size = run.files.originalLogSize;
    log.tryMeasure(size);
    findRunInput(run);
    const LineRange dataHead = scanEchoedCards(run);
    const StepsFound steps = findSteps(log, size, dataHead, ways.workers != 0 ? ways.workers : searchWorkersFor(size));
    if (!steps.any) {
        const std::string content = common::describeUnreadableContent(run.files.logName);
        stopWithCause(StopCode::NoStepHeader, run.files.logName,
                      content.empty() ? "not a GAMESS log (no geometry search found)" : content);
    }
    chooseKeptStep(run, steps, run.best);
    // A log of several jobs: the deck's cards are those of the job whose
    // step is kept, its echo the last before that step.
    const JobPlace& job = run.kept.place.job;
    if (job.echoSeen && job.echoOffset > steps.firstStepOffset) {
        forgetCards(run);
        run.jobOffset = job.echoOffset;
        findRunInput(run);
        scanEchoedCards(run);
        chooseKeptStep(run, steps, run.best);
        run.laterJobHeadFrom = job.echoOffset;
        run.laterJobHeadTo = job.firstStepSeen ? job.firstStepOffset : job.echoOffset;
        run.jobFirstStepOffset = run.laterJobHeadTo;
    }
    keepEarlierDeck(run);
}

}  // namespace refiner
