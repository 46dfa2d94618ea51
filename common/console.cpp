/*
 * Gathers console text in one process-wide buffer and hands it to standard output once 64 KiB have
 * built up or flush() is called. Destruction writes nothing, so the last text needs a flush(). A
 * failed write becomes an IoError carrying the name of standard output, by which reportFailure
 * knows to go straight to standard error. Diagnostics bypass the buffer.
 */
#include "common/console.h"

#include <cstdio>

#include "common/system_console.h"
#include "common/system_file.h"

namespace common {

namespace {

constexpr std::size_t flushThreshold = 64 * 1024;

constexpr std::string_view wordMark = "{}";

}  // namespace

void Console::write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= flushThreshold) flush();
}

void Console::writeLine(std::string_view text) {
    buffer_ += text;
    buffer_ += platform::consoleLineEnd;
    if (buffer_.size() >= flushThreshold) flush();
}

void Console::flush() {
    if (buffer_.empty()) return;
    // Emptied before the write, so that after a failure the flush in reportLine finds nothing to
    // send again.
    std::string pending;
    pending.swap(buffer_);
    if (!platform::writeStandardOutput(pending)) {
        throw IoError::fromSystemError(platform::lastError(), IoOperation::Writing, std::string(standardOutputName));
    }
}

Console& console() {
    // The comma expression runs the preparation once, before the console exists.
    static const bool outputsPrepared = (platform::prepareStandardOutputs(), true);
    (void)outputsPrepared;
    static Console instance;
    return instance;
}

void writeMessage(std::string_view lines, std::span<const std::string_view> words) {
    std::size_t nextWord = 0;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        // Without a further '\n', end is npos and substr takes all that is left.
        std::string line(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        // The search resumes behind the word put in: "{} and {}" with "one" becomes "one and {}",
        // goes on at 3, finds the mark at 8 and stops, the words being used up.
        for (std::size_t mark = line.find(wordMark); mark != std::string::npos && nextWord < words.size();
             mark = line.find(wordMark, mark + words[nextWord++].size())) {
            line.replace(mark, wordMark.size(), words[nextWord]);
        }
        console().writeLine(line);
    }
}

namespace {

/// Writes `line` after what the console holds, or to standard error when
/// standard output fails (`toOutput` false: there at once).
void reportLine(std::string_view line, bool toOutput) {
    if (toOutput) {
        try {
            console().flush();
            if (platform::writeStandardOutput(line)) return;
        } catch (const IoError&) {
        }
    }
    platform::writeStandardError(line);
}

}  // namespace

void reportFailure(std::string_view programName, const IoError& failure) {
    reportLine(failure.diagnostic(programName) + std::string(platform::consoleLineEnd),
               failure.file() != standardOutputName);
}

void reportInsufficientMemory(std::string_view programName) {
    // Put together without allocating: memory is what failed.
    const IoCode code = IoCode::InsufficientMemory;
    const std::string_view what = describeIoCode(code);
    const std::string_view end = platform::consoleLineEnd;
    char line[160];
    // The views need not end in a null, hence the explicit lengths.
    const int length = std::snprintf(line, sizeof line, "%.*s: error %d (%.*s)%.*s", static_cast<int>(programName.size()),
                                     programName.data(), static_cast<int>(code), static_cast<int>(what.size()), what.data(),
                                     static_cast<int>(end.size()), end.data());
    // snprintf answers the uncut length, so 160 or more means a truncated line, which is not
    // printed.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) reportLine({line, static_cast<std::size_t>(length)}, true);
}

}  // namespace common
