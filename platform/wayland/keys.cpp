// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wayland/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/keycodes.h"

namespace flagshow::wayland {

namespace {

// xkbcommon's key symbols by the key table's names (platform/keycodes.h).
struct Named {
  std::uint32_t sym;
  const char* name;
};
// Several symbols may share a name, as the keypad's do with the editing keys. F11 is not here
// because key_codes() answers it before any lookup.
constexpr Named kNamed[] = {
    {XKB_KEY_Return, "Enter"},
    {XKB_KEY_KP_Enter, "Enter"},
    {XKB_KEY_Escape, "Escape"},
    {XKB_KEY_BackSpace, "Backspace"},
    {XKB_KEY_Tab, "Tab"},
    {XKB_KEY_ISO_Left_Tab, "Shift+Tab"},
    {XKB_KEY_F1, "F1"},
    {XKB_KEY_F2, "F2"},
    {XKB_KEY_F3, "F3"},
    {XKB_KEY_F4, "F4"},
    {XKB_KEY_F5, "F5"},
    {XKB_KEY_F6, "F6"},
    {XKB_KEY_F7, "F7"},
    {XKB_KEY_F8, "F8"},
    {XKB_KEY_F9, "F9"},
    {XKB_KEY_F10, "F10"},
    {XKB_KEY_F12, "F12"},
    {XKB_KEY_Up, "ArrowUp"},
    {XKB_KEY_Left, "ArrowLeft"},
    {XKB_KEY_Right, "ArrowRight"},
    {XKB_KEY_Down, "ArrowDown"},
    {XKB_KEY_Home, "Home"},
    {XKB_KEY_End, "End"},
    {XKB_KEY_Prior, "PageUp"},
    {XKB_KEY_Next, "PageDown"},
    {XKB_KEY_Insert, "Insert"},
    {XKB_KEY_Delete, "Delete"},
    {XKB_KEY_KP_Up, "ArrowUp"},
    {XKB_KEY_KP_Left, "ArrowLeft"},
    {XKB_KEY_KP_Right, "ArrowRight"},
    {XKB_KEY_KP_Down, "ArrowDown"},
    {XKB_KEY_KP_Home, "Home"},
    {XKB_KEY_KP_End, "End"},
    {XKB_KEY_KP_Prior, "PageUp"},
    {XKB_KEY_KP_Next, "PageDown"},
    {XKB_KEY_KP_Insert, "Insert"},
    {XKB_KEY_KP_Delete, "Delete"},
};

std::string_view key_name(const KeyPress& k) {
  // Some layouts keep the plain Tab symbol under Shift, which the table would name Tab;
  // ISO_Left_Tab is the other form.
  if (k.sym == XKB_KEY_Tab && k.shift) return "Shift+Tab";
  for (const Named& n : kNamed)
    if (n.sym == k.sym) return n.name;
  return "";
}

// The letter a key symbol names, lower case; 0 for any other symbol.
char letter(std::uint32_t sym) {
  // Both cases give the same letter, so Shift and Caps Lock do not change the Ctrl and Alt codes.
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return static_cast<char>('a' + (sym - XKB_KEY_a));
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return static_cast<char>('a' + (sym - XKB_KEY_A));
  return 0;
}

}  // namespace

// The order of the tests matters: window requests first, then letters with Alt or Ctrl, then named
// keys, and plain text last. Codes are appended, so the caller empties out beforehand.
KeyAction key_codes(const KeyPress& k, std::vector<int>& out) {
  // With Ctrl held too, Alt does not count, so Ctrl+Alt+F4 does not close the window.
  const bool alt = k.alt && !k.ctrl;
  const bool enter = k.sym == XKB_KEY_Return || k.sym == XKB_KEY_KP_Enter;
  // A repeat is swallowed here, without codes; otherwise holding the key would flip fullscreen
  // back and forth.
  if (k.sym == XKB_KEY_F11 || (alt && enter)) return k.repeat ? KeyAction::None : KeyAction::ToggleFullscreen;
  if (alt && k.sym == XKB_KEY_F4) return k.repeat ? KeyAction::None : KeyAction::Close;

  if (const char l = letter(k.sym); l && alt) {
    out.push_back(0);
    out.push_back(letter_scan(l));
  } else if (l && k.ctrl && !k.alt) {
    // Control codes count from a as 1, so Ctrl+C gives 3.
    out.push_back(l - 'a' + 1);
  } else if (const PcKey* key = find_pc_key(key_name(k))) {
    out.push_back(key->first);
    // A negative second means the key has a single code.
    if (key->second >= 0) out.push_back(key->second);
  } else {
    for (const char c : k.text)
      if (c >= ' ' && c <= '~') out.push_back(c);
  }
  return KeyAction::None;
}

}  // namespace flagshow::wayland
