# Run by cpack on the staged files before it makes the package (CPACK_PRE_BUILD_SCRIPTS), as
# Debian's own stripping does: each program's debug information goes into the package
# zevrin-dbgsym (/usr/lib/debug/.build-id/<id>.debug, compressed), the program keeps a link to
# it and loses its symbols and the compiler's version notes (.comment, .note). The debug
# package is written beside the package: zevrin-dbgsym_<version>_<arch>.ddeb.
foreach(_tool objcopy strip readelf dpkg-deb)
  string(MAKE_C_IDENTIFIER ${_tool} _var)
  find_program(_${_var} ${_tool})
  if(NOT _${_var})
    message(FATAL_ERROR "make package: ${_tool} not found (package binutils or dpkg)")
  endif()
endforeach()
set(_name ${CPACK_PACKAGE_NAME}-dbgsym)
set(_root ${CPACK_TOPLEVEL_DIRECTORY}/${_name})
file(REMOVE_RECURSE ${_root})
file(MAKE_DIRECTORY ${_root}/DEBIAN)

macro(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    string(REPLACE ";" " " _cmd "${ARGN}")
    message(FATAL_ERROR "${_cmd}: ${_err} (${_rc})")
  endif()
endmacro()

file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT _staged)
set(_build_ids "")
foreach(_file IN LISTS _staged)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46")
    continue()
  endif()
  _run(${CMAKE_COMMAND} -E env LC_ALL=C ${_readelf} -n "${_file}")
  if(NOT _out MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${_file} has no build id")
  endif()
  list(APPEND _build_ids ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
  set(_debug_dir ${_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1})
  set(_debug ${_debug_dir}/${CMAKE_MATCH_2}.debug)
  file(MAKE_DIRECTORY ${_debug_dir})
  _run(${_objcopy} --only-keep-debug --compress-debug-sections "${_file}" "${_debug}")
  file(CHMOD "${_debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  _run(${_strip} --remove-section=.comment --remove-section=.note "${_file}")
  _run(${_objcopy} --add-gnu-debuglink=${_debug} "${_file}")
endforeach()
if(NOT _build_ids)
  message(FATAL_ERROR "make package: no program among the staged files")
endif()

# The debug package's documentation is the package's own (its folder a link to zevrin's), as
# it depends on that exact version.
file(MAKE_DIRECTORY ${_root}/usr/share/doc)
file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${_root}/usr/share/doc/${_name} SYMBOLIC)

file(GLOB_RECURSE _debug_files LIST_DIRECTORIES false RELATIVE ${_root} "${_root}/usr/lib/*")
list(SORT _debug_files)
set(_md5sums "")
set(_size_kb 0)
foreach(_f IN LISTS _debug_files)
  file(MD5 ${_root}/${_f} _sum)
  string(APPEND _md5sums "${_sum}  ${_f}\n")
  file(SIZE ${_root}/${_f} _bytes)
  math(EXPR _size_kb "${_size_kb} + (${_bytes} + 1023) / 1024")
endforeach()
file(WRITE ${_root}/DEBIAN/md5sums "${_md5sums}")
string(REPLACE ";" " " _build_ids "${_build_ids}")
file(WRITE ${_root}/DEBIAN/control
"Package: ${_name}
Source: ${CPACK_PACKAGE_NAME}
Version: ${CPACK_PACKAGE_VERSION}
Architecture: ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
Maintainer: ${CPACK_PACKAGE_CONTACT}
Installed-Size: ${_size_kb}
Depends: ${CPACK_PACKAGE_NAME} (= ${CPACK_PACKAGE_VERSION})
Section: debug
Priority: optional
Description: debug symbols for ${CPACK_PACKAGE_NAME}
Auto-Built-Package: debug-symbols
Build-Ids: ${_build_ids}
")
# dpkg-deb takes every time stamp from SOURCE_DATE_EPOCH (packaging/CPackChecks.cmake sets it).
_run(${_dpkg_deb} --root-owner-group -Zxz --build ${_root}
     ${CPACK_PACKAGE_DIRECTORY}/${_name}_${CPACK_PACKAGE_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.ddeb)
