#include "refiner/system_run_files.h"

#include <windows.h>


#include "common/io_error.h"
#include "common/windows_text.h"

namespace refiner {

namespace {

using common::platform::FileHandle;
using common::platform::utf8FromWide;
using common::platform::wideFromUtf8;

// As every file of the programs is opened: another program that has the
// file open stops neither the lock nor its removal.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A lock file that its holder has just given up is being removed, and
// cannot be opened until it is gone: so many tries, a few milliseconds
// apart, before it counts as one that cannot be had.
constexpr int removalWaits = 50;
constexpr DWORD removalWaitMilliseconds = 2;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

/// Opens (creating it when missing) the lock file itself, a link as the
/// link, with the rights to lock it and to remove it.
HANDLE openLockFile(const std::wstring& name) {
    for (int attempt = 0;; ++attempt) {
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | DELETE, shareAll, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == removalWaits) {
            ::SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        ::Sleep(removalWaitMilliseconds);
    }
}

/// True when the open `file` is the one that `name` names now.
bool isNamedSo(HANDLE file, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION held{};
    common::platform::FileIdentity named;
    return ::GetFileInformationByHandle(file, &held) && common::platform::identifyFile(name, named) &&
           named.device == held.dwVolumeSerialNumber &&
           named.file == ((static_cast<std::uint64_t>(held.nFileIndexHigh) << 32) | held.nFileIndexLow);
}

/// Refuses the open lock file: a link, or no plain file.
LockOutcome refuse(HANDLE file, DWORD error) {
    ::CloseHandle(file);
    ::SetLastError(error);
    return LockOutcome::Failed;
}

}  // namespace

LockOutcome lockExclusively(const std::string& path, FileHandle& lock) {
    const std::wstring name = wideFromUtf8(path);
    for (;;) {
        const HANDLE file = openLockFile(name);
        if (file == INVALID_HANDLE_VALUE) return LockOutcome::Failed;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file, &info)) return refuse(file, ::GetLastError());
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return refuse(file, ERROR_CANT_RESOLVE_FILENAME);
        }
        if (::GetFileType(file) != FILE_TYPE_DISK) return refuse(file, ERROR_INVALID_FUNCTION);
        if (const common::platform::LockAttempt attempt =
                common::platform::tryLockFile(reinterpret_cast<FileHandle>(file));
            attempt != common::platform::LockAttempt::Locked) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            if (attempt == common::platform::LockAttempt::HeldElsewhere) return LockOutcome::HeldElsewhere;
            throw common::IoError::fromSystemError(static_cast<int>(error), common::IoOperation::Locking, path);
        }
        // The holder before us removes the file as it lets go: a lock on a
        // file that no longer has this name would lock nothing. Then the
        // name is taken again, by a file of its own.
        if (isNamedSo(file, path)) {
            lock = reinterpret_cast<FileHandle>(file);
            return LockOutcome::Locked;
        }
        ::CloseHandle(file);
    }
}

// The file is removed through its own handle, so that exactly the file that
// holds the lock goes, and only then is the lock given up.
void releaseLock(FileHandle lock, const std::string& path) {
    (void)path;
    FILE_DISPOSITION_INFO remove{TRUE};
    ::SetFileInformationByHandle(handleOf(lock), FileDispositionInfo, &remove, sizeof remove);
    ::CloseHandle(handleOf(lock));
}

void eraseFilesMatching(const std::string& directory, const std::function<bool(std::string_view)>& matches) {
    for (const std::string& name : common::platform::namesInDirectory(directory, matches)) {
        ::DeleteFileW(wideFromUtf8(directory + name).c_str());
    }
}

bool nameIsTaken(const std::string& path) {
    if (::GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // A file that is being removed has its name until it is gone.
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

bool isPlainFile(const std::string& path) {
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(file);
    return plain;
}

std::string absolutePath(const std::string& path) {
    const std::wstring name = wideFromUtf8(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;  // the name as it is is the best there is
        if (length < full.size()) {
            full.resize(length);
            return utf8FromWide(full);
        }
        full.resize(length);
    }
}

bool heldOpenElsewhere(const std::string& path) {
    // Windows cannot tell a writer from a reader by asking: an open that
    // shares nothing fails with a sharing violation while any other program
    // has the file open. A reader counts too, since its open would refuse
    // the trimmed log its place at the end of the run.
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace refiner
