#include "common/console.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace common {

namespace {

constexpr std::size_t flushThreshold = 64 * 1024;

/// Writes all of `text` to `fd`; answers false (errno set) on failure.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

void Console::write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= flushThreshold) flush();
}

void Console::writeLine(std::string_view text) {
    buffer_ += text;
    buffer_ += '\n';
    if (buffer_.size() >= flushThreshold) flush();
}

void Console::flush() {
    if (buffer_.empty()) return;
    std::string pending;
    pending.swap(buffer_);
    if (!writeAll(STDOUT_FILENO, pending)) throw IoError::fromErrno(errno, IoOperation::Writing, std::string(standardOutputName));
}

Console& console() {
    // A closed pipe on standard output should give a diagnostic and an exit
    // status like any other failed write, not a silent death half-way.
    static const bool pipeSignalIgnored = (std::signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    static Console instance;
    return instance;
}

void reportFailure(std::string_view programName, const IoError& failure) {
    const std::string line = failure.diagnostic(programName) + "\n";
    if (failure.file() != standardOutputName) {
        try {
            console().flush();
            if (writeAll(STDOUT_FILENO, line)) return;
        } catch (const IoError&) {
        }
    }
    writeAll(STDERR_FILENO, line);
}

}  // namespace common
