# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DOUT=file.cpp -DFONTS=dir -P embed_fonts.cmake: the three stroked fonts' files as C++
# arrays, for a program that carries its own copies (platform/win32/fonts.cpp). The bytes are the
# files' own: the program checks and reads them as it reads any font file.
set(content "// The stroked fonts' files, written by cmake/embed_fonts.cmake from ${FONTS}; do not edit.\n")
string(APPEND content "#include <string_view>\n\nnamespace flagshow::builtin_fonts {\n\n")
foreach(name futural timesr timesrb)
  file(READ ${FONTS}/${name}.jhf hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" array "${array}")
  string(APPEND content "constexpr char k_${name}[] = {\n${array}};\n")
  string(APPEND content "extern const std::string_view ${name}{k_${name}, ${bytes}};\n\n")
endforeach()
string(APPEND content "}  // namespace flagshow::builtin_fonts\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
