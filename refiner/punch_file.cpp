#include "refiner/punch_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "common/line_scan.h"
#include "common/thread_team.h"
#include "refiner/zmatrix.h"

namespace refiner {

namespace {

// The punch file's markers, each compared byte for byte at the start of a
// line, as GAMESS-US writes them.

/// A group opens with '$' in column 2 and its name; it ends with $END:
///  $VEC
///  $END
constexpr std::string_view groupOpening = " $";
constexpr std::string_view endWord = "$END";
constexpr std::string_view dataGroup = "DATA";
constexpr std::string_view orbitalsGroup = "VEC";
constexpr std::string_view gradientGroup = "GRAD";
constexpr std::string_view hessianGroup = "HESS";
/// Each point of the search, before its coordinates:
/// -------------------- DATA FROM NSERCH=   3 --------------------
constexpr std::string_view searchPointHeader = "-------------------- DATA FROM NSERCH=";
/// The search's final block, with the last point's groups:
/// ----- RESULTS FROM SUCCESSFUL RHF      GEOMETRY SEARCH -----
/// ----- RESULTS FROM *-*-*INCOMPLETE*-*-* RHF      GEOMETRY SEARCH
constexpr std::string_view resultsHeader = "----- RESULTS FROM ";
constexpr std::string_view successfulWord = "SUCCESSFUL";
/// The coordinates of a block, under two more heading lines:
///  COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)
///  COORDINATES OF ALL ATOMS ARE (ANGS)
constexpr std::string_view coordinatesHeading = " COORDINATES OF ";
constexpr std::size_t coordinatesHeadingLines = 3;
/// The heading above a $VEC, its first line:
/// --- CLOSED SHELL ORBITALS --- GENERATED AT Mon Aug 14 12:07:52 2017
constexpr std::string_view orbitalsHeading = "--- ";
constexpr std::string_view closedShellHeading = "--- CLOSED SHELL ORBITALS ---";
constexpr std::string_view openShellHeading = "--- OPEN SHELL ORBITALS ---";
constexpr std::string_view optimizedHeading = "--- OPTIMIZED ";
/// Its energy line, after the title (E=, in the final block):
/// E(R-B3LYP)=     -382.0506353326, E(NUC)=  445.9370123699,   17 ITERS
/// E=     -382.0506677654, E(NUC)=  445.7805443109
constexpr std::string_view methodEnergy = "E(";
constexpr std::string_view plainEnergy = "E=";
constexpr std::string_view nuclearEnergy = "E(NUC)=";
/// The lines before an updated Hessian: the final block's and a step's.
constexpr std::string_view approximateHessian = " CAUTION, APPROXIMATE HESSIAN!";
constexpr std::string_view stepHessian = " THE APPROXIMATE HESSIAN IS";
/// The first card of a $GRAD and the title card of a $HESS:
/// E=     -382.0506353326  GMAX=   0.0013457  GRMS=   0.0004696
/// ENERGY IS     -382.0506677654 E(NUC) IS      445.7805443109
constexpr std::string_view gradientMaximum = "GMAX=";
constexpr std::string_view gradientRms = "GRMS=";
constexpr std::string_view hessianEnergy = "ENERGY IS";
constexpr std::string_view hessianNuclearEnergy = "E(NUC) IS";

/// The row lines of a $VEC or $HESS: I2,I3 and up to five E15.8.
constexpr std::size_t rowLabelWidth = 5;
constexpr std::size_t rowNumberWidth = 15;
constexpr std::size_t rowNumbersPerLine = 5;
constexpr int rowLabelModulus = 100;
constexpr int lineLabelModulus = 1000;

/// The atom line of a block's coordinates, 1X,A8,A2,F5.1,3F15.10: where the
/// decimal point of each number stands (the charge's, then x, y and z).
///  C           6.0  -1.4141666009   0.2368055361   0.0000000000
constexpr std::size_t atomLineLength = 61;
constexpr std::size_t atomDecimalPoints[] = {14, 20, 35, 50};
constexpr std::size_t atomNumbersStart = 11;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

/// The word that starts at the first non-blank byte of `text`, up to a
/// blank or `stop`.
std::string_view firstWord(std::string_view text, char stop = ' ') {
    text = withoutLeadingBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]) && text[end] != stop) ++end;
    return text.substr(0, end);
}

PrintedNumber printedNumber(std::string_view word) {
    PrintedNumber number;
    number.text = std::string(word);
    number.isNumber = readRealNumber(word, number.value);
    return number;
}

/// The number printed after `label` in `line` ("GMAX=   0.0013457"); no
/// text where the label is missing.
PrintedNumber numberAfter(std::string_view line, std::string_view label, char stop = ' ') {
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos) return {};
    return printedNumber(firstWord(line.substr(at + label.size()), stop));
}

/// A right-aligned unsigned field of `width` columns (blanks, then digits);
/// -1 for anything else.
int labelField(const char* field, std::size_t width) {
    std::size_t i = 0;
    while (i + 1 < width && field[i] == ' ') ++i;
    int value = 0;
    for (; i < width; ++i) {
        if (!isDigit(field[i])) return -1;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

/// A field of a fixed-point number (F5.1, F15.10): blanks, an optional
/// sign, digits around the decimal point at `point`, which ends the field's
/// integer part; what is left of the field after it, digits.
bool isFixedField(std::string_view line, std::size_t start, std::size_t point, std::size_t end) {
    std::size_t i = start;
    while (i < point && line[i] == ' ') ++i;
    if (i < point && line[i] == '-') ++i;
    for (; i < point; ++i) {
        if (!isDigit(line[i])) return false;
    }
    if (line[point] != '.') return false;
    for (i = point + 1; i < end; ++i) {
        if (!isDigit(line[i])) return false;
    }
    return true;
}

/// True for an atom line of a block's coordinates, in PRATM's columns.
bool isAtomLine(std::string_view line) {
    line = withoutTrailingBlanks(line);
    if (line.size() != atomLineLength || line[0] != ' ' || line[1] == ' ') return false;
    std::size_t start = atomNumbersStart;
    for (const std::size_t point : atomDecimalPoints) {
        const std::size_t end = point == atomDecimalPoints[0] ? point + 2 : point + 11;
        if (!isFixedField(line, start, point, end)) return false;
        start = end;
    }
    return true;
}

/// The name of the group that `line` opens ("VEC" of " $VEC   "), or empty
/// when it opens none; $END opens none.
std::string_view openedGroup(std::string_view line) {
    if (!line.starts_with(groupOpening)) return {};
    const std::string_view name = firstWord(line.substr(groupOpening.size()));
    if (name.empty() || name == endWord.substr(1)) return {};
    return name;
}

bool isGroupEnd(std::string_view line) { return firstWord(line) == endWord; }

/// True for the lines that begin a block or a group: a group that has not
/// ended before them was cut off there.
bool beginsSomething(std::string_view line) {
    return line.starts_with(searchPointHeader) || line.starts_with(resultsHeader) || !openedGroup(line).empty();
}

OrbitalsKind orbitalsKindOf(std::string_view heading) {
    if (heading.starts_with(closedShellHeading)) return OrbitalsKind::ClosedShell;
    if (heading.starts_with(openShellHeading)) return OrbitalsKind::OpenShell;
    if (heading.starts_with(optimizedHeading)) return OrbitalsKind::Optimized;
    return OrbitalsKind::Other;
}

/// True for a line laid out as a row of a $VEC or $HESS: the label's two
/// fields and whole numbers after it. No marker line is.
bool isRowShaped(std::string_view line) {
    return line.size() >= rowLabelWidth + rowNumberWidth && (line.size() - rowLabelWidth) % rowNumberWidth == 0 &&
           (line.size() - rowLabelWidth) / rowNumberWidth <= rowNumbersPerLine && labelField(line.data(), 2) >= 0 &&
           labelField(line.data() + 2, 3) >= 0;
}

/// Follows the numbered rows of a $VEC or $HESS, line by line.
class RowCounter {
public:
    void take(std::string_view line, std::uint64_t lineStart) {
        if (!isRowShaped(line)) {
            regular_ = false;
            return;
        }
        takeShaped(line, lineStart);
    }
    /// take, for a line known to be row-shaped.
    void takeShaped(std::string_view line, std::uint64_t lineStart) {
        if (!regular_) return;
        const std::size_t numbers = (line.size() - rowLabelWidth) / rowNumberWidth;
        const int row = labelField(line.data(), 2);
        const int lineInRow = labelField(line.data() + 2, 3);
        if (!started_) {
            if (row != 1 || lineInRow != 1) regular_ = false;
            started_ = true;
        } else if (row == row_ && lineInRow == (line_ + 1) % lineLabelModulus && lastNumbers_ == rowNumbersPerLine) {
            // The row goes on.
        } else if (lineInRow == 1 && closeRow()) {
            if (row == 1 && rows_.firstSetRows == 0 && row != (row_ + 1) % rowLabelModulus) {
                rows_.firstSetRows = rows_.rows;
                rows_.secondSetOffset = lineStart;
            } else if (row != (row_ + 1) % rowLabelModulus) {
                regular_ = false;
            }
        } else {
            regular_ = false;
        }
        row_ = row;
        line_ = lineInRow;
        lastNumbers_ = numbers;
        inRow_ += numbers;
    }

    /// True at the start of a row once the rows have shown their length:
    /// the rows that follow may be taken whole (takeWholeRow).
    bool atWholeRow() const { return regular_ && started_ && rows_.length != 0 && inRow_ == rows_.length; }
    std::uint32_t rowLength() const { return rows_.length; }
    /// The row label the next row of the set carries, and the one a second
    /// set (UHF's beta orbitals) would begin with.
    int nextRowLabel() const { return (row_ + 1) % rowLabelModulus; }
    bool mayBeginSecondSet() const { return rows_.firstSetRows == 0; }

    /// What take does for each line of one whole row, which the caller has
    /// checked is laid out as GAMESS lays out a row of rowLength numbers,
    /// its first line labelled `row` and 1.
    void takeWholeRow(int row, std::uint64_t lineStart, std::uint32_t lines, std::size_t lastLineNumbers) {
        if (!closeRow()) {
            regular_ = false;
            return;
        }
        if (row == 1 && rows_.firstSetRows == 0 && row != nextRowLabel()) {
            rows_.firstSetRows = rows_.rows;
            rows_.secondSetOffset = lineStart;
        } else if (row != nextRowLabel()) {
            regular_ = false;
            return;
        }
        row_ = row;
        line_ = static_cast<int>(lines % lineLabelModulus);
        lastNumbers_ = lastLineNumbers;
        inRow_ = rows_.length;
    }

    /// The rows as the $END card leaves them.
    NumberedRows finish() {
        if (regular_ && started_ && closeRow()) rows_.regular = true;
        if (!rows_.regular) return {};
        if (rows_.firstSetRows == 0) rows_.secondSetOffset = 0;
        return rows_;
    }
    /// The rows of a group cut off before its $END: only those closed.
    NumberedRows cutOff() const {
        NumberedRows rows = rows_;
        rows.regular = false;
        return rows;
    }

private:
    /// Ends the current row; false when its length is not the first row's.
    bool closeRow() {
        if (rows_.length == 0) rows_.length = inRow_;
        if (inRow_ != rows_.length) return false;
        ++rows_.rows;
        inRow_ = 0;
        return true;
    }

    NumberedRows rows_;
    bool regular_ = true;
    bool started_ = false;
    int row_ = 0;
    int line_ = 0;
    std::size_t lastNumbers_ = 0;
    std::uint32_t inRow_ = 0;
};

/// The markers that begin a block of a search: where a part of a scan in
/// parts can begin, for nothing of the state of the scan before them but
/// the job they are in carries over them.
bool beginsSearchBlock(std::string_view line) {
    return line.starts_with(searchPointHeader) || line.starts_with(resultsHeader);
}

/// A part after the first came to the line the next part began at, at a
/// block's start: its blocks go on with the next part's, whose job and line
/// numbers count on from these (the part's own counts there, less one).
struct PartContinuation {
    bool continued = false;
    std::size_t jobs = 0;
    std::uint64_t lines = 0;
};

/// What a part of a scan in parts shares with the part before it. The part
/// looks for the first line at or after its offset that begins a block of a
/// search, says where it is (joinAt) and scans from there as the part
/// before would if it came to that line at the start of a block, handing
/// its blocks over in order. Only when the part before does begin a block
/// at that very line are this part's blocks the pass's; else it goes on
/// alone (the line only looks like a block's start: the second line of a
/// coordinates heading, or a marker before the file's first $DATA), and
/// this part and those after it are stopped, so the answer is always the
/// one pass's.
struct SplitScan {
    static constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t none = unknown - 1;
    PunchPartLimits limits;

    std::uint64_t joinAt = unknown;      ///< under the mutex, set by found()
    std::atomic<bool> abandoned{false};  ///< the part before goes on alone: this part stops
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PunchBlock> waiting;
    std::size_t waitingBytes = 0;
    bool finished = false;  ///< the part will hand over no more
    PartContinuation continuation;
    SplitScan* next = nullptr;  ///< the next part's
    std::exception_ptr failure;

    /// Says where the part begins, or that it does not.
    void found(std::uint64_t at) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (joinAt == unknown) joinAt = at;
        }
        changed.notify_all();
    }
    /// Where the part begins, once it knows.
    std::uint64_t joinFound() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return joinAt != unknown; });
        return joinAt;
    }

    /// Stops this part and every part after it: none of them is wanted
    /// once the part before goes on alone.
    void abandon() {
        for (SplitScan* part = this; part != nullptr; part = part->next) {
            {
                const std::lock_guard<std::mutex> lock(part->mutex);
                part->abandoned.store(true, std::memory_order_relaxed);
            }
            part->changed.notify_all();
        }
    }
};

/// The memory a block holds: itself and its texts, each at most a line.
std::size_t footprintOf(const PunchBlock& block) {
    return sizeof block + block.orbitals.method.size() + block.orbitals.energy.text.size() +
           block.orbitals.nuclearRepulsion.text.size() + block.gradient.energy.text.size() +
           block.gradient.maximum.text.size() + block.gradient.rms.text.size() + block.hessian.energy.text.size() +
           block.hessian.nuclearRepulsion.text.size();
}

/// Thrown in a part of a scan that the part before no longer wants.
struct ScanAbandoned {};

/// The one pass over the file: the current line, read ahead, and the block
/// being filled.
class PunchScanner {
public:
    PunchScanner(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone)
        : in_(punch), blockDone_(blockDone) {}

    void scan() {
        in_.seek(0);
        scanOn();
    }

    /// A split scan's part before the next: its scan watches for the line
    /// that the next part begins at, from `from` on.
    void watchFor(SplitScan& next, std::uint64_t from) {
        split_ = &next;
        watch_ = from;
    }

    const PartContinuation& continuation() const { return continuation_; }

    /// A split scan's part after the first: from the first block's start at
    /// or after `from`, as that part of the one pass.
    void scanPart(SplitScan& part, std::uint64_t from) {
        own_ = &part;
        const std::uint64_t join = firstSearchBlockAt(from);
        if (join == SplitScan::none) return part.found(join);
        // Where the part begins is said once it has scanned enough to tell
        // whether it is worth its thread (the first batch of blocks it
        // hands over), or this far past its first line.
        joinStart_ = join;
        publishAt_ = join + part.limits.publishAfterBytes;
        // The block's line counts from 1 and its job from 0 here; the part
        // before adds its own count of each when it takes the block over.
        jobs_ = 1;
        inJob_ = true;
        in_.seek(join);
        scanOn();
    }

private:
    void scanOn() {
        readLine();
        while (hasLine_) takeLine();
        endBlock();
        if (split_ != nullptr) split_->abandon();  // the file ended before the line the next part took
    }

    /// The start of the first line at or after `from` that begins a block
    /// of a search, or SplitScan::none.
    std::uint64_t firstSearchBlockAt(std::uint64_t from) {
        static const std::string_view heads[] = {searchPointHeader.substr(0, common::LineHeads::length),
                                                 resultsHeader.substr(0, common::LineHeads::length)};
        static const common::LineHeads markers(heads);
        // Whatever byte `from` is, the line end after it ends a line.
        in_.seek(from);
        in_.skipLine();
        std::uint64_t lines = 0;
        while (in_.passLinesUntil(markers, lines)) {
            if (own_->abandoned.load(std::memory_order_relaxed)) throw ScanAbandoned{};
            const std::uint64_t at = in_.position();
            if (beginsSearchBlock(in_.readUpTo(common::TextReader::maxLineRead))) return at;
            in_.skipLine();
        }
        return SplitScan::none;
    }

    /// This part has come to the line at `lineStart_`, which is
    /// watch_ or past it.
    void watchJoin() {
        // The next part looks for the line faster than this one reads up
        // to it, so this waits only where the next part has not yet
        // begun: a small file, a busy machine.
        const std::uint64_t join = split_->joinFound();
        if (join == SplitScan::none || join < lineStart_) {
            abandonSplit();
        } else {
            joinAt_ = join;
            watch_ = join + 1;  // past it without taking it over: alone
        }
    }
    void abandonSplit() {
        split_->abandon();
        split_ = nullptr;
        watch_ = joinAt_ = SplitScan::unknown;
    }
    /// At the line the next part began at, a block's start: its blocks are
    /// the rest of the pass. A part after the first says so and ends; the
    /// first part hands over the blocks of every part that goes on so.
    void takeOver() {
        endBlock();
        SplitScan* part = split_;
        split_ = nullptr;
        watch_ = joinAt_ = SplitScan::unknown;
        hasLine_ = false;
        if (own_ != nullptr) {
            continuation_ = {true, jobs_ - 1, lineNumber_ - 1};
            return;
        }
        std::size_t jobsBefore = jobs_ - 1;
        std::uint64_t linesBefore = lineNumber_ - 1;
        // All the blocks waiting at once.
        std::vector<PunchBlock> taken;
        while (part != nullptr) {
            {
                std::unique_lock<std::mutex> lock(part->mutex);
                part->changed.wait(lock, [&] { return !part->waiting.empty() || part->finished; });
                if (part->waiting.empty()) {
                    if (part->failure) std::rethrow_exception(part->failure);
                    if (!part->continuation.continued) break;
                    jobsBefore += part->continuation.jobs;
                    linesBefore += part->continuation.lines;
                    part = part->next;
                    continue;
                }
                taken.swap(part->waiting);
                part->waitingBytes = 0;
            }
            part->changed.notify_all();
            for (PunchBlock& block : taken) {
                block.job += jobsBefore;
                block.line += linesBefore;
                blockDone_(block);
            }
            taken.clear();
        }
    }

    /// Reads the line at the current position into line_; false at the end.
    void readLine() {
        hasLine_ = !in_.atEnd();
        if (!hasLine_) return;
        lineStart_ = in_.position();
        if (lineStart_ >= watch_) watchJoin();
        if (lineStart_ >= publishAt_) {
            own_->found(joinStart_);
            publishAt_ = SplitScan::unknown;
        }
        if (own_ != nullptr && own_->abandoned.load(std::memory_order_relaxed)) throw ScanAbandoned{};
        ++lineNumber_;
        // A line whose end is in sight is whole; the file's last line
        // without a line end (or a line longer than any GAMESS writes) is not.
        lineWhole_ = in_.peekLine(common::TextReader::maxLineRead, line_);
        if (lineWhole_) {
            in_.advance(line_.size());
        } else {
            line_ = in_.readUpTo(common::TextReader::maxLineRead);
        }
    }
    /// Passes over the current line's end and reads the next line; the
    /// current line's end is then previousEnd_.
    void nextLine() {
        in_.skipLine();
        previousEnd_ = in_.position();
        readLine();
    }

    void takeLine() {
        if (lineStart_ == joinAt_ && inJob_ && beginsSearchBlock(line_)) return takeOver();
        if (line_.starts_with(searchPointHeader)) return beginSearchPoint();
        if (line_.starts_with(resultsHeader)) return beginResults();
        const std::string_view group = openedGroup(line_);
        if (group == dataGroup) return beginJob();
        if (!inJob_) return nextLine();
        if (!group.empty()) return takeGroup(group);
        if (line_.starts_with(coordinatesHeading)) return takeCoordinates();
        if (line_.starts_with(orbitalsHeading)) return takeOrbitalsHeading();
        if (line_.starts_with(approximateHessian) || line_.starts_with(stepHessian)) approximateHessianNext_ = true;
        if (headingFound_ && (line_.starts_with(methodEnergy) || line_.starts_with(plainEnergy))) takeEnergyLine();
        nextLine();
    }

    void startBlock(PunchBlockKind kind) {
        endBlock();
        block_ = PunchBlock{};
        block_.kind = kind;
        block_.job = jobs_ - 1;
        block_.line = lineNumber_;
        block_.lines.from = lineStart_;
        blockOpen_ = true;
        headingFound_ = false;
        approximateHessianNext_ = false;
    }
    void endBlock() {
        if (!blockOpen_) return;
        block_.lines.to = hasLine_ ? lineStart_ : previousEnd_;
        blockOpen_ = false;
        blockDone_(block_);
    }

    void beginJob() {
        ++jobs_;
        inJob_ = true;
        startBlock(PunchBlockKind::JobStart);
        block_.data = passGroup();
    }
    void beginSearchPoint() {
        if (!inJob_) return nextLine();
        startBlock(PunchBlockKind::SearchPoint);
        const int number = labelField(line_.data() + searchPointHeader.size(),
                                      std::min<std::size_t>(4, line_.size() - searchPointHeader.size()));
        block_.nserch = line_.size() >= searchPointHeader.size() + 4 ? number : -1;
        nextLine();
    }
    void beginResults() {
        if (!inJob_) return nextLine();
        startBlock(PunchBlockKind::SearchResults);
        block_.searchSucceeded = line_.substr(resultsHeader.size()).starts_with(successfulWord);
        nextLine();
    }

    void takeGroup(std::string_view name) {
        if (name == orbitalsGroup && !block_.orbitals.group.found) return takeOrbitals();
        if (name == gradientGroup && !block_.gradient.group.found) return takeGradient();
        if (name == hessianGroup && !block_.hessian.group.found) return takeHessian();
        passGroup();
    }

    /// From the group's opening line (the current one) to its $END or to
    /// the line that it is cut off at; `eachLine` sees every line between,
    /// but for the rows that `rows` takes in bulk.
    template <class EachLine>
    PunchGroup followGroup(EachLine eachLine, RowCounter* rows = nullptr) {
        PunchGroup group;
        group.found = true;
        group.cards.from = lineStart_;
        nextLine();
        while (hasLine_) {
            if (rows != nullptr && lineWhole_ && isRowShaped(line_)) {
                takeRowsInBulk(*rows);
                continue;
            }
            // A last line cut off in the middle is no $END card: it may
            // have gone on as " $END2", or as a row.
            if (isGroupEnd(line_) && lineWhole_) {
                group.complete = true;
                nextLine();
                break;
            }
            if (beginsSomething(line_)) break;
            eachLine();
            nextLine();
        }
        group.cards.to = hasLine_ ? lineStart_ : previousEnd_;
        return group;
    }
    PunchGroup passGroup() {
        return followGroup([] {});
    }

    void takeOrbitals() {
        PunchOrbitals& orbitals = block_.orbitals;
        if (headingFound_) {
            orbitals.kind = heading_.kind;
            orbitals.heading = {heading_.from, lineStart_};
            orbitals.method = std::move(heading_.method);
            orbitals.energy = std::move(heading_.energy);
            orbitals.nuclearRepulsion = std::move(heading_.nuclearRepulsion);
            headingFound_ = false;
        }
        RowCounter rows;
        orbitals.group = followGroup([&] { rows.take(line_, lineStart_); }, &rows);
        orbitals.vectors = orbitals.group.complete ? rows.finish() : rows.cutOff();
    }

    void takeGradient() {
        PunchGradient& gradient = block_.gradient;
        bool first = true;
        gradient.group = followGroup([&] {
            if (first) {
                gradient.energy = numberAfter(line_, plainEnergy);
                gradient.maximum = numberAfter(line_, gradientMaximum);
                gradient.rms = numberAfter(line_, gradientRms);
                first = false;
            } else {
                ++gradient.atomLines;
            }
        });
    }

    void takeHessian() {
        PunchHessian& hessian = block_.hessian;
        hessian.approximate = approximateHessianNext_;
        approximateHessianNext_ = false;
        bool first = true;
        RowCounter rows;
        hessian.group = followGroup([&] {
            if (first) {
                hessian.energy = numberAfter(line_, hessianEnergy);
                hessian.nuclearRepulsion = numberAfter(line_, hessianNuclearEnergy);
                first = false;
            } else {
                rows.take(line_, lineStart_);
            }
        }, &rows);
        hessian.rows = hessian.group.complete ? rows.finish() : rows.cutOff();
    }

    /// Takes the rows from the current line on, from blocks read straight
    /// from the file: a $VEC is nearly all of a punch file, and its lines
    /// need only their labels looked at. Reading line by line goes on at
    /// the first line that is no row, or that the blocks cannot show whole
    /// (the file's last, one a Ctrl-Z ends).
    void takeRowsInBulk(RowCounter& rows) {
        std::uint64_t at = lineStart_;
        std::uint64_t lines = 0;
        in_.seek(at);
        // The rows are looked at in the reader's own buffer, block by block.
        for (bool more = true; more;) {
            const std::string_view block = in_.peekBlock(wantedBytes);
            const char* const end = block.data() + block.size();
            const char* line = block.data();
            std::size_t length = 0;
            bool rowsEnd = false;
            while (true) {
                // Whole rows at a time where they are laid out as GAMESS
                // lays them out: a few bytes of each line are checked, and
                // the numbers between are passed over.
                if (const std::size_t taken = takeWholeRows(rows, line, end, at, lines)) {
                    line += taken;
                    continue;
                }
                const std::size_t bytes = common::wholeLineBytes(line, end, common::TextReader::maxLineRead, length);
                if (bytes == 0) break;
                const std::string_view text(line, length);
                if (!isRowShaped(text)) {
                    rowsEnd = true;
                    break;
                }
                rows.takeShaped(text, at);
                at += bytes;
                line += bytes;
                ++lines;
            }
            const std::size_t used = static_cast<std::size_t>(line - block.data());
            in_.advance(used);
            // A block that ends inside a line goes on in the next one; the
            // file's end, or a line longer than a block, ends the rows.
            more = !rowsEnd && used != 0 && block.size() >= wantedBytes;
        }
        in_.seek(at);
        if (lines == 0) {
            // Nothing taken in bulk: this line is taken alone.
            rows.take(line_, lineStart_);
            return nextLine();
        }
        lineNumber_ += lines - 1;
        previousEnd_ = at;
        readLine();
    }

    /// Takes the whole rows that `data` (a line start in a block of `end`)
    /// begins with, laid out as GAMESS writes a row of the counter's length:
    /// each line labelled with the row and its place in it (I2,I3), full
    /// lines of five numbers (E15.8) and a shorter last one, every line
    /// ended alike. Answers the bytes taken, 0 for none; `at` and `lines`
    /// move on with them.
    std::size_t takeWholeRows(RowCounter& rows, const char* data, const char* end, std::uint64_t& at,
                                     std::uint64_t& lines) {
        if (!rows.atWholeRow()) return 0;
        const std::uint32_t length = rows.rowLength();
        const std::uint32_t fullLines = length / rowNumbersPerLine;
        const std::size_t lastNumbers = length % rowNumbersPerLine;
        const std::uint32_t lineCount = fullLines + (lastNumbers != 0 ? 1 : 0);
        const std::size_t fullBytes = rowLabelWidth + rowNumbersPerLine * rowNumberWidth;
        const std::size_t lastBytes = lastNumbers != 0 ? rowLabelWidth + lastNumbers * rowNumberWidth : fullBytes;
        // The line end of the row's first line decides the others'.
        const std::size_t firstBytes = lineCount == 1 ? lastBytes : fullBytes;
        if (static_cast<std::size_t>(end - data) <= firstBytes + 1) return 0;
        const char stop = data[firstBytes];
        const std::size_t eol = stop == common::lineFeed                                              ? 1
                                : stop == common::carriageReturn && data[firstBytes + 1] == common::lineFeed ? 2
                                : stop == common::carriageReturn                                      ? 1
                                                                                                      : 0;
        if (eol == 0) return 0;
        const std::size_t rowBytes = (lineCount - 1) * (fullBytes + eol) + lastBytes + eol;
        // Each line's label, I2 of the row and I3 of the line within it;
        // the lines' part once for all rows.
        std::vector<std::array<char, rowLabelWidth>>& labels = lineLabels_;
        if (labels.size() != lineCount) {
            labels.resize(lineCount);
            for (std::uint32_t i = 0; i < lineCount; ++i) {
                const int field = static_cast<int>((i + 1) % lineLabelModulus);
                labels[i] = {' ', ' ', field >= 100 ? static_cast<char>('0' + field / 100) : ' ',
                             field >= 10 ? static_cast<char>('0' + field / 10 % 10) : ' ',
                             static_cast<char>('0' + field % 10)};
            }
        }
        // A row is taken whole when each of its lines carries its label
        // and has its line end where a line of its numbers ends; one pass of
        // the vector line search over all such rows then makes sure they
        // hold no other line end and no Ctrl-Z: exactly the lines that
        // taking them one by one would take as the rows.
        const auto laidOut = [&](const char* row, int label) {
            const char tens = label >= 10 ? static_cast<char>('0' + label / 10) : ' ';
            const char units = static_cast<char>('0' + label % 10);
            const char* line = row;
            for (std::uint32_t i = 0; i < lineCount; ++i) {
                const std::array<char, rowLabelWidth>& lineLabel = labels[i];
                if (line[0] != tens || line[1] != units || line[2] != lineLabel[2] || line[3] != lineLabel[3] ||
                    line[4] != lineLabel[4]) {
                    return false;
                }
                const std::size_t bytes = i + 1 == lineCount ? lastBytes : fullBytes;
                if (line[bytes] != stop || (eol == 2 && line[bytes + 1] != common::lineFeed)) return false;
                line += bytes + eol;
            }
            return true;
        };
        // The labels of the rows found so, in order: the next of the set, or
        // 1 where a second set begins.
        std::vector<int>& found = rowLabels_;
        found.clear();
        int next = rows.nextRowLabel();
        bool secondSet = rows.mayBeginSecondSet();
        const std::size_t room = static_cast<std::size_t>(end - data);
        while ((found.size() + 1) * rowBytes + common::lineLookAhead <= room) {
            const char* row = data + found.size() * rowBytes;
            int label = next;
            if (!laidOut(row, label)) {
                if (!secondSet || !laidOut(row, 1)) break;
                label = 1;
            }
            if (label == 1 && next != 1) secondSet = false;
            found.push_back(label);
            next = (label + 1) % rowLabelModulus;
        }
        if (found.empty()) return 0;
        const std::size_t bytes = found.size() * rowBytes;
        const common::LineRun run = common::passLines(data, 0, bytes + common::lineLookAhead, bytes, noHeads(), false);
        if (run.stop != common::LineRun::Stop::Limit || run.position != bytes ||
            run.linesPassed != found.size() * lineCount) {
            return 0;
        }
        for (const int label : found) {
            rows.takeWholeRow(label, at, lineCount, lastNumbers != 0 ? lastNumbers : rowNumbersPerLine);
            at += rowBytes;
            lines += lineCount;
        }
        return bytes;
    }

    /// No line head is wanted: a pass over lines that only counts them.
    static const common::LineHeads& noHeads() {
        static const common::LineHeads none(std::span<const std::string_view>{});
        return none;
    }

    void takeCoordinates() {
        PunchCoordinates& coordinates = block_.coordinates;
        if (coordinates.found || block_.kind == PunchBlockKind::JobStart) return nextLine();
        coordinates.found = true;
        coordinates.heading.from = lineStart_;
        for (std::size_t i = 0; i < coordinatesHeadingLines && hasLine_; ++i) nextLine();
        coordinates.heading.to = hasLine_ ? lineStart_ : previousEnd_;
        coordinates.atoms.from = coordinates.atoms.to = coordinates.heading.to;
        while (hasLine_ && lineWhole_ && isAtomLine(line_)) {
            ++coordinates.atomLines;
            nextLine();
            coordinates.atoms.to = hasLine_ ? lineStart_ : previousEnd_;
        }
        coordinates.complete = hasLine_ && lineWhole_;
    }

    void takeOrbitalsHeading() {
        heading_ = Heading{};
        heading_.kind = orbitalsKindOf(line_);
        heading_.from = lineStart_;
        headingFound_ = true;
        nextLine();
    }
    void takeEnergyLine() {
        const bool withMethod = line_.starts_with(methodEnergy);
        const std::size_t equals = line_.find('=');
        if (withMethod && line_.find(")=") == std::string_view::npos) return;
        heading_.method =
            withMethod ? std::string(line_.substr(methodEnergy.size(), equals - 1 - methodEnergy.size())) : "";
        heading_.energy = printedNumber(firstWord(line_.substr(equals + 1), ','));
        heading_.nuclearRepulsion = numberAfter(line_, nuclearEnergy, ',');
    }

    /// An orbitals' heading seen in the block, waiting for its $VEC.
    struct Heading {
        OrbitalsKind kind = OrbitalsKind::Other;
        std::uint64_t from = 0;
        std::string method;
        PrintedNumber energy;
        PrintedNumber nuclearRepulsion;
    };

    /// The bytes that a look at the rows asks the buffer for, at least: few,
    /// for a refill moves what the buffer still holds to its start.
    static constexpr std::size_t wantedBytes = 8 * 1024;

    common::TextReader& in_;
    /// The labels of a row's lines, for the row length last taken whole.
    std::vector<std::array<char, rowLabelWidth>> lineLabels_;
    std::vector<int> rowLabels_;  ///< the labels of the rows taken whole at once
    const std::function<void(const PunchBlock&)>& blockDone_;
    bool hasLine_ = false;
    bool lineWhole_ = false;
    std::string_view line_;
    std::uint64_t lineStart_ = 0;
    std::uint64_t previousEnd_ = 0;
    std::uint64_t lineNumber_ = 0;
    std::size_t jobs_ = 0;
    bool inJob_ = false;
    bool blockOpen_ = false;
    PunchBlock block_;
    bool headingFound_ = false;
    Heading heading_;
    bool approximateHessianNext_ = false;
    /// A part before another: the line from which it asks where the
    /// next one began, and that line once known.
    SplitScan* split_ = nullptr;
    std::uint64_t watch_ = SplitScan::unknown;
    std::uint64_t joinAt_ = SplitScan::unknown;
    SplitScan* own_ = nullptr;  ///< a part after the first: what it shares with the part before
    std::uint64_t joinStart_ = SplitScan::unknown;  ///< its first line
    std::uint64_t publishAt_ = SplitScan::unknown;  ///< where it says so, unless it has already
    PartContinuation continuation_;
};

/// The size of each part of a file read by several threads, at least:
/// below it, a thread costs more than it saves. At most maxScanParts parts.
constexpr std::uint64_t minScanPartSize = 16 * 1024 * 1024;
constexpr unsigned maxScanParts = 4;

/// Scans the file in parts, the first from its start, part k from the first
/// block of a search at or after starts[k - 1], each on a thread of its own;
/// every part hands its blocks to the part before once that one comes to
/// its first line, so that the caller's thread gets them all, in order.
void scanInParts(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone,
                 std::span<const std::uint64_t> starts, const PunchPartLimits& limits) {
    const std::size_t parts = starts.size() + 1;
    const std::unique_ptr<SplitScan[]> splits(new SplitScan[parts]);  // splits[k]: between part k and the one before
    for (std::size_t k = 1; k < parts; ++k) {
        splits[k].limits = limits;
        if (k + 1 < parts) splits[k].next = &splits[k + 1];
    }
    const auto partAfterTheFirst = [&](std::size_t k) {
        SplitScan& split = splits[k];
        std::vector<PunchBlock> batch;
        std::size_t bytes = 0;
        // Waits for room while the part before has not taken the blocks
        // before; throws ScanAbandoned where this part is not wanted.
        const auto handOverBatch = [&] {
            if (batch.empty()) return;
            {
                std::unique_lock<std::mutex> lock(split.mutex);
                if (split.joinAt == SplitScan::unknown) {
                    // The first batch: worth the part, or not.
                    const std::uint64_t fileBytes = batch.back().lines.to - batch.front().lines.from;
                    if (bytes >= split.limits.batchBytes && fileBytes < batch.size() * split.limits.smallBlockBytes) {
                        split.joinAt = SplitScan::none;
                        lock.unlock();
                        split.changed.notify_all();
                        throw ScanAbandoned{};
                    }
                    split.joinAt = batch.front().lines.from;
                }
                split.changed.wait(lock, [&] {
                    return split.waiting.empty() || split.waitingBytes + bytes <= split.limits.maxWaitingBytes ||
                           split.abandoned.load(std::memory_order_relaxed);
                });
                if (split.abandoned.load(std::memory_order_relaxed)) throw ScanAbandoned{};
                if (split.waiting.empty()) {
                    split.waiting.swap(batch);
                } else {
                    std::move(batch.begin(), batch.end(), std::back_inserter(split.waiting));
                }
                split.waitingBytes += bytes;
            }
            split.changed.notify_all();
            batch.clear();
            bytes = 0;
        };
        PartContinuation continuation;
        std::exception_ptr failure;
        try {
            common::TextReader reader;
            reader.share(punch);
            const std::function<void(const PunchBlock&)> handOver = [&](const PunchBlock& block) {
                batch.push_back(block);
                bytes += footprintOf(block);
                if (bytes >= split.limits.batchBytes) handOverBatch();
            };
            PunchScanner scanner(reader, handOver);
            if (k + 1 < parts) scanner.watchFor(splits[k + 1], starts[k]);
            try {
                scanner.scanPart(split, starts[k - 1]);
                continuation = scanner.continuation();
            } catch (const ScanAbandoned&) {
                throw;
            } catch (...) {
                // Met by the part before only if it takes this part over,
                // after the blocks before it; else it reads these bytes
                // itself.
                failure = std::current_exception();
            }
            handOverBatch();
        } catch (const ScanAbandoned&) {
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        split.found(SplitScan::none);  // where it failed or was stopped before it knew
        {
            const std::lock_guard<std::mutex> lock(split.mutex);
            split.failure = failure;
            split.continuation = continuation;
            split.finished = true;
        }
        split.changed.notify_all();
        // The parts after are not wanted where this one stopped short of
        // the next one's first line.
        if (!continuation.continued && k + 1 < parts) splits[k + 1].abandon();
    };
    const auto firstPart = [&] {
        try {
            PunchScanner scanner(punch, blockDone);
            scanner.watchFor(splits[1], starts[0]);
            scanner.scan();
        } catch (...) {
            splits[1].abandon();
            throw;
        }
    };
    common::ThreadTeam team(static_cast<unsigned>(parts - 1));
    if (team.threads() + 1 < parts) {
        PunchScanner(punch, blockDone).scan();
        return;
    }
    team.run(static_cast<unsigned>(parts), [&](unsigned k) { k == 0 ? firstPart() : partAfterTheFirst(k); });
}

}  // namespace

void scanPunchFile(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone) {
    std::uint64_t size = 0;
    if (!punch.isShareable() || !punch.tryMeasure(size)) return PunchScanner(punch, blockDone).scan();
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const auto parts =
        static_cast<unsigned>(std::min<std::uint64_t>({processors, maxScanParts, size / minScanPartSize}));
    std::vector<std::uint64_t> starts;
    for (unsigned k = 1; k < parts; ++k) starts.push_back(size * k / parts);
    scanPunchFile(punch, blockDone, starts);
}

void scanPunchFile(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone,
                   std::span<const std::uint64_t> partStarts, const PunchPartLimits& limits) {
    if (partStarts.empty() || !punch.isShareable()) return PunchScanner(punch, blockDone).scan();
    scanInParts(punch, blockDone, partStarts, limits);
}

PunchFile readPunchFile(common::TextReader& punch) {
    PunchFile file;
    scanPunchFile(punch, [&file](const PunchBlock& block) {
        switch (block.kind) {
        case PunchBlockKind::JobStart: file.jobs.push_back(PunchJob{block, {}, false, {}}); break;
        case PunchBlockKind::SearchPoint: file.jobs.back().steps.push_back(block); break;
        case PunchBlockKind::SearchResults:
            file.jobs.back().hasResults = true;
            file.jobs.back().results = block;
            break;
        }
    });
    return file;
}

bool sameCoordinateLine(std::string_view punchLine, std::string_view logLine) {
    return withoutTrailingBlanks(punchLine) == withoutTrailingBlanks(logLine);
}

bool sameCoordinates(common::TextReader& punch, const PunchCoordinates& coordinates,
                     std::span<const std::string_view> logAtomLines) {
    if (!coordinates.complete || coordinates.atomLines != logAtomLines.size()) return false;
    punch.seek(coordinates.atoms.from);
    for (const std::string_view logLine : logAtomLines) {
        if (!sameCoordinateLine(punch.readUpTo(common::TextReader::maxLineRead), logLine)) return false;
        punch.skipLine();
    }
    return true;
}

}  // namespace refiner
