// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard for the Windows backend: key messages in, PC key codes (or a request for the window)
// out, the same codes as the Linux window gives for the same keys.
//
// A key press (WM_KEYDOWN or WM_SYSKEYDOWN: its virtual-key code and the modifiers held) gives the
// codes of the named keys of the core's table (platform/keycodes.h): Enter, Escape, Backspace,
// Tab and Shift+Tab, the function, cursor and editing keys (the keypad without Num Lock is a
// second set of them, as Windows reports it), Ctrl+letter's control code and left Alt+letter's
// 0 and scan code. Printable ASCII comes as typed text (WM_CHAR, Shift and AltGr already applied);
// nothing else gives a code. AltGr is Ctrl with the right Alt on Windows, so a letter typed with
// it is its text, not a control code.
//
// Three presses belong to the window and give no code: F11 and Alt+Enter switch fullscreen, and
// Alt+F4 closes the window. Their auto-repeats do nothing.
#pragma once

#include <vector>

namespace flagshow::win {

enum class WindowKey { None, ToggleFullscreen, Close };

// A key press as the key message and the keyboard state give it.
struct Press {
  unsigned vk = 0;  // the virtual-key code
  bool shift = false, ctrl = false;
  bool left_alt = false, right_alt = false;
  bool repeat = false;  // an auto-repeat: the key was down already
};

// Appends the codes a press gives to `out` and returns what it asks of the window.
WindowKey press(const Press& p, std::vector<int>& out);
// A character typed (a WM_CHAR's UTF-16 unit): appends its code when it is printable ASCII.
void typed(unsigned ch, std::vector<int>& out);

}  // namespace flagshow::win
