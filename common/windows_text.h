#pragma once
// UTF-8 and the UTF-16 of the Win32 wide-character calls, for the Windows
// side of the platform layer only. Names and text are UTF-8 everywhere else.

#include <string>
#include <string_view>

namespace common::platform {

/// `text` as UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
/// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

/// The folder of this program's own .exe file, with its '\' at the end
/// ("" when the system cannot say): where the DLLs that come with it lie.
std::wstring programFolder();

}  // namespace common::platform
