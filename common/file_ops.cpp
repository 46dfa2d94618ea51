#include "common/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/io_error.h"

namespace common {

namespace {

int openRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool canOpenForReading(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat info {};
    const int statFailure = ::fstat(fd, &info) != 0 ? errno : 0;
    ::close(fd);
    errno = statFailure != 0 ? statFailure : EISDIR;  // what a false answer means
    return statFailure == 0 && !S_ISDIR(info.st_mode);
}

bool tryMeasureFile(const std::string& path, std::uint64_t& size) {
    const int fd = openRetrying(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        throw IoError::fromErrno(saved, IoOperation::Measuring, path);
    }
    size = static_cast<std::uint64_t>(info.st_size);
    if (::close(fd) != 0 && errno != EINTR) throw IoError::fromErrno(errno, IoOperation::Closing, path);
    return true;
}

void eraseFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) throw IoError::fromErrno(errno, IoOperation::Erasing, path);
}

void tryEraseFile(const std::string& path) { ::unlink(path.c_str()); }

void renameFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) throw IoError::fromErrno(errno, IoOperation::Renaming, from + " to " + to);
}

void syncDirectoryOf(const std::string& path) {
    const std::string directory = directoryOf(path);
    const int fd = openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw IoError::fromErrno(errno, IoOperation::Syncing, directory);
    const int failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    ::close(fd);
    if (failed != 0) throw IoError::fromErrno(failed, IoOperation::Syncing, directory);
}

void syncFile(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) throw IoError::fromErrno(errno, IoOperation::Syncing, path);
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        throw IoError::fromErrno(saved, IoOperation::Syncing, path);
    }
    if (::close(fd) != 0 && errno != EINTR) throw IoError::fromErrno(errno, IoOperation::Closing, path);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace common
