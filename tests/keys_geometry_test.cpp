// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key codes (what each key press and text gives the show, and which presses belong
// to the window) and its geometry (opening size, where the picture goes), without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/keys.h"

namespace flagshow {
namespace {

// Feeds hand-built key presses, typed text and window sizes to the key translator and the three
// geometry functions, and compares what comes back with written-out results. The helper here
// zeroes an SDL_Keysym and sets only the keycode and modifiers, so the scancode stays unknown and
// no result can rest on it. KeyCodes remembers something from a press to the text after it, so the
// table tests build a new one for each case while the text test keeps one through a sequence.
// Codes are appended to a vector the caller owns, and the geometry takes plain numbers.
SDL_Keysym key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  return k;
}

// A key without an ASCII code gives two numbers, 0 and then its scan code, so Alt+A gives 0, 30.
// Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+C gives 3.
TEST(WindowKeys, PressesGiveTheCodesOfAPcKeyboard) {
  struct Case {
    const char* name;
    SDL_Keysym k;
    // In the order they are appended. Empty means the press itself adds nothing; a typed character
    // arrives through text(), and giving it here too would double it.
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
    SCOPED_TRACE(c.name);
    // A new one each time, because an Alt+letter case leaves a text waiting to be dropped.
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
    // A held key must not flip fullscreen back and forth. Both presses share one vector, so the
    // check below covers the repeat too.
    EXPECT_EQ(kc.press(c.k, true, out), WindowKey::None) << "an auto-repeat";
    EXPECT_TRUE(out.empty()) << "gave " << out.size() << " codes to the show";
  }
}

// As SDL sends them: the key press, then the text it typed.
TEST(WindowKeys, TextGivesAsciiAndNotAgainAfterAltLetter) {
  KeyCodes kc;
  std::vector<int> out;
  kc.press(key(SDLK_a), false, out);
  kc.text("a", out);
  // SDL names the unshifted key, so the press cannot tell that this is '!'; only the text does.
  kc.press(key(SDLK_1, KMOD_LSHIFT), false, out);
  kc.text("!", out);
  kc.press(key(SDLK_a, KMOD_LALT), false, out);
  kc.text("a", out);  // dropped: the press gave 0, 30
  kc.press(key(SDLK_b), false, out);
  kc.text("b", out);
  // Only the two bytes of the accented letter are skipped; the '~' after them in the same string
  // still counts.
  kc.text("\xc3\xa9~", out);  // é has no code here
  EXPECT_EQ(out, (std::vector<int>{'a', '!', 0, 30, 'b', '~'}));

  // An Alt+letter whose text never comes does not swallow the next key's.
  out.clear();
  kc.press(key(SDLK_x, KMOD_LALT), false, out);
  // This press ends the wait for the Alt+letter's text, so the 'y' below is kept.
  kc.press(key(SDLK_y), false, out);
  kc.text("y", out);
  EXPECT_EQ(out, (std::vector<int>{0, 45, 'y'}));
}

// Scale 0 takes the largest multiple of 640x480 that fits: in 1920x1050 the height allows only 2.
// Below one multiple the size is a whole number of 4:3 units: 400 / 3 gives 133, hence 532x399.
TEST(WindowGeometry, OpeningSizeFitsTheRoom) {
  struct Case {
    int scale, room_w, room_h;
    Area want;
  } cases[] = {
      {0, 1280, 1024, {0, 0, 1280, 960}},  // the largest whole multiple
      {0, 1920, 1050, {0, 0, 1280, 960}}, {0, 3840, 2130, {0, 0, 2560, 1920}},
      {1, 3840, 2130, {0, 0, 640, 480}},  {3, 1920, 1440, {0, 0, 1920, 1440}},
      {3, 1919, 1440, {0, 0, 1280, 960}},  // clamped to what fits
      {9, 1280, 990, {0, 0, 1280, 960}},  {0, 640, 480, {0, 0, 640, 480}},
      {0, 600, 400, {0, 0, 532, 399}},  // not even 1 fits: 4:3 within the room
      {2, 600, 400, {0, 0, 532, 399}},    {0, 600, 800, {0, 0, 600, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " in " << c.room_w << "x" << c.room_h);
    const Area a = opening_size(c.scale, c.room_w, c.room_h);
    EXPECT_EQ(a, c.want) << a.w << "x" << a.h;
    EXPECT_LE(a.w, c.room_w);
    EXPECT_LE(a.h, c.room_h);
  }
}

TEST(WindowGeometry, FittingTheFrameCentresAWindowThatIsShrunkOrMoved) {
  // Left, right, top, bottom. The 21 on top shows in the results: 480 + 26 leaves 518 of 1024
  // rows, half is 259, and 259 + 21 puts the picture area at y 280.
  const Borders openbox{1, 1, 21, 5};
  struct Case {
    Area window;
    Borders frame;
    // Its origin need not be 0, and it is added to the result: on the second screen x is 1920 +
    // 320 = 2240.
    Area usable;
    int scale;
    Area want;
  } cases[] = {
      {{100, 100, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {100, 100, 640, 480}},  // fits: stays
      {{320, 272, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {320, 272, 640, 480}},
      // The default window on 1280 x 1024: 2 x no longer fits with the frame.
      {{0, 32, 1280, 960}, openbox, {0, 0, 1280, 1024}, 0, {320, 280, 640, 480}},
      {{900, 700, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {320, 280, 640, 480}},         // moved in
      {{320, 45, 1280, 960}, {2, 2, 24, 2}, {0, 30, 1920, 1050}, 0, {320, 86, 1280, 960}},  // a panel
      {{1920, 32, 1280, 960}, openbox, {1920, 0, 1280, 1024}, 0, {2240, 280, 640, 480}},    // 2nd screen
      {{34, 0, 532, 399}, openbox, {0, 0, 600, 400}, 0, {52, 22, 496, 372}},                // 4:3 below 1 x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.window.w << "x" << c.window.h << " at " << c.window.x << "," << c.window.y);
    const Area a = fit_window(c.window, c.frame, c.usable, c.scale);
    EXPECT_EQ(a, c.want) << a.w << "x" << a.h << " at " << a.x << "," << a.y;
  }
}

// In 1000x500 the height decides: 500 * 4 / 3 rounds to 667, and half of the 333 columns left
// over, rounded down, is 166.
TEST(WindowGeometry, PicturePlacement) {
  struct Case {
    int w, h;
    bool whole_only;
    // The target rectangle, the whole multiple to enlarge by first (at least 1), and whether
    // linear filtering must make up the rest. 1920x1080 is 2.25 times the picture, so 2 and true.
    Placement want;
  } cases[] = {
      {640, 480, false, {{0, 0, 640, 480}, 1, false}},
      {1280, 960, false, {{0, 0, 1280, 960}, 2, false}},
      {1000, 500, false, {{166, 0, 667, 500}, 1, true}},  // bars left and right
      {900, 675, false, {{0, 0, 900, 675}, 1, true}},
      {1600, 1200, false, {{0, 0, 1600, 1200}, 2, true}},  // 2.5: twice, then linear
      {1920, 1080, false, {{240, 0, 1440, 1080}, 2, true}},
      {1920, 1080, true, {{320, 60, 1280, 960}, 2, false}},  // whole multiples only
      {1000, 800, true, {{180, 160, 640, 480}, 1, false}},
      {1280, 960, true, {{0, 0, 1280, 960}, 2, false}},
      {320, 240, false, {{0, 0, 320, 240}, 1, true}},  // below 1: filtered down
      {320, 240, true, {{0, 0, 320, 240}, 1, true}},   // even with whole multiples only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.whole_only ? " whole only" : ""));
    const Placement p = place_picture(c.w, c.h, c.whole_only);
    EXPECT_EQ(p.dst, c.want.dst) << p.dst.x << "," << p.dst.y << " " << p.dst.w << "x" << p.dst.h;
    EXPECT_EQ(p.whole, c.want.whole);
    EXPECT_EQ(p.smooth, c.want.smooth);
  }
}

}  // namespace
}  // namespace flagshow
