# SPDX-License-Identifier: GPL-2.0-or-later
# Windows: the backend (platform/windows/), flagshow.exe and flagshow.scr, the zip and the MSI,
# and their tests under Wine. Included by the top CMakeLists.txt in a Windows build.
#
# The programs' icon is drawn by the native flagshow-icon (--ico), which a cross build cannot
# run of its own: FLAGSHOW_ICON_TOOL names it (mk/windows.mk builds it in a native tree). Without
# it the programs are not built.

# The backend, the console and the screensaver's command line; user32, gdi32 and advapi32 come
# with every program mingw-w64 links.
file(GLOB PLATFORM_WINDOWS_SOURCES CONFIGURE_DEPENDS platform/windows/*.cpp)
list(REMOVE_ITEM PLATFORM_WINDOWS_SOURCES ${CMAKE_SOURCE_DIR}/platform/windows/main.cpp
     ${CMAKE_SOURCE_DIR}/platform/windows/saver_main.cpp)
add_library(flagshow_windows STATIC ${PLATFORM_WINDOWS_SOURCES})
target_link_libraries(flagshow_windows PUBLIC flagshow_platform PRIVATE dwmapi)

# The backend's key codes and the screensaver's command line, a unit test program run under Wine
# with the others (tests/CMakeLists.txt).
if(COMMAND flagshow_test_program)
  flagshow_test_program(windows_keys_command_test tests/windows/keys_command_test.cpp)
  target_link_libraries(windows_keys_command_test PRIVATE flagshow_windows flagshow_show)
endif()

set(FLAGSHOW_ICON_TOOL "" CACHE FILEPATH "The native flagshow-icon, which draws the Windows programs' icon")
if(NOT FLAGSHOW_ICON_TOOL)
  message(STATUS "FLAGSHOW_ICON_TOOL not set: flagshow.exe and flagshow.scr are not built")
  return()
endif()

set(WINDOWS_OUT ${CMAKE_BINARY_DIR}/flagshow-${PROJECT_VERSION}-windows-x64)
set(FLAGSHOW_ICO ${CMAKE_BINARY_DIR}/flagshow.ico)
add_custom_command(OUTPUT ${FLAGSHOW_ICO} COMMAND ${FLAGSHOW_ICON_TOOL} --ico ${FLAGSHOW_ICO}
                   DEPENDS ${FLAGSHOW_ICON_TOOL} COMMENT "Drawing the programs' icon")
set(FLAGSHOW_MANIFEST ${CMAKE_BINARY_DIR}/flagshow.manifest)
configure_file(platform/windows/flagshow.manifest.in ${FLAGSHOW_MANIFEST} @ONLY)

# flagshow.exe and flagshow.scr: GUI programs (no console window of their own), linked
# statically (cmake/mingw-w64.cmake), each with its resources.
foreach(kind exe scr)
  if(kind STREQUAL exe)
    set(FLAGSHOW_FILE flagshow.exe)
    set(FLAGSHOW_DESCRIPTION "flagshow: a national-flag slideshow")
    set(target flagshow)
    set(main platform/windows/main.cpp)
  else()
    set(FLAGSHOW_FILE flagshow.scr)
    set(FLAGSHOW_DESCRIPTION "flagshow: a national-flag slideshow as a screensaver")
    set(target flagshow-scr)
    set(main platform/windows/saver_main.cpp)
  endif()
  configure_file(platform/windows/resources.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${target}.rc PROPERTIES
                              OBJECT_DEPENDS "${FLAGSHOW_ICO};${FLAGSHOW_MANIFEST}")
  add_executable(${target} WIN32 ${main} ${CMAKE_BINARY_DIR}/${target}.rc)
  target_link_libraries(${target} PRIVATE flagshow_show flagshow_windows)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WINDOWS_OUT} OUTPUT_NAME flagshow
                                             SUFFIX .${kind})
  # No symbols: a third of the size.
  target_link_options(${target} PRIVATE -s)
endforeach()

# The folder the zip and the installer hold: the programs (which carry their fonts), the licence,
# the notices and a short README, with Windows' line ends.
set(folder_files)
foreach(pair LICENSE:LICENSE.txt data/NOTICE:NOTICE.txt platform/windows/README.txt:README.txt)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${WINDOWS_OUT}/${to}
                     COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_SOURCE_DIR}/${from} -DTO=${WINDOWS_OUT}/${to}
                             -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
                     DEPENDS ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake)
  list(APPEND folder_files ${WINDOWS_OUT}/${to})
endforeach()

set(WINDOWS_ZIP ${CMAKE_BINARY_DIR}/flagshow-${PROJECT_VERSION}-windows-x64.zip)
get_filename_component(zip_folder ${WINDOWS_OUT} NAME)
add_custom_command(OUTPUT ${WINDOWS_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${WINDOWS_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E tar cf ${WINDOWS_ZIP} --format=zip -- ${zip_folder}/flagshow.exe
                           ${zip_folder}/flagshow.scr ${zip_folder}/LICENSE.txt
                           ${zip_folder}/NOTICE.txt ${zip_folder}/README.txt
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                   DEPENDS flagshow flagshow-scr ${folder_files} COMMENT "Packing ${zip_folder}.zip")

# The installer, built with wixl (Debian's wixl) from the same folder; wixl takes only paths
# relative to where it runs.
find_program(WIXL wixl)
set(WINDOWS_MSI ${CMAKE_BINARY_DIR}/flagshow-${PROJECT_VERSION}-x64.msi)
add_custom_command(OUTPUT ${WINDOWS_MSI}
                   COMMAND ${WIXL} -a x64 -D Version=${PROJECT_VERSION} -D SourceDir=${zip_folder}
                           -D Icon=flagshow.ico -o ${WINDOWS_MSI} ${CMAKE_SOURCE_DIR}/platform/windows/flagshow.wxs
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                   DEPENDS flagshow flagshow-scr ${folder_files} ${FLAGSHOW_ICO}
                           ${CMAKE_SOURCE_DIR}/platform/windows/flagshow.wxs
                   COMMENT "Building flagshow-${PROJECT_VERSION}-x64.msi")
add_custom_target(windows-packages ALL DEPENDS ${WINDOWS_ZIP} ${WINDOWS_MSI})

# The programs' tests (tests/windows/, label windows): under Wine on private X servers, each in a
# Wine prefix of its own copied from the tree's (mk/windows.mk makes it: make windows-wine), the
# windows' pictures compared with the native flagshow-cards' (beside the icon tool); imports.sh
# only reads the files. They run side by side, each with its own server and prefix.
enable_testing()
# A stand-in for Screen Saver Settings' preview window, for the screensaver's /p.
add_executable(preview_host WIN32 tests/windows/preview_host.cpp)
get_filename_component(FLAGSHOW_NATIVE_TOOLS ${FLAGSHOW_ICON_TOOL} DIRECTORY)
set(windows_tests show_1x show_2x window saver msi imports)
set(windows_scripts "show.sh ${WINDOWS_OUT} 1" "show.sh ${WINDOWS_OUT} 2" "window.sh ${WINDOWS_OUT}"
    "saver.sh ${WINDOWS_OUT}" "msi.sh ${WINDOWS_OUT} ${WINDOWS_MSI}" "imports.sh ${WINDOWS_OUT} ${WINDOWS_ZIP}")
set(windows_costs 35 35 25 55 20 1)
foreach(name script cost IN ZIP_LISTS windows_tests windows_scripts windows_costs)
  separate_arguments(args UNIX_COMMAND "${script}")
  list(POP_FRONT args file)
  add_test(NAME windows_${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/${file} ${args})
  set_tests_properties(windows_${name} PROPERTIES LABELS windows COST ${cost} TIMEOUT 300
    SKIP_RETURN_CODE 77
    ENVIRONMENT "FLAGSHOW_WINE_PREFIX=${CMAKE_BINARY_DIR}/wine;FLAGSHOW_CARDS=${FLAGSHOW_NATIVE_TOOLS}/flagshow-cards;FLAGSHOW_PREVIEW_HOST=$<TARGET_FILE:preview_host>;FLAGSHOW_TEST_SLACK=1")
endforeach()

