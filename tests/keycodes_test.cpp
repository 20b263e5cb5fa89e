// SPDX-License-Identifier: GPL-2.0-or-later
// The key table the window and the web page share: the JSON the page reads says what the table
// does, key for key.
#include "platform/keycodes.h"

#include <gtest/gtest.h>

#include <string>

namespace flagshow {
namespace {

TEST(KeyTable, TheJsonForThePageHoldsEveryKeyAndLetter) {
  const std::string json = pc_keys_json();
  std::string want = "{\"keys\":{";
  for (const PcKey& k : pc_keys()) {
    if (want.back() != '{') want += ',';
    want += '"' + std::string(k.name) + "\":[" + std::to_string(k.first) +
            (k.second >= 0 ? "," + std::to_string(k.second) : "") + ']';
  }
  want += "},\"letters\":[";
  for (char c = 'A'; c <= 'Z'; ++c) want += std::to_string(letter_scan(c)) + (c < 'Z' ? "," : "]}");
  EXPECT_EQ(json, want);

  ASSERT_NE(find_pc_key("PageDown"), nullptr);
  EXPECT_EQ(find_pc_key("PageDown")->second, 81);
  EXPECT_EQ(find_pc_key("F11"), nullptr) << "the fullscreen key gives the show nothing";
  EXPECT_EQ(find_pc_key(""), nullptr);
  EXPECT_EQ(letter_scan('q'), 16);
  EXPECT_EQ(letter_scan('M'), 50);
  EXPECT_EQ(letter_scan('1'), 0);
}

}  // namespace
}  // namespace flagshow
