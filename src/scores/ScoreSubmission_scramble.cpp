// The substitution on its own, without the HTTP side, so the score server
// links the very same code to reverse it.
#include <cstdio>
#include <cstring>

#include "scores/ScoreSubmission.h"

namespace ScoreSubmission {

namespace {

int32_t alphabetPosition(const char c) {
  if (c == '\0') return -1;
  const char* found = std::strchr(kAlphabet, c);
  return found ? static_cast<int32_t>(found - kAlphabet) : -1;
}

// Characters of the alphabet stand raw in a query; every other byte (a blank,
// '&', '#', '+', '%', …) is percent-encoded so the server reads it back intact.
void appendEncoded(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    if (alphabetPosition(c) >= 0) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}
}  // namespace

void scramble(char* const text, const int32_t length) {
  for (int32_t i = 0; i < length && text[i] != '\0'; ++i) {
    const int32_t p = alphabetPosition(text[i]);
    if (p < 0) continue;
    const int32_t q = alphabetPosition(kKey[i % kKeySize]);
    text[i] = kAlphabet[(p + q) % kAlphabetSize];
  }
}

void unscramble(char* const text, const int32_t length) {
  for (int32_t i = 0; i < length && text[i] != '\0'; ++i) {
    const int32_t p = alphabetPosition(text[i]);
    if (p < 0) continue;
    const int32_t q = alphabetPosition(kKey[i % kKeySize]);
    text[i] = kAlphabet[(p - q + kAlphabetSize) % kAlphabetSize];
  }
}

std::string requestTarget(const std::string& name, const int32_t score, const int32_t difficulty) {
  std::string scrambledName = name;  // the table keeps the plain name
  scramble(scrambledName.data(), static_cast<int32_t>(scrambledName.size()));

  char scoreText[16];
  std::snprintf(scoreText, sizeof scoreText, "%d", static_cast<int>(score));
  scramble(scoreText, kMaxScoreCharacters);

  std::string target = kScriptPath;
  target += "?name=";
  appendEncoded(target, scrambledName);
  target += "&score=";
  appendEncoded(target, scoreText);
  target += "&level=";
  target += std::to_string(difficulty);
  return target;
}

}  // namespace ScoreSubmission
