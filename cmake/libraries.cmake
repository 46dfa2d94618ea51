# The libraries the build links, each looked up once, for every folder:
#   Threads::Threads   the threads of the first pass, the atom lists and the
#                      release of a replaced file
#   ZLIB::ZLIB         zlib (static on Windows)
#   libzip             libzip, to link (the tests that read an archive back)
#   libzip_headers     libzip's headers only: trovik loads the library itself
#                      when an archive is read or written
#   ZIP_LIBRARY_NAME   the file name trovik loads it by
#   LIBZIP_DLL         on Windows, the libzip.dll that goes beside trovik.exe
#   LIBZIP_DEBIAN_PACKAGE  on Linux, the package that holds that library
# GoogleTest is looked up only when the tests are built.
find_package(Threads REQUIRED)

if(WIN32)
  # tools/build-windows.sh cross-builds libzip.dll, with zlib linked in, into
  # its cache; trovik loads it from beside itself, and its own zlib is static.
  find_package(libzip CONFIG REQUIRED)
  set(libzip_imported libzip::zip)
  get_target_property(LIBZIP_DLL libzip::zip IMPORTED_LOCATION_RELEASE)
  set(ZIP_LIBRARY_NAME libzip.dll)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  set(libzip_imported PkgConfig::LIBZIP)
  find_package(ZLIB REQUIRED)

  # trovik loads libzip (and the libcrypto and libbz2 it brings) only when
  # an archive is read or written, by the SONAME of the library pkg-config
  # found: the rest of a run keeps a small footprint.
  find_library(LIBZIP_LIBRARY_FILE NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
  find_program(READELF_PROGRAM NAMES readelf ${CMAKE_READELF} REQUIRED)
  execute_process(COMMAND ${READELF_PROGRAM} -d ${LIBZIP_LIBRARY_FILE} OUTPUT_VARIABLE libzip_dynamic
                  RESULT_VARIABLE libzip_readelf_status)
  if(NOT libzip_readelf_status EQUAL 0 OR NOT libzip_dynamic MATCHES "Library soname: \\[(libzip\\.so\\.[0-9]+)\\]")
    message(FATAL_ERROR "no SONAME of the form libzip.so.N in ${LIBZIP_LIBRARY_FILE}")
  endif()
  set(ZIP_LIBRARY_NAME ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^libzip\\.so\\.([0-9]+)$" "libzip\\1" LIBZIP_DEBIAN_PACKAGE ${ZIP_LIBRARY_NAME})
endif()

add_library(libzip INTERFACE)
target_link_libraries(libzip INTERFACE ${libzip_imported})
# The headers give the functions' types; nothing is linked.
add_library(libzip_headers INTERFACE)
target_include_directories(libzip_headers INTERFACE $<TARGET_PROPERTY:${libzip_imported},INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(libzip_headers INTERFACE $<TARGET_PROPERTY:${libzip_imported},INTERFACE_COMPILE_OPTIONS>)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Puts libzip.dll beside the program `target` builds, on Windows, where a
# program finds the libraries it loads beside itself; elsewhere nothing.
function(place_libzip_beside target)
  if(WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LIBZIP_DLL} $<TARGET_FILE_DIR:${target}>)
  endif()
endfunction()
