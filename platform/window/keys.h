// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard for the window: SDL key presses and text in, PC key codes (or a request for the window)
// out.
//
// The codes are the core's key table (platform/keycodes.h). A printable key comes as text (Shift already
// applied) and gives its ASCII code. Enter, Escape, Backspace, Tab and Ctrl+letter give their control codes.
// The function, cursor and editing keys (and the keypad without Num Lock), Shift+Tab and Alt+letter give two
// codes, 0 and then the key's PC scan code, as a PC keyboard does. Alt+letter means the left Alt: on many
// layouts the right one is AltGr, which types a character of its own. The text that follows an Alt+letter
// press is dropped, so the letter is not given again.
//
// Three presses belong to the window and give no code: F11 and Alt+Enter switch fullscreen, and
// Alt+F4 (when no window manager has taken it) closes the window. Their auto-repeats do nothing.
// Other keys (outside ASCII text) give no code.
#pragma once

#include <SDL.h>

#include <vector>

namespace flagshow {

enum class WindowKey { None, ToggleFullscreen, Close };

class KeyCodes {
 public:
  // A key press: appends the codes it gives to `out` and returns what it asks of the window.
  WindowKey press(const SDL_Keysym& k, bool repeat, std::vector<int>& out);
  // Text typed (UTF-8): appends the codes of its printable ASCII characters to `out`.
  void text(const char* utf8, std::vector<int>& out);

 private:
  bool drop_text_ = false;  // the last press was Alt+letter, whose text SDL still sends
};

}  // namespace flagshow
