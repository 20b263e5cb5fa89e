// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key codes: what each key press and text gives the show, and which presses belong
// to the window, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/keys.h"

namespace flagshow {
namespace {

// Feeds hand-built SDL key events to KeyCodes and checks two results: the WindowKey that press()
// returns and the codes that press() and text() append to the caller's vector. The two tables
// start every row with a fresh KeyCodes, so no row depends on an earlier one. The last test keeps
// one KeyCodes throughout, because whether a text is dropped depends on the press before it.
SDL_Keysym key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  return k;
}

TEST(WindowKeys, PressesGiveTheCodesOfAPcKeyboard) {
  struct Case {
    const char* name;
    SDL_Keysym k;
    // The exact codes expected, in order. An empty list means the press itself gives nothing,
    // either because its text event will (plain a) or because the key has no code (Shift).
    std::vector<int> codes;
  } cases[] = {
      {"Enter", key(SDLK_RETURN), {13}},
      {"keypad Enter", key(SDLK_KP_ENTER), {13}},
      {"Escape", key(SDLK_ESCAPE), {27}},
      {"Backspace", key(SDLK_BACKSPACE), {8}},
      {"Tab", key(SDLK_TAB), {9}},
      {"Shift+Tab", key(SDLK_TAB, KMOD_LSHIFT), {0, 15}},
      {"F1", key(SDLK_F1), {0, 59}},
      {"F10", key(SDLK_F10), {0, 68}},
      {"F12", key(SDLK_F12), {0, 134}},
      {"Up", key(SDLK_UP), {0, 72}},
      {"Delete", key(SDLK_DELETE), {0, 83}},
      {"keypad 8 without Num Lock", key(SDLK_KP_8), {0, 72}},
      {"keypad 8 with Num Lock: its text", key(SDLK_KP_8, KMOD_NUM), {}},
      {"Ctrl+C", key(SDLK_c, KMOD_LCTRL), {3}},
      {"Alt+A", key(SDLK_a, KMOD_LALT), {0, 30}},
      {"Alt+Q", key(SDLK_q, KMOD_LALT), {0, 16}},
      {"Alt+Z", key(SDLK_z, KMOD_LALT), {0, 44}},
      {"Alt+M with Shift", key(SDLK_m, KMOD_LALT | KMOD_LSHIFT), {0, 50}},
      {"AltGr+Q: its text", key(SDLK_q, KMOD_RALT), {}},
      {"Ctrl+Alt+A", key(SDLK_a, KMOD_LCTRL | KMOD_LALT), {}},
      {"a: its text", key(SDLK_a), {}},
      {"Alt+F1 is still F1", key(SDLK_F1, KMOD_LALT), {0, 59}},
      {"Shift", key(SDLK_LSHIFT, KMOD_LSHIFT), {}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT does not stop the loop, so one run reports all
    // failing rows.
    SCOPED_TRACE(c.name);
    KeyCodes kc;
    std::vector<int> out;
    EXPECT_EQ(kc.press(c.k, false, out), WindowKey::None);
    EXPECT_EQ(out, c.codes);
  }
}

TEST(WindowKeys, FullscreenAndCloseBelongToTheWindow) {
  struct Case {
    const char* name;
    SDL_Keysym k;
    WindowKey asks;
  } cases[] = {
      {"F11", key(SDLK_F11), WindowKey::ToggleFullscreen},
      {"Shift+F11", key(SDLK_F11, KMOD_LSHIFT), WindowKey::ToggleFullscreen},
      {"Alt+Enter", key(SDLK_RETURN, KMOD_LALT), WindowKey::ToggleFullscreen},
      {"right Alt+Enter", key(SDLK_RETURN, KMOD_RALT), WindowKey::ToggleFullscreen},
      {"Alt+keypad Enter", key(SDLK_KP_ENTER, KMOD_LALT), WindowKey::ToggleFullscreen},
      {"Alt+F4", key(SDLK_F4, KMOD_LALT), WindowKey::Close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCodes kc;
    std::vector<int> out;
    EXPECT_EQ(kc.press(c.k, false, out), c.asks);
    // The same press again, now marked as a repeat: holding F11 must switch fullscreen once, not
    // back and forth.
    EXPECT_EQ(kc.press(c.k, true, out), WindowKey::None) << "an auto-repeat";
    // Looked at after both calls, so neither the first Alt+Enter nor its repeat may slip Enter's
    // 13 through.
    EXPECT_TRUE(out.empty()) << "gave " << out.size() << " codes to the show";
  }
}

// As SDL sends them: the key press, then the text it typed.
TEST(WindowKeys, TextGivesAsciiAndNotAgainAfterAltLetter) {
  KeyCodes kc;
  std::vector<int> out;
  kc.press(key(SDLK_a), false, out);
  kc.text("a", out);
  // The key symbol stays that of the 1 key under Shift; only the text event tells that a '!' was
  // typed.
  kc.press(key(SDLK_1, KMOD_LSHIFT), false, out);
  kc.text("!", out);
  kc.press(key(SDLK_a, KMOD_LALT), false, out);
  kc.text("a", out);  // dropped: the press gave 0, 30
  kc.press(key(SDLK_b), false, out);
  kc.text("b", out);
  // One text can hold several characters: the two UTF-8 bytes of é are skipped, and the ~ after
  // them still arrives.
  kc.text("\xc3\xa9~", out);  // é has no code here
  EXPECT_EQ(out, (std::vector<int>{'a', '!', 0, 30, 'b', '~'}));

  // An Alt+letter whose text never comes does not swallow the next key's.
  out.clear();
  // Only the vector was cleared. The press of y has to end the drop that Alt+X left pending, or
  // 'y' would be lost.
  kc.press(key(SDLK_x, KMOD_LALT), false, out);
  kc.press(key(SDLK_y), false, out);
  kc.text("y", out);
  EXPECT_EQ(out, (std::vector<int>{0, 45, 'y'}));
}

}  // namespace
}  // namespace flagshow
