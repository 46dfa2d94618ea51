#pragma once
// The system's file services that a run of trovik needs beyond common's: the
// lock on a base name, the names in a directory, and what a name is. The one
// place that calls them (POSIX in system_run_files_posix.cpp, Win32 in
// system_run_files_win32.cpp).

#include <functional>
#include <string>
#include <string_view>

#include "common/system_file.h"

namespace refiner {

/// The outcome of lockExclusively.
enum class LockOutcome {
    Locked,         ///< this process holds the lock
    HeldElsewhere,  ///< another process holds it
    Failed,         ///< the lock file cannot be had (platform::lastError() set)
};

/// Takes the lock that the file `path` stands for, without waiting: the file
/// is created when missing (never through a symbolic link) and locked, with
/// flock on POSIX and LockFileEx on Windows. The system drops the lock when
/// the process ends, however it ends. `lock` receives the open lock file
/// when the answer is Locked. Throws IoError when the system cannot lock at
/// all.
LockOutcome lockExclusively(const std::string& path, common::platform::FileHandle& lock);

/// Removes the lock file `path`, then gives up the lock held through the
/// open file `lock`. Failures are ignored: the lock goes with the file.
void releaseLock(common::platform::FileHandle lock, const std::string& path);

/// Erases every file of `directory` (a directory part as typed, ending in a
/// directory separator or a drive's ':', or "" for the current directory) whose name `matches` accepts, as far
/// as it can: one that cannot be erased, or a directory that cannot be read,
/// is left alone.
void eraseFilesMatching(const std::string& directory, const std::function<bool(std::string_view)>& matches);

/// True when the name `path` is taken by anything: a file, a directory, a
/// symbolic link (even one that leads nowhere).
bool nameIsTaken(const std::string& path);

/// True when another process holds the file `path` open for writing (on
/// Windows, open at all: it cannot tell the two apart, and any other open
/// would refuse the trimmed log its place). Linux asks for a read lease, which the
/// kernel refuses while any process has the file open for writing; where it
/// cannot be had (a file of another user, a file system without leases) the
/// open files of every process in /proc are looked at. A file that is not
/// there is held by nobody.
bool heldOpenElsewhere(const std::string& path);

/// True when `path` is a plain file (following links), whatever its permissions.
bool isPlainFile(const std::string& path);

/// `path` as seen from any directory: the current directory put in front of
/// a relative name.
std::string absolutePath(const std::string& path);

}  // namespace refiner
