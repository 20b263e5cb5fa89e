// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/keys.h"

#include <string_view>

#include "platform/keycodes.h"

namespace flagshow {

namespace {

// SDL's key symbols by the key table's names (platform/keycodes.h).
struct Named {
  SDL_Keycode sym;
  const char* name;
};
constexpr Named kNamed[] = {
    {SDLK_RETURN, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},
    {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},
    {SDLK_F8, "F8"},
    {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
    {SDLK_F12, "F12"},
    {SDLK_UP, "ArrowUp"},
    {SDLK_LEFT, "ArrowLeft"},
    {SDLK_RIGHT, "ArrowRight"},
    {SDLK_DOWN, "ArrowDown"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, "PageDown"},
    {SDLK_INSERT, "Insert"},
    {SDLK_DELETE, "Delete"},
};

// The keypad without Num Lock is a second set of cursor and editing keys.
struct Keypad {
  SDL_Keycode pad, key;
};
constexpr Keypad kKeypad[] = {
    {SDLK_KP_8, SDLK_UP},          {SDLK_KP_4, SDLK_LEFT},     {SDLK_KP_6, SDLK_RIGHT},
    {SDLK_KP_2, SDLK_DOWN},        {SDLK_KP_7, SDLK_HOME},     {SDLK_KP_1, SDLK_END},
    {SDLK_KP_9, SDLK_PAGEUP},      {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_0, SDLK_INSERT},
    {SDLK_KP_PERIOD, SDLK_DELETE},
};

// The key table's name for a key that gives codes of its own; "" for any other.
std::string_view key_name(const SDL_Keysym& k) {
  if (k.sym == SDLK_TAB) return k.mod & KMOD_SHIFT ? "Shift+Tab" : "Tab";
  SDL_Keycode sym = k.sym;
  if (!(k.mod & KMOD_NUM))
    for (const Keypad& p : kKeypad)
      if (p.pad == sym) sym = p.key;
  for (const Named& n : kNamed)
    if (n.sym == sym) return n.name;
  return "";
}

}  // namespace

WindowKey KeyCodes::press(const SDL_Keysym& k, bool repeat, std::vector<int>& out) {
  drop_text_ = false;
  const bool alt = (k.mod & KMOD_ALT) && !(k.mod & KMOD_CTRL);
  const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
  if (k.sym == SDLK_F11 || (alt && enter)) return repeat ? WindowKey::None : WindowKey::ToggleFullscreen;
  if (alt && k.sym == SDLK_F4) return repeat ? WindowKey::None : WindowKey::Close;

  // Left Alt only: on many layouts the right one is AltGr, which types a character of its own.
  const bool letter = k.sym >= SDLK_a && k.sym <= SDLK_z;
  if (letter && (k.mod & KMOD_LALT) && !(k.mod & KMOD_CTRL)) {
    out.push_back(0);
    out.push_back(letter_scan(static_cast<char>(k.sym)));
    drop_text_ = true;
  } else if (letter && (k.mod & KMOD_CTRL) && !(k.mod & KMOD_ALT)) {
    // The control code; the text event never carries it.
    out.push_back(k.sym - SDLK_a + 1);
  } else if (const PcKey* key = find_pc_key(key_name(k))) {
    out.push_back(key->first);
    if (key->second >= 0) out.push_back(key->second);
  }
  return WindowKey::None;
}

void KeyCodes::text(const char* utf8, std::vector<int>& out) {
  if (drop_text_) {
    drop_text_ = false;
    return;
  }
  for (const char* p = utf8; *p; ++p)
    if (*p >= ' ' && *p <= '~') out.push_back(*p);
}

}  // namespace flagshow
