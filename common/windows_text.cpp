/*
 * Converts text between UTF-8 and UTF-16, and asks Windows for the program's folder and a
 * directory's entries. Both conversions call the system twice, first for the length and then to
 * fill a string of that length.
 */
#include "common/windows_text.h"

#include <windows.h>

namespace common::platform {

std::wstring wideFromUtf8(std::string_view text) {
    // A size of 0 is an error to the system call, so empty text is answered without it.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring programFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return L"";
        // A name cut to the buffer fills it whole.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        // The buffer grows from 260 to 520, 1040 and so on until the name fits with room to spare.
        name.resize(name.size() * 2);
    }
    // "C:\bin\trovik.exe" gives "C:\bin\".
    return name.substr(0, name.find_last_of(L"\\/") + 1);
}

std::vector<DirectoryEntry> directoryEntries(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW entry{};
    // The '*' goes straight after the directory part: "C:" becomes "C:*" and "" becomes "*".
    const HANDLE search = ::FindFirstFileExW((wideFromUtf8(directory) + L"*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring_view name = entry.cFileName;
        // In a do-while, continue still runs the condition, so the search moves on.
        if (name == L"." || name == L"..") continue;
        entries.push_back({utf8FromWide(name), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return entries;
}

}  // namespace common::platform
