#include "tests/support/run_program.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "common/windows_command_line.h"
#include "common/windows_text.h"

namespace testing_support {

namespace {

/// A handle closed at the end of its scope.
struct OwnedHandle {
    HANDLE handle = nullptr;
    ~OwnedHandle() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

/// The name part of a "NAME=value" entry, which Windows compares without case.
std::wstring nameOf(std::wstring_view entry) {
    // Entries such as "=C:=C:\dir" (the current directory of each drive)
    // begin with their '='.
    const std::size_t end = entry.find(L'=', 1);
    std::wstring name(entry.substr(0, end));
    for (wchar_t& c : name) c = static_cast<wchar_t>(::towupper(c));
    return name;
}

/// This process's environment with `extra` added, an entry of `extra`
/// replacing one of the same name, as a block for CreateProcessW.
std::wstring environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    for (const std::string& entry : extra) entries.push_back(common::platform::wideFromUtf8(entry));
    wchar_t* const block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        bool replaced = false;
        for (const std::wstring& added : entries) replaced = replaced || nameOf(added) == nameOf(entry);
        if (!replaced) entries.emplace_back(entry);
    }
    ::FreeEnvironmentStringsW(block);
    std::wstring environment;
    for (const std::wstring& entry : entries) {
        environment += entry;
        environment += L'\0';
    }
    environment += L'\0';
    return environment;
}

}  // namespace

// The Windows form of the same run: the command line quoted by the C
// runtime's rules, so that every argument arrives whole; standard input and
// error are the null device, standard output a pipe read to its end.
ProgramResult runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extraEnvironment) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle readEnd, writeEnd, null;
    if (!::CreatePipe(&readEnd.handle, &writeEnd.handle, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
    // Only the child's end is inherited.
    ::SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);
    null.handle = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                OPEN_EXISTING, 0, nullptr);
    if (null.handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = common::platform::wideFromUtf8(common::windowsCommandLine(words));
    std::wstring environment = environmentWith(extraEnvironment);
    const std::wstring application = common::platform::wideFromUtf8(program);
    const std::wstring workingDirectory = common::platform::wideFromUtf8(directory);

    // Only these two handles are inherited: a test that runs programs from
    // several threads at once must not hand one child the files that
    // another thread has open (the C runtime opens them inheritable), which
    // would keep the other child from renaming them.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listMemory(listSize);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) throw std::runtime_error("no attribute list");
    HANDLE inheritedOnly[] = {null.handle, writeEnd.handle};
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedOnly, sizeof inheritedOnly,
                                     nullptr, nullptr)) {
        throw std::runtime_error("no handle list");
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null.handle;
    startup.StartupInfo.hStdOutput = writeEnd.handle;
    startup.StartupInfo.hStdError = null.handle;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(),
                                          workingDirectory.c_str(), &startup.StartupInfo, &process);
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    // As a POSIX child whose exec fails; what stands in its output says why.
    if (!started) return {127, "[CreateProcessW failed with error " + std::to_string(error) + "]"};
    OwnedHandle processHandle{process.hProcess}, threadHandle{process.hThread};
    // Closed here, the pipe ends when the child's copy of its end closes.
    ::CloseHandle(writeEnd.handle);
    writeEnd.handle = nullptr;

    ProgramResult result;
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd.handle, block, sizeof block, &got, nullptr) && got > 0) result.output.append(block, got);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    result.exitStatus = static_cast<int>(status);
    return result;
}

}  // namespace testing_support
