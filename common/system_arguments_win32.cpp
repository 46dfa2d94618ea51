#include "common/system_arguments.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "common/windows_arguments.h"
#include "common/windows_text.h"

namespace common::platform {

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (DirectoryEntry& entry : directoryEntries(directory)) names.push_back(std::move(entry.name));
    return names;
}

// Upper case, whatever the user's language, is the form in which Windows
// compares file names. (Kernel32's own mapping: the programs load no DLL of
// the desktop for it.)
std::string caseFolded(std::string_view name) {
    const std::wstring wide = wideFromUtf8(name);
    if (wide.empty()) return {};
    std::wstring upper(wide.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                       static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                                       nullptr, nullptr, 0);
    if (length <= 0) return std::string(name);
    upper.resize(static_cast<std::size_t>(length));
    return utf8FromWide(upper);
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
