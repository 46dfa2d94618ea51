/*
 * Opens libzip with dlopen and finds its functions through dlsym.
 */
#include "refiner/system_library.h"

#include <dlfcn.h>

namespace refiner {

const char* const zipLibraryName = ZIP_LIBRARY_NAME;

bool zipLibraryIsThere() { return true; }

// RTLD_NOW makes an unresolved function fail the load here, not a later call.
void* loadZipLibrary() { return ::dlopen(ZIP_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL); }

LibraryFunction libraryFunction(void* library, const char* name) {
    return reinterpret_cast<LibraryFunction>(::dlsym(library, name));
}

}  // namespace refiner
