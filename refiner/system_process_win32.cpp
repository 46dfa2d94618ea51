#include "refiner/system_process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "common/windows_process.h"
#include "common/windows_text.h"
#include "refiner/system_run_files.h"

namespace refiner {

const char* const defaultArchiverName = "zip.exe";

namespace {

using common::platform::utf8FromWide;
using common::platform::wideFromUtf8;

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

/// The last component of `path`, after its last '/', '\' or drive colon.
std::wstring_view lastComponent(std::wstring_view path) {
    const std::size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

/// True when `path` names a file (not a folder) that is there.
bool isFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

/// The program file of `path`: a name without an extension is a program
/// with ".exe" added, as Windows itself reads such names; failing that, the
/// name as it stands (a Linux program, when Wine runs trovik).
std::wstring programFile(const std::wstring& path) {
    if (lastComponent(path).find(L'.') == std::wstring_view::npos && isFile(path + L".exe")) return path + L".exe";
    return isFile(path) ? path : L"";
}

/// True when `program` would be run by cmd.exe: a batch file. Windows drops
/// dots and blanks at the end of a name ("run.bat." is "run.bat"), and a
/// ':' after the drive would name a stream of the file: both count.
bool isBatchFile(std::wstring_view program) {
    if (program.starts_with(L"\\\\?\\") || program.starts_with(L"\\\\.\\")) program.remove_prefix(4);
    if (program.find(L':', 2) != std::wstring_view::npos) return true;
    std::wstring name(lastComponent(program));
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name.ends_with(L".bat") || name.ends_with(L".cmd");
}

}  // namespace

std::string findProgram(const std::string& name) {
    if (name.empty()) return "";
    const std::wstring wide = wideFromUtf8(name);
    if (wide.find_first_of(L"/\\:") != std::wstring::npos) {
        return utf8FromWide(programFile(wideFromUtf8(absolutePath(name))));
    }

    // Where Windows itself would look first, the current directory, is left
    // out: it is the user's, and may hold anything named zip.exe.
    std::vector<std::wstring> folders{common::platform::programFolder()};
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    if (size > 0) path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        // An entry may stand in quotes ("C:\Program Files\Info-ZIP").
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (!folder.empty()) {
            if (!isSeparator(folder.back())) folder += L'\\';
            folders.push_back(std::move(folder));
        }
        start = end + 1;
    }
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        const std::wstring found = programFile(folder + wide);
        if (!found.empty()) return absolutePath(utf8FromWide(found));
    }
    return "";
}

// Every name reaches the archiver as one argument whatever it holds (no
// shell reads its command line). The archiver's three standard handles are
// the null device, and it inherits no other handle of trovik's.
bool startSilencedAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory) {
    const std::wstring application = wideFromUtf8(program);
    if (application.empty() || isBatchFile(application)) {
        ::SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    const common::platform::OwnedHandle null(common::platform::openNullDevice());
    if (null.handle == INVALID_HANDLE_VALUE) return false;
    common::platform::OwnedHandle process;
    const std::wstring folder = wideFromUtf8(absolutePath(directory));
    if (!common::platform::startProgram(program, arguments, folder, nullptr, null.handle, null.handle, null.handle,
                                        process)) {
        return false;
    }
    ::WaitForSingleObject(process.handle, INFINITE);
    return true;
}

}  // namespace refiner
