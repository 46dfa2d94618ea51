#include "refiner/step_scan.h"

#include <span>
#include <string>
#include <string_view>

#include "refiner/log_markers.h"
#include "refiner/stop_codes.h"

namespace refiner {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

/// Writes columns 13 to 200 of a log line to the deck (an empty line when the
/// log line is shorter).
void writeCardText(RefinerRun& run, std::string_view logLine) {
    run.deckFile.writeLine(logLine.size() > markers::cardTextColumn ? logLine.substr(markers::cardTextColumn)
                                                                    : std::string_view{});
}

/// Reads one whole line (its first 200 characters) and moves to the next.
std::string readWholeLine(RefinerRun& run) {
    std::string line(run.logFile.readUpTo(markers::maxLine));
    run.logFile.skipLine();
    return line;
}

/// Copies the lines that follow the $DATA card: the title, the point group
/// and, unless the group is C1, the line GAMESS expects after other groups.
/// Answers the last line copied and counts the lines it read.
std::string copyDataHead(RefinerRun& run, std::uint64_t& lineNumber) {
    run.logFile.skipLine();  // the rest of the $DATA card's own line
    std::string line = readWholeLine(run);
    ++lineNumber;
    writeCardText(run, line);
    line = readWholeLine(run);
    ++lineNumber;
    writeCardText(run, line);
    if (!contains(line, markers::pointGroupC1Lower) && !contains(line, markers::pointGroupC1Upper)) {
        line = readWholeLine(run);
        ++lineNumber;
        writeCardText(run, line);
    }
    return line;
}

/// State of the pass that only the pass needs.
struct ScanState {
    std::uint64_t lineNumber = 0;
    bool firstStepPending = true;
    bool dataGroupSeen = false;
};

/// True for an echoed card that GAMESS reads as a comment: its text, from
/// column 13, begins with '!' after any blanks. Comments often describe the
/// job ("the $DATA group", "CONTRL ... ZMT") and must not be taken for cards.
bool isCommentCard(std::string_view logLine) {
    if (logLine.size() <= markers::cardTextColumn) return false;
    const std::size_t first = logLine.find_first_not_of(' ', markers::cardTextColumn);
    return first != std::string_view::npos && logLine[first] == markers::commentMark;
}

/// Handles an echoed input card whose first 8 characters are `prefix`.
/// Answers whether the card was the $DATA card (whose iteration has then
/// consumed its lines itself).
bool copyCard(RefinerRun& run, ScanState& scan, std::string_view prefix) {
    std::string logLine(prefix);
    logLine += run.logFile.readUpTo(markers::maxLine - prefix.size());
    logLine = common::upperCased(logLine);
    writeCardText(run, logLine);
    bool wasDataCard = false;
    if (!isCommentCard(logLine) && contains(logLine, markers::dataCard)) {
        scan.dataGroupSeen = true;
        wasDataCard = true;
        logLine = copyDataHead(run, scan.lineNumber);
    }
    // After $DATA the line tested is the last one copied, not the card.
    if (!isCommentCard(logLine) && contains(logLine, markers::zmatrixWord) && contains(logLine, markers::contrlWord)) {
        run.zmatrixMode = true;
    }
    return wasDataCard;
}

/// Decides on the first 8 characters of a line whether it is a step header;
/// only a line that may be of the newest form is read further.
bool isStepHeader(RefinerRun& run, std::string_view prefix) {
    if (prefix == markers::stepHeader || prefix == markers::fireflyStepHeader) return true;
    if (prefix != markers::searchPointStepHeader.substr(0, markers::stepHeaderPrefix)) return false;
    const std::string_view rest = markers::searchPointStepHeader.substr(markers::stepHeaderPrefix);
    return run.logFile.readUpTo(rest.size()) == rest;
}

void recordStepHeader(RefinerRun& run, ScanState& scan, std::uint64_t lineOffset) {
    if (scan.firstStepPending) {
        run.firstStepLine = scan.lineNumber;
        scan.firstStepPending = false;
    }
    run.lastStepLine = scan.lineNumber;
    run.lastStepOffset = lineOffset;
    run.lastStepHasUniqueAtoms = false;
}

/// A line that begins " COORDIN" may open the symmetry-unique block; only
/// then are more of its characters read.
void noteUniqueAtomsBlock(RefinerRun& run, std::string_view prefix) {
    if (prefix != markers::uniqueAtomsBlock.substr(0, markers::stepHeaderPrefix)) return;
    const std::string_view rest = run.logFile.readUpTo(markers::uniqueAtomsBlock.size() - prefix.size());
    if (rest == markers::uniqueAtomsBlock.substr(prefix.size())) run.lastStepHasUniqueAtoms = true;
}

/// The first 8 characters of every line the pass looks at more closely; all
/// other lines are only counted. Echoed cards matter until $DATA.
constexpr std::string_view headsBeforeData[] = {
    markers::echoedCard,
    markers::stepHeader,
    markers::fireflyStepHeader,
    markers::searchPointStepHeader.substr(0, markers::stepHeaderPrefix),
    markers::uniqueAtomsBlock.substr(0, markers::stepHeaderPrefix),
};
constexpr std::span<const std::string_view> headsAfterData = std::span(headsBeforeData).subspan(1);
static_assert(markers::stepHeaderPrefix == common::TextReader::lineHeadLength);

}  // namespace

void scanSteps(RefinerRun& run) {
    ScanState scan;
    do {
        // Lines that begin with none of the heads are passed over in bulk.
        if (!run.logFile.passLinesUntil(scan.dataGroupSeen ? headsAfterData : headsBeforeData, scan.lineNumber)) break;
        const std::uint64_t lineOffset = run.logFile.position();
        // The view is only good until the next read: keep the 8 bytes.
        char prefixBytes[markers::stepHeaderPrefix];
        const std::string_view read = run.logFile.readUpTo(markers::stepHeaderPrefix);
        std::copy(read.begin(), read.end(), prefixBytes);
        const std::string_view prefix(prefixBytes, read.size());
        ++scan.lineNumber;
        bool consumedOwnLine = false;
        if (prefix == markers::echoedCard && !scan.dataGroupSeen) consumedOwnLine = copyCard(run, scan, prefix);
        if (isStepHeader(run, prefix)) recordStepHeader(run, scan, lineOffset);
        else if (!consumedOwnLine) noteUniqueAtomsBlock(run, prefix);
        run.logFile.skipLine();
        // The $DATA iteration has already ended its lines, so this skip passed
        // over one more whole line, unexamined; it counts like any other.
        if (consumedOwnLine) ++scan.lineNumber;
    } while (!run.logFile.atEnd());

    if (scan.firstStepPending) stopWithMessage(StopCode::NoStepHeader);
    run.alreadyPrepared = run.firstStepLine == run.lastStepLine;
}

}  // namespace refiner
