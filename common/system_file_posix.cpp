#include "common/system_file.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/io_error.h"

namespace common::platform {

namespace {

// Atomic: the release of a replaced file calls the platform layer on a
// thread of its own while the program's thread may set the hook.
std::atomic<OperationHook> operationHook = nullptr;

/// True when the tests' hook fails `operation`; the disk's reason is set.
bool injected(std::string_view operation, std::string_view name) {
    const OperationHook hook = operationHook.load();
    if (hook == nullptr || !hook(operation, name)) return false;
    errno = EIO;
    return true;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    return retryInterrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

/// Closes `fd`, which is not to be used, and answers noFile with `error`
/// as the reason.
FileHandle refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return noFile;
}

/// Opens an existing file without waiting for a FIFO's writer, refusing a
/// directory; reads and writes on it then block as usual.
FileHandle openExisting(const std::string& path, int access) {
    const int fd = openRetrying(path.c_str(), access | O_NONBLOCK);
    if (fd < 0) return noFile;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(fd, errno);
    if (S_ISDIR(info.st_mode)) return refuse(fd, EISDIR);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

const std::string_view directorySeparators = "/";
const char joiningSeparator = '/';

std::size_t rootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

const bool namesIgnoreCase = false;

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

std::string listedName(const std::string& path) { return path.substr(path.find_last_of(directorySeparators) + 1); }

SystemError lastError() { return errno; }

bool wasInterrupted() { return errno == EINTR; }

const bool openFilesKeepOutExclusiveOpens = false;

bool isHeldForAMoment(SystemError, const std::string&) { return false; }

FileFault classifyError(SystemError error) {
    switch (error) {
    case ENOENT: return FileFault::NoSuchFile;
    case ENOTDIR: return FileFault::NotADirectory;
    case EISDIR: return FileFault::IsADirectory;
    case ELOOP:
    case EMLINK: return FileFault::LinkRefused;
    case EXDEV: return FileFault::CrossDevice;
    case EEXIST: return FileFault::NameTaken;
    default: return FileFault::Other;
    }
}

std::string describeError(SystemError error) { return std::strerror(error); }

FileHandle openForReading(const std::string& path) {
    if (injected("open", path)) return noFile;
    const FileHandle file = openExisting(path, O_RDONLY);
    if (file != noFile) ::posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

FileHandle openForReadingAndWriting(const std::string& path) {
    return injected("open", path) ? noFile : openExisting(path, O_RDWR);
}

FileHandle openForSyncing(const std::string& path) {
    if (injected("open", path)) return noFile;
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
    return fd < 0 ? noFile : fd;
}

FileHandle createOrEmpty(const std::string& path) {
    if (injected("create", path)) return noFile;
    const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd < 0 ? noFile : fd;
}

FileHandle openForWriting(const std::string& path) {
    return injected("open", path) ? noFile : openExisting(path, O_WRONLY);
}

FileHandle createNew(const std::string& path) {
    if (injected("create", path)) return noFile;
    const int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    return fd < 0 ? noFile : fd;
}

void copyPermissions(const std::string& model, FileHandle file) {
    struct stat info {};
    if (::stat(model.c_str(), &info) == 0) ::fchmod(static_cast<int>(file), info.st_mode & 07777);
}

bool isDevice(FileHandle) { return false; }

std::ptrdiff_t readSome(FileHandle file, char* data, std::size_t size) {
    if (injected("read", "")) return -1;
    return retryInterrupted([&] { return ::read(static_cast<int>(file), data, size); });
}

std::ptrdiff_t readAt(FileHandle file, char* data, std::size_t size, std::uint64_t offset) {
    if (injected("read", "")) return -1;
    return retryInterrupted([&] { return ::pread(static_cast<int>(file), data, size, static_cast<off_t>(offset)); });
}

bool writeAll(FileHandle file, const char* data, std::size_t size) {
    if (injected("write", "")) return false;
    while (size > 0) {
        const ssize_t done = retryInterrupted([&] { return ::write(static_cast<int>(file), data, size); });
        if (done < 0) return false;
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool seekTo(FileHandle file, std::uint64_t offset) {
    if (injected("seek", "")) return false;
    return ::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool sizeOf(FileHandle file, std::uint64_t& size) {
    if (injected("measure", "")) return false;
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool flushToDisk(FileHandle file) { return !injected("sync", "") && ::fsync(static_cast<int>(file)) == 0; }

// An interrupted close has closed the descriptor all the same on Linux, and
// retrying could close a descriptor opened since by someone else.
bool closeFile(FileHandle file) {
    const bool failing = injected("close", "");
    const bool closed = ::close(static_cast<int>(file)) == 0 || errno == EINTR;
    if (failing) errno = EIO;
    return closed && !failing;
}

LockAttempt tryLockFile(FileHandle file) {
    if (retryInterrupted([&] { return ::flock(static_cast<int>(file), LOCK_EX | LOCK_NB); }) == 0) {
        return LockAttempt::Locked;
    }
    return errno == EWOULDBLOCK ? LockAttempt::HeldElsewhere : LockAttempt::Refused;
}

FileHandle holdForReplacing(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
    return fd < 0 ? noFile : fd;
}

bool eraseFile(const std::string& path) { return !injected("erase", path) && ::unlink(path.c_str()) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    return !injected("rename", from) && std::rename(from.c_str(), to.c_str()) == 0;
}

bool hasReadOnlyMark(const std::string&) { return false; }

// Nothing to mark: only a file's permissions say who may write to it.
bool setReadOnlyMark(const std::string&, bool) { return true; }

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (injected("rename", from)) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system that cannot rename without replacing: a hard link, too,
    // is only made where no file has the name yet.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool syncDirectory(const std::string& directory) {
    if (injected("sync", directory)) return false;
    const int fd = openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory, and a read-only one has no
    // changes to make durable.
    const int failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    ::close(fd);
    errno = failed;
    return failed == 0;
}

bool identifyFile(const std::string& path, FileIdentity& identity) {
    if (injected("identify", path)) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

std::vector<std::string> namesInDirectory(const std::string& directory,
                                          const std::function<bool(std::string_view)>& matches) {
    std::vector<std::string> names;
    DIR* entries = ::opendir(directory.empty() ? "." : directory.c_str());
    if (entries == nullptr) return names;
    while (const struct dirent* entry = ::readdir(entries)) {
        if (matches(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    return names;
}

void setOperationHook(OperationHook hook) { operationHook.store(hook); }

}  // namespace common::platform

namespace common {

IoCode ioCodeForSystemError(platform::SystemError error, IoOperation operation) { return ioCodeFor(error, operation); }

}  // namespace common
