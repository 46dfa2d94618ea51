#include "common/console.h"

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
    std::string pending;
    pending.swap(buffer_);
    if (!platform::writeStandardOutput(pending)) {
        throw IoError::fromSystemError(platform::lastError(), IoOperation::Writing, std::string(standardOutputName));
    }
}

Console& console() {
    static const bool outputsPrepared = (platform::prepareStandardOutputs(), true);
    (void)outputsPrepared;
    static Console instance;
    return instance;
}

void writeMessage(std::string_view lines, std::span<const std::string_view> words) {
    std::size_t nextWord = 0;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string line(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        for (std::size_t mark = line.find(wordMark); mark != std::string::npos && nextWord < words.size();
             mark = line.find(wordMark, mark + words[nextWord++].size())) {
            line.replace(mark, wordMark.size(), words[nextWord]);
        }
        console().writeLine(line);
    }
}

void reportFailure(std::string_view programName, const IoError& failure) {
    const std::string line = failure.diagnostic(programName) + std::string(platform::consoleLineEnd);
    if (failure.file() != standardOutputName) {
        try {
            console().flush();
            if (platform::writeStandardOutput(line)) return;
        } catch (const IoError&) {
        }
    }
    platform::writeStandardError(line);
}

}  // namespace common
