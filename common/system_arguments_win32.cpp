#include "common/system_arguments.h"

#include <windows.h>

#include <string>
#include <vector>

#include "common/windows_arguments.h"
#include "common/windows_text.h"

namespace common::platform {

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW((wideFromUtf8(directory) + L"*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8FromWide(name));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}

// Upper case is the form in which Windows compares file names.
std::string caseFolded(std::string_view name) {
    std::wstring wide = wideFromUtf8(name);
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return utf8FromWide(wide);
}

}  // namespace

void takeArgumentsAsGiven(int& argc, char**& argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    arguments = windowsArguments(utf8FromWide(::GetCommandLineW()), NameListing{namesIn, caseFolded});
    pointers.clear();
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
}

}  // namespace common::platform
