# Included from the top CMakeLists after the executables: the version header, the translations
# compiled into the program, the install rules (GNUInstallDirs) and the Debian package (CPack).
include(GNUInstallDirs)

set(ZEVRIN_APP_ID app.zevrin.Zevrin)
set(ZEVRIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(ZEVRIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# ---- The release: the changelog's newest entry --------------------------------------------------
# Its version must be the project's (a new version gets its entry in packaging/changelog); its
# date is the metainfo's release date, and the package's timestamps (packaging/CPackChecks.cmake).
file(STRINGS ${ZEVRIN_PACKAGING_DIR}/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^zevrin \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not a Debian changelog entry's: ${_changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at its top")
endif()
file(STRINGS ${ZEVRIN_PACKAGING_DIR}/changelog _changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _changelog_trailer MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the newest entry's trailer: ${_changelog_trailer}")
endif()
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month 0${_month})
endif()
set(ZEVRIN_RELEASE_DATE ${CMAKE_MATCH_3}-${_month}-${CMAKE_MATCH_1})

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
# Resources of format 1 carry no file times (format 2 and later store each file's), so the
# programs do not change with the time the translations were compiled or checked out.
set_property(TARGET zevrin_core APPEND PROPERTY AUTORCC_OPTIONS --format-version 1)
# moc's output includes each header by its path under the source root ("display/X.h"), not
# by a path relative to the build folder, which would name the folders between the two.
set_property(TARGET zevrin_core PROPERTY AUTOMOC_PATH_PREFIX ON)
add_custom_command(OUTPUT ${_qrc_cpp}
  COMMAND Qt5::rcc --format-version 1 --name translations --output ${_qrc_cpp} ${_qrc}
  DEPENDS ${_qrc} ${ZEVRIN_QM}
  COMMENT "Compiling the translations into a resource")
set_source_files_properties(${_qrc_cpp} PROPERTIES GENERATED ON SKIP_AUTOMOC ON SKIP_AUTORCC ON)
target_sources(zevrin_core PRIVATE ${_qrc_cpp})
add_dependencies(zevrin_core zevrin_translations)

install(TARGETS zevrin zevrin-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The live view's OpenGL probe, run by the window (not a user command).
install(TARGETS zevrin-glprobe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zevrin)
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
# A native package's changelog: /usr/share/doc/zevrin/changelog.gz.
set(_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9n -c ${ZEVRIN_PACKAGING_DIR}/changelog > ${_changelog}
  DEPENDS ${ZEVRIN_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(zevrin_manual ALL DEPENDS ${_man} ${_changelog})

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
install(FILES ${ZEVRIN_PACKAGING_DIR}/copyright ${_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zevrin)

# ---- The Debian package: make package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zevrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zevrin developers")
set(CPACK_PACKAGE_CONTACT "Zevrin developers <dev@zevrin.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion application of a USB HDMI capture dongle")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zevrin.app/)
# dpkg-shlibdeps names the exact libraries the two programs link (Qt, FFmpeg, SDL2, ...). No
# plugin is loaded that a linker cannot see: Linux records the microphone through PulseAudio.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese texts need a font with the characters (any CJK font will do); Qt's own
# dialogs are translated from qttranslations5-l10n.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qttranslations5-l10n")
# The programs are staged with their debug information: packaging/CPackSplitDebug.cmake moves
# it into zevrin-dbgsym_<version>_amd64.ddeb beside the package and strips them.
# The architecture is named here, not left to CPack, for that script to name the debug package.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# Checks and settings of the package step itself (dpkg-dev's tools, the hardened build, the
# timestamps).
set(CPACK_PROJECT_CONFIG_FILE ${ZEVRIN_PACKAGING_DIR}/CPackChecks.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${ZEVRIN_PACKAGING_DIR}/CPackSplitDebug.cmake)
set(CPACK_ZEVRIN_HARDENED ${ZEVRIN_HARDENED})
set(CPACK_ZEVRIN_CHANGELOG ${ZEVRIN_PACKAGING_DIR}/changelog)
# The summary above is the description's first line; this is the rest.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zevrin shows the picture of a game console or any HDMI source plugged\n"
  "into the dongle live, plays its sound, records MP4 files with the\n"
  "microphone mixed in, takes JPG snapshots and shows a gallery of what\n"
  "was saved. zevrin-demo is the same application with a simulated dongle.\n"
  "It sends two anonymous usage reports per start only if the user allows it.\n"
  "License: GPL-3.0-or-later.")
include(CPack)
