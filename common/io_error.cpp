/*
 * Turns a failed system call into an exception that can print its own one-line report. The two
 * factory functions take the error number the caller saved, choose a code from it and the
 * operation, and store the system's wording as the reason. The text is put together only when
 * diagnostic() is called, from the stored code, operation, file and reason.
 */
#include "common/io_error.h"

#include <cerrno>
#include <cstring>

#include "common/system_file.h"

namespace common {

std::string_view describeIoCode(IoCode code) {
    switch (code) {
    case IoCode::FileNotFound: return "file not found";
    case IoCode::PathNotFound: return "path not found";
    case IoCode::TooManyOpenFiles: return "too many open files";
    case IoCode::AccessDenied: return "access denied";
    case IoCode::InsufficientMemory: return "insufficient memory";
    case IoCode::NotSameDevice: return "not same device";
    case IoCode::DiskReadError: return "disk read error";
    case IoCode::DiskWriteError: return "disk write error";
    case IoCode::FileNotOpen: return "file not open";
    case IoCode::InvalidNumericFormat: return "invalid numeric format";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "unknown error";
}

std::string_view describeOperation(IoOperation operation) {
    switch (operation) {
    case IoOperation::Opening: return "opening";
    case IoOperation::Creating: return "creating";
    case IoOperation::Reading: return "reading";
    case IoOperation::Writing: return "writing";
    case IoOperation::Syncing: return "syncing";
    case IoOperation::Closing: return "closing";
    case IoOperation::Renaming: return "renaming";
    case IoOperation::Erasing: return "erasing";
    case IoOperation::Measuring: return "measuring";
    case IoOperation::Starting: return "starting";
    case IoOperation::Locking: return "locking";
    }
    return "using";
}

// The operation matters only in the default case: EIO gives 100 while reading but 101 while
// renaming, whereas ENOSPC gives 101 whatever was being done.
IoCode ioCodeFor(int errnoValue, IoOperation operation) {
    switch (errnoValue) {
    case ENOENT: return IoCode::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return IoCode::PathNotFound;
    case EMFILE:
    case ENFILE: return IoCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY: return IoCode::AccessDenied;
    case EXDEV: return IoCode::NotSameDevice;
    case EBADF: return IoCode::FileNotOpen;
    case ENOSPC:
#ifdef EDQUOT  // not in the Windows C runtime
    case EDQUOT:
#endif
    case EFBIG: return IoCode::DiskWriteError;
    default: return fallbackIoCode(operation);
    }
}

// Opening and measuring count as reading; creating, closing, locking and the rest give the write
// error.
IoCode fallbackIoCode(IoOperation operation) {
    return operation == IoOperation::Reading || operation == IoOperation::Opening ||
                   operation == IoOperation::Measuring
               ? IoCode::DiskReadError
               : IoCode::DiskWriteError;
}

// The base class is initialized first and copies the reason, so moving it into reason_ afterwards
// is sound. what() therefore gives the reason alone, without code or file.
IoError::IoError(IoCode code, IoOperation operation, std::string file, std::string reason)
    : std::runtime_error(reason), code_(code), operation_(operation), file_(std::move(file)),
      reason_(std::move(reason)) {}

IoError IoError::fromErrno(int errnoValue, IoOperation operation, std::string file) {
    // strerror may reuse its buffer on a later call; the std::string parameter takes a copy at
    // once.
    return IoError(ioCodeFor(errnoValue, operation), operation, std::move(file), std::strerror(errnoValue));
}

IoError IoError::fromSystemError(int systemError, IoOperation operation, std::string file) {
    return IoError(ioCodeForSystemError(systemError, operation), operation, std::move(file),
                   platform::describeError(systemError));
}

std::string IoError::diagnostic(std::string_view programName) const {
    std::string line(programName);
    line += ": I/O error ";
    line += std::to_string(static_cast<int>(code_));
    line += " (";
    line += describeIoCode(code_);
    line += ") ";
    line += describeOperation(operation_);
    line += ' ';
    line += file_;
    // An empty reason leaves the line ending at the file name, with no dangling colon.
    if (!reason_.empty()) {
        line += ": ";
        line += reason_;
    }
    return line;
}

}  // namespace common
