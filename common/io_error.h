#pragma once
// I/O failures that a program does not handle itself: each carries the DOS
// error number that becomes the exit status, the operation and the file.

#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

/// The DOS error numbers that a failure is reported under (and exits with).
enum class IoCode : int {
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InsufficientMemory = 8,  ///< not an I/O error: an allocation failed (runProgram)
    NotSameDevice = 17,
    DiskReadError = 100,
    DiskWriteError = 101,
    FileNotOpen = 103,
    InvalidNumericFormat = 106,
};

/// What was being done when a failure happened; picks the fallback code.
enum class IoOperation {
    Opening, Creating, Reading, Writing, Syncing, Closing, Renaming, Erasing, Measuring, Starting, Locking
};

/// The short description printed after the number, as in "101 (disk write error)".
std::string_view describeIoCode(IoCode code);

/// The verb of the diagnostic line for an operation ("writing", "renaming"...).
std::string_view describeOperation(IoOperation operation);

/// Maps an errno value onto the DOS numbering; causes without a DOS counterpart
/// fall back to a read or write error, according to the operation.
IoCode ioCodeFor(int errnoValue, IoOperation operation);

/// The code of a cause without a DOS counterpart: a read error for the
/// operations that read, a write error for the others.
IoCode fallbackIoCode(IoOperation operation);

/// Maps the system's number for a failure (errno on POSIX, GetLastError() on
/// Windows) onto the same DOS numbering, with the same fallbacks.
IoCode ioCodeForSystemError(int systemError, IoOperation operation);

/// A failed file or console operation that stops the program with its code.
class IoError : public std::runtime_error {
public:
    /// `reason` is the system's own wording (strerror) or a text of ours.
    IoError(IoCode code, IoOperation operation, std::string file, std::string reason);

    /// Builds the error from errno as left by the failed call.
    static IoError fromErrno(int errnoValue, IoOperation operation, std::string file);
    /// Builds the error from the system's number for the failure, as left by
    /// a failed call of common/system_file.h (errno on POSIX, so the same as
    /// fromErrno there).
    static IoError fromSystemError(int systemError, IoOperation operation, std::string file);

    IoCode code() const { return code_; }
    IoOperation operation() const { return operation_; }
    const std::string& file() const { return file_; }

    /// The diagnostic line without its line end:
    /// "trovik: I/O error 101 (disk write error) writing mol.inp: No space left on device".
    std::string diagnostic(std::string_view programName) const;

private:
    IoCode code_;
    IoOperation operation_;
    std::string file_;
    std::string reason_;
};

/// The name under which standard output appears in diagnostics.
inline constexpr std::string_view standardOutputName = "standard output";

}  // namespace common
