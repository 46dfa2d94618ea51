#pragma once
// The program's arguments as the user gave them, in UTF-8, the one place
// that asks the system for them: POSIX in system_arguments_posix.cpp, Win32
// in system_arguments_win32.cpp.

namespace common::platform {

/// Makes `argc` and `argv`, as main was given them, the arguments as the
/// user gave them, in UTF-8. On POSIX they are that already and stay. On
/// Windows they are read again from the command line as the system keeps it,
/// in UTF-16 (the C runtime's narrow ones are in UTF-8 only where the
/// system takes the manifest's code page, from Windows 10 1903 on) and taken
/// as a cmd.exe user means them (common/windows_arguments.h): "/?" asks for
/// help and wildcards are expanded. The new argv lives as long as the
/// program; call this once, first thing in main.
void takeArgumentsAsGiven(int& argc, char**& argv);

}  // namespace common::platform
