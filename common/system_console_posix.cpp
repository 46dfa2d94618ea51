#include "common/system_console.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "common/system_file.h"

namespace common::platform {

const std::string_view consoleLineEnd = "\n";

// With SIGPIPE ignored, a write to a closed pipe returns EPIPE, which writeAll answers as false,
// errno kept for lastError().
void prepareStandardOutputs() { std::signal(SIGPIPE, SIG_IGN); }

bool writeStandardOutput(std::string_view text) { return writeAll(STDOUT_FILENO, text.data(), text.size()); }

bool writeStandardError(std::string_view text) { return writeAll(STDERR_FILENO, text.data(), text.size()); }

// A shell or a terminal started the program, whose window stays open.
void keepConsoleWindowOfADoubleClick(std::string_view, std::string_view) {}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// Every terminal this runs on takes the colour sequences.
bool enableTerminalColours() { return standardOutputIsTerminal(); }

}  // namespace common::platform
