#pragma once
// Loading libzip at run time: the one place that knows how the system loads
// a library (POSIX in system_library_posix.cpp, Win32 in
// system_library_win32.cpp). libzip and what it brings are loaded only when
// an archive is to be read or written, so that every other part of a run
// keeps a small memory footprint.

#include <string>

#include "common/io_error.h"

namespace refiner {

/// A function of a loaded library, to be cast to its own type.
using LibraryFunction = void (*)();

/// The name libzip is loaded by: its SONAME on POSIX (found at build time),
/// libzip.dll beside trovik.exe on Windows.
extern const char* const zipLibraryName;

/// How the libzip that comes with trovik stands, which every archive needs
/// (its check, its earlier entries, trovik's own writer).
enum class ZipLibraryState {
    Usable,
    Missing,     ///< libzip.dll is not beside trovik.exe
    Unloadable,  ///< it is there, and does not load (a damaged file, one of another machine)
};
/// Checks libzip before a run changes anything: on Windows libzip.dll beside
/// trovik.exe is there and loads (it then stays loaded). On POSIX libzip is
/// a dependency of the installed package, found by the loader when it is
/// needed: Usable, and nothing is loaded now.
ZipLibraryState checkZipLibrary();

/// The I/O error that libzip reports as `libzipError` (its
/// zip_error_code_system: an errno value, or on Windows 10000 plus a
/// Windows error number that has no errno) during `operation` on `file`,
/// with `libzipText`, libzip's own wording, as its reason where the system
/// has none of its own.
common::IoError libzipSystemError(int libzipError, common::IoOperation operation, const std::string& file,
                                  const char* libzipText);

/// Loads libzip; null when it cannot be loaded. A library stays loaded.
void* loadZipLibrary();

/// The function `name` of `library`; null when it has none.
LibraryFunction libraryFunction(void* library, const char* name);

}  // namespace refiner
