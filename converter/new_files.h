#pragma once
// melvar's new files: the deck and hin.cfg are each written to a new file
// beside their name first, which takes the name once it is whole. Each new
// file is held (locked) by its run while it lives, erased should the run be
// interrupted, and cleared away by a later run when a run that died (a
// kill -9, a power failure) left it behind, but never while a running
// melvar holds it.

#include <string>
#include <string_view>

#include "common/system_file.h"

namespace converter {

/// How a new file's name begins; six letters or digits follow.
inline constexpr std::string_view newFilePrefix = ".melvar-";

/// True for a name that melvar gives its new files: ".melvar-" and six
/// letters or digits, without a directory part.
bool isNewFileName(std::string_view name);

/// Creates a new, empty file for writing beside `target` (with its
/// permissions when it exists), held by this run and erased on an
/// interruption; its name goes to `name`. Answers platform::noFile
/// (platform::lastError() set) when it cannot.
common::platform::FileHandle createHeldFileBeside(const std::string& target, std::string& name);

/// The new file `name` has taken its final name or has been erased: an
/// interruption no longer erases it. Its hold ends when it is closed.
void forgetNewFile(const std::string& name);

/// Erases the new files in the current directory that no running melvar
/// holds: those of runs that died.
void eraseLeftoverNewFiles();

}  // namespace converter
