#pragma once
// File-system operations on whole files, each checked: a failure becomes an
// IoError naming the file, unless the name says "try".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/io_error.h"
#include "common/system_file.h"
#include "common/thread_team.h"

namespace common {

/// True when `path` can be opened for reading as a file. A directory cannot:
/// it never counts as an existing file. A false answer leaves
/// platform::lastError() set (FileFault::IsADirectory for a directory).
bool canOpenForReading(const std::string& path);

/// True when `path` opens as a device, not a file (platform::isDevice):
/// decided on the opened name before anything is read from it. False when
/// it cannot be opened at all, which the caller then reports as it does.
bool isDeviceName(const std::string& path);

/// Size in bytes of `path`, opened for reading and writing as the DOS
/// programs did (so a write-protected file is not measured). Answers false
/// (platform::lastError() set) when the file cannot be opened that way.
bool tryMeasureFile(const std::string& path, std::uint64_t& size);

/// Runs `change`, a change of the file `target` (a rename over it, an open
/// of it) that answers false on failure (platform::lastError() set), and
/// runs it again while the failure only says that another program has the
/// file open for a moment (platform::isHeldForAMoment), as virus scanners
/// and the search indexer do: a few tries, with growing pauses, for about
/// two seconds in all. Answers the last try's outcome.
bool waitOutMomentaryHold(const std::string& target, const std::function<bool()>& change);

/// The IoError of a failed `operation` on `subject` that changed the file
/// `target`, from platform::lastError(): when another program still holds
/// `target`, its reason says so ("mol.zip is in use by another program").
IoError changeError(IoOperation operation, const std::string& subject, const std::string& target);

/// Erases `path`; throws IoError on failure.
void eraseFile(const std::string& path);
/// Erases `path` if it can; a failure has no effect.
void tryEraseFile(const std::string& path);
/// Renames `from` to `to`, replacing `to` in one step, waiting out a
/// moment's hold on `to` (waitOutMomentaryHold); throws IoError on failure.
void renameFile(const std::string& from, const std::string& to);
/// eraseFile, also when `path` carries Windows' read-only mark, as a POSIX
/// system erases a read-only file: the mark is taken off first, and put back
/// when the erase fails all the same. Only for files the program made itself
/// or that an archive verifiably holds.
void eraseFileEvenIfReadOnly(const std::string& path);
/// renameFile, also when `to` carries the read-only mark (taken off first,
/// put back when the rename fails): for a backup the program made itself.
void renameOverReadOnly(const std::string& from, const std::string& to);
/// Makes the directory entry changes in the directory of `path` durable.
void syncDirectoryOf(const std::string& path);
/// Makes the content of `path` durable (opens it, fsyncs, closes); throws IoError.
void syncFile(const std::string& path);

/// Reads what is left of the open `file` in blocks of up to `blockSize`
/// bytes, handing each in turn to `take(const char* data, std::size_t
/// size)`, which may throw. Answers false (platform::lastError() set) when a
/// read fails, true at the end of the file.
template <class Take>
bool readInBlocks(platform::FileHandle file, std::size_t blockSize, Take&& take) {
    const std::unique_ptr<char[]> block(new char[blockSize]);
    for (;;) {
        const std::ptrdiff_t got = platform::readSome(file, block.get(), blockSize);
        if (got < 0) return false;
        if (got == 0) return true;
        take(static_cast<const char*>(block.get()), static_cast<std::size_t>(got));
    }
}

/// True when the files `a` and `b` hold the same bytes. False when either
/// cannot be opened for reading; throws IoError when a read fails.
bool haveSameContent(const std::string& a, const std::string& b);

/// The directory part of `path` up to its last directory separator (a root
/// or drive whole), or "." when it has none.
std::string directoryOf(const std::string& path);

/// True when a new file may take the name `path`: no file has it, or the one
/// that has it can be opened for writing (it is not changed; a moment's
/// hold on it is waited out, as waitOutMomentaryHold does); `taken` tells
/// which. False (platform::lastError() set) otherwise: a directory, a
/// write-protected file...
bool canBeReplaced(const std::string& path, bool& taken);

/// Creates a new, empty file for writing in the directory of `target`, under
/// `prefix` and six characters that no file there has yet, and answers it;
/// its name goes to `name`. The file has the permissions of `target` when
/// that exists, those of any newly created file otherwise. Answers
/// platform::noFile (platform::lastError() set) when it cannot.
platform::FileHandle tryCreateFileBeside(const std::string& target, std::string_view prefix, std::string& name);

/// Renames `from` to `to` in one step unless a file named `to` exists; then
/// answers false and changes nothing. Throws IoError on any other failure.
bool renameUnlessTaken(const std::string& from, const std::string& to);

/// Keeps the data of a file whose name is about to be given to another file,
/// and lets it go later on a thread of its own. The system frees a replaced
/// file (its blocks, and its pages in the file cache) when its last name and
/// its last open are gone: for a large file that takes as long as reading it
/// a second time, and the rename itself would wait for it. Held, the file is
/// freed while the run goes on with its other work. Where a file cannot be
/// renamed over while open (Windows), nothing is held.
class ReplacedFileKeeper {
public:
    ReplacedFileKeeper() = default;
    ReplacedFileKeeper(const ReplacedFileKeeper&) = delete;
    ReplacedFileKeeper& operator=(const ReplacedFileKeeper&) = delete;
    /// Waits for the file to be let go (or lets it go now).
    ~ReplacedFileKeeper();

    /// Holds the file that `path` names now, if it can.
    void hold(const std::string& path);
    /// Lets it go on a thread of its own (here, when no thread can be had).
    void releaseInBackground();

private:
    /// The releaser's one job: it closes the file handed to it.
    struct Release {
        platform::FileHandle file = platform::noFile;
        void operator()(unsigned) const;
    };

    platform::FileHandle held_ = platform::noFile;
    Release release_;
    /// Last, so that it waits for the release before anything else goes; a
    /// thread is started only for a file to let go.
    std::optional<ThreadTeam> releaser_;
};

}  // namespace common
