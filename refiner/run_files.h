#pragma once
// The files a run of trovik makes for itself beside the log: the lock on the
// base name, the new files that are to replace the log, the decks and the
// archive, and what a run that died (a crash, a kill) leaves of them, which
// the next run on the base name erases. The system calls behind them are in
// system_run_files.h.

#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "common/system_file.h"

namespace refiner {

/// The lock that keeps a second run off the same base name while this one
/// works; given up (and its file removed) when the run ends, however it ends.
struct RunLock {
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    std::string fileName;  ///< beside the log: ".mol.trovik-lock"
    common::platform::FileHandle file = common::platform::noFile;  ///< holds the lock while open
};

/// A file kept open by the run, so that no other program can take it for
/// itself (open it sharing nothing) meanwhile; closed when let go, or when
/// the run ends, however it ends.
struct HeldFile {
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { letGo(); }
    /// Closes the file now, if it is held.
    void letGo();

    common::platform::FileHandle file = common::platform::noFile;
};

/// A new file beside the one it will replace. Until it has been renamed into
/// place (and `pending` cleared) it is erased when the run ends, so that a
/// run that stops leaves nothing of its own behind.
struct PendingFile {
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();
    /// Erases the file now, if it is still pending.
    void discard();

    std::string name;
    bool pending = false;
};

/// The lock file of the base name `directoryPart` + `stem`: beside the log,
/// hidden, ".mol.trovik-lock".
std::string lockFileName(const std::string& directoryPart, const std::string& stem);

/// The start of the name of a new file that is to replace the file
/// `fileName` (a bare name): ".mol.log.trovik-", six random characters
/// follow.
std::string newFilePrefix(std::string_view fileName);

/// The names of the new files of `fileName` in `directoryPart`, as the user
/// would type them: ".mol.log.trovik-XXXXXX".
std::string newFilePattern(const std::string& directoryPart, std::string_view fileName);

/// Creates the new file that is to replace `target` (its own name
/// `fileName`), with the permissions of `target` when it exists, pending in
/// `file`, and hands it to `writer`; false when it cannot be made.
bool tryCreateBeside(const std::string& target, std::string_view fileName, PendingFile& file,
                     common::TextWriter& writer);

/// True when `name` (a bare name) is a file that a run on the log
/// `logFileName` of the stem `stem` makes and would have erased: a new file
/// of the log, of either deck or of the archive, or the file that libzip
/// writes beside the archive's new file (its name, a '.' and up to 16
/// letters or digits). The lock file is none: a run takes it over.
bool isLeftoverOf(std::string_view name, std::string_view logFileName, std::string_view stem);

/// Erases the leftovers of the log `logFileName` in `directoryPart` (as
/// typed, "" for the current directory). Only under the lock of its base
/// name, which says that no run of it is at work, so none of them is in use.
void eraseLeftovers(const std::string& directoryPart, const std::string& logFileName, const std::string& stem);

}  // namespace refiner
