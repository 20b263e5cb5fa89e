# Installing flagshow and packaging it as a .deb.
#
# Installs the two programs, the desktop entry, the icons (drawn at build time by flagshow-icon
# from the show's own India flag), the man pages and the AppStream metainfo, under the usual
# FHS paths below CMAKE_INSTALL_PREFIX. `cpack -G DEB` in a build folder makes flagshow_VERSION_ARCH.deb
# with its shared-library dependencies worked out by dpkg-shlibdeps.
include(GNUInstallDirs)

set(FLAGSHOW_APP_ID io.github.flagshow)
set(FLAGSHOW_ICON_SIZES 32 48 128 256)

# The icons, drawn by our own code at build time.
add_executable(flagshow-icon tools/flagshow_icon.cpp)
target_link_libraries(flagshow-icon PRIVATE flagshow_icon flagshow_headless)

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
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages, compressed as Debian ships them (gzip -n: no name or time stamp, the same bytes on
# every build).
foreach(page flagshow.6 flagshow-cards.6)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/${page} ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${page}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND FLAGSHOW_DATA_FILES ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

add_custom_target(flagshow_data ALL DEPENDS ${FLAGSHOW_DATA_FILES})

install(TARGETS flagshow flagshow-cards RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${FLAGSHOW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${FLAGSHOW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package.
set(FLAGSHOW_MAINTAINER "flagshow developers <flagshow@users.noreply.github.com>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flagshow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FLAGSHOW_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "national-flag slideshow from the DOS era")
set(CPACK_PACKAGE_DESCRIPTION
  "A self-running slideshow that paints 38 national flags full-screen, one
after another, each followed by a caption card with the country's name,
after a dedication card and a welcome title. Any key stops it with a
closing card. The show is drawn pixel for pixel and second for second as
on a 640 x 480, 16-colour display, in a window that scales to the desktop.

flagshow-cards, also included, writes every card of the show as a PNG
picture.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLAGSHOW_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The stroked fonts are read at run time from /usr/share/hershey-fonts, so no library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hershey-fonts-data")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
