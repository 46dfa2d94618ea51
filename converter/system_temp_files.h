#pragma once
// The system's services behind melvar's new files (the deck, hin.cfg, both
// written beside their names first): a lock that says "a running melvar
// still writes this file", the clearing away of new files that no running
// melvar holds any more, and their removal when the run is interrupted. The
// one place that calls them: POSIX in system_temp_files_posix.cpp, Win32 in
// system_temp_files_win32.cpp.

#include <functional>
#include <string>
#include <string_view>

#include "common/system_file.h"

namespace converter::platform {

using common::platform::FileHandle;

/// How holdFile ended.
enum class HoldOutcome {
    Held,           ///< this process holds the file until it closes it, or ends
    HeldElsewhere,  ///< another process holds it (the one clearing it away, say)
    Unsupported,    ///< the file system has no locks (nobody can hold the file)
};

/// Takes the lock of the open `file` without waiting: flock on POSIX; on
/// Windows a LockFileEx lock on one byte far beyond any data, so that it
/// stops nobody's reading or writing. The system gives it up when the file
/// is closed, however the process ends.
HoldOutcome holdFile(FileHandle file);

/// True when the name `path` still names the open `file` (a link is not
/// followed): a file cleared away by another melvar before its creator
/// held it has lost its name.
bool isStillNamed(FileHandle file, const std::string& path);

/// Erases every plain file of `directory` ("" or "." for the current one,
/// else a name ending in a directory separator) whose name `matches`
/// accepts and that no process holds: each is opened (a link as a link,
/// never followed), locked without waiting and, while locked, erased if the
/// name still names it. What cannot be opened or locked is left alone.
void eraseUnheldFiles(const std::string& directory, const std::function<bool(std::string_view)>& matches);

/// Has `path` erased when the run is interrupted: SIGINT, SIGTERM or SIGHUP
/// on POSIX, after which the program ends by the same signal; a console
/// control event (Ctrl+C, Ctrl+Break, the window closed, logoff, shutdown)
/// on Windows, where the system then ends the program as it always does.
/// At most a few names at a time; false when there is no room for one more
/// (the name is then left to the next run's clearing away).
bool eraseOnInterrupt(const std::string& path);
/// Forgets `path` again: it has taken its final name, or has been erased.
void keepOnInterrupt(const std::string& path);

}  // namespace converter::platform
