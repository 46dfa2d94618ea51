# The packages, built from an installed tree by cpack: on Linux the Debian
# package trovik_<version>_<arch>.deb, with both programs and their manual
# pages; on Windows the download trovik-<version>-win64.zip.
set(CPACK_PACKAGE_NAME trovik)
set(CPACK_PACKAGE_VENDOR "trovik and melvar developers")
set(CPACK_PACKAGE_CONTACT "trovik and melvar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GAMESS log refiner (trovik) and HyperChem deck converter (melvar)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "trovik rebuilds a restart deck from the final geometry of a GAMESS\n"
       "optimisation log, trims the log to its last step and archives the\n"
       "results with zip. melvar turns a HyperChem .hin molecule into an\n"
       "AMPAC or GAMESS input deck.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(cmake/windows-download.cmake)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "trovik and melvar developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The shared libraries (zlib and the C++ runtime) come from dpkg-shlibdeps
# where it is installed. libzip is loaded at run time, so dpkg-shlibdeps
# cannot see it: it is named here. trovik runs zip at the end of every job
# when it is there and writes the archive itself with libzip when it is not,
# so zip is recommended (apt installs it by default), not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LIBZIP_DEBIAN_PACKAGE}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LIBZIP_DEBIAN_PACKAGE}, zlib1g, libstdc++6, libgcc-s1, libc6")
endif()

# The package's copyright file, in Debian's machine-readable form: the
# project's own licence (LICENSE, MIT, which Debian calls Expat).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(copyright_holders ${CMAKE_MATCH_1})
string(FIND "${license_text}" "Permission is hereby granted" permission_start)
string(SUBSTRING "${license_text}" ${permission_start} -1 permission_text)
string(REGEX REPLACE "\n+$" "" permission_text "${permission_text}")
string(REPLACE "\n\n" "\n.\n" permission_text "${permission_text}")
string(REPLACE "\n" "\n " permission_text "${permission_text}")
file(WRITE ${PROJECT_BINARY_DIR}/debian-copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: trovik\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holders}\n"
     "License: Expat\n"
     " ${permission_text}\n")
install(FILES ${PROJECT_BINARY_DIR}/debian-copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/trovik
        RENAME copyright)

include(CPack)
