# SPDX-License-Identifier: GPL-2.0-or-later
# Runs at install time (cmake --install): writes the desktop entry with Exec naming the program by
# its installed path below CMAKE_INSTALL_PREFIX, then installs it as any other file, so that it is
# in the install manifest. Set by package.cmake: FLAGSHOW_DESKTOP_ENTRY, FLAGSHOW_DESKTOP_WORK,
# FLAGSHOW_BINDIR, FLAGSHOW_APPLICATIONS_DIR.

# A path as one argument of a desktop entry's Exec key: quoted when it holds anything but plain
# path characters, with the quoting's own escapes, then backslashes doubled for the string value.
function(flagshow_exec_argument path out)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${FLAGSHOW_BINDIR}")
  set(program "${FLAGSHOW_BINDIR}/flagshow")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${FLAGSHOW_BINDIR}/flagshow")
endif()
flagshow_exec_argument("${program}" exec)
file(READ "${FLAGSHOW_DESKTOP_ENTRY}" entry)
string(REPLACE "\nExec=flagshow" "\nExec=${exec}" entry "${entry}")
get_filename_component(name "${FLAGSHOW_DESKTOP_ENTRY}" NAME)
file(WRITE "${FLAGSHOW_DESKTOP_WORK}/${name}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FLAGSHOW_APPLICATIONS_DIR}" TYPE FILE
  FILES "${FLAGSHOW_DESKTOP_WORK}/${name}")
