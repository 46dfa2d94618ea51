#pragma once
// The system's standard outputs and terminal, the one place that calls them:
// POSIX in system_console_posix.cpp, Win32 in system_console_win32.cpp.
// A failed write answers false and leaves its reason in
// platform::lastError() (common/system_file.h).

#include <string_view>

namespace common::platform {

/// The end of a console line: "\n" on POSIX, CR LF on Windows, each
/// platform's own convention (files end every line in CR LF on both).
extern const std::string_view consoleLineEnd;

/// Readies the standard outputs once, before the first write: a closed pipe
/// must give a failed write (and its diagnostic), not a silent death.
void prepareStandardOutputs();

/// Writes all of `text` to standard output, as bytes (UTF-8 text to a
/// Windows console window, which does not take bytes, as its characters).
/// A Windows program started without any standard output (detached) has
/// nowhere to write to: the text is dropped, and the write counts as done.
bool writeStandardOutput(std::string_view text);
/// The same for standard error.
bool writeStandardError(std::string_view text);

/// Started by a double-click in Explorer (on Windows: the only process of
/// the console window it was given), says at its end how to run
/// `programName` from cmd.exe, with `example` as its arguments, and waits
/// for a key before the window closes on what it printed. Nothing when it
/// was started from a shell, and nothing on POSIX.
void keepConsoleWindowOfADoubleClick(std::string_view programName, std::string_view example);

/// True when standard output is a terminal: a console window on Windows, not
/// a file, a pipe or the null device.
bool standardOutputIsTerminal();
/// Makes standard output take ANSI colour sequences when it is a terminal
/// that can (on Windows: switches its virtual-terminal processing on, and
/// back off at exit); answers whether it takes them.
bool enableTerminalColours();

}  // namespace common::platform
