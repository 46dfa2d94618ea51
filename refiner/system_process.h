#pragma once
// Finding and starting the archiver: the one place that knows how the system
// finds a program, starts it and waits for it (POSIX in
// system_process_posix.cpp, Win32 in system_process_win32.cpp).

#include <string>
#include <vector>

namespace refiner {

/// The archiver looked for when none is named: Info-ZIP's zip, "zip" on
/// POSIX and "zip.exe" on Windows.
extern const char* const defaultArchiverName;

/// What to start for the program `name`, or "" when there is no such
/// program. A name with a directory part is the file it names, made
/// absolute (the program starts in another directory). Any other name is
/// looked up on PATH: on POSIX an executable file of that name, started by
/// its name as it is; on Windows in trovik's own folder first and then on
/// PATH (never in the current directory), ".exe" tried first for a name
/// without an extension, answered as the full name of the file found.
std::string findProgram(const std::string& name);

/// Starts `program` (as findProgram answers it) with `arguments` after its
/// own name, never through a shell, in `directory`, with its standard output
/// and error sent to the null device, and waits for its end. Answers false
/// when it could not be started; what it then did is not looked at. On
/// Windows a batch file (.bat, .cmd) is never started: only cmd.exe could
/// run it, and cmd.exe would read the file names in its command line as
/// commands of its own. On POSIX the program gets the default SIGPIPE action
/// back, which the console turned off in this process. Flush the console
/// first: what it still holds would reach the null device.
bool startSilencedAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory);

}  // namespace refiner
