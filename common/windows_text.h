#pragma once
// UTF-8 and the UTF-16 of the Win32 wide-character calls, and the few Win32
// calls that more than one file of the platform layer's Windows side makes;
// for that side only. Names and text are UTF-8 everywhere else.

#include <string>
#include <string_view>
#include <vector>

namespace common::platform {

/// `text` as UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
/// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

/// The folder of this program's own .exe file, with its '\' at the end
/// ("" when the system cannot say): where the DLLs that come with it lie.
std::wstring programFolder();

/// An entry of a directory, as directoryEntries reads it.
struct DirectoryEntry {
    std::string name;  ///< UTF-8
    bool isDirectory = false;
};
/// The entries of `directory` (a directory part as typed, ending in a '\',
/// '/' or a drive's ':', or "" for the current directory), "." and ".."
/// left out; empty when it cannot be read.
std::vector<DirectoryEntry> directoryEntries(const std::string& directory);

}  // namespace common::platform
