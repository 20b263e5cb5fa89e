// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/keys.h"

#include <windows.h>

#include <string_view>

#include "platform/keycodes.h"

namespace flagshow::win {

namespace {

// Windows' virtual keys by the key table's names (platform/keycodes.h).
struct Named {
  unsigned vk;
  const char* name;
};
// F11 has no row because press() answers it before the table is searched.
constexpr Named kNamed[] = {
    {VK_RETURN, "Enter"},
    {VK_ESCAPE, "Escape"},
    {VK_BACK, "Backspace"},
    {VK_F1, "F1"},
    {VK_F2, "F2"},
    {VK_F3, "F3"},
    {VK_F4, "F4"},
    {VK_F5, "F5"},
    {VK_F6, "F6"},
    {VK_F7, "F7"},
    {VK_F8, "F8"},
    {VK_F9, "F9"},
    {VK_F10, "F10"},
    {VK_F12, "F12"},
    {VK_UP, "ArrowUp"},
    {VK_LEFT, "ArrowLeft"},
    {VK_RIGHT, "ArrowRight"},
    {VK_DOWN, "ArrowDown"},
    {VK_HOME, "Home"},
    {VK_END, "End"},
    {VK_PRIOR, "PageUp"},
    {VK_NEXT, "PageDown"},
    {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"},
};

// The key table's name for a key that gives codes of its own; "" for any other.
std::string_view key_name(const Press& p) {
  // Tab stays out of the table because Shift gives it a second name; the keys in the table have
  // the same name with or without Shift.
  if (p.vk == VK_TAB) return p.shift ? "Shift+Tab" : "Tab";
  for (const Named& n : kNamed)
    if (n.vk == p.vk) return n.name;
  return "";
}

}  // namespace

WindowKey press(const Press& p, std::vector<int>& out) {
  // With Ctrl held, Alt does not count, so AltGr+Enter gives Enter's codes instead of switching
  // fullscreen.
  const bool alt = (p.left_alt || p.right_alt) && !p.ctrl;
  if (p.vk == VK_F11 || (alt && p.vk == VK_RETURN))
    return p.repeat ? WindowKey::None : WindowKey::ToggleFullscreen;
  if (alt && p.vk == VK_F4) return p.repeat ? WindowKey::None : WindowKey::Close;

  // A letter's virtual-key code is its capital's ASCII value whatever Shift and Caps Lock say, so
  // one range covers both cases.
  const bool letter = p.vk >= 'A' && p.vk <= 'Z';
  if (letter && p.left_alt && !p.ctrl) {
    out.push_back(0);
    out.push_back(letter_scan(static_cast<char>(p.vk)));
  } else if (letter && p.ctrl && !p.left_alt && !p.right_alt) {
    // For example, Ctrl+C gives 0x43 - 0x41 + 1 = 3.
    out.push_back(static_cast<int>(p.vk - 'A' + 1));  // the control code; its WM_CHAR is not text
  } else if (const PcKey* key = find_pc_key(key_name(p))) {
    out.push_back(key->first);
    // A negative second value marks a key with one code.
    if (key->second >= 0) out.push_back(key->second);
  }
  return WindowKey::None;
}

void typed(unsigned ch, std::vector<int>& out) {
  // Control characters are dropped here: Enter, Backspace, Tab and Escape also arrive as WM_CHAR
  // after press() has given their codes, and would count twice.
  if (ch >= ' ' && ch <= '~') out.push_back(static_cast<int>(ch));
}

}  // namespace flagshow::win
