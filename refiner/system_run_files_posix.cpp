#include "refiner/system_run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/io_error.h"

namespace refiner {

LockOutcome lockExclusively(const std::string& path, common::platform::FileHandle& descriptor) {
    for (;;) {
        int lock;
        do {
            // Non-blocking, so that a FIFO put in its place cannot hang the run.
            lock = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        } while (lock < 0 && errno == EINTR);
        if (lock < 0) return LockOutcome::Failed;
        int failed;
        while ((failed = ::flock(lock, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (failed != 0) {
            const int reason = errno;
            ::close(lock);
            if (reason == EWOULDBLOCK) return LockOutcome::HeldElsewhere;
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
    DIR* entries = ::opendir(directory.empty() ? "." : directory.c_str());
    if (entries == nullptr) return;
    // Collected first: erasing while the directory is read may skip entries.
    std::vector<std::string> matching;
    while (const struct dirent* entry = ::readdir(entries)) {
        if (matches(entry->d_name)) matching.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& name : matching) ::unlink((directory + name).c_str());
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

}  // namespace refiner
