// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow --add-to-xscreensaver and --remove-from-xscreensaver: the show in, or out of, the
// programs list of the user's XScreenSaver preferences (~/.xscreensaver), the one list the
// daemon and its settings dialog run and show hacks from.
//
// Adding puts one entry at the end of `programs:`, the command the daemon is to run; a file
// that already names flagshow in an entry (with any options, or switched off with "-") keeps it,
// switched on. Without a file, one is made from the daemon's own defaults (its app-defaults
// file), as its settings dialog would when first saved, with the entry at the end of their list.
// Removing takes out every entry that runs flagshow. Nothing else in the file changes (comments,
// other settings, the other entries and their layout; `selected:` still names the same hack),
// and a second run changes nothing. The file is replaced whole, never half written, keeping its
// mode; where it is a symbolic link, the file it leads to is.
#pragma once

#include <string>

namespace flagshow::xscreensaver {

// The daemon's defaults, which a missing ~/.xscreensaver is made from.
inline constexpr const char kAppDefaults[] = "/etc/X11/app-defaults/XScreenSaver";

// The preferences `text` with `command` among its programs; `defaults` (the app-defaults file's
// text, or empty) gives the list where the file has none. *changed says whether anything did.
std::string with_program(const std::string& text, const std::string& defaults, const std::string& command,
                         bool* changed);
// The preferences `text` without any entry that runs flagshow.
std::string without_program(const std::string& text, bool* changed);
// A preferences file made from the app-defaults file's text: its settings, without the
// resource-name prefix.
std::string from_defaults(const std::string& defaults);

// Whether a programs entry ("- GL: \"Name\" /usr/games/flagshow --root", say) runs flagshow.
bool runs_flagshow(const std::string& entry);

// Does the option's work on the user's file: `add` or remove, `command` the entry to add. Writes
// what it did on *out, or why it could not on *err; returns the exit status (0, or 1).
int update(bool add, const std::string& command, std::string* out, std::string* err);

// The command the daemon is to run: "flagshow --root" when the flagshow on PATH is this very
// program, else this program's full path (quoted for the shell where it needs it) and --root.
std::string own_command();

}  // namespace flagshow::xscreensaver
