#include "refiner/system_library.h"

#include <dlfcn.h>

namespace refiner {

const char* const zipLibraryName = ZIP_LIBRARY_NAME;

ZipLibraryState checkZipLibrary() { return ZipLibraryState::Usable; }

common::IoError libzipSystemError(int libzipError, common::IoOperation operation, const std::string& file,
                                  const char* libzipText) {
    return common::IoError(common::ioCodeFor(libzipError, operation), operation, file, libzipText);
}

// RTLD_NOW makes an unresolved function fail the load here, not a later call.
void* loadZipLibrary() { return ::dlopen(ZIP_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL); }

LibraryFunction libraryFunction(void* library, const char* name) {
    return reinterpret_cast<LibraryFunction>(::dlsym(library, name));
}

}  // namespace refiner
