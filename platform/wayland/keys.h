// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard for the Wayland window: xkbcommon's key symbols and text in, PC key codes (or a
// request for the window) out, the same codes the X11 window gives (platform/window/keys.h).
//
// A printable key gives its ASCII code (the text xkbcommon gives, Shift applied). Enter,
// Escape, Backspace, Tab and Ctrl+letter give their control codes. The function, cursor and
// editing keys (the keypad's too, which xkbcommon names as such without Num Lock), Shift+Tab and
// Alt+letter give two codes, 0 and then the key's PC scan code. Alt is Alt itself: AltGr is a
// level of its own in xkbcommon and types its character. F11 and Alt+Enter switch fullscreen,
// Alt+F4 closes the window; their repeats do nothing. Other keys give no code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace flagshow::wayland {

enum class KeyAction { None, ToggleFullscreen, Close };

struct KeyPress {
  std::uint32_t sym = 0;  // the key's symbol (xkb_keysym_t), with the state's modifiers applied
  bool shift = false, ctrl = false, alt = false;
  bool repeat = false;
  std::string_view text;  // what the key types (UTF-8), as xkbcommon gives it
};

// Appends the codes a key press gives to `out` and returns what it asks of the window.
KeyAction key_codes(const KeyPress& k, std::vector<int>& out);

}  // namespace flagshow::wayland
