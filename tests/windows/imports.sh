# SPDX-License-Identifier: GPL-2.0-or-later
# What the Windows programs and their packages hold, without running them: each program imports
# Windows' own DLLs only (linked statically, nothing to install beside it) and is at most 1 MB;
# the zip holds the programs, LICENSE, NOTICE and README, each a Windows text file. The arguments:
# the folder of the programs and the zip.
source "$(dirname "$0")/../lib.bash"
FOLDER=${1:?usage: bash $0 FOLDER ZIP}
ZIP=${2:?usage: bash $0 FOLDER ZIP}
OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}
command -v "$OBJDUMP" >/dev/null || die "$OBJDUMP is not installed"

# The system's own: the kernel, windows and drawing, the registry, the C runtime every Windows
# ships (msvcrt), the compositor's and the multimedia timer's.
WINDOWS_DLLS=" kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll dwmapi.dll winmm.dll "
for program in flagshow.exe flagshow.scr; do
  file="$FOLDER/$program"
  [ -s "$file" ] || { fail "no $file"; continue; }
  dlls=$("$OBJDUMP" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u | tr '\n' ' ')
  others=""
  for dll in $dlls; do [[ "$WINDOWS_DLLS" == *" $dll "* ]] || others+=" $dll"; done
  [ -n "$dlls" ] && [ -z "$others" ] && pass "$program imports Windows' own DLLs only: $dlls" ||
    fail "$program imports ${others:-nothing} (not Windows' own)"
  size=$(stat -c %s "$file")
  [ "$size" -le 1048576 ] && pass "$program: $size bytes" || fail "$program: $size bytes, over 1 MB"
done

listing=$(python3 -m zipfile -l "$ZIP" 2>&1) || die "cannot read $ZIP: $listing"
for f in flagshow.exe flagshow.scr LICENSE.txt NOTICE.txt README.txt; do
  grep -q "/$f " <<<"$listing" && pass "the zip holds $f" || fail "the zip lacks $f"
done
crlf_only() {
  python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
texts = [n for n in z.namelist() if n.endswith(".txt")]
sys.exit(0 if texts and all(b"\n" not in z.read(n).replace(b"\r\n", b"") for n in texts) else 1)
' "$1"
}
crlf_only "$ZIP" && pass "the zip's text files end their lines with CR LF" || fail "a text file in the zip has bare LF line ends"
echo "zip: $(stat -c %s "$ZIP") bytes"
finish
