// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keycodes.h"

#include <string>

namespace flagshow {

namespace {

constexpr PcKey kKeys[] = {
    {"Enter", 13, -1}, {"Escape", 27, -1}, {"Backspace", 8, -1}, {"Tab", 9, -1},        {"Shift+Tab", 0, 15},
    {"F1", 0, 59},     {"F2", 0, 60},      {"F3", 0, 61},        {"F4", 0, 62},         {"F5", 0, 63},
    {"F6", 0, 64},     {"F7", 0, 65},      {"F8", 0, 66},        {"F9", 0, 67},         {"F10", 0, 68},
    {"F12", 0, 134},   {"ArrowUp", 0, 72}, {"ArrowLeft", 0, 75}, {"ArrowRight", 0, 77}, {"ArrowDown", 0, 80},
    {"Home", 0, 71},   {"End", 0, 79},     {"PageUp", 0, 73},    {"PageDown", 0, 81},   {"Insert", 0, 82},
    {"Delete", 0, 83},
};

// The scan codes of the letter keys, A to Z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

std::span<const PcKey> pc_keys() {
  return kKeys;
}

const PcKey* find_pc_key(std::string_view name) {
  for (const PcKey& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

int letter_scan(char letter) {
  if (letter >= 'a' && letter <= 'z') return kLetterScan[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kLetterScan[letter - 'A'];
  return 0;
}

const char* pc_keys_json() {
  static const std::string json = [] {
    std::string s = "{\"keys\":{";
    for (const PcKey& k : kKeys) {
      if (s.back() != '{') s += ',';
      s += '"' + std::string(k.name) + "\":[" + std::to_string(k.first);
      if (k.second >= 0) s += ',' + std::to_string(k.second);
      s += ']';
    }
    s += "},\"letters\":[";
    for (int scan : kLetterScan) s += std::to_string(scan) + ',';
    s.back() = ']';
    return s + '}';
  }();
  return json.c_str();
}

}  // namespace flagshow
