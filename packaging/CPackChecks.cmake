# Read by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE): the package is made
# with dpkg-dev's tools from a hardened build, and its timestamps are the release's.
# Looked for on PATH, where the package step's own calls find them.
foreach(_tool dpkg-shlibdeps dpkg-parsechangelog)
  find_program(_found_${_tool} ${_tool} NO_CMAKE_SYSTEM_PATH)
  if(NOT _found_${_tool})
    message(FATAL_ERROR "make package: ${_tool} not found: install the package dpkg-dev "
                        "(sudo apt-get install dpkg-dev)")
  endif()
endforeach()
if(NOT CPACK_ZEVRIN_HARDENED)
  message(FATAL_ERROR "make package: this build was configured without Debian's hardening flags "
                      "(dpkg-buildflags, from the package dpkg-dev, was missing, or the build is not a "
                      "plain Release build): install dpkg-dev and configure a Release build again")
endif()
# As dpkg-buildpackage does: without a SOURCE_DATE_EPOCH of the caller's, every file of the
# package carries the date of the changelog's newest entry, so that two builds are the same.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND ${_found_dpkg-parsechangelog} -l ${CPACK_ZEVRIN_CHANGELOG} -S Timestamp
                  OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "dpkg-parsechangelog -l ${CPACK_ZEVRIN_CHANGELOG} -S Timestamp: ${_epoch} (${_rc})")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
endif()
