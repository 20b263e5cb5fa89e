// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/keys.h"

namespace flagshow {

namespace {

// PC scan codes of the letter keys, a to z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The PC scan code of a key that gives 0 and then the scan code; 0 for any other key.
int extended_scan(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_F12:
      return 134;
    case SDLK_UP:
      return 72;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_DOWN:
      return 80;
    case SDLK_HOME:
      return 71;
    case SDLK_END:
      return 79;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      break;
  }
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return 59 + (k.sym - SDLK_F1);
  if (k.sym == SDLK_TAB && (k.mod & KMOD_SHIFT)) return 15;
  // The keypad without Num Lock is a second set of cursor and editing keys.
  if (!(k.mod & KMOD_NUM)) {
    switch (k.sym) {
      case SDLK_KP_8:
        return 72;
      case SDLK_KP_4:
        return 75;
      case SDLK_KP_6:
        return 77;
      case SDLK_KP_2:
        return 80;
      case SDLK_KP_7:
        return 71;
      case SDLK_KP_1:
        return 79;
      case SDLK_KP_9:
        return 73;
      case SDLK_KP_3:
        return 81;
      case SDLK_KP_0:
        return 82;
      case SDLK_KP_PERIOD:
        return 83;
      default:
        break;
    }
  }
  return 0;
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
    out.push_back(kLetterScan[k.sym - SDLK_a]);
    drop_text_ = true;
  } else if (letter && (k.mod & KMOD_CTRL) && !(k.mod & KMOD_ALT)) {
    // The control code; the text event never carries it.
    out.push_back(k.sym - SDLK_a + 1);
  } else if (enter) {
    out.push_back(13);
  } else if (k.sym == SDLK_ESCAPE) {
    out.push_back(27);
  } else if (k.sym == SDLK_BACKSPACE) {
    out.push_back(8);
  } else if (const int scan = extended_scan(k)) {
    out.push_back(0);
    out.push_back(scan);
  } else if (k.sym == SDLK_TAB) {
    out.push_back(9);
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
