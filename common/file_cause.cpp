#include "common/file_cause.h"

#include "common/console.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "common/system_console.h"

namespace common {

namespace {

// gzip's own mark opens every file it writes (RFC 1952): a log copied back
// from a cluster compressed is read as binary noise.
constexpr unsigned char gzipMark[] = {0x1f, 0x8b};

bool isAccessDenied(platform::SystemError error) {
    return ioCodeForSystemError(error, IoOperation::Opening) == IoCode::AccessDenied;
}

}  // namespace

std::string describeOpenFailure(platform::SystemError error) {
    switch (platform::classifyError(error)) {
    case platform::FileFault::NoSuchFile:
    case platform::FileFault::NotADirectory: return "no such file";
    case platform::FileFault::IsADirectory: return "is a directory";
    default: break;
    }
    if (isAccessDenied(error)) return "permission denied";
    return platform::describeError(error);
}

std::string describeWriteFailure(const std::string& path, platform::SystemError error) {
    if (!isAccessDenied(error) || platform::classifyError(error) == platform::FileFault::IsADirectory) {
        return describeOpenFailure(error);
    }
    const platform::FileHandle file = platform::openForWriting(path);
    if (file != platform::noFile) {
        platform::closeFile(file);
        return "permission denied in its directory";
    }
    // There, and no writing allowed: the user protected it.
    if (canOpenForReading(path)) return "read-only";
    return "permission denied";
}

std::string describeUnreadableContent(const std::string& path) {
    const platform::FileHandle file = platform::openForReading(path);
    if (file == platform::noFile) return "";
    char head[sizeof gzipMark] = {};
    const std::ptrdiff_t got = platform::readSome(file, head, sizeof head);
    platform::closeFile(file);
    if (got == 0) return "empty";
    if (got == static_cast<std::ptrdiff_t>(sizeof head) && static_cast<unsigned char>(head[0]) == gzipMark[0] &&
        static_cast<unsigned char>(head[1]) == gzipMark[1]) {
        return "gzip-compressed (gunzip it first)";
    }
    return "";
}

void reportCause(std::string_view programName, std::string_view file, std::string_view cause) {
    console().flush();
    std::string line(programName);
    line += ": ";
    if (!file.empty()) {
        line += file;
        line += ": ";
    }
    line += cause;
    line += platform::consoleLineEnd;
    platform::writeStandardError(line);
}

}  // namespace common
