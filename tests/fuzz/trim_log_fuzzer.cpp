// trovik's two passes on any bytes as a log: the file set, the step scan and
// the trimming, run in a private directory exactly as the program runs them.
//
// Promises checked on every input, beyond the sanitizers' own:
// - the run ends as planned or completes; no I/O error on a healthy disk;
// - a run that stops leaves the log as it was, byte for byte;
// - the step positions name lines that are step headers, counted by a plain
//   line splitter of our own, and the byte offset is that of the last one;
// - a completed run leaves no "tmpfile"; a log with one step is unchanged;
//   otherwise the log now starts with the original head, the banner and the
//   last step's header line; the deck ends with " $END".

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "common/dos_text.h"
#include "common/io_error.h"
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

bool exists(const char* name) { return ::access(name, F_OK) == 0; }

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

NOT_STEERING void checkCompletedRun(const refiner::RefinerRun& run, std::string_view log) {
    fuzzing::require(!exists("tmpfile"), "tmpfile is left after a completed run");
    const std::vector<LogLine> lines = splitLines(log);
    fuzzing::require(run.firstStepLine >= 1 && run.firstStepLine <= run.lastStepLine &&
                         run.lastStepLine <= lines.size(),
                     "step line numbers lie outside the log");
    const LogLine& first = lines[run.firstStepLine - 1];
    const LogLine& last = lines[run.lastStepLine - 1];
    fuzzing::require(isStepHeaderLine(first.text), "the first step line is no step header");
    fuzzing::require(isStepHeaderLine(last.text), "the last step line is no step header");
    fuzzing::require(run.lastStepOffset == last.offset, "the last step's offset is not where its line starts");
    fuzzing::require(run.alreadyPrepared == (run.firstStepLine == run.lastStepLine), "alreadyPrepared is wrong");

    const std::string trimmed = fileBytes("mol.log");
    if (run.alreadyPrepared) {
        fuzzing::require(trimmed == log, "a log with one step was changed");
    } else {
        std::string want;
        for (std::uint64_t i = 0; i + 1 < run.firstStepLine; ++i) {
            want.append(lines[i].text.substr(0, markers::maxLine)).append("\r\n");
        }
        want.append("\r\n").append(markers::finalStepBanner).append("\r\n\r\n");
        want.append(last.text.substr(0, markers::maxLine)).append("\r\n");
        fuzzing::require(trimmed.starts_with(want), "the trimmed log is not head, banner and last step");
    }
    fuzzing::require(fileBytes("mol.inp").ends_with(" $END\r\n"), "the deck does not end with $END");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardOutput();
    enterPrivateDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"mol.inp", "mol.in~", "tmpfile"}) ::unlink(name);
    {
        common::TextWriter file;
        if (!file.tryCreate("mol.log")) fuzzing::reportFinding("cannot write the log");
        file.write(log);
        file.close();
    }

    refiner::RefinerRun run;
    char program[] = "trovik";
    char argument[] = "mol.log";
    char* argv[] = {program, argument, nullptr};
    bool stopped = false;
    try {
        refiner::prepareFileSet(run, 2, argv);
        refiner::scanSteps(run);
        refiner::trimLog(run);
    } catch (const common::PlannedStop&) {
        stopped = true;
    } catch (const common::IoError& failure) {
        fuzzing::reportFinding(failure.diagnostic("trovik"));
    }
    fuzzing::require(run.originalLogSize == size, "the log was measured wrong");
    if (stopped) {
        fuzzing::require(fileBytes("mol.log") == log, "a run that stopped changed the log");
    } else {
        checkCompletedRun(run, log);
    }
    return 0;
}
