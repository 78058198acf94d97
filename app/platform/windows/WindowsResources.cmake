# The programs' icon inside their .exe files (Explorer, the taskbar, the Start menu), made from
# the same PNGs as the Linux desktop's icon. Included from the top CMakeLists on Windows.
find_program(ZEVRIN_PYTHON3 python3 REQUIRED)
set(_icons ${CMAKE_SOURCE_DIR}/packaging/icons)
set(_ico ${CMAKE_BINARY_DIR}/zevrin.ico)
add_custom_command(OUTPUT ${_ico}
  COMMAND ${ZEVRIN_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/windows/make-ico.py ${_ico}
          ${_icons}/16.png ${_icons}/24.png ${_icons}/32.png ${_icons}/48.png ${_icons}/64.png ${_icons}/256.png
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/windows/make-ico.py ${_icons}/16.png ${_icons}/256.png
  COMMENT "Making the Windows icon")
set(_rc ${CMAKE_BINARY_DIR}/zevrin.rc)
file(WRITE ${_rc} "IDI_ICON1 ICON \"${_ico}\"\n")
set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS ${_ico})
add_custom_target(zevrin_icon DEPENDS ${_ico})
foreach(_exe zevrin zevrin-demo)
  target_sources(${_exe} PRIVATE ${_rc})
  add_dependencies(${_exe} zevrin_icon)
endforeach()
