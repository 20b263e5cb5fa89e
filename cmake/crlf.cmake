# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DFROM=file -DTO=file -P crlf.cmake: a copy of a text file with Windows' line ends.
file(READ ${FROM} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TO} "${text}")
