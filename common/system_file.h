#pragma once
// The system's file services, the one place that calls them: POSIX in
// system_file_posix.cpp, Win32 in system_file_win32.cpp, one of which the
// build compiles. Files are always opened as bytes, so that nothing between
// the programs and the disk translates a line end. Names are UTF-8 on both.
//
// A call that fails answers false (or noFile) and leaves the reason in
// lastError(), as the system itself does: errno on POSIX, GetLastError() on
// Windows, whose numbers are the DOS error numbers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common::platform {

/// The characters that end a directory part of a file name: '/' on POSIX;
/// '/', '\' and the ':' of a drive ("C:mol.log") on Windows.
extern const std::string_view directorySeparators;
/// The separator that joins a directory and a name: '/' on POSIX, '\' on
/// Windows, which takes '/' in most names but not after "\\?\", the start
/// of a long name.
extern const char joiningSeparator;
/// The length of the root or drive that `path` starts with ("/"; "C:\",
/// "C:", "\"), 0 for a relative name: that part is a directory by itself.
std::size_t rootLength(std::string_view path);

/// True where two names that differ in case name one file (Windows), so
/// that sameFileName is more than their equality.
extern const bool namesIgnoreCase;
/// True when `a` and `b`, names in one directory, name the same file: when
/// they are equal on POSIX; on Windows when they are equal ignoring case,
/// as Windows itself compares them (CompareStringOrdinal).
bool sameFileName(std::string_view a, std::string_view b);
/// The name of the file `path` as its directory lists it: on Windows its
/// long name where `path` ends in its 8.3 name, in the case it was made in,
/// without the trailing dots and blanks that Windows drops; the last
/// component of `path` as it stands on POSIX, and wherever the file cannot
/// be found.
std::string listedName(const std::string& path);

/// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
/// A POSIX descriptor converts to it as it stands.
using FileHandle = std::intptr_t;
/// No open file: -1 is both an invalid descriptor and INVALID_HANDLE_VALUE.
inline constexpr FileHandle noFile = -1;

/// The system's number for why a call failed (errno, or GetLastError()).
using SystemError = int;

/// The reason the last failed call of this thread left.
SystemError lastError();

/// True when the last failed call of this thread was interrupted by a signal
/// before it did anything (POSIX's EINTR); never on Windows.
bool wasInterrupted();

/// Calls `call` until a signal no longer interrupts it, and answers its
/// last result: a negative result is a failure, which may be EINTR's.
template <class Call>
auto retryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || !wasInterrupted()) return result;
    }
}

/// True when `error`, of a failed change of the file `target` (a rename
/// over it, an open of it), only says that another program has the file
/// open for now, as virus scanners and the search indexer do for a moment:
/// on Windows a sharing or lock violation, or access denied while `target`
/// is a file without the read-only mark. Never on POSIX, where an open file
/// can be renamed over whoever has it open.
bool isHeldForAMoment(SystemError error, const std::string& target);

/// True where a file that this program has open cannot be opened by
/// another program that shares nothing of it (Windows' sharing modes);
/// false on POSIX, which has no such modes.
extern const bool openFilesKeepOutExclusiveOpens;

/// The reasons that callers tell apart, whatever the system calls them.
enum class FileFault {
    NoSuchFile,     ///< neither the file nor a directory on its way exists
    NotADirectory,  ///< a directory part of the name is a file
    IsADirectory,   ///< the name is a directory where a file is wanted
    LinkRefused,    ///< the name is a link (or reparse point) where none may be, or a link loop
    CrossDevice,    ///< a rename between two file systems (volumes)
    NameTaken,      ///< a file that is to be new, or a name that is to be free, is there already
    Other,
};
FileFault classifyError(SystemError error);

/// The system's own wording of `error`, as one line.
std::string describeError(SystemError error);

/// Opens an existing file for reading, or for reading and writing, as bytes.
/// A directory is refused (IsADirectory); the open never waits for a FIFO's
/// writer.
FileHandle openForReading(const std::string& path);
FileHandle openForReadingAndWriting(const std::string& path);
/// Opens an existing file only to make its data durable with flushToDisk
/// (which Windows allows only on a handle opened for writing).
FileHandle openForSyncing(const std::string& path);

/// Creates `path`, or empties it when it exists, for writing.
FileHandle createOrEmpty(const std::string& path);

/// Opens an existing file for writing, changing nothing in it (no emptying).
FileHandle openForWriting(const std::string& path);
/// Creates the new file `path` for writing, with the permissions any new
/// file gets; fails (NameTaken) when any file has the name already.
FileHandle createNew(const std::string& path);
/// Gives the open `file` the permissions of the file `model`, as far as the
/// system has such (POSIX modes; Windows files take their directory's).
void copyPermissions(const std::string& model, FileHandle file);

/// True when the open `file` is a device that the programs refuse to take
/// as their input: on Windows anything but a disk file (the devices aux,
/// con, nul, com1... that a name such as "aux.log" opens, a pipe), by
/// GetFileType; never on POSIX, where a device is read as a file is.
bool isDevice(FileHandle file);

/// Reads up to `size` bytes; answers the count (0 at the end of the file)
/// or -1.
std::ptrdiff_t readSome(FileHandle file, char* data, std::size_t size);
/// Reads up to `size` bytes from byte `offset` of the file, leaving its
/// position where it is (pread), so that readers on several threads can
/// share one open file; answers the count (0 at the end of the file) or -1.
std::ptrdiff_t readAt(FileHandle file, char* data, std::size_t size, std::uint64_t offset);
/// Writes all `size` bytes, retrying partial writes; a write that makes no
/// progress counts as a full disk.
bool writeAll(FileHandle file, const char* data, std::size_t size);
/// Moves to byte `offset` from the start of the file.
bool seekTo(FileHandle file, std::uint64_t offset);
/// The size of the open file in bytes.
bool sizeOf(FileHandle file, std::uint64_t& size);
/// Makes the file's data durable (fsync, FlushFileBuffers).
bool flushToDisk(FileHandle file);
/// Closes the file; the handle is gone even when the answer is false.
bool closeFile(FileHandle file);

/// How tryLockFile ended.
enum class LockAttempt {
    Locked,         ///< this process holds the lock until the file is closed, or the process ends
    HeldElsewhere,  ///< another open of the file holds it
    Refused,        ///< the file cannot be locked at all (lastError() set)
};
/// Takes the exclusive lock of the open `file` without waiting: flock on
/// POSIX; on Windows a LockFileEx lock on one byte far beyond any data, so
/// that it keeps nobody from reading or writing what the file holds (a
/// Windows lock would, where a flock does not). The system gives it up when
/// the file is closed, however the process ends.
LockAttempt tryLockFile(FileHandle file);

/// Opens `path` only to keep its file's data while its name is given to
/// another file (see common::ReplacedFileKeeper); noFile where a file open
/// cannot be renamed over (Windows), and nothing is held.
FileHandle holdForReplacing(const std::string& path);

/// Erases the file `path`. Windows cannot erase a file that is still open
/// without sharing its deletion, so close it first.
bool eraseFile(const std::string& path);
/// True when the file `path` carries Windows' read-only attribute, which
/// refuses writing to the file, erasing it and renaming another file over
/// it. A POSIX file has no such mark of its own (its directory decides the
/// erase and the rename): false there, and nothing is asked.
bool hasReadOnlyMark(const std::string& path);
/// Puts the read-only mark on the file `path` or takes it off, keeping its
/// other attributes; false (lastError() set) when it cannot.
bool setReadOnlyMark(const std::string& path, bool readOnly);
/// Renames `from` to `to`, replacing `to` in one step, so that `to` names
/// either its old file or the new one at every moment. Between two file
/// systems the rename fails (CrossDevice) and moves nothing.
bool replaceFile(const std::string& from, const std::string& to);
/// Renames `from` to `to` in one step unless a file has the name `to`: then
/// it fails (NameTaken) and changes nothing, however near in time the other
/// file came.
bool renameWithoutReplacing(const std::string& from, const std::string& to);
/// Makes the changes of names in `directory` durable.
bool syncDirectory(const std::string& directory);

/// What tells two names of one file from names of two files.
struct FileIdentity {
    std::uint64_t device = 0;  ///< st_dev, or the volume's serial number
    std::uint64_t file = 0;    ///< st_ino, or the NTFS file index
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
/// The identity of the file `path` names (following links).
bool identifyFile(const std::string& path, FileIdentity& identity);

/// The names in `directory` (a directory part as typed, ending in a
/// directory separator or a drive's ':', or "" for the current directory)
/// that `matches` accepts, read in full before the caller changes the
/// directory (erasing while it is read may skip entries). Windows leaves its
/// directories out. Empty when the directory cannot be read.
std::vector<std::string> namesInDirectory(const std::string& directory,
                                          const std::function<bool(std::string_view)>& matches);

/// For tests only, never set by the programs themselves: a hook that each
/// call above that opens, reads, writes, renames or erases a file calls
/// first (not those that only map it, nor the ones about errors and
/// permissions), with the kind of the operation ("open",
/// "create", "read", "write", "seek", "measure", "sync", "close", "erase",
/// "rename", "identify") and the name of its file ("" for an open file).
/// When it answers true, the call fails as the disk had failed it, without
/// doing anything (a close still closes). A hook may also end the process
/// there, as a crash would. It is called on whichever thread makes the call,
/// the release of a replaced file's among them.
using OperationHook = bool (*)(std::string_view operation, std::string_view name);
void setOperationHook(OperationHook hook);

}  // namespace common::platform
