#include "tests/support/run_program.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "common/windows_process.h"
#include "common/windows_text.h"

namespace testing_support {

namespace {

using common::platform::OwnedHandle;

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

// The Windows form of a run: standard input and error are the null device,
// standard output a pipe read to its end. Only these two handles are
// inherited: a test that runs programs from several threads at once must not
// hand one child the files that another thread has open (the C runtime opens
// them inheritable), which would keep the other child from renaming them.
ProgramResult run(const ProgramRun& options) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle readEnd, writeEnd;
    if (!::CreatePipe(&readEnd.handle, &writeEnd.handle, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
    // Only the child's end is inherited.
    ::SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);
    const OwnedHandle null(common::platform::openNullDevice());
    if (null.handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");

    std::wstring environment = environmentWith(options.environment);
    OwnedHandle process;
    // As a POSIX child whose exec fails; what stands in its output says why.
    if (!common::platform::startProgram(options.program, options.arguments,
                                        common::platform::wideFromUtf8(options.directory), environment.data(),
                                        null.handle, writeEnd.handle, null.handle, process)) {
        const DWORD error = ::GetLastError();
        ProgramResult failed;
        failed.exitStatus = 127;
        failed.output = "[CreateProcessW failed with error " + std::to_string(error) + "]";
        return failed;
    }
    // Closed here, the pipe ends when the child's copy of its end closes.
    writeEnd.close();

    ProgramResult result;
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd.handle, block, sizeof block, &got, nullptr) && got > 0) result.output.append(block, got);
    ::WaitForSingleObject(process.handle, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.handle, &status);
    result.exitStatus = static_cast<int>(status);
    return result;
}

}  // namespace testing_support
