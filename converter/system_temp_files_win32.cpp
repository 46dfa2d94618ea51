#include "converter/system_temp_files.h"

#include <windows.h>

#include <atomic>

#include "common/windows_text.h"

namespace converter::platform {

namespace {

using common::platform::wideFromUtf8;

// As every file of the programs is opened: another program that has the
// file open stops neither the lock nor its removal.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

using common::platform::LockAttempt;
using common::platform::tryLockFile;

// The names to erase on a console control event, read by the handler's own
// thread: a slot's name is complete whenever its flag is set.
constexpr std::size_t slotCount = 4;
constexpr std::size_t longestName = 4096;
struct Slot {
    std::atomic<bool> armed{false};
    wchar_t name[longestName] = {};
};
Slot slots[slotCount];

BOOL WINAPI eraseOnControlEvent(DWORD) {
    // Each file is open here with its deletion shared: it goes as soon as
    // the program has ended, which the system's own handler, called next
    // (FALSE), sees to.
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_acquire)) ::DeleteFileW(slot.name);
    }
    return FALSE;
}

void catchControlEvents() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    ::SetConsoleCtrlHandler(eraseOnControlEvent, TRUE);
}

}  // namespace

HoldOutcome holdFile(FileHandle file) {
    switch (tryLockFile(file)) {
    case LockAttempt::Locked: return HoldOutcome::Held;
    case LockAttempt::HeldElsewhere: return HoldOutcome::HeldElsewhere;
    case LockAttempt::Refused: break;
    }
    return HoldOutcome::Unsupported;
}

bool isStillNamed(FileHandle file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION held{};
    common::platform::FileIdentity named;
    return ::GetFileInformationByHandle(handleOf(file), &held) && common::platform::identifyFile(path, named) &&
           named.device == held.dwVolumeSerialNumber &&
           named.file == ((static_cast<std::uint64_t>(held.nFileIndexHigh) << 32) | held.nFileIndexLow);
}

void eraseUnheldFiles(const std::string& directory, const std::function<bool(std::string_view)>& matches) {
    for (const std::string& name : common::platform::namesInDirectory(directory, matches)) {
        // A link is opened as the link, and then left alone.
        const HANDLE file = ::CreateFileW(wideFromUtf8(directory + name).c_str(), GENERIC_READ | DELETE, shareAll,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            tryLockFile(reinterpret_cast<FileHandle>(file)) == LockAttempt::Locked) {
            // Erased through this handle, so that exactly the file locked goes.
            FILE_DISPOSITION_INFO remove{TRUE};
            ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        }
        ::CloseHandle(file);
    }
}

bool eraseOnInterrupt(const std::string& path) {
    const std::wstring name = wideFromUtf8(path);
    if (name.size() >= longestName) return false;
    catchControlEvents();
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_relaxed)) continue;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = L'\0';
        slot.armed.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void keepOnInterrupt(const std::string& path) {
    const std::wstring name = wideFromUtf8(path);
    for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_relaxed) && name == slot.name) {
            slot.armed.store(false, std::memory_order_release);
        }
    }
}

}  // namespace converter::platform
