#include "refiner/step_scan.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "refiner/log_markers.h"
#include "refiner/stop_codes.h"

namespace refiner {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

/// Columns 13 to 200 of a log line: the text of an echoed card (empty when
/// the line is shorter).
std::string_view cardText(std::string_view logLine) {
    return logLine.size() > markers::cardTextColumn ? logLine.substr(markers::cardTextColumn) : std::string_view{};
}

/// True for an echoed card that GAMESS reads as a comment: its text, from
/// column 13, begins with '!' after any blanks. Comments often describe the
/// job ("the $DATA group", "CONTRL ... ZMT") and must not be taken for cards.
bool isCommentCard(std::string_view logLine) {
    const std::string_view text = cardText(logLine);
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string_view::npos && text[first] == markers::commentMark;
}

bool isC1(std::string_view pointGroupLine) {
    return contains(pointGroupLine, markers::pointGroupC1Lower) || contains(pointGroupLine, markers::pointGroupC1Upper);
}

/// The lines after the $DATA card that belong to the deck's head, as read:
/// the title, the point group and, unless that is C1, the line GAMESS
/// expects after other groups.
struct DataHead {
    std::string lines[3];
    bool present[3] = {};  ///< the line is in the log (a read at its end gives an empty one)
    int count = 0;
};

/// One card of the deck's head: upper-cased, columns 1 to 200, and for the
/// $DATA card the lines of its group's head.
struct HeadCard {
    std::string line;
    bool opensData = false;
    DataHead dataHead;
};

/// Reads the card whose first characters, `prefix`, have been read; for the
/// $DATA card also the group's head, which leaves the log at the start of
/// the line after it.
void readHeadCard(common::TextReader& log, std::string_view prefix, HeadCard& card) {
    card.line.assign(prefix);
    card.line += log.readUpTo(markers::maxLine - prefix.size());
    card.line = common::upperCased(card.line);
    card.opensData = !isCommentCard(card.line) && contains(card.line, markers::dataCard);
    if (!card.opensData) return;
    DataHead& head = card.dataHead;
    log.skipLine();  // the rest of the $DATA card's own line
    head.count = 0;
    do {
        head.present[head.count] = !log.atEnd();
        head.lines[head.count].assign(log.readUpTo(markers::maxLine));
        log.skipLine();
        ++head.count;
    } while (head.count < 2 || (head.count == 2 && !isC1(head.lines[1])));
}

void writeHeadCard(common::TextWriter& deck, const HeadCard& card) {
    deck.writeLine(cardText(card.line));
    if (!card.opensData) return;
    for (int i = 0; i < card.dataHead.count; ++i) deck.writeLine(cardText(card.dataHead.lines[i]));
}

/// Follows one kind of geometry block through a step, from its marker line
/// to its closing line, looking at the lines as the second pass reads them:
/// a block is complete only when its closing line is in the log.
struct BlockWatch {
    enum class Stage { Before, Heading, Inside, Closed, Cut };
    std::string_view marker;
    int headingLines = 0;              ///< lines after the marker line that the second pass passes over
    bool closedByCoordinates = false;  ///< a " COORDINATES" line closes it, as an empty line does
    Stage stage = Stage::Before;
    int headingLeft = 0;
};

bool isOpen(const BlockWatch& watch) {
    return watch.stage == BlockWatch::Stage::Heading || watch.stage == BlockWatch::Stage::Inside;
}

/// `head`: the first characters of the line (enough for every marker), or
/// all of a shorter line.
void watchLine(BlockWatch& watch, std::string_view head) {
    using Stage = BlockWatch::Stage;
    switch (watch.stage) {
    case Stage::Before:
        if (!head.starts_with(watch.marker)) return;
        watch.headingLeft = watch.headingLines;
        watch.stage = watch.headingLeft > 0 ? Stage::Heading : Stage::Inside;
        return;
    case Stage::Heading:
        if (--watch.headingLeft == 0) watch.stage = Stage::Inside;
        return;
    case Stage::Inside:
        if (head.empty() || (watch.closedByCoordinates && head.starts_with(markers::coordinatesWord))) {
            watch.stage = Stage::Closed;
        }
        return;
    case Stage::Closed:
    case Stage::Cut: return;
    }
}

/// The most characters of a line that a block watch looks at.
constexpr std::size_t watchedLength = std::max({markers::zmatrixBlock.size(), markers::uniqueAtomsBlock.size(),
                                                markers::allAtomsBlock.size(), markers::coordinatesWord.size()});

/// The geometry blocks of a step: the Cartesian coordinates of the unique
/// atoms (with a column heading and a rule under the marker), of all atoms,
/// and the Z-matrix.
enum Block { UniqueAtoms, AllAtoms, Zmatrix, BlockCount };

void startWatching(BlockWatch (&blocks)[BlockCount]) {
    blocks[UniqueAtoms] = {markers::uniqueAtomsBlock, 2, true};
    blocks[AllAtoms] = {markers::allAtomsBlock, 2, true};
    blocks[Zmatrix] = {markers::zmatrixBlock, 0, false};
}

/// State of the pass that only the pass needs.
struct ScanState {
    std::uint64_t lineNumber = 0;
    bool firstStepPending = true;
    std::uint64_t firstStepOffset = 0;

    // The echoed cards.
    HeadCard card;
    bool dataGroupSeen = false;   ///< the $DATA card has been met; no card is copied after it
    bool followingEcho = false;   ///< every line since the $DATA card has been an echoed card
    bool dataGroupEnded = false;  ///< the $DATA group's $END card has been met
    bool inLaterGroup = false;    ///< a group after $DATA has opened and not yet ended
    std::string laterGroupName;
    bool inContrl = false;  ///< between the $CONTRL card and the card of its $END
    std::string laterCard;

    // The step being read, and the last ones whose block was complete.
    bool inStep = false;
    StepPlace step;
    BlockWatch blocks[BlockCount];
    StepPlace lastStep;
    StepPlace lastCartesianStep;  ///< geometryComplete: there is one
    StepPlace lastZmatrixStep;
};

bool anyBlockOpen(const ScanState& scan) {
    return std::any_of(std::begin(scan.blocks), std::end(scan.blocks), isOpen);
}

/// True while a block's heading lines are passed over: each of them counts.
bool anyBlockInHeading(const ScanState& scan) {
    return std::any_of(std::begin(scan.blocks), std::end(scan.blocks),
                       [](const BlockWatch& block) { return block.stage == BlockWatch::Stage::Heading; });
}

void watchBlocks(ScanState& scan, std::string_view line) {
    if (!scan.inStep) return;
    const std::string_view head = line.substr(0, std::min(line.size(), watchedLength));
    for (BlockWatch& block : scan.blocks) watchLine(block, head);
}

/// Ends the step being read: a block still open when the next header comes,
/// or the log ends, was cut off.
void endStep(ScanState& scan) {
    if (!scan.inStep) return;
    for (BlockWatch& block : scan.blocks) {
        if (isOpen(block)) block.stage = BlockWatch::Stage::Cut;
    }
    scan.step.hasUniqueAtoms = scan.blocks[UniqueAtoms].stage != BlockWatch::Stage::Before;
    const BlockWatch& cartesian = scan.blocks[scan.step.hasUniqueAtoms ? UniqueAtoms : AllAtoms];
    scan.step.geometryComplete = true;
    if (cartesian.stage == BlockWatch::Stage::Closed) scan.lastCartesianStep = scan.step;
    if (scan.blocks[Zmatrix].stage == BlockWatch::Stage::Closed) scan.lastZmatrixStep = scan.step;
    scan.step.geometryComplete = false;
    scan.lastStep = scan.step;
    scan.inStep = false;
}

void recordStepHeader(RefinerRun& run, ScanState& scan, std::uint64_t lineOffset) {
    endStep(scan);
    if (scan.firstStepPending) {
        run.firstStepLine = scan.lineNumber;
        scan.firstStepOffset = lineOffset;
        scan.firstStepPending = false;
    }
    run.lastStepLine = scan.lineNumber;
    scan.step = StepPlace{scan.lineNumber, lineOffset};
    startWatching(scan.blocks);
    scan.inStep = true;
}

/// "ZMT" on any card from the $CONTRL card to the one with its $END asks
/// for internal coordinates. `text`: an upper-cased card that is no comment.
void watchContrl(RefinerRun& run, ScanState& scan, std::string_view text) {
    std::size_t endFrom = 0;
    if (!scan.inContrl) {
        const std::size_t at = text.find(markers::contrlGroup);
        if (at == std::string_view::npos) return;
        scan.inContrl = true;
        endFrom = at + markers::contrlGroup.size();
    }
    if (contains(text, markers::zmatrixWord)) run.zmatrixMode = true;
    if (text.find(markers::groupEnd, endFrom) != std::string_view::npos) scan.inContrl = false;
}

/// The echo of the input ends: a group it had begun to show is cut off.
void endEcho(RefinerRun& run, ScanState& scan) {
    scan.followingEcho = false;
    if (scan.inLaterGroup) run.cutGroup = scan.laterGroupName;
}

/// An echoed card after the $DATA card's head (`line`, as read): first the
/// rest of the $DATA group up to its $END card, then the groups after it.
void takeLaterCard(RefinerRun& run, ScanState& scan, std::string_view line, std::uint64_t lineOffset) {
    const std::string card = common::upperCased(line);
    if (isCommentCard(card)) return;
    const std::string_view text = cardText(card);
    if (!scan.dataGroupEnded) {
        if (contains(text, markers::groupEnd)) {
            scan.dataGroupEnded = true;
            run.dataEndCardOffset = lineOffset;
        }
        return;
    }
    watchContrl(run, scan, text);
    if (!scan.inLaterGroup) {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos || text[first] != markers::groupMark) return;  // text between groups
        const std::string_view name = text.substr(first, text.find(' ', first) - first);
        if (name == markers::groupEnd) return;  // an end that closes nothing
        scan.inLaterGroup = true;
        scan.laterGroupName.assign(name);
        if (!contains(text.substr(first + name.size()), markers::groupEnd)) return;
    } else if (!contains(text, markers::groupEnd)) {
        return;
    }
    scan.inLaterGroup = false;
    run.hasLaterGroups = true;
    run.lastGroupCardOffset = lineOffset;
}

/// A card before the $DATA card's head: part of the deck's head. For the
/// $DATA card the lines of the group's head are read too (and counted), and
/// then the line after them, which the pass does not examine for steps.
void takeHeadCard(RefinerRun& run, ScanState& scan, std::string_view prefix, std::uint64_t lineOffset) {
    readHeadCard(run.logFile, prefix, scan.card);
    if (!run.deckHeadHasCards) run.firstCardOffset = lineOffset;
    run.deckHeadHasCards = true;
    run.lastDeckCardOffset = lineOffset;
    if (!isCommentCard(scan.card.line)) watchContrl(run, scan, cardText(scan.card.line));
    if (!scan.card.opensData) return;

    scan.dataGroupSeen = true;
    run.dataCardSeen = true;
    scan.followingEcho = true;
    const DataHead& head = scan.card.dataHead;
    for (int i = 0; i < head.count; ++i) {
        ++scan.lineNumber;
        if (!head.present[i]) continue;
        watchBlocks(scan, head.lines[i]);
        if (!head.lines[i].starts_with(markers::echoedCard)) scan.followingEcho = false;
    }
    ++scan.lineNumber;
    if (run.logFile.atEnd()) return;
    const std::uint64_t passedOffset = run.logFile.position();
    scan.laterCard.assign(run.logFile.readUpTo(markers::maxLine));
    watchBlocks(scan, scan.laterCard);
    if (!scan.followingEcho) return;
    if (scan.laterCard.starts_with(markers::echoedCard)) {
        takeLaterCard(run, scan, scan.laterCard, passedOffset);
    } else {
        endEcho(run, scan);
    }
}

/// Decides on the first 8 characters of a line whether it is a step header;
/// only a line that may be of the newest form is read further.
bool isStepHeader(RefinerRun& run, std::string_view prefix) {
    if (prefix == markers::stepHeader || prefix == markers::fireflyStepHeader) return true;
    if (prefix != markers::searchPointStepHeader.substr(0, markers::stepHeaderPrefix)) return false;
    const std::string_view rest = markers::searchPointStepHeader.substr(markers::stepHeaderPrefix);
    return run.logFile.readUpTo(rest.size()) == rest;
}

/// The first 8 characters of every line the pass looks at more closely; all
/// other lines are only counted. Echoed cards matter until $DATA (after it,
/// the echo is followed line by line, as is a geometry block).
constexpr std::string_view headsBeforeData[] = {
    markers::echoedCard,
    markers::stepHeader,
    markers::fireflyStepHeader,
    markers::searchPointStepHeader.substr(0, markers::stepHeaderPrefix),
    markers::uniqueAtomsBlock.substr(0, markers::stepHeaderPrefix),
    markers::zmatrixBlock.substr(0, markers::stepHeaderPrefix),
};
constexpr std::span<const std::string_view> headsAfterData = std::span(headsBeforeData).subspan(1);
static_assert(markers::stepHeaderPrefix == common::TextReader::lineHeadLength);
static_assert(markers::allAtomsBlock.starts_with(headsBeforeData[4]));

bool mayOpenBlock(std::string_view prefix) { return prefix == headsBeforeData[4] || prefix == headsBeforeData[5]; }

/// A line that may matter to a block: its first characters, read on from
/// the prefix already read, are handed to the block watches. Only a line
/// that may hold a marker or the " COORDINATES" that closes a block is read
/// further: for any other, its first 8 characters say all a watch asks.
void watchLineFrom(RefinerRun& run, ScanState& scan, std::string_view prefix) {
    if (!scan.inStep) return;
    if (!mayOpenBlock(prefix) || prefix.size() < markers::stepHeaderPrefix) {
        // No marker and no " COORDINATES": only an open block can take note,
        // of an empty line that closes it, or of a line of its heading.
        for (BlockWatch& block : scan.blocks) {
            if (isOpen(block)) watchLine(block, prefix);
        }
        return;
    }
    char head[watchedLength];
    std::copy(prefix.begin(), prefix.end(), head);
    const std::string_view rest = run.logFile.readUpTo(watchedLength - prefix.size());
    std::copy(rest.begin(), rest.end(), head + prefix.size());
    watchBlocks(scan, std::string_view(head, prefix.size() + rest.size()));
}

/// True when the FINAL STEP banner, as trovik writes it, stands right before
/// the step header at `offset`: the log has been trimmed before.
bool bannerStandsBefore(common::TextReader& log, std::uint64_t offset) {
    std::string banner = "\r\n";
    banner += markers::finalStepBanner;
    banner += "\r\n\r\n";
    if (offset < banner.size()) return false;
    const bool hasHead = offset > banner.size();
    log.seek(offset - banner.size() - (hasHead ? 1 : 0));
    if (hasHead && log.readByte() != common::lineFeed) return false;
    for (char expected : banner) {
        if (log.readByte() != static_cast<unsigned char>(expected)) return false;
    }
    return true;
}

/// The step to keep: the last one whose block (in the mode of the job) is
/// complete; without any, the last step, from which no geometry is taken.
void chooseKeptStep(RefinerRun& run, const ScanState& scan) {
    const StepPlace& complete = run.zmatrixMode ? scan.lastZmatrixStep : scan.lastCartesianStep;
    run.keptStep = complete.geometryComplete ? complete : scan.lastStep;
    // A log with a single step has been trimmed already; so has one whose
    // kept step is its first, behind the banner: nothing would be cut.
    run.alreadyPrepared = run.firstStepLine == run.lastStepLine ||
                          (run.keptStep.line == run.firstStepLine && bannerStandsBefore(run.logFile, scan.firstStepOffset));
}

}  // namespace

void scanSteps(RefinerRun& run) {
    ScanState scan;
    do {
        // Lines that begin with none of the heads are passed over in bulk;
        // inside a block, up to an empty line too, which may close it.
        if (!scan.followingEcho && !anyBlockInHeading(scan) &&
            !run.logFile.passLinesUntil(scan.dataGroupSeen ? headsAfterData : headsBeforeData, scan.lineNumber,
                                        anyBlockOpen(scan))) {
            break;
        }
        const std::uint64_t lineOffset = run.logFile.position();
        // The view is only good until the next read: keep the 8 bytes.
        char prefixBytes[markers::stepHeaderPrefix];
        const std::string_view read = run.logFile.readUpTo(markers::stepHeaderPrefix);
        std::copy(read.begin(), read.end(), prefixBytes);
        const std::string_view prefix(prefixBytes, read.size());
        ++scan.lineNumber;
        if (prefix == markers::echoedCard) {
            watchBlocks(scan, prefix);  // a line like any other to a block
            if (!scan.dataGroupSeen) {
                takeHeadCard(run, scan, prefix, lineOffset);
            } else if (scan.followingEcho) {
                scan.laterCard.assign(prefix);
                scan.laterCard += run.logFile.readUpTo(markers::maxLine - prefix.size());
                takeLaterCard(run, scan, scan.laterCard, lineOffset);
            }
        } else {
            if (scan.followingEcho) endEcho(run, scan);
            if (isStepHeader(run, prefix)) {
                recordStepHeader(run, scan, lineOffset);
            } else {
                watchLineFrom(run, scan, prefix);
            }
        }
        run.logFile.skipLine();
    } while (!run.logFile.atEnd());
    if (scan.followingEcho) endEcho(run, scan);
    endStep(scan);

    if (scan.firstStepPending) stopWithMessage(StopCode::NoStepHeader);
    chooseKeptStep(run, scan);
}

void writeDeckHead(RefinerRun& run) {
    if (!run.deckHeadHasCards) return;
    static constexpr std::string_view cardHead[] = {markers::echoedCard};
    common::TextReader& log = run.logFile;
    log.seek(run.firstCardOffset);
    HeadCard card;
    std::uint64_t linesPassed = 0;
    // The same cards as the first pass took, read by the same rules.
    while (log.passLinesUntil(cardHead, linesPassed) && log.position() <= run.lastDeckCardOffset) {
        char prefixBytes[markers::stepHeaderPrefix];
        const std::string_view read = log.readUpTo(markers::stepHeaderPrefix);
        std::copy(read.begin(), read.end(), prefixBytes);
        readHeadCard(log, std::string_view(prefixBytes, read.size()), card);
        writeHeadCard(run.deckFile, card);
        if (card.opensData) return;
        log.skipLine();
    }
}

void writeLaterGroups(RefinerRun& run) {
    if (!run.hasLaterGroups) return;
    common::TextReader& log = run.logFile;
    log.seek(run.dataEndCardOffset);
    log.skipLine();
    std::string line;
    while (!log.atEnd() && log.position() <= run.lastGroupCardOffset) {
        line = common::upperCased(log.readUpTo(markers::maxLine));
        run.deckFile.writeLine(cardText(line));
        log.skipLine();
    }
}

}  // namespace refiner
