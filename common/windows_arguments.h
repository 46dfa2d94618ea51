#pragma once
// A Windows program's arguments as a cmd.exe or PowerShell user means them.
// Neither shell expands "*.log", and Windows habits ask for help with "/?":
// the program itself does both, as programs built with the C runtime's
// wildcard expansion do. Pure text over a listing of names, built on every
// platform so that its rules are tested everywhere; the listing itself comes
// from common/system_arguments_win32.cpp.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// True when `name` matches `pattern`: a '*' stands for any run of
/// characters (none too), a '?' for exactly one character (a whole UTF-8
/// sequence), every other character for itself only. Compared as given: the
/// caller folds the case of both.
bool matchesWildcards(std::string_view pattern, std::string_view name);

/// What expanding a wildcard needs of the file system.
struct NameListing {
    /// The names in `directory` (a directory part as typed, with its last
    /// '\', '/' or ':', or "" for the current directory), "." and ".." left
    /// out; none when it cannot be read.
    std::function<std::vector<std::string>(const std::string& directory)> namesIn;
    /// `name` in the form in which the system compares file names whatever
    /// their case (upper-cased).
    std::function<std::string(std::string_view name)> caseFolded;
};

/// The arguments of the command line `commandLine` (split as
/// splitWindowsCommandLine splits it, the program's name first) as the
/// program takes them: a word "/?", "-?", "/h" or "/help" is "--help", and
/// "/v" or "/version" is "--version" (their letters in any case); a word
/// whose last part holds '*' or '?' becomes the names in its directory that
/// match that part, each behind the word's directory part, in name order
/// (by their folded case, then as they stand), as the C runtime's expansion
/// gives them. A part that ends in ".*" matches names without a '.' too, as
/// cmd matches them. A listed name is never an option: one without a
/// directory part that starts with '-' goes on behind ".\". A word that
/// matches no name, or whose directory part holds '*' or
/// '?' (beyond the "\\?\" that starts a long name), stays as it is and gets
/// the program's usual message. No Windows
/// name holds '*' or '?', so a word in quotes is expanded too: it may need
/// them for a blank in its directory part.
std::vector<std::string> windowsArguments(std::string_view commandLine, const NameListing& listing);

}  // namespace common
