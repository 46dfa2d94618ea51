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
    // Started without the handle at all (a launcher's DETACHED_PROCESS):
    // nobody reads what would go there, and the job itself is still done.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    DWORD mode = 0;
    if (isConsole(handle, mode)) return writeToConsole(handle, text);
    return writeAll(reinterpret_cast<FileHandle>(handle), text.data(), text.size());
}

/// The lines that a double-click's window shows last, and the program they name.
std::string doubleClickHint;

/// Shows the hint and waits for a key, at the program's exit.
void waitForAKey() {
    writeTo(STD_OUTPUT_HANDLE, doubleClickHint);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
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

// Explorer gives a console program a console window of its own, which
// closes as the program ends: its process is the only one the console has.
// A program started from cmd.exe or PowerShell shares the shell's.
// Its output goes to that window too: one that a launcher captures is no
// double-click's, and the launcher may wait for the program's end.
void keepConsoleWindowOfADoubleClick(std::string_view programName, std::string_view example) {
    DWORD processes[2] = {};
    if (::GetConsoleProcessList(processes, 2) != 1 || !standardOutputIsTerminal()) return;
    const std::string name(programName);
    doubleClickHint = "\r\n" + name + " is a command-line program: open cmd.exe, go to the folder of your files" +
                      " (cd C:\\calc) and run it there, as " + name + " " + std::string(example) + " (" + name +
                      " /? says more).\r\nPress a key to close this window.\r\n";
    std::atexit(waitForAKey);
}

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
