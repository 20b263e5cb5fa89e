// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows backend's key codes (what each key message gives the show, and which presses
// belong to the window) and the screensaver's command line, as Windows gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/keys.h"
#include "platform/windows/saver_command.h"

namespace flagshow::win {
namespace {

// Checks the Windows key translation and the screensaver's command line by calling press(),
// typed() and parse_saver_command() directly, with no window or message loop. The key functions
// append codes to the caller's vector and take no state object, so each call is judged by its
// arguments alone. The parser's tables compare the kind of command with the window handle for
// accepted lines, and with the exact message for mistakes.
Press key(unsigned vk, bool shift = false, bool ctrl = false, bool left_alt = false, bool right_alt = false) {
  Press p;
  p.vk = vk;
  p.shift = shift;
  p.ctrl = ctrl;
  p.left_alt = left_alt;
  p.right_alt = right_alt;
  return p;
}

TEST(WindowsKeys, PressesGiveTheCodesOfAPcKeyboard) {
  // Letters are given as virtual key codes, which are the capitals: 'A' without shift is the plain
  // a key. AltGr reaches a program as Ctrl with the right Alt, so that row sets both and expects
  // no codes, leaving the character to its text.
  struct Case {
    const char* name;
    Press p;
    std::vector<int> codes;
  } cases[] = {
      {"Enter", key(VK_RETURN), {13}},
      {"Escape", key(VK_ESCAPE), {27}},
      {"Backspace", key(VK_BACK), {8}},
      {"Tab", key(VK_TAB), {9}},
      {"Shift+Tab", key(VK_TAB, true), {0, 15}},
      {"F1", key(VK_F1), {0, 59}},
      {"F10", key(VK_F10), {0, 68}},
      {"F12", key(VK_F12), {0, 134}},
      {"Up", key(VK_UP), {0, 72}},
      {"Page Down", key(VK_NEXT), {0, 81}},
      {"Delete", key(VK_DELETE), {0, 83}},
      {"Ctrl+C", key('C', false, true), {3}},
      {"Alt+A", key('A', false, false, true), {0, 30}},
      {"Alt+Z with Shift", key('Z', true, false, true), {0, 44}},
      {"AltGr+Q (Ctrl and the right Alt): its text", key('Q', false, true, false, true), {}},
      {"Ctrl+Alt+A", key('A', false, true, true), {}},
      {"a: its text", key('A'), {}},
      {"keypad 8 with Num Lock: its text", key(VK_NUMPAD8), {}},
      {"Alt+F1 is still F1", key(VK_F1, false, false, true), {0, 59}},
      {"Shift", key(VK_SHIFT, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> out;
    EXPECT_EQ(press(c.p, out), WindowKey::None);
    EXPECT_EQ(out, c.codes);
  }
}

TEST(WindowsKeys, FullscreenAndCloseBelongToTheWindow) {
  struct Case {
    const char* name;
    Press p;
    WindowKey asks;
  } cases[] = {
      {"F11", key(VK_F11), WindowKey::ToggleFullscreen},
      {"Shift+F11", key(VK_F11, true), WindowKey::ToggleFullscreen},
      {"Alt+Enter", key(VK_RETURN, false, false, true), WindowKey::ToggleFullscreen},
      {"right Alt+Enter", key(VK_RETURN, false, false, false, true), WindowKey::ToggleFullscreen},
      {"Alt+F4", key(VK_F4, false, false, true), WindowKey::Close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> out;
    EXPECT_EQ(press(c.p, out), c.asks);
    // A copy, as the row is const; only the repeat mark differs from the press before it.
    Press repeat = c.p;
    repeat.repeat = true;
    EXPECT_EQ(press(repeat, out), WindowKey::None) << "an auto-repeat";
    // The vector is shared by both calls, so a code from either the first press or its repeat
    // fails here.
    EXPECT_TRUE(out.empty()) << "gave " << out.size() << " codes to the show";
  }
  std::vector<int> out;
  // Ctrl held as well takes Alt+F4 away from the window. Just the returned request is checked
  // here, not the codes.
  EXPECT_EQ(press(key(VK_F4, false, true, true), out), WindowKey::None) << "Ctrl+Alt+F4";
}

TEST(WindowsKeys, TypedTextGivesPrintableAsciiOnly) {
  std::vector<int> out;
  // Space and ~ are the two ends of printable ASCII, 32 and 126. 13, 27 and 3 must be dropped
  // because press() already gives them for Enter, Escape and Ctrl+C, and the show would otherwise
  // get them twice. The casts give the list a single type, without which the loop would not
  // compile.
  for (unsigned ch : {unsigned{'a'}, unsigned{'~'}, unsigned{' '}, 13u, 27u, 3u, 0x7Fu, 0xE9u, 0x20ACu})
    typed(ch, out);
  EXPECT_EQ(out, (std::vector<int>{'a', '~', ' '}));
}

TEST(SaverCommand, WhatWindowsAsksFor) {
  using Kind = SaverCommand::Kind;
  // The option's letter may be in either case, after '/' or '-', and the window may follow a colon
  // or be the next argument. No arguments at all means the settings.
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    // 0 when the line names no window, which works as a mark because a given 0 is refused as a
    // mistake.
    std::uintptr_t window;
  } cases[] = {
      {{}, Kind::Settings, 0},
      {{"/s"}, Kind::Show, 0},
      {{"/S"}, Kind::Show, 0},
      {{"-s"}, Kind::Show, 0},
      {{"/p", "1234"}, Kind::Preview, 1234},
      {{"/P:1234"}, Kind::Preview, 1234},
      {{"/c"}, Kind::Settings, 0},
      {{"/c:5678"}, Kind::Settings, 5678},
      {{"/C", "5678"}, Kind::Settings, 5678},
      {{"/p", "4294967295"}, Kind::Preview, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const SaverCommand s = parse_saver_command(c.args);
    // Adds the parser's own message, which tells why a good line was refused.
    EXPECT_EQ(s.kind, c.kind) << s.error;
    EXPECT_EQ(s.window, c.window);
  }
}

TEST(SaverCommand, MistakesSayWhatIsWrong) {
  // The largest window accepted is 4294967295, 32 bits all set; one more is refused. A message
  // quotes only the faulty part, so "/p:0" complains of '0'. In "/c:1" the colon has already
  // supplied the window, which makes a following "2" unexpected.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"/x"}, "unknown option '/x'"},
      {{"s"}, "unknown option 's'"},
      {{"/sx"}, "unknown option '/sx'"},
      {{"/p"}, "option '/p' needs the window to draw the preview in"},
      {{"/p", "abc"}, "invalid window 'abc': a window handle in decimal"},
      {{"/p:0"}, "invalid window '0': a window handle in decimal"},
      {{"/p", "4294967296"}, "invalid window '4294967296': a window handle in decimal"},
      {{"/p", "-5"}, "invalid window '-5': a window handle in decimal"},
      {{"/s", "5"}, "option '/s' takes no window"},
      {{"/p", "1", "2"}, "unexpected argument '2'"},
      {{"/c:1", "2"}, "unexpected argument '2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const SaverCommand s = parse_saver_command(c.args);
    EXPECT_EQ(s.kind, SaverCommand::Kind::Mistake);
    EXPECT_EQ(s.error, c.error);
  }
}

}  // namespace
}  // namespace flagshow::win
