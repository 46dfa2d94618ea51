#include "common/console.h"

#include "common/system_console.h"
#include "common/system_file.h"

namespace common {

namespace {

constexpr std::size_t flushThreshold = 64 * 1024;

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
