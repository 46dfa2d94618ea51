#include "common/system_console.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/system_file.h"
#include "common/windows_text.h"

namespace common::platform {

namespace {

/// True when `handle` is a console window (GetConsoleMode fails for files,
/// pipes and the null device, which _isatty would count as a terminal).
bool isConsole(HANDLE handle, DWORD& mode) { return handle != nullptr && ::GetConsoleMode(handle, &mode) != 0; }

/// A console takes characters, not bytes: the text goes to it as UTF-16,
/// so that every name shows as it is whatever the console's code page.
bool writeToConsole(HANDLE handle, std::string_view text) {
    const std::wstring wide = wideFromUtf8(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD done = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16 * 1024));
        // A character beyond the first 65536 is two units: never split them.
        if (chunk < rest.size() && rest[chunk - 1] >= 0xD800 && rest[chunk - 1] <= 0xDBFF) --chunk;
        if (!::WriteConsoleW(handle, rest.data(), chunk, &done, nullptr)) return false;
        if (done == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        rest.remove_prefix(done);
    }
    return true;
}

bool writeTo(DWORD which, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (isConsole(handle, mode)) return writeToConsole(handle, text);
    if (handle == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return writeAll(reinterpret_cast<FileHandle>(handle), text.data(), text.size());
}

DWORD modeBeforeColours = 0;

/// The console window belongs to the shell too: it gets back the mode it had.
void restoreConsoleMode() { ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), modeBeforeColours); }

}  // namespace

const std::string_view consoleLineEnd = "\r\n";

// A write to a pipe whose reader has gone fails with ERROR_NO_DATA: there is
// no signal to set aside.
void prepareStandardOutputs() {}

bool writeStandardOutput(std::string_view text) { return writeTo(STD_OUTPUT_HANDLE, text); }

bool writeStandardError(std::string_view text) { return writeTo(STD_ERROR_HANDLE, text); }

bool standardOutputIsTerminal() {
    DWORD mode = 0;
    return isConsole(::GetStdHandle(STD_OUTPUT_HANDLE), mode);
}

bool enableTerminalColours() {
    static const bool enabled = [] {
        const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!isConsole(handle, mode)) return false;
        if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
        // Consoles before Windows 10 refuse the mode: they get no colours.
        if (!::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
        modeBeforeColours = mode;
        std::atexit(restoreConsoleMode);
        return true;
    }();
    return enabled;
}

}  // namespace common::platform
