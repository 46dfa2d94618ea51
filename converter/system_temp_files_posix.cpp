#include "converter/system_temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace converter::platform {

namespace {

using common::platform::LockAttempt;
using common::platform::retryInterrupted;
using common::platform::tryLockFile;

// The names to erase on an interruption, read by the signal handler: a
// slot's name is complete whenever its flag is set, and the flags are
// lock-free atomics, which a handler may read.
constexpr std::size_t slotCount = 4;
constexpr std::size_t longestName = 4096;
struct Slot {
    std::atomic<bool> armed{false};
    char name[longestName] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);
Slot slots[slotCount];

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void eraseAndEnd(int signalNumber) {
    const int savedErrno = errno;
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_acquire)) ::unlink(slot.name);
    }
    errno = savedErrno;
    // SA_RESETHAND has put the default action back, and the signal is
    // blocked until the handler returns: raised again, it then ends the
    // program as it would have without the handler, exit status included.
    ::raise(signalNumber);
}

/// Catches the interruptions, once; one that the run was started with
/// ignored (nohup, a background job) stays ignored.
void catchInterruptions() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    struct sigaction action {};
    action.sa_handler = eraseAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : interruptions) sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : interruptions) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

HoldOutcome holdFile(FileHandle file) {
    switch (tryLockFile(file)) {
    case LockAttempt::Locked: return HoldOutcome::Held;
    case LockAttempt::HeldElsewhere: return HoldOutcome::HeldElsewhere;
    case LockAttempt::Refused: break;
    }
    return HoldOutcome::Unsupported;
}

bool isStillNamed(FileHandle file, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(static_cast<int>(file), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void eraseUnheldFiles(const std::string& directory, const std::function<bool(std::string_view)>& matches) {
    for (const std::string& name : common::platform::namesInDirectory(directory, matches)) {
        const std::string path = directory + name;
        // Non-blocking, so that a FIFO of the name cannot hang the run.
        const int fd = retryInterrupted(
            [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && tryLockFile(fd) == LockAttempt::Locked &&
            isStillNamed(fd, path)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

bool eraseOnInterrupt(const std::string& path) {
    if (path.size() >= longestName) return false;
    catchInterruptions();
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_relaxed)) continue;
        std::memcpy(slot.name, path.c_str(), path.size() + 1);
        slot.armed.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void keepOnInterrupt(const std::string& path) {
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_relaxed) && path == slot.name) {
            slot.armed.store(false, std::memory_order_release);
        }
    }
}

}  // namespace converter::platform
