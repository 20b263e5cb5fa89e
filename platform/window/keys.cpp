// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/keys.h"

#include <string_view>

#include "platform/keycodes.h"

namespace flagshow {

namespace {

// The key table's name (platform/keycodes.h) for a key that gives codes of its own; "" for any
// other. The keypad without Num Lock is a second set of cursor and editing keys.
std::string_view key_name(const SDL_Keysym& k) {
  static constexpr const char* kFunction[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return kFunction[k.sym - SDLK_F1];
  const bool pad = !(k.mod & KMOD_NUM);
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return k.mod & KMOD_SHIFT ? "Shift+Tab" : "Tab";
    case SDLK_F12:
      return "F12";
    case SDLK_UP:
      return "ArrowUp";
    case SDLK_LEFT:
      return "ArrowLeft";
    case SDLK_RIGHT:
      return "ArrowRight";
    case SDLK_DOWN:
      return "ArrowDown";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PageUp";
    case SDLK_PAGEDOWN:
      return "PageDown";
    case SDLK_INSERT:
      return "Insert";
    case SDLK_DELETE:
      return "Delete";
    case SDLK_KP_8:
      return pad ? "ArrowUp" : "";
    case SDLK_KP_4:
      return pad ? "ArrowLeft" : "";
    case SDLK_KP_6:
      return pad ? "ArrowRight" : "";
    case SDLK_KP_2:
      return pad ? "ArrowDown" : "";
    case SDLK_KP_7:
      return pad ? "Home" : "";
    case SDLK_KP_1:
      return pad ? "End" : "";
    case SDLK_KP_9:
      return pad ? "PageUp" : "";
    case SDLK_KP_3:
      return pad ? "PageDown" : "";
    case SDLK_KP_0:
      return pad ? "Insert" : "";
    case SDLK_KP_PERIOD:
      return pad ? "Delete" : "";
    default:
      return "";
  }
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
