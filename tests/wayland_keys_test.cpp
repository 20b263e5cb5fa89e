// SPDX-License-Identifier: GPL-2.0-or-later
// The Wayland window's key codes (what each key press gives the show, and which presses belong to
// the window) and when a session gets the Wayland window, without a compositor.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

#include "platform/wayland/keys.h"
#include "platform/wayland/wayland.h"

namespace flagshow::wayland {
namespace {

// Checks two decisions from tables of cases: what a key press turns into, and whether the
// environment calls for the Wayland window. key() builds a press by hand, with repeat left at its
// default, and key_codes() answers in two ways: the returned action is for the window, the codes
// put in the vector are for the show. The last test sets real environment variables before each
// call to wayland_wanted().
KeyPress key(std::uint32_t sym, std::string_view text = "", bool shift = false, bool ctrl = false,
             bool alt = false) {
  KeyPress k;
  k.sym = sym;
  k.text = text;
  k.shift = shift;
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}

TEST(WaylandKeys, PressesGiveTheCodesOfAPcKeyboard) {
  struct Case {
    const char* name;
    KeyPress k;
    // Character keys give one code; extended keys give 0 and then a scan code, so F1 is {0, 59}.
    // An empty list means the press gives the show nothing.
    std::vector<int> codes;
  } cases[] = {
      {"Enter", key(XKB_KEY_Return, "\r"), {13}},
      {"keypad Enter", key(XKB_KEY_KP_Enter, "\r"), {13}},
      {"Escape", key(XKB_KEY_Escape, "\x1b"), {27}},
      {"Backspace", key(XKB_KEY_BackSpace, "\b"), {8}},
      {"Tab", key(XKB_KEY_Tab, "\t"), {9}},
      {"Shift+Tab as xkbcommon names it", key(XKB_KEY_ISO_Left_Tab, "", true), {0, 15}},
      {"F1", key(XKB_KEY_F1), {0, 59}},
      {"F12", key(XKB_KEY_F12), {0, 134}},
      {"Up", key(XKB_KEY_Up), {0, 72}},
      {"keypad Up without Num Lock", key(XKB_KEY_KP_Up), {0, 72}},
      {"keypad 8 with Num Lock types 8", key(XKB_KEY_KP_8, "8"), {'8'}},
      {"Delete", key(XKB_KEY_Delete), {0, 83}},
      {"a", key(XKB_KEY_a, "a"), {'a'}},
      {"Shift+a", key(XKB_KEY_A, "A", true), {'A'}},
      {"Ctrl+c", key(XKB_KEY_c, "\x03", false, true), {3}},
      {"Alt+x", key(XKB_KEY_x, "x", false, false, true), {0, 45}},
      {"Alt+Shift+X", key(XKB_KEY_X, "X", true, false, true), {0, 45}},
      {"AltGr's character", key(XKB_KEY_at, "@"), {'@'}},
      {"a key outside ASCII", key(XKB_KEY_eacute, "\xc3\xa9"), {}},
      {"Shift alone", key(XKB_KEY_Shift_L), {}},
  };
  for (const Case& c : cases) {
    // A fresh vector for each case keeps one key's codes out of the next comparison.
    std::vector<int> codes;
    EXPECT_EQ(key_codes(c.k, codes), KeyAction::None) << c.name;
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

// One vector serves all four calls, so the final check proves that none of them, the held key
// included, passed a code to the show.
TEST(WaylandKeys, FullscreenAndCloseBelongToTheWindowAndDoNotRepeat) {
  std::vector<int> codes;
  EXPECT_EQ(key_codes(key(XKB_KEY_F11), codes), KeyAction::ToggleFullscreen);
  EXPECT_EQ(key_codes(key(XKB_KEY_Return, "\r", false, false, true), codes), KeyAction::ToggleFullscreen);
  EXPECT_EQ(key_codes(key(XKB_KEY_F4, "", false, false, true), codes), KeyAction::Close);
  KeyPress held = key(XKB_KEY_F11);
  held.repeat = true;
  EXPECT_EQ(key_codes(held, codes), KeyAction::None);
  EXPECT_TRUE(codes.empty());
}

// A named driver outweighs the displays: "wayland" wins with only DISPLAY set, while "x11" and
// "dummy" refuse even with WAYLAND_DISPLAY set. An empty WAYLAND_DISPLAY counts as none.
TEST(WaylandChoice, AWaylandSessionGetsTheWaylandWindowUnlessX11IsAskedFor) {
  struct Case {
    const char *display, *wayland, *driver;
    bool wanted;
  } cases[] = {
      {nullptr, "wayland-0", nullptr, true},  {":0", "wayland-0", nullptr, true},
      {":0", nullptr, nullptr, false},        {":0", "wayland-0", "x11", false},
      {":0", nullptr, "wayland", true},       {nullptr, "", nullptr, false},
      {nullptr, "wayland-0", "dummy", false},
  };
  for (const Case& c : cases) {
    const auto put = [](const char* name, const char* value) {
      // Null removes the variable, while "" sets it empty, which is a separate case. The 1
      // overwrites the previous case's value.
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    put("SDL_VIDEODRIVER", c.driver);
    // Null values print as "-", since a null char pointer must not be streamed.
    EXPECT_EQ(wayland_wanted(), c.wanted)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.driver ? c.driver : "-");
  }
}

}  // namespace
}  // namespace flagshow::wayland
