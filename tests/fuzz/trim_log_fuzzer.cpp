// trovik's two passes on any bytes as a log: the file set, the step scan, the
// trimming and the replacing, run in a private directory exactly as the
// program runs them.
//
// Promises checked on every input, beyond the sanitizers' own:
// - the run ends as planned or completes; no I/O error on a healthy disk;
// - a run that stops leaves the log as it was, byte for byte, and nothing
//   beside it;
// - the step positions name lines that are step headers, counted by a plain
//   line splitter of our own: the first, the last and the kept one, whose
//   byte offset is where its line starts;
// - a completed run leaves the log and the deck only; a log with one step,
//   or trimmed before and keeping its first step, is unchanged; otherwise
//   the log now starts with the original head, the first step's SCF banner
//   and iteration table where neither the head nor the kept step shows a
//   banner before the kept step's table, the banner and the kept step's
//   header line; the deck holds " $END" (last, unless groups follow),
//   and no geometry when the kept step's block is not complete;
// - the first pass finds the same read in another way: a few threads, each
//   searching a part of the log, another level of vector instructions
//   (picked from the input's size).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "common/dos_text.h"
#include "common/io_error.h"
#include "common/line_scan.h"
#include "refiner/gamess_cards.h"
#include "refiner/file_set.h"
#include "refiner/log_markers.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace markers = refiner::markers;

/// One line of the log as the DOS rules split it: its text and where it starts.
struct LogLine {
    std::string_view text;
    std::uint64_t offset;
};

/// The log's lines: each ends at CR, CR LF or LF; a Ctrl-Z ends the log.
NOT_STEERING std::vector<LogLine> splitLines(std::string_view log) {
    std::vector<LogLine> lines;
    std::size_t pos = 0;
    while (pos < log.size() && log[pos] != common::ctrlZ) {
        std::size_t textEnd = pos;
        while (textEnd < log.size() && log[textEnd] != common::carriageReturn && log[textEnd] != common::lineFeed &&
               log[textEnd] != common::ctrlZ) {
            ++textEnd;
        }
        lines.push_back({log.substr(pos, textEnd - pos), pos});
        pos = textEnd;
        if (pos == log.size() || log[pos] == common::ctrlZ) break;
        const char lineEnd = log[pos++];
        if (lineEnd == common::carriageReturn && pos < log.size() && log[pos] == common::lineFeed) ++pos;
    }
    return lines;
}

NOT_STEERING bool isStepHeaderLine(std::string_view text) {
    return text.starts_with(markers::stepHeader) || text.starts_with(markers::fireflyStepHeader) ||
           text.starts_with(markers::searchPointStepHeader);
}

std::string fileBytes(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(missing)";
    std::string bytes = fuzzing::contentOf(fd);
    ::close(fd);
    return bytes;
}

/// A private directory, on memory when the machine has one, made the current
/// directory for the whole fuzzing run.
void enterPrivateDirectory() {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                          "/trovik-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        fuzzing::reportFinding("cannot make the private directory");
    }
    static const std::string directory = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    });
}

/// Every name in the private directory.
std::vector<std::string> namesHere() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

/// True when the FINAL STEP banner, as trovik writes it, ends right at `offset`.
NOT_STEERING bool bannerEndsAt(std::string_view log, std::uint64_t offset) {
    std::string banner = "\r\n";
    banner.append(markers::finalStepBanner).append("\r\n\r\n");
    if (offset < banner.size() || log.substr(offset - banner.size(), banner.size()) != banner) return false;
    return offset == banner.size() || log[offset - banner.size() - 1] == common::lineFeed;
}

/// The first 200 characters of a line, all that trovik keeps of it.
NOT_STEERING std::string_view keptText(const LogLine& line) { return line.text.substr(0, markers::maxLine); }

NOT_STEERING bool isScfBanner(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last != std::string_view::npos && text.substr(0, last + 1).ends_with(markers::scfBannerEnd);
}

/// The line index of the SCF banner of the step whose header is line
/// `step`, when it comes before the step's first iteration table, the next
/// step and the line at `limit`; lines.size() for none.
NOT_STEERING std::size_t scfBannerOf(const std::vector<LogLine>& lines, std::size_t step, std::uint64_t limit) {
    for (std::size_t i = step + 1; i < lines.size() && lines[i].offset < limit; ++i) {
        const std::string_view text = keptText(lines[i]);
        if (isScfBanner(text)) return i;
        if (text.starts_with(markers::scfIterationTable) || isStepHeaderLine(text)) break;
    }
    return lines.size();
}

/// What the run found, kept after it has ended.
struct Found {
    std::uint64_t firstStepLine, lastStepLine;
    refiner::StepPlace keptStep;
    bool alreadyPrepared, hasLaterGroups;
    std::uint64_t geometryLinesWritten;
    std::uint64_t laterJobHeadFrom, laterJobHeadTo;  ///< a later job's head, kept before the banner
    refiner::GeometrySource geometryFrom;
    std::uint64_t jobFirstStepOffset;
};

/// What the trimmed log keeps of the first step of the kept step's job, after
/// the heads (`headShowsBanner`: they show an SCF banner).
NOT_STEERING std::string firstStepScf(const Found& run, const std::vector<LogLine>& lines, bool headShowsBanner) {
    if (headShowsBanner || run.keptStep.offset <= run.jobFirstStepOffset) return {};
    std::size_t step = 0;
    while (step < lines.size() && lines[step].offset < run.jobFirstStepOffset) ++step;
    const std::size_t banner = scfBannerOf(lines, step, run.keptStep.offset);
    if (banner == lines.size() || scfBannerOf(lines, run.keptStep.line - 1, ~std::uint64_t{0}) != lines.size()) return {};
    std::string block;
    block.append(keptText(lines[banner])).append("\r\n");
    bool inTable = false;
    for (std::size_t i = banner + 1; i < lines.size() && lines[i].offset < run.keptStep.offset; ++i) {
        const std::string_view text = keptText(lines[i]);
        if ((inTable && text.find_first_not_of(' ') == std::string_view::npos) || isStepHeaderLine(text)) break;
        inTable = inTable || text.starts_with(markers::scfIterationTable);
        block.append(text).append("\r\n");
    }
    return block;
}

NOT_STEERING void checkCompletedRun(const Found& run, std::string_view log) {
    fuzzing::require(namesHere() == std::vector<std::string>{"mol.inp", "mol.log"},
                     "a completed run leaves more than the log and the deck");
    const std::vector<LogLine> lines = splitLines(log);
    fuzzing::require(run.firstStepLine >= 1 && run.firstStepLine <= run.keptStep.line &&
                         run.keptStep.line <= run.lastStepLine && run.lastStepLine <= lines.size(),
                     "step line numbers lie outside the log or out of order");
    const LogLine& first = lines[run.firstStepLine - 1];
    const LogLine& kept = lines[run.keptStep.line - 1];
    fuzzing::require(isStepHeaderLine(first.text), "the first step line is no step header");
    fuzzing::require(isStepHeaderLine(lines[run.lastStepLine - 1].text), "the last step line is no step header");
    fuzzing::require(isStepHeaderLine(kept.text), "the kept step line is no step header");
    fuzzing::require(run.keptStep.offset == kept.offset, "the kept step's offset is not where its line starts");
    const bool trimmedBefore = run.keptStep.line == run.firstStepLine && bannerEndsAt(log, first.offset);
    fuzzing::require(run.alreadyPrepared == (run.firstStepLine == run.lastStepLine || trimmedBefore),
                     "alreadyPrepared is wrong");

    const std::string trimmed = fileBytes("mol.log");
    if (run.alreadyPrepared) {
        fuzzing::require(trimmed == log, "a log trimmed already was changed");
    } else {
        std::string want;
        bool headShowsBanner = false;
        for (std::uint64_t i = 0; i + 1 < run.firstStepLine; ++i) {
            want.append(keptText(lines[i])).append("\r\n");
            headShowsBanner = headShowsBanner || isScfBanner(keptText(lines[i]));
        }
        // The head of the job whose step is kept, when it is a later job.
        for (const LogLine& line : lines) {
            if (line.offset >= run.laterJobHeadFrom && line.offset < run.laterJobHeadTo) {
                want.append(keptText(line)).append("\r\n");
                headShowsBanner = headShowsBanner || isScfBanner(keptText(line));
            }
        }
        want.append(firstStepScf(run, lines, headShowsBanner));
        want.append("\r\n").append(markers::finalStepBanner).append("\r\n\r\n");
        want.append(kept.text.substr(0, markers::maxLine)).append("\r\n");
        fuzzing::require(trimmed.starts_with(want), "the trimmed log is not head, first SCF, banner and kept step");
    }
    const std::string deck = fileBytes("mol.inp");
    if (run.geometryFrom == refiner::GeometrySource::FragmentsOnly) {
        // A run of fragments alone has no $DATA: its deck holds whole groups
        // only, the text between them, and no group that the echo cut off.
        std::string open;
        for (std::size_t at = 0; at < deck.size();) {
            const std::size_t end = deck.find("\r\n", at);
            const std::string_view card = std::string_view(deck).substr(at, end - at);
            at = end == std::string::npos ? deck.size() : end + 2;
            if (refiner::cards::isCommentCard(card)) continue;
            std::size_t from = 0;
            if (open.empty()) {
                open = refiner::cards::groupOpenedBy(card);
                if (open.empty()) continue;
                from = 1 + open.size();
            }
            if (refiner::cards::groupEndIn(card, from) != std::string_view::npos) open.clear();
        }
        fuzzing::require(open.empty(), "the deck of fragments alone ends inside a group");
    } else {
        fuzzing::require(run.hasLaterGroups ? deck.find(" $END\r\n") != std::string::npos : deck.ends_with(" $END\r\n"),
                         "the deck does not end with $END");
    }
    fuzzing::require(run.keptStep.geometryComplete || run.geometryLinesWritten == 0,
                     "a block that was cut off gave the deck geometry lines");
}

/// What the first pass found, in one comparable line; "no step" when it
/// found no step header.
NOT_STEERING std::string findingsOf(const refiner::RefinerRun& run) {
    const refiner::StepPlace& kept = run.kept.place;
    std::string text;
    for (const std::uint64_t number : {run.firstStepLine, run.lastStepLine, kept.line, kept.offset, run.job.firstCard.offset,
                                       run.job.lastDeckCard.offset, run.job.dataEndCard.offset, run.job.lastGroupCard.offset}) {
        text += std::to_string(number) + ' ';
    }
    for (const bool flag : {kept.hasUniqueAtoms, kept.geometryComplete, run.job.zmatrixMode, run.alreadyPrepared,
                            run.job.dataCardSeen, run.job.deckHeadHasCards, run.job.hasLaterGroups}) {
        text += flag ? '1' : '0';
    }
    return text + ' ' + run.job.cutGroup;
}

/// The first pass over mol.log in a way other than trovik's own.
NOT_STEERING std::string findingsReadAnotherWay(std::size_t size) {
    const refiner::ScanWays ways{static_cast<unsigned>(2 + size % 7)};
    common::useSimdLevel(static_cast<common::SimdLevel>(size / 2 % 3));
    refiner::RefinerRun run;
    std::string found = "no step";
    try {
        refiner::prepareFileSet(run, "mol.log");
        refiner::scanSteps(run, ways);
        found = findingsOf(run);
    } catch (const common::PlannedStop&) {
    } catch (const common::IoError& failure) {
        fuzzing::reportFinding(failure.diagnostic("trovik"));
    }
    common::useSimdLevel(common::supportedSimdLevel());
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardOutput();
    enterPrivateDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : namesHere()) ::unlink(name.c_str());
    {
        common::TextWriter file;
        if (!file.tryCreate("mol.log")) fuzzing::reportFinding("cannot write the log");
        file.write(log);
        file.close();
    }

    const std::string foundAnotherWay = findingsReadAnotherWay(size);
    std::unique_ptr<refiner::RefinerRun> run = std::make_unique<refiner::RefinerRun>();
    bool stopped = false;
    std::string findings = "no step";
    try {
        refiner::prepareFileSet(*run, "mol.log");
        refiner::scanSteps(*run);
        findings = findingsOf(*run);
        refiner::trimLog(*run);
        refiner::putInPlace(*run);
    } catch (const common::PlannedStop&) {
        stopped = true;
    } catch (const common::IoError& failure) {
        fuzzing::reportFinding(failure.diagnostic("trovik"));
    }
    fuzzing::require(run->files.originalLogSize == size, "the log was measured wrong");
    fuzzing::require(findings == foundAnotherWay, "the first pass found other things when it read the log another way");
    // The run's files are closed, and its lock given up, when it ends.
    const Found found{run->firstStepLine,   run->lastStepLine,   run->kept.place,
                      run->alreadyPrepared, run->job.hasLaterGroups, run->kept.geometryLinesWritten,
                      run->laterJobHeadFrom, run->laterJobHeadTo, run->kept.geometryFrom,
                      run->jobFirstStepOffset};
    run.reset();
    if (stopped) {
        fuzzing::require(fileBytes("mol.log") == log, "a run that stopped changed the log");
        fuzzing::require(namesHere() == std::vector<std::string>{"mol.log"}, "a run that stopped left a file");
    } else {
        checkCompletedRun(found, log);
    }
    return 0;
}
