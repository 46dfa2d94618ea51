#pragma once
// Loading libzip at run time: the one place that knows how the system loads
// a library (POSIX in system_library_posix.cpp, Win32 in
// system_library_win32.cpp). libzip and what it brings are loaded only when
// an archive is to be read or written, so that every other part of a run
// keeps a small memory footprint.

namespace refiner {

/// A function of a loaded library, to be cast to its own type.
using LibraryFunction = void (*)();

/// The name libzip is loaded by: its SONAME on POSIX (found at build time),
/// libzip.dll beside trovik.exe on Windows.
extern const char* const zipLibraryName;

/// False when the libzip that comes with trovik is not there, which every
/// archive needs (its check, its earlier entries, trovik's own writer): on
/// Windows libzip.dll beside trovik.exe, looked for without loading it. On
/// POSIX libzip is a dependency of the installed package, found by the
/// loader, and counts as there.
bool zipLibraryIsThere();

/// Loads libzip; null when it cannot be loaded. A library stays loaded.
void* loadZipLibrary();

/// The function `name` of `library`; null when it has none.
LibraryFunction libraryFunction(void* library, const char* name);

}  // namespace refiner
