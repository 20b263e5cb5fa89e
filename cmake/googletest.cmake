# SPDX-License-Identifier: GPL-2.0-or-later
# GoogleTest for a cross build, from the sources Debian's googletest package installs (there is
# no prebuilt one for the target): GTest::gtest and GTest::gtest_main, as find_package gives them.
set(FLAGSHOW_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, for a cross build")
if(EXISTS ${FLAGSHOW_GOOGLETEST_SOURCES}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${FLAGSHOW_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  set(GTest_FOUND TRUE)
else()
  message(STATUS "GoogleTest's sources not found in ${FLAGSHOW_GOOGLETEST_SOURCES}: the tests are not built")
endif()
