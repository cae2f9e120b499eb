/*
 * Character tests that decide what a high-score name may contain; isValid combines the length,
 * visibility and typing tests, while isStorable stands apart and accepts a wider set.
 */
#include "game/PlayerName.h"

#include <cstring>

namespace PlayerName {

namespace {
// Letters and digits, the blank, and the punctuation the key mapping reaches.
constexpr char kPunctuation[] = " !\"#$&'()*+,-./:;=?@[\\]_";
}  // namespace

bool isTypeable(const char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero, so '\0' has to be ruled out first.
  return c != '\0' && std::strchr(kPunctuation, c) != nullptr;
}

bool isStorable(const char c) {
  // Unsigned, so bytes from 0x80 up pass instead of comparing as negative.
  const auto byte = static_cast<unsigned char>(c);
  return byte != '<' && byte != '>' && byte >= 0x20 && byte != 0x7f;
}

bool hasVisibleCharacter(const std::string_view name) {
  for (const char c : name)
    if (c > ' ' && c != 0x7f) return true;
  return false;
}

bool isValid(const std::string_view name) {
  if (name.size() > static_cast<size_t>(kMaxLength) || !hasVisibleCharacter(name)) return false;
  for (const char c : name)
    if (!isTypeable(c)) return false;
  return true;
}

}  // namespace PlayerName
