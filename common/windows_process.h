#pragma once
// Starting a program on Windows, for the Windows side of the platform layer
// only: trovik's archiver and the tests' runs of the built programs start
// their children the same way.

#include <windows.h>

#include <string>
#include <vector>

namespace common::platform {

/// A handle closed at the end of its scope.
struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { close(); }
    void close() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        handle = nullptr;
    }
};

/// The null device, open for reading and writing and inheritable;
/// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openNullDevice();

/// Starts `program` with `arguments` after its own name, never through a
/// shell: the command line is quoted by the Microsoft C runtime's rules
/// (common/windows_command_line.h), so that every argument reaches it whole.
/// It starts in `directory`, with `environment` (a block of UTF-16
/// "NAME=value" entries; null: this process's own) and with the inheritable
/// handles `input`, `output` and `error` as its standard handles, the only
/// handles of this process that it inherits: a program started while
/// another thread has files open must not keep them open too. Answers
/// true with the started process in `process`, or false (GetLastError()
/// set) when it could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments, const std::wstring& directory,
                  wchar_t* environment, HANDLE input, HANDLE output, HANDLE error, OwnedHandle& process);

}  // namespace common::platform
