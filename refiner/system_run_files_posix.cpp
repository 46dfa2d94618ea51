#include "refiner/system_run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/io_error.h"

namespace refiner {

LockOutcome lockExclusively(const std::string& path, common::platform::FileHandle& descriptor) {
    for (;;) {
        // Non-blocking, so that a FIFO put in its place cannot hang the run.
        const int lock = common::platform::retryInterrupted([&] {
            return ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        });
        if (lock < 0) return LockOutcome::Failed;
        if (const common::platform::LockAttempt attempt = common::platform::tryLockFile(lock);
            attempt != common::platform::LockAttempt::Locked) {
            const int reason = errno;
            ::close(lock);
            if (attempt == common::platform::LockAttempt::HeldElsewhere) return LockOutcome::HeldElsewhere;
            throw common::IoError::fromErrno(reason, common::IoOperation::Locking, path);
        }
        // The holder before us removes the file as it lets go: a lock on a
        // file that no longer has this name would lock nothing. Then the
        // name is taken again, by a file of its own.
        struct stat held {}, named {};
        if (::fstat(lock, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            descriptor = lock;
            return LockOutcome::Locked;
        }
        ::close(lock);
    }
}

void releaseLock(common::platform::FileHandle descriptor, const std::string& path) {
    ::unlink(path.c_str());
    ::close(static_cast<int>(descriptor));
}

void eraseFilesMatching(const std::string& directory, const std::function<bool(std::string_view)>& matches) {
    for (const std::string& name : common::platform::namesInDirectory(directory, matches)) {
        ::unlink((directory + name).c_str());
    }
}

bool nameIsTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isPlainFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string absolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::vector<char> directory(4096);
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) return path;  // the name as it is is the best there is
        directory.resize(directory.size() * 2);
    }
    return std::string(directory.data()) + "/" + path;
}

namespace {

/// The open files of every other process, through /proc: true when one of
/// them is the file (`device`, `inode`) opened for writing.
bool openForWritingInProc(dev_t device, ino_t inode) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return false;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) break;
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string fdDirectory = "/proc/" + pid + "/fd";
        DIR* descriptors = ::opendir(fdDirectory.c_str());
        if (descriptors == nullptr) continue;  // gone, or another user's
        while (!found) {
            const dirent* fd = ::readdir(descriptors);
            if (fd == nullptr) break;
            if (fd->d_name[0] == '.') continue;
            struct stat target {};
            if (::stat((fdDirectory + "/" + fd->d_name).c_str(), &target) != 0 || target.st_dev != device ||
                target.st_ino != inode) {
                continue;
            }
            // fdinfo's "flags:" line gives the open's mode in octal.
            const std::string info = "/proc/" + pid + "/fdinfo/" + fd->d_name;
            std::FILE* file = std::fopen(info.c_str(), "re");
            if (file == nullptr) {
                found = true;  // open, in a mode that cannot be told: taken as writing
                continue;
            }
            char line[128];
            while (std::fgets(line, sizeof line, file) != nullptr) {
                unsigned long flags = 0;
                if (std::sscanf(line, "flags: %lo", &flags) == 1) {
                    found = (flags & O_ACCMODE) != O_RDONLY;
                    break;
                }
            }
            std::fclose(file);
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

}  // namespace

bool heldOpenElsewhere(const std::string& path) {
    const int file =
        common::platform::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (file < 0) return false;
    struct stat named {};
    if (::fstat(file, &named) != 0 || !S_ISREG(named.st_mode)) {
        ::close(file);
        return false;
    }
#ifdef F_SETLEASE
    // Granted only while no process has the file open for writing; given
    // back at once, so that no writer is ever kept waiting.
    if (::fcntl(file, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file, F_SETLEASE, F_UNLCK);
        ::close(file);
        return false;
    }
    const int reason = errno;
    ::close(file);
    if (reason == EAGAIN || reason == EBUSY) return true;
#else
    ::close(file);
#endif
    return openForWritingInProc(named.st_dev, named.st_ino);
}

}  // namespace refiner
