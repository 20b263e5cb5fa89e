# SPDX-License-Identifier: GPL-2.0-or-later
# Installing flagshow and packaging it as two .debs.
#
# Installs the programs, the desktop entry, the icons (drawn at build time by flagshow-icon from
# the show's own India flag), the man pages and the AppStream metainfo, under the usual FHS paths
# below CMAKE_INSTALL_PREFIX. The programs go to bin/ for `make install` and to games/ in the
# Debian packages, as Debian lays games out; the rules are split into components so one build
# tree serves both:
#
#   show, record             what both layouts share (data, man pages)
#   show-bin, record-bin     the programs in bin/, and a desktop entry naming the installed path
#   show-deb, record-deb     the programs in games/, the desktop entry as it is, and the package's
#                            copyright file and changelog; only for the packages, so a plain
#                            `cmake --install` gives the bin/ layout
#
# `cpack -G DEB` packs show + show-deb as `flagshow` and record + record-deb as `flagshow-record`
# (only when the recorder is built), so installing the show never pulls in FFmpeg.
include(GNUInstallDirs)

set(FLAGSHOW_APP_ID io.github.flagshow)
set(FLAGSHOW_ICON_SIZES 32 48 128 256)

# The icons, drawn at build time by flagshow-icon (the top CMakeLists.txt).
set(FLAGSHOW_DATA_FILES)
foreach(size ${FLAGSHOW_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${FLAGSHOW_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND flagshow-icon ${size} ${png}
    DEPENDS flagshow-icon
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND FLAGSHOW_DATA_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT show)
endforeach()

# Man pages and the package's changelog, compressed as Debian ships them (gzip -9n: no name or
# time stamp, the same bytes on every build).
function(flagshow_gzip source gz)
  get_filename_component(dir ${gz} DIRECTORY)
  get_filename_component(name ${gz} NAME_WLE)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND gzip -9nf ${dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(FLAGSHOW_DATA_FILES ${FLAGSHOW_DATA_FILES} ${gz} PARENT_SCOPE)
endfunction()

foreach(page flagshow.6 flagshow-cards.6 flagshow-record.6)
  flagshow_gzip(${CMAKE_SOURCE_DIR}/data/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
flagshow_gzip(${CMAKE_SOURCE_DIR}/data/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)

add_custom_target(flagshow_data ALL DEPENDS ${FLAGSHOW_DATA_FILES})

set(FLAGSHOW_GAMESDIR games)  # below the prefix, as CMAKE_INSTALL_BINDIR is
install(FILES ${CMAKE_BINARY_DIR}/man/flagshow.6.gz ${CMAKE_BINARY_DIR}/man/flagshow-cards.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT show)
install(FILES data/${FLAGSHOW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT show)

# The screensaver: the daemon's settings for it, and a link to the program where the daemon looks
# for its hacks (relative, to the program of the same layout).
install(FILES data/flagshow.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config COMPONENT show)
set(FLAGSHOW_HACKDIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
foreach(layout bin games)
  set(dir ${CMAKE_INSTALL_BINDIR})
  if(layout STREQUAL games)
    set(dir ${FLAGSHOW_GAMESDIR})
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/hack/${layout})
  file(RELATIVE_PATH link /${FLAGSHOW_HACKDIR} /${dir}/flagshow)
  file(CREATE_LINK ${link} ${CMAKE_BINARY_DIR}/hack/${layout}/flagshow SYMBOLIC)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/hack/bin/flagshow DESTINATION ${FLAGSHOW_HACKDIR} COMPONENT show-bin)
install(FILES ${CMAKE_BINARY_DIR}/hack/games/flagshow DESTINATION ${FLAGSHOW_HACKDIR} COMPONENT show-deb
  EXCLUDE_FROM_ALL)

install(TARGETS flagshow flagshow-cards RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT show-bin)
# The desktop entry of a `make install` runs the program by its installed path, so the menu
# finds it in any prefix, ~/.local included, whatever the desktop session's PATH.
install(CODE "set(FLAGSHOW_DESKTOP_ENTRY \"${CMAKE_SOURCE_DIR}/data/${FLAGSHOW_APP_ID}.desktop\")
  set(FLAGSHOW_DESKTOP_WORK \"${CMAKE_BINARY_DIR}/install\")
  set(FLAGSHOW_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(FLAGSHOW_APPLICATIONS_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")" COMPONENT show-bin)
install(SCRIPT cmake/install_desktop.cmake COMPONENT show-bin)

install(TARGETS flagshow flagshow-cards RUNTIME DESTINATION ${FLAGSHOW_GAMESDIR} COMPONENT show-deb
  EXCLUDE_FROM_ALL)
install(FILES data/${FLAGSHOW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT show-deb
  EXCLUDE_FROM_ALL)
install(FILES data/copyright data/README.Debian ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/flagshow COMPONENT show-deb EXCLUDE_FROM_ALL)

if(TARGET flagshow-record)
  install(FILES ${CMAKE_BINARY_DIR}/man/flagshow-record.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
    COMPONENT record)
  install(TARGETS flagshow-record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT record-bin)
  install(TARGETS flagshow-record RUNTIME DESTINATION ${FLAGSHOW_GAMESDIR} COMPONENT record-deb EXCLUDE_FROM_ALL)
  install(FILES data/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/flagshow-record COMPONENT record-deb EXCLUDE_FROM_ALL)
endif()

# The Debian packages.
set(FLAGSHOW_MAINTAINER "flagshow developers <flagshow@users.noreply.github.com>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flagshow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FLAGSHOW_MAINTAINER})
# Each description's first line is its package's summary. CPack puts any other summary above
# both, unless it is CPack's own default, which it stands for "none".
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_SHOW_DESCRIPTION
  "national-flag slideshow from the DOS era
A self-running slideshow that paints 38 national flags full-screen, one
after another, each followed by a caption card with the country's name,
after a dedication card and a welcome title. Any key stops it with a
closing card. The show is drawn pixel for pixel and second for second as
on a 640 x 480, 16-colour display, in a window that scales to the desktop.

flagshow-cards, also included, writes every card of the show as a PNG
picture.")
set(CPACK_DEBIAN_RECORD_DESCRIPTION
  "video recorder for the flagshow slideshow
flagshow-record plays the flagshow slideshow without a window, in virtual
time, and writes it as a video through FFmpeg's libraries (H.264, VP9 or
lossless FFV1), much faster than real time. Every frame shows the screen
exactly as it stood at its time in the show.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_SHOW_PACKAGE_NAME flagshow)
set(CPACK_DEBIAN_RECORD_PACKAGE_NAME flagshow-record)
set(CPACK_DEBIAN_PACKAGE_SOURCE flagshow)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLAGSHOW_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The stroked fonts are read at run time from /usr/share/hershey-fonts, so no library names them.
set(CPACK_DEBIAN_SHOW_PACKAGE_DEPENDS "hershey-fonts-data")
set(CPACK_DEBIAN_RECORD_PACKAGE_DEPENDS "hershey-fonts-data")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL show show-deb)
if(TARGET flagshow-record)
  list(APPEND CPACK_COMPONENTS_ALL record record-deb)
endif()
include(CPack)

cpack_add_component_group(show)
cpack_add_component_group(record)
cpack_add_component(show GROUP show)
cpack_add_component(show-deb GROUP show)
cpack_add_component(record GROUP record)
cpack_add_component(record-deb GROUP record)
