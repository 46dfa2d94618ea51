#pragma once
// The one string that a Windows program is started with: CreateProcessW
// takes a command line, not an argument vector, and the started program's C
// runtime splits it again. Pure text, built on every platform so that its
// rules are tested everywhere.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// The command line that the Microsoft C runtime (and CommandLineToArgvW)
/// splits back into exactly `arguments`, the program's name first. An
/// argument that is empty or holds a blank, a tab, a line end or a '"' is
/// put in quotes; in it, a '"' gets a backslash before it and the
/// backslashes that come before a '"' (or before the closing quote) are
/// doubled. Other backslashes stand as they are, so that "C:\dir\mol.log"
/// reaches the program as written.
std::string windowsCommandLine(std::span<const std::string> arguments);

/// The words of the command line `line`, split as the Microsoft C runtime
/// splits it for main's argv, so that
/// splitWindowsCommandLine(windowsCommandLine(arguments)) == arguments.
/// Blanks and tabs outside quotes separate the words; a '"' opens or closes
/// quotes and is dropped; 2n backslashes before a '"' give n backslashes,
/// 2n+1 give n and a '"' that stays; other backslashes stand as they are;
/// inside quotes, '""' gives one '"' and the quotes go on. The first word,
/// the program's name, is taken more simply, as the runtime takes it: up to
/// the first blank or tab outside quotes, the quotes dropped, every
/// backslash as it is.
std::vector<std::string> splitWindowsCommandLine(std::string_view line);

}  // namespace common
