// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/xscreensaver.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/output/pending_file.h"

namespace flagshow::xscreensaver {

namespace {

// The newline is not among the blanks, because the text is split into lines before anything is
// trimmed or searched.
constexpr const char kSpace[] = " \t";

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(kSpace);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

// "a\nb" and "a\nb\n" both give two lines, since a final newline starts no further one. text_of
// ends each line with a newline, so the pair adds a missing last one; callers that changed nothing
// therefore return the text they were given, not a rebuilt one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

bool continues(const std::string& line) {
  return !line.empty() && line.back() == '\\';
}

// Where the value of the resource starts on a line that names it ("programs:", "*programs:"),
// or npos.
std::size_t value_of(const std::string& line, const std::string& name) {
  std::size_t at = line.find_first_not_of(kSpace);
  if (at == std::string::npos) return std::string::npos;
  if (line[at] == '*') ++at;
  // The name must be followed by a colon, with blanks allowed between, so a longer name that
  // merely begins with this one does not match. "*programs: x" gives 10, the index just past the
  // colon.
  if (line.compare(at, name.size(), name) != 0) return std::string::npos;
  at = line.find_first_not_of(kSpace, at + name.size());
  return at != std::string::npos && line[at] == ':' ? at + 1 : std::string::npos;
}

// The lines [first, last] of the resource `name`; false when there is none.
bool find_resource(const std::vector<std::string>& lines, const std::string& name, std::size_t* first,
                   std::size_t* last) {
  // The first line naming the resource wins, and its range grows for as long as lines end in a
  // backslash. A backslash on the text's last line has nothing to continue into, so the range
  // stops there.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (value_of(lines[i], name) == std::string::npos) continue;
    *first = *last = i;
    while (continues(lines[*last]) && *last + 1 < lines.size()) ++*last;
    return true;
  }
  return false;
}

// The part of the programs resource's line `i` that holds entries (after "programs:" on the
// first), without the continuation's backslash.
std::string entries_part(const std::vector<std::string>& lines, std::size_t first, std::size_t i) {
  // Only valid when `first` came from find_resource for "programs": value_of is then known not to
  // be npos, which substr would throw on.
  std::string s = i == first ? lines[i].substr(value_of(lines[i], "programs")) : lines[i];
  // Left in place, this backslash would be read as an entry of its own after the line's last
  // separator.
  if (continues(s)) s.pop_back();
  return s;
}

// The entries on one line (separated by the two characters \n).
std::vector<std::string> entries_in(const std::string& part) {
  // Empty pieces are dropped, so "a \n b \n" gives just a and b, and a blank part gives no
  // entries. The dash of a switched-off entry stays as its first character, where with_program
  // looks for it.
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t sep = part.find("\\n", at);
    const std::string e = trimmed(part.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    if (!e.empty()) out.push_back(e);
    if (sep == std::string::npos) return out;
    at = sep + 2;
  }
}

// The programs resource's lines from the app-defaults text, as a user's file has them.
std::vector<std::string> default_programs(const std::string& defaults) {
  const std::vector<std::string> lines = lines_of(defaults);
  std::size_t first = 0, last = 0;
  // The bare name keeps the result at one line or more, which with_program relies on when it works
  // out the last line of the list.
  if (!find_resource(lines, "programs", &first, &last)) return {"programs:"};
  std::vector<std::string> out(lines.begin() + static_cast<std::ptrdiff_t>(first),
                               lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  out[0].erase(0, out[0].find('*') == 0 ? 1 : 0);
  return out;
}

// Gives -1 when the resource is missing or its value is not wholly a number from 0 up to just
// below INT_MAX; "3 x" and an empty value both fail the test on `end`. *at is set only when the
// resource exists.
int selected_of(const std::vector<std::string>& lines, std::size_t* at) {
  std::size_t first = 0, last = 0;
  if (!find_resource(lines, "selected", &first, &last)) return -1;
  *at = first;
  const std::string v = trimmed(lines[first].substr(value_of(lines[first], "selected")));
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  return end != v.c_str() && !*end && n >= 0 && n < INT_MAX ? static_cast<int>(n) : -1;
}

// An empty HOME counts as unset, and the password database is asked instead. An empty result means
// neither gave a folder, which update reports as an error.
std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// *err is set only on failure, and update depends on its value: ENOENT means there is no file yet,
// anything else stops the work.
bool read_file(const std::string& path, std::string* text, int* err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = errno;
    return false;
  }
  std::ostringstream s;
  // For an empty file this sets the fail state of `s`, not of `in`, so the file still reads as an
  // empty text and not as an error.
  s << in.rdbuf();
  *text = s.str();
  if (in.bad()) {
    *err = EIO;
    return false;
  }
  return true;
}

// The path a write should replace: the file a symbolic link leads to, so that a linked
// preferences file (kept in a dotfiles folder, say) stays linked.
std::string written_path(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // With a null buffer realpath allocates the result, so it is freed here once copied.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string r = real;
  std::free(real);
  return r;
}

// The first word of the shell command `command`, unquoted.
std::string program_of(const std::string& command) {
  std::string word;
  char quote = 0;
  for (const char c : command) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ' ' || c == '\t') {
      if (!word.empty()) break;
    } else {
      word += c;
    }
  }
  return word;
}

}  // namespace

// Peels the entry from the left until the command remains. For - GL: "Flag" /usr/games/flagshow
// --root the dash goes first, then GL: because its colon comes before any blank or quote, then the
// quoted name; the first word is /usr/games/flagshow, and its part after the last slash is
// compared. The match is exact, so flagshow2 does not count.
bool runs_flagshow(const std::string& entry) {
  std::string e = trimmed(entry);
  if (!e.empty() && e[0] == '-') e = trimmed(e.substr(1));
  // A visual ("GL:", "default-n:") before the command: a word ending in a colon.
  if (const std::size_t colon = e.find(':');
      colon != std::string::npos && e.find_first_of(" \t\"'") > colon && colon > 0)
    e = trimmed(e.substr(colon + 1));
  // A name in double quotes for the dialog.
  if (!e.empty() && e[0] == '"') {
    const std::size_t end = e.find('"', 1);
    // A name whose quote never closes leaves no command, so the entry is taken as not running
    // flagshow.
    e = end == std::string::npos ? "" : trimmed(e.substr(end + 1));
  }
  const std::string program = program_of(e);
  const std::size_t slash = program.rfind('/');
  return (slash == std::string::npos ? program : program.substr(slash + 1)) == "flagshow";
}

std::string from_defaults(const std::string& defaults) {
  std::string out =
      "# XScreenSaver Preferences File\n"
      "# Made by flagshow --add-to-xscreensaver from the defaults in " +
      std::string(kAppDefaults) + "\n\n";
  const std::vector<std::string> lines = lines_of(defaults);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The daemon's own settings, "*name: value": not a widget's ("*Dialog.foreground: ...").
    const std::string& l = lines[i];
    // The scan stops at the first character that cannot be in a plain name. In
    // "*Dialog.foreground:" that is the dot, not a colon, so the line is left out.
    std::size_t n = 1;
    while (n < l.size() && (std::isalnum(static_cast<unsigned char>(l[n])) || l[n] == '_')) ++n;
    const bool setting = l.size() > 1 && l[0] == '*' && n > 1 && n < l.size() && l[n] == ':';
    std::size_t last = i;
    while (continues(lines[last]) && last + 1 < lines.size()) ++last;
    if (setting) {
      out += l.substr(1) + "\n";
      for (std::size_t j = i + 1; j <= last; ++j) out += lines[j] + "\n";
    }
    // Continuation lines go with the line they belong to, copied or left out together, and are not
    // tested as settings themselves.
    i = last;
  }
  return out;
}

std::string with_program(const std::string& text, const std::string& defaults, const std::string& command,
                         bool* changed) {
  *changed = false;
  std::vector<std::string> lines = lines_of(text);
  std::size_t first = 0, last = 0;
  if (!find_resource(lines, "programs", &first, &last)) {
    // The daemon lists its own defaults where the file names none: they stay listed.
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back("");
    // `first` and `last` now span the lines just appended, so the code below treats a borrowed
    // list like one the file already had.
    first = lines.size();
    for (const std::string& l : default_programs(defaults)) lines.push_back(l);
    last = lines.size() - 1;
    *changed = true;
  }
  for (std::size_t i = first; i <= last; ++i) {
    for (const std::string& e : entries_in(entries_part(lines, first, i))) {
      if (!runs_flagshow(e)) continue;
      // The first entry that runs flagshow decides. Even when it is already on, the list may have
      // just been copied in from the defaults, and then the new lines must be returned.
      if (e[0] != '-') return *changed ? text_of(lines) : text;
      // Listed but switched off: switched on, the line's layout as it was (the daemon writes a
      // space where the dash was).
      std::string& l = lines[i];
      // The search starts after the resource name on the first line, and `e` begins with its dash,
      // so the position found is the dash's. One character replaces another and the columns stay
      // put.
      l[l.find(e, i == first ? value_of(l, "programs") : 0)] = ' ';
      *changed = true;
      return text_of(lines);
    }
  }
  // At the end of the list, laid out as the daemon lays out its entries.
  const std::string entry = "\t\t\t\t" + command + "\t\t\t\t    \\n";
  std::string& end = lines[last];
  // A list with no entries on its single line becomes "programs:" plus a continuation, and the new
  // entry goes on the line below.
  if (entries_in(entries_part(lines, first, last)).empty() && last == first) {
    end = trimmed(end) + "\t\t\t\t\t\t\t\t      \\";
  } else {
    while (!end.empty() && (end.back() == ' ' || end.back() == '\t')) end.pop_back();
    // The old last line has to end its entry and then continue: "foo --root" becomes "foo
    // --root\n\", while "foo --root \n" gains only the backslash. Without the separator the two
    // commands would run together.
    if (end.size() < 2 || end.compare(end.size() - 2, 2, "\\n") != 0) end += "\\n";
    end += "\\";
  }
  // The entry has no trailing backslash, so it closes the list. `end` refers into `lines` and must
  // not be used after this insertion.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, entry);
  *changed = true;
  return text_of(lines);
}

std::string without_program(const std::string& text, bool* changed) {
  *changed = false;
  std::vector<std::string> lines = lines_of(text);
  std::size_t first = 0, last = 0;
  if (!find_resource(lines, "programs", &first, &last)) return text;
  std::size_t selected_line = 0;
  int selected = selected_of(lines, &selected_line);
  // Counts kept entries only, so it is the position in the list as it will be after removal.
  int index = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const std::vector<std::string> entries = entries_in(entries_part(lines, first, i));
    std::vector<std::string> kept;
    for (const std::string& e : entries) {
      if (!runs_flagshow(e)) {
        kept.push_back(e);
        ++index;
        continue;
      }
      if (selected > index) --selected;  // the same hack as before
      *changed = true;
    }
    // A line that loses nothing is not rebuilt, which keeps its layout exactly as it was.
    if (kept.size() == entries.size()) continue;
    // Noted before the line is erased or rewritten, because both cases below need to know whether
    // the list went on after it.
    const bool more = continues(lines[i]);
    // The first line stays even with no entries left, since it carries the resource's name.
    if (kept.empty() && i != first) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      // The next line has moved into this place, so the loop's increment must land on it again.
      // `i` is above `first` here and cannot wrap below zero.
      --i;
      --last;
      // The list's new last line ends it.
      if (!more && i >= first && continues(lines[i])) lines[i].pop_back();
      continue;
    }
    // Up to and including the colon the first line is kept as it stands. With a and b kept, a
    // later line becomes four tabs, "a \n b", then padding and a closing \n, plus the backslash if
    // the list continues.
    std::string rebuilt = i == first ? lines[i].substr(0, value_of(lines[i], "programs")) + "\t" : "\t\t\t\t";
    for (std::size_t k = 0; k < kept.size(); ++k) rebuilt += (k ? " \\n " : "") + kept[k];
    if (!kept.empty()) rebuilt += "\t\t\t\t    \\n";
    if (more) rebuilt += "\\";
    lines[i] = rebuilt;
  }
  if (*changed && selected >= 0) {
    std::string& l = lines[selected_line];
    l = l.substr(0, value_of(l, "selected")) + "\t" + std::to_string(selected);
  }
  return *changed ? text_of(lines) : text;
}

int update(bool add, const std::string& command, std::string* out, std::string* err) {
  const std::string home = home_folder();
  if (home.empty()) {
    *err = "flagshow: cannot find the home folder (HOME is not set)\n";
    return 1;
  }
  const std::string path = home + "/.xscreensaver";
  const std::string action = add ? "add the show to XScreenSaver" : "remove the show from XScreenSaver";
  std::string text, defaults;
  int e = 0;
  const bool exists = read_file(path, &text, &e);
  // Only a missing file may be treated as absent. Going on after, say, a permission error would
  // replace preferences that were never read.
  if (!exists && e != ENOENT) {
    *err = "flagshow: cannot " + action + ": cannot read " + path + ": " + std::strerror(e) + "\n";
    return 1;
  }
  // Having nothing to remove is a success, so the exit status is 0.
  if (!exists && !add) {
    *out = "flagshow: there is no " + path + ": the show is not among its programs; nothing to change\n";
    return 0;
  }
  int de = 0;
  const bool have_defaults = read_file(kAppDefaults, &defaults, &de);
  // An existing file can do without the defaults: `defaults` is then empty, and a file with no
  // programs list gets a bare one.
  if (!exists && !have_defaults) {
    *err = "flagshow: cannot " + action + ": there is no " + path + " to add it to, and no " + kAppDefaults +
           " to make one from (is xscreensaver installed?)\n";
    return 1;
  }
  bool changed = false;
  const std::string updated =
      add ? with_program(exists ? text : from_defaults(defaults), defaults, command, &changed)
          : without_program(text, &changed);
  // A file newly made from the defaults is written even if their list already ran flagshow and
  // `changed` stayed false.
  if (!changed && exists) {
    *out = add ? "flagshow: " + path + " already runs the show; nothing to change\n"
               : "flagshow: the show is not among the programs of " + path + "; nothing to change\n";
    return 0;
  }
  std::string error;
  auto file = PendingFile::create(written_path(path), &error);
  std::size_t at = 0;
  // write may take only part of the data, so the loop goes on from `at`; an interrupted call is
  // simply tried again.
  while (file && at < updated.size()) {
    const ssize_t n = write(file->fd(), updated.data() + at, updated.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as an I/O error instead of looping for
      // ever.
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      file.reset();
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // commit is reached only once every byte is written. `error` holds the reason from whichever
  // step failed: creating, writing or committing.
  if (!file || !file->commit(&error)) {
    *err = "flagshow: cannot " + action + ": " + error + "\n";
    return 1;
  }
  if (!add) {
    *out = "flagshow: removed the show from the programs of " + path + "\n";
  } else if (!exists) {
    *out = "flagshow: made " + path + " from the defaults in " + kAppDefaults + ", with '" + command +
           "' among its programs\n";
  } else {
    *out = "flagshow: added '" + command + "' to the programs of " + path + "\n";
  }
  if (add)
    *out += "Choose it in xscreensaver-settings (or a random mode) to see it when the screen blanks.\n";
  return 0;
}

std::string own_command() {
  char self[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for the one set below.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "flagshow --root";
  self[n] = '\0';
  struct stat me {};
  if (stat(self, &me) != 0) return "flagshow --root";
  // The first flagshow on PATH, as the daemon's shell would find it.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // `at` may equal the size, so that an empty last element still counts: "/usr/bin:" tries
  // /usr/bin and then the current folder, which is what an empty element means.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, colon - at);
    struct stat st {};
    const std::string candidate = (dir.empty() ? "." : dir) + "/flagshow";
    // A folder can pass the X_OK test too, hence the check for a regular file.
    if (access(candidate.c_str(), X_OK) == 0 && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Device and inode identify the file itself, so a flagshow on PATH that is a link to this
      // program also matches.
      if (st.st_dev == me.st_dev && st.st_ino == me.st_ino) return "flagshow --root";
      // Another program comes first under this name, so the short command would run that one; the
      // full path is needed.
      break;
    }
    at = colon + 1;
  }
  const std::string full = self;
  // These characters mean nothing special to the shell, so a path made only of them goes in
  // unquoted.
  if (full.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
      std::string::npos)
    return full + " --root";
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so an apostrophe closes them, is written escaped,
  // and opens them again: it's becomes 'it'\''s'.
  for (const char c : full) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "' --root";
}

}  // namespace flagshow::xscreensaver
