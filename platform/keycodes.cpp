// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keycodes.h"

#include <array>
#include <cstddef>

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

// The JSON text, written at compile time (out: nullptr to count its characters only).
constexpr std::size_t write_json(char* out) {
  // Counts in both passes, whether or not anything is stored, so the measured length and the
  // written length agree.
  std::size_t n = 0;
  auto put = [&](const char* text) {
    for (; *text; ++text, ++n)
      if (out) out[n] = *text;
  };
  // Digits come out lowest first and are put back to front: 134 is stored as 4, 3, 1. The do loop
  // makes 0 give one digit. v must be 0 to 9999.
  auto number = [&](int v) {
    char digits[4] = {};
    int count = 0;
    do digits[count++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) > 0);
    while (count > 0) {
      const char one[2] = {digits[--count], 0};
      put(one);
    }
  };
  put("{\"keys\":{");
  for (const PcKey& k : kKeys) {
    // The loop variable is a reference so that its address can tell the first entry, which takes
    // no comma.
    if (&k != kKeys) put(",");
    put("\"");
    put(k.name);
    put("\":[");
    number(k.first);
    // Enter comes out as "Enter":[13] and F1 as "F1":[0,59]; the -1 of a one-code key is never
    // written.
    if (k.second >= 0) {
      put(",");
      number(k.second);
    }
    put("]");
  }
  put("},\"letters\":[");
  for (const int& scan : kLetterScan) {
    if (&scan != kLetterScan) put(",");
    number(scan);
  }
  put("]}");
  return n;
}

// The first call only measures, to size the array; the second fills it. The extra element stays
// zero and ends the string pc_keys_json() hands out.
constexpr auto kJson = [] {
  std::array<char, write_json(nullptr) + 1> json{};
  write_json(json.data());
  return json;
}();

}  // namespace

std::span<const PcKey> pc_keys() {
  return kKeys;
}

// The match is exact, case included. The result points into the constant table, so it stays valid
// and is not the caller's to free.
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
  return kJson.data();
}

}  // namespace flagshow
