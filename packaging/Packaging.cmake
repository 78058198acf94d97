# Included from the top CMakeLists after the executables: the version header, the translations
# compiled into the program, the install rules (GNUInstallDirs) and the Debian package (CPack).
include(GNUInstallDirs)

set(ZEVRIN_APP_ID app.zevrin.Zevrin)
# The date of the release named by the project's version; move both together.
set(ZEVRIN_RELEASE_DATE 2026-12-18)
set(ZEVRIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(ZEVRIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# ---- The version the window shows -----------------------------------------------------------
configure_file(${ZEVRIN_PACKAGING_DIR}/Version.h.in ${ZEVRIN_GENERATED_DIR}/app/Version.h @ONLY)
target_include_directories(zevrin_core PUBLIC ${ZEVRIN_GENERATED_DIR})

# ---- Translations compiled into the program ---------------------------------------------------
# An installed program has no translations folder beside it (/usr/bin); it reads the copy
# under ":/translations/" instead (app/Startup.cpp).
set(_qrc ${CMAKE_BINARY_DIR}/translations.qrc)
set(_qrc_text "<RCC>\n    <qresource prefix=\"/translations\">\n")
foreach(_qm ${ZEVRIN_QM})
  get_filename_component(_name ${_qm} NAME)
  string(APPEND _qrc_text "        <file alias=\"${_name}\">${_qm}</file>\n")
endforeach()
string(APPEND _qrc_text "    </qresource>\n</RCC>\n")
file(GENERATE OUTPUT ${_qrc} CONTENT "${_qrc_text}")
set(_qrc_cpp ${CMAKE_BINARY_DIR}/qrc_translations.cpp)
add_custom_command(OUTPUT ${_qrc_cpp}
  COMMAND Qt5::rcc --name translations --output ${_qrc_cpp} ${_qrc}
  DEPENDS ${_qrc} ${ZEVRIN_QM}
  COMMENT "Compiling the translations into a resource")
set_source_files_properties(${_qrc_cpp} PROPERTIES GENERATED ON SKIP_AUTOMOC ON SKIP_AUTORCC ON)
target_sources(zevrin_core PRIVATE ${_qrc_cpp})
add_dependencies(zevrin_core zevrin_translations)

install(TARGETS zevrin zevrin-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  return() # the rest is the Linux desktop's and Debian's
endif()

# ---- Files of the desktop integration ---------------------------------------------------------
configure_file(${ZEVRIN_PACKAGING_DIR}/${ZEVRIN_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${ZEVRIN_APP_ID}.metainfo.xml @ONLY)
# Debian installs manual pages compressed; -n keeps the time out so the package is repeatable.
set(_man ${CMAKE_BINARY_DIR}/man/zevrin.1.gz)
add_custom_command(OUTPUT ${_man} ${CMAKE_BINARY_DIR}/man/zevrin-demo.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND gzip -9n -c ${ZEVRIN_PACKAGING_DIR}/zevrin.1 > ${_man}
  COMMAND ${CMAKE_COMMAND} -E create_symlink zevrin.1.gz ${CMAKE_BINARY_DIR}/man/zevrin-demo.1.gz
  DEPENDS ${ZEVRIN_PACKAGING_DIR}/zevrin.1
  COMMENT "Compressing the manual page")
add_custom_target(zevrin_manual ALL DEPENDS ${_man})

# ---- Install rules ------------------------------------------------------------------------------
# The demo (installed above, beside the application, for trying it without a dongle) has no
# desktop entry of its own; the manual page names it.
install(FILES ${ZEVRIN_PACKAGING_DIR}/${ZEVRIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${ZEVRIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_size 16 22 24 32 48 64 128 256 512)
  install(FILES ${ZEVRIN_PACKAGING_DIR}/icons/${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${ZEVRIN_APP_ID}.png)
endforeach()
install(FILES ${ZEVRIN_PACKAGING_DIR}/icons/scalable.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZEVRIN_APP_ID}.svg)
install(FILES ${_man} ${CMAKE_BINARY_DIR}/man/zevrin-demo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's place for the licence: /usr/share/doc/<package>/copyright.
install(FILES ${ZEVRIN_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zevrin)

# ---- The Debian package: make package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zevrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zevrin developers")
set(CPACK_PACKAGE_CONTACT "Zevrin developers <dev@zevrin.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion application of a USB HDMI capture dongle")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zevrin.app/)
# dpkg-shlibdeps names the exact libraries the two programs link (Qt, FFmpeg, SDL2, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linker can see them: Qt's multimedia back end records the
# microphone; GStreamer's plugins are the formats and devices it records through.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5multimedia5-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-alsa, fonts-wqy-microhei, qttranslations5-l10n")
# The summary above is the description's first line; this is the rest.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zevrin shows the picture of a game console or any HDMI source plugged\n"
  "into the dongle live, plays its sound, records MP4 files with the\n"
  "microphone mixed in, takes JPG snapshots and shows a gallery of what\n"
  "was saved. zevrin-demo is the same application with a simulated dongle.\n"
  "It sends two anonymous usage reports per start only if the user allows it.\n"
  "License: GPL-3.0-or-later.")
include(CPack)
