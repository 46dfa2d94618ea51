#pragma once
// What the fuzz targets share: files in memory, a quiet console, and the one
// way a target reports a broken promise (an abort, which libFuzzer records as
// a finding and saves the input of).

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

/// Marks a function of a target's own checks: its branches are no coverage
/// worth steering by, and counting every byte through them slows each run.
#define NOT_STEERING __attribute__((no_sanitize("coverage"), noinline))

namespace fuzzing {

/// Prints `what` and aborts: the input broke a promise of the code under test.
[[noreturn]] inline void reportFinding(std::string_view what) {
    std::fprintf(stderr, "finding: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

/// Checks a promise of the code under test.
inline void require(bool promiseKept, std::string_view what) {
    if (!promiseKept) reportFinding(what);
}

/// A file in memory holding `bytes`, positioned at its start; aborts when the
/// system gives none (that is no finding of the code under test, but the
/// target cannot go on).
inline int memoryFileWith(std::string_view bytes) {
    const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0) reportFinding("memfd_create failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) reportFinding("writing the memory file failed");
        done += static_cast<std::size_t>(got);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) reportFinding("rewinding the memory file failed");
    return fd;
}

/// Every byte of the open file `fd`, read from its start.
inline std::string contentOf(int fd) {
    std::string bytes;
    char block[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block, sizeof block, offset);
        if (got < 0) reportFinding("reading back a file failed");
        if (got == 0) return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
        offset += got;
    }
}

/// The programs' console lines would drown libFuzzer's own report (which
/// goes to standard error): standard output goes to /dev/null.
inline void silenceStandardOutput() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) reportFinding("cannot silence standard output");
    ::close(null);
}

}  // namespace fuzzing
