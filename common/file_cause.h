#pragma once
// Why a file stopped a run, in a few words for standard error: the stop's
// own message on standard output stays as it always was, and a script or a
// user reads there what to do about it.

#include <string>
#include <string_view>

#include "common/system_file.h"

namespace common {

/// Why `path` could not be opened for reading, from the system's `error`:
/// "no such file", "permission denied", "is a directory", or the system's
/// own wording of any other failure.
std::string describeOpenFailure(platform::SystemError error);

/// Why `path` could not be written or replaced, from the system's `error`:
/// "read-only" for a file that is there and refuses writing, "permission
/// denied" for a directory that refuses a new file, or as
/// describeOpenFailure. Looks at the file again, so give the error first.
std::string describeWriteFailure(const std::string& path, platform::SystemError error);

/// What `path` holds that no text reader can use: "empty",
/// "gzip-compressed (gunzip it first)"; "" for anything else (and for a
/// file that cannot be opened).
std::string describeUnreadableContent(const std::string& path);

/// Writes "<program>: <file>: <cause>" on standard error, after what the
/// console holds has gone out, so that a terminal shows it after the stop's
/// own message. Without a file: "<program>: <cause>".
void reportCause(std::string_view programName, std::string_view file, std::string_view cause);

}  // namespace common
