# Included from the top CMakeLists before the targets: the compiler and linker flags Debian
# builds its packages with, from dpkg-buildflags (fortify, stack protector, relro and bind-now,
# and the file-prefix map that keeps build paths out of the binaries), so that the programs
# `make package` ships are hardened like the distribution's own. Release builds on Linux only:
# the sanitized and fuzz builds bring their own instrumentation, and Windows is cross-compiled.
# A configured build remembers the result in ZEVRIN_HARDENED; the package step refuses an
# unhardened build (packaging/CPackChecks.cmake).
option(ZEVRIN_DEB_BUILDFLAGS "Build with the flags of dpkg-buildflags (Linux Release builds)" ON)
set(ZEVRIN_HARDENED OFF)
if(WIN32 OR CMAKE_CROSSCOMPILING OR ZEVRIN_SANITIZE OR ZEVRIN_FUZZ OR NOT ZEVRIN_DEB_BUILDFLAGS
   OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

find_program(ZEVRIN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ZEVRIN_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (package dpkg-dev: sudo apt-get install dpkg-dev): "
                  "building without Debian's hardening flags; make package needs them")
  return()
endif()

# hardening=+all adds bind-now (and stack-clash and control-flow protection) to Debian's
# defaults; a DEB_BUILD_MAINT_OPTIONS of the caller's own is taken as it is.
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(_maint "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(_maint "hardening=+all")
endif()
foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source folder: dpkg-buildflags maps the folder it runs in to "." in file names.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${_maint}"
            ${ZEVRIN_DPKG_BUILDFLAGS} --get ${_kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _flags_${_kind} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed (${_rc})")
  endif()
endforeach()

# The build folder's generated sources (moc, uic, resources) are mapped too, to the name of
# the usual build folder: two builds in different folders make the same binaries. The last
# matching map wins, so it comes after the source folder's.
string(APPEND CMAKE_CXX_FLAGS " ${_flags_CPPFLAGS} ${_flags_CXXFLAGS}"
                              " -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_flags_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_flags_LDFLAGS}")
set(ZEVRIN_HARDENED ON)
message(STATUS "Hardened with dpkg-buildflags: ${_flags_CPPFLAGS} ${_flags_CXXFLAGS} ${_flags_LDFLAGS}")
