#pragma once
// The one string that a Windows program is started with: CreateProcessW
// takes a command line, not an argument vector, and the started program's C
// runtime splits it again. Pure text, built on every platform so that its
// rules are tested everywhere.

#include <span>
#include <string>

namespace common {

/// The command line that the Microsoft C runtime (and CommandLineToArgvW)
/// splits back into exactly `arguments`, the program's name first. An
/// argument that is empty or holds a blank, a tab, a line end or a '"' is
/// put in quotes; in it, a '"' gets a backslash before it and the
/// backslashes that come before a '"' (or before the closing quote) are
/// doubled. Other backslashes stand as they are, so that "C:\dir\mol.log"
/// reaches the program as written.
std::string windowsCommandLine(std::span<const std::string> arguments);

}  // namespace common
