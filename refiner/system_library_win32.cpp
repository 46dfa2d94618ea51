#include "refiner/system_library.h"

#include <windows.h>

#include <string>

#include "common/windows_text.h"

namespace refiner {

const char* const zipLibraryName = ZIP_LIBRARY_NAME;

ZipLibraryState checkZipLibrary() {
    const std::wstring folder = common::platform::programFolder();
    if (folder.empty()) return ZipLibraryState::Usable;
    if (::GetFileAttributesW((folder + common::platform::wideFromUtf8(ZIP_LIBRARY_NAME)).c_str()) ==
        INVALID_FILE_ATTRIBUTES) {
        return ZipLibraryState::Missing;
    }
    return loadZipLibrary() != nullptr ? ZipLibraryState::Usable : ZipLibraryState::Unloadable;
}

namespace {

// What libzip adds to a Windows error number that has no errno of its own.
constexpr int libzipWindowsErrorBase = 10000;

}  // namespace

common::IoError libzipSystemError(int libzipError, common::IoOperation operation, const std::string& file,
                                  const char* libzipText) {
    if (libzipError < libzipWindowsErrorBase) {
        return common::IoError(common::ioCodeFor(libzipError, operation), operation, file, libzipText);
    }
    return common::IoError::fromSystemError(libzipError - libzipWindowsErrorBase, operation, file);
}

// By its full name beside the program, never by a search: a libzip.dll in
// the current directory or on PATH may be anybody's. What it loads in turn
// comes from beside it or from the system's own folder.
void* loadZipLibrary() {
    const std::wstring folder = common::platform::programFolder();
    if (folder.empty()) return nullptr;
    const std::wstring name = folder + common::platform::wideFromUtf8(ZIP_LIBRARY_NAME);
    return ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

LibraryFunction libraryFunction(void* library, const char* name) {
    return reinterpret_cast<LibraryFunction>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace refiner
