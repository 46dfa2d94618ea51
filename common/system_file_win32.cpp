#include "common/system_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "common/io_error.h"
#include "common/windows_text.h"

namespace common {

namespace {

// Numbers of the system that this toolchain's headers do not name yet.
constexpr DWORD errorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr DWORD errorStoppedOnSymlink = 681;       // ERROR_STOPPED_ON_SYMLINK
constexpr DWORD errorDiskQuotaExceeded = 1295;     // ERROR_DISK_QUOTA_EXCEEDED

// What a refusal of ours reports, in the system's own numbering.
constexpr DWORD directoryRefused = errorDirectoryNotSupported;
constexpr DWORD linkRefused = ERROR_CANT_RESOLVE_FILENAME;  // as a link loop is on POSIX

}  // namespace

namespace platform {

namespace {

// Atomic: the release of a replaced file calls the platform layer on a
// thread of its own while the program's thread may set the hook.
std::atomic<OperationHook> operationHook = nullptr;

/// True when the tests' hook fails `operation`; the disk's reason is set.
bool injected(std::string_view operation, std::string_view name) {
    const OperationHook hook = operationHook.load();
    if (hook == nullptr || !hook(operation, name)) return false;
    ::SetLastError(ERROR_WRITE_FAULT);
    return true;
}

// Every file is opened sharing reading, writing and deletion with other
// openers, as a POSIX file is: another program that has the log open does
// not stop it from being replaced or erased.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/// Opens (or creates, by `disposition`) the file `path` with `access`. A
/// directory cannot be opened this way at all; the open fails with
/// ERROR_ACCESS_DENIED, which would call it write-protected, so it is told
/// apart here and reported as `directoryError`.
FileHandle openFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL,
                    DWORD directoryError = directoryRefused) {
    const std::wstring name = wideFromUtf8(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return fileOf(handle);
    // The look at the name sets the error of its own: the open's is kept.
    const DWORD error = ::GetLastError();
    ::SetLastError(error == ERROR_ACCESS_DENIED && isDirectory(name) ? directoryError : error);
    return noFile;
}

/// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD chunkOf(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

const std::string_view directorySeparators = "/\\:";
const char joiningSeparator = '\\';

std::size_t rootLength(std::string_view path) {
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive) return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

const bool namesIgnoreCase = true;

// Ordinal, with the system's own table of capitals: the comparison of NTFS
// and of the file system calls, not one of a language.
bool sameFileName(std::string_view a, std::string_view b) {
    const std::wstring wideA = wideFromUtf8(a), wideB = wideFromUtf8(b);
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

std::string listedName(const std::string& path) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        ::FindFirstFileExW(wideFromUtf8(path).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return path.substr(path.find_last_of(directorySeparators) + 1);
    ::FindClose(search);
    return utf8FromWide(entry.cFileName);
}

SystemError lastError() { return static_cast<SystemError>(::GetLastError()); }

bool wasInterrupted() { return false; }

// Every open of ours shares reading, writing and deletion; one that shares
// nothing asks that no other handle be open.
const bool openFilesKeepOutExclusiveOpens = true;

// A file open elsewhere without its deletion shared refuses a rename over
// it with a sharing violation, or on some versions (and under Wine) with
// access denied, as a read-only file or a directory does; those two are
// told apart by what the name is.
bool isHeldForAMoment(SystemError error, const std::string& target) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return true;
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(target).c_str());
        ::SetLastError(static_cast<DWORD>(error));
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    }
    default: return false;
    }
}

FileFault classifyError(SystemError error) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return FileFault::NoSuchFile;
    case ERROR_DIRECTORY: return FileFault::NotADirectory;
    case directoryRefused: return FileFault::IsADirectory;
    case linkRefused:
    case ERROR_TOO_MANY_LINKS:
    case errorStoppedOnSymlink: return FileFault::LinkRefused;
    case ERROR_NOT_SAME_DEVICE: return FileFault::CrossDevice;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return FileFault::NameTaken;
    default: return FileFault::Other;
    }
}

std::string describeError(SystemError error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string description = length > 0 ? utf8FromWide(std::wstring_view(text, length)) : std::string();
    if (text != nullptr) ::LocalFree(text);
    // The system's sentences end in ".\r\n"; a diagnostic line ends without them.
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ' || description.back() == '.')) {
        description.pop_back();
    }
    if (description.empty()) description = "system error " + std::to_string(error);
    return description;
}

FileHandle openForReading(const std::string& path) {
    if (injected("open", path)) return noFile;
    return openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle openForReadingAndWriting(const std::string& path) {
    if (injected("open", path)) return noFile;
    return openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

FileHandle openForSyncing(const std::string& path) {
    return injected("open", path) ? noFile : openFile(path, GENERIC_WRITE, OPEN_EXISTING);
}

FileHandle createOrEmpty(const std::string& path) {
    return injected("create", path) ? noFile : openFile(path, GENERIC_WRITE, CREATE_ALWAYS);
}

FileHandle openForWriting(const std::string& path) {
    return injected("open", path) ? noFile : openFile(path, GENERIC_WRITE, OPEN_EXISTING);
}

// A directory of the name has taken it, as a file would have.
FileHandle createNew(const std::string& path) {
    if (injected("create", path)) return noFile;
    return openFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, ERROR_FILE_EXISTS);
}

// A new file takes the access rights of its directory, as the file it
// replaces did.
void copyPermissions(const std::string& model, FileHandle file) {
    (void)model;
    (void)file;
}

bool isDevice(FileHandle file) { return ::GetFileType(handleOf(file)) != FILE_TYPE_DISK; }

std::ptrdiff_t readSome(FileHandle file, char* data, std::size_t size) {
    if (injected("read", "")) return -1;
    DWORD got = 0;
    if (::ReadFile(handleOf(file), data, chunkOf(size), &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone has come to its end, as on POSIX.
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return -1;
}

std::ptrdiff_t readAt(FileHandle file, char* data, std::size_t size, std::uint64_t offset) {
    if (injected("read", "")) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(handleOf(file), data, chunkOf(size), &got, &at)) return static_cast<std::ptrdiff_t>(got);
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool writeAll(FileHandle file, const char* data, std::size_t size) {
    if (injected("write", "")) return false;
    while (size > 0) {
        DWORD done = 0;
        if (!::WriteFile(handleOf(file), data, chunkOf(size), &done, nullptr)) return false;
        if (done == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

bool seekTo(FileHandle file, std::uint64_t offset) {
    if (injected("seek", "")) return false;
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handleOf(file), position, nullptr, FILE_BEGIN) != 0;
}

bool sizeOf(FileHandle file, std::uint64_t& size) {
    if (injected("measure", "")) return false;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(handleOf(file), &length)) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool flushToDisk(FileHandle file) { return !injected("sync", "") && ::FlushFileBuffers(handleOf(file)) != 0; }

bool closeFile(FileHandle file) {
    const bool failing = injected("close", "");
    const bool closed = ::CloseHandle(handleOf(file)) != 0;
    if (failing) ::SetLastError(ERROR_WRITE_FAULT);
    return closed && !failing;
}

namespace {

// The byte that stands for the file: far beyond any data.
constexpr DWORD lockOffsetHigh = 0x40000000;  // byte 2^62

}  // namespace

LockAttempt tryLockFile(FileHandle file) {
    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        return LockAttempt::Locked;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::HeldElsewhere : LockAttempt::Refused;
}

// A file open here cannot be renamed over: nothing is held.
FileHandle holdForReplacing(const std::string&) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return noFile;
}

bool eraseFile(const std::string& path) {
    return !injected("erase", path) && ::DeleteFileW(wideFromUtf8(path).c_str()) != 0;
}

bool hasReadOnlyMark(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
    // On a folder the attribute means something else (a customised folder).
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool setReadOnlyMark(const std::string& path, bool readOnly) {
    const std::wstring name = wideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    DWORD changed = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for no attribute at all, and only alone.
    if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
    return changed == attributes || ::SetFileAttributesW(name.c_str(), changed) != 0;
}

// MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk, as
// a POSIX rename followed by a sync of its directory does. Without
// MOVEFILE_COPY_ALLOWED a rename to another volume fails with
// ERROR_NOT_SAME_DEVICE instead of becoming a copy that is not one step.
bool replaceFile(const std::string& from, const std::string& to) {
    if (injected("rename", from)) return false;
    return ::MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails with
// ERROR_ALREADY_EXISTS when the name is taken, in one step with the check.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (injected("rename", from)) return false;
    return ::MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Windows has no flush of a directory: the renames are written through
// (replaceFile above), and NTFS journals every change of names in order,
// so what flushToDisk makes durable of a file includes the names made before.
bool syncDirectory(const std::string& directory) { return !injected("sync", directory); }

// msvcrt's stat answers 0 for every st_ino, which would make any two files
// the same: the volume's serial number and the file index tell them apart.
bool identifyFile(const std::string& path, FileIdentity& identity) {
    if (injected("identify", path)) return false;
    const HANDLE handle = ::CreateFileW(wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(error);
    if (!known) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

void setOperationHook(OperationHook hook) { operationHook.store(hook); }

std::vector<std::string> namesInDirectory(const std::string& directory,
                                          const std::function<bool(std::string_view)>& matches) {
    std::vector<std::string> names;
    for (DirectoryEntry& entry : directoryEntries(directory)) {
        if (!entry.isDirectory && matches(entry.name)) names.push_back(std::move(entry.name));
    }
    return names;
}

}  // namespace platform

// GetLastError's numbers are the DOS error numbers already; those of them
// that the programs report under are passed on, the others gathered under
// the same few as the POSIX causes are.
IoCode ioCodeForSystemError(platform::SystemError error, IoOperation operation) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND: return IoCode::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case linkRefused:
    case errorStoppedOnSymlink: return IoCode::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return IoCode::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CURRENT_DIRECTORY:
    case directoryRefused:
    case ERROR_TOO_MANY_LINKS: return IoCode::AccessDenied;
    case ERROR_NOT_SAME_DEVICE: return IoCode::NotSameDevice;
    case ERROR_INVALID_HANDLE: return IoCode::FileNotOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case errorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return IoCode::DiskWriteError;
    default: return fallbackIoCode(operation);
    }
}

}  // namespace common
