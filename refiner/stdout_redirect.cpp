#include "refiner/stdout_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/io_error.h"
#include "common/system_file.h"

namespace refiner {

namespace {

/// A copy of `fd` that a started program does not inherit; -1 on failure.
int keepCopyOf(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

/// Makes `target` refer to the file of `source`; answers false (errno set).
bool pointAt(int source, int target) {
    return common::platform::retryInterrupted([&] { return ::dup2(source, target); }) >= 0;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool redirectStandardOutput(const std::string& deviceName, OutputRedirection& redirection) {
    if (redirection.outputRedirected) return true;
    int device = ::open(deviceName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    OutputRedirection saved;
    saved.savedOutput = keepCopyOf(STDOUT_FILENO);
    saved.savedError = keepCopyOf(STDERR_FILENO);
    bool done = device >= 0 && saved.savedOutput >= 0 && saved.savedError >= 0 && pointAt(device, STDOUT_FILENO);
    if (done && !pointAt(device, STDERR_FILENO)) {
        pointAt(saved.savedOutput, STDOUT_FILENO);
        done = false;
    }
    closeIfOpen(device);
    if (!done) {
        closeIfOpen(saved.savedOutput);
        closeIfOpen(saved.savedError);
        return false;
    }
    saved.outputRedirected = true;
    redirection = saved;
    return true;
}

void restoreStandardOutput(OutputRedirection& redirection) {
    if (!redirection.outputRedirected) return;
    // Standard error first: should standard output fail, the diagnostic
    // goes there.
    if (!pointAt(redirection.savedError, STDERR_FILENO) || !pointAt(redirection.savedOutput, STDOUT_FILENO)) {
        throw common::IoError::fromErrno(errno, common::IoOperation::Writing, std::string(common::standardOutputName));
    }
    closeIfOpen(redirection.savedOutput);
    closeIfOpen(redirection.savedError);
    redirection.outputRedirected = false;
}

}  // namespace refiner
