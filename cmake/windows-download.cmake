# The Windows download, trovik-<version>-win64.zip (`cpack -G ZIP` in a
# Windows build): one folder to unpack anywhere, holding trovik.exe,
# melvar.exe, the libzip.dll that trovik loads from beside itself, the
# licences of libzip and of the runtime linked into both programs, the
# project's licence, a README for Windows users, both manual pages as HTML,
# the documentation pages and the examples.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# tools/build-windows.sh builds libzip for the toolchain into its cache,
# with its licence in share/doc/libzip of the same prefix.
cmake_path(GET libzip_DIR PARENT_PATH libzip_prefix)  # <prefix>/lib/cmake
cmake_path(GET libzip_prefix PARENT_PATH libzip_prefix)
cmake_path(GET libzip_prefix PARENT_PATH libzip_prefix)
install(FILES ${LIBZIP_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${libzip_prefix}/share/doc/libzip/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME libzip-LICENSE.txt)

# Linked into both programs (-static): the mingw-w64 runtime with
# winpthreads, GCC's runtime libraries and zlib. Their copyright notices go
# with them, as the toolchain's Debian packages state them.
set(WINDOWS_RUNTIME_NOTICES
    "mingw-w64=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
    "gcc-runtime=/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright"
    "zlib=/usr/share/doc/libz-mingw-w64/copyright"
    CACHE STRING "NAME=FILE of the notices of what the Windows programs link in")
foreach(notice ${WINDOWS_RUNTIME_NOTICES})
  string(REGEX REPLACE "=.*" "" notice_name "${notice}")
  string(REGEX REPLACE "^[^=]*=" "" notice_file "${notice}")
  if(NOT EXISTS "${notice_file}")
    message(FATAL_ERROR "The notice of ${notice_name}, ${notice_file}, is missing (see WINDOWS_RUNTIME_NOTICES)")
  endif()
  install(FILES "${notice_file}" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${notice_name}-LICENSE.txt)
endforeach()

# Installs a text file of the project into the download's folder DIR under
# NAME, with the CR LF line ends that every Windows editor shows as lines.
function(install_windows_text source name dir)
  file(READ ${source} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/download/${dir}/${name} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/download/${dir}/${name} DESTINATION ${CMAKE_INSTALL_BINDIR}/${dir})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The project's own licence and a short README for Windows users (what the
# programs do, how to run them in cmd.exe and PowerShell, where the manuals
# are); the README of the repository is mostly about building on Linux.
install_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt .)
install_windows_text(${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt README.txt .)
# The documentation pages (docs/CMakeLists.txt), in a folder of their own;
# they link only to each other, so the links hold there too.
foreach(page ${DOC_PAGES})
  cmake_path(GET page FILENAME page_name)
  install_windows_text(${page} ${page_name} docs)
endforeach()

find_program(MANDOC_PROGRAM mandoc REQUIRED)
set(html_pages)
foreach(page trovik melvar)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  set(html ${PROJECT_BINARY_DIR}/man/${page}.html)
  add_custom_command(OUTPUT ${html}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND ${MANDOC_PROGRAM} -T html ${source} > ${html}
                     DEPENDS ${source}
                     VERBATIM)
  list(APPEND html_pages ${html})
endforeach()
add_custom_target(html_manual_pages ALL DEPENDS ${html_pages})
install(FILES ${html_pages} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The examples that the README's first steps use, to try the programs on.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_BINDIR}/examples)
