/*
 * Starts a child process with three chosen standard handles. startProgram quotes the command line,
 * names the handles in an attribute list and hands both to CreateProcessW. The caller still owns
 * the three handles afterwards and receives the process through its OwnedHandle.
 */
#include "common/windows_process.h"

#include <algorithm>
#include <memory>

#include "common/windows_command_line.h"
#include "common/windows_text.h"

namespace common::platform {

HANDLE openNullDevice() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                         OPEN_EXISTING, 0, nullptr);
}

bool startProgram(const std::string& program, const std::vector<std::string>& arguments, const std::wstring& directory,
                  wchar_t* environment, HANDLE input, HANDLE output, HANDLE error, OwnedHandle& process) {
    const std::wstring application = wideFromUtf8(program);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Not const, because CreateProcessW may write into this buffer.
    std::wstring commandLine = wideFromUtf8(windowsCommandLine(words));

    // The handles to inherit, each once: the list may not name one twice.
    HANDLE inheritedOnly[3];
    // When output and error are the same handle, count ends at 2.
    std::size_t count = 0;
    for (const HANDLE handle : {input, output, error}) {
        if (std::find(inheritedOnly, inheritedOnly + count, handle) == inheritedOnly + count) {
            inheritedOnly[count++] = handle;
        }
    }
    // The first call is expected to fail: it only reports the size that the list needs.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    const std::unique_ptr<char[]> listMemory(new char[listSize]);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) return false;
    // The list refers to inheritedOnly rather than copying it, so the array must outlive the list.
    const bool listed = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedOnly,
                                                    count * sizeof(HANDLE), nullptr, nullptr) != 0;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = list;
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
    PROCESS_INFORMATION started{};
    // Inheritance must be TRUE even with a handle list, which only narrows what is inherited.
    const bool ok = listed && ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                               environment, directory.c_str(), &startup.StartupInfo, &started) != 0;
    // Read before the cleanup, which could overwrite it.
    const DWORD reason = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    if (!ok) {
        ::SetLastError(reason);
        return false;
    }
    ::CloseHandle(started.hThread);
    // An earlier process is let go only now, so a failed start leaves the caller's handle
    // untouched.
    process.close();
    process.handle = started.hProcess;
    return true;
}

}  // namespace common::platform
