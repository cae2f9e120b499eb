/*
 * Turns a raw query string into a checked submission, or nothing. The query is split at '&' and
 * '=' first and each value percent-decoded after, so an escaped %26 or %3D stays inside its value.
 * Name and score are then unscrambled and checked; the level is read as plain text.
 */
#include "Submission.h"

#include <algorithm>
#include <cstdint>

#include "game/PlayerName.h"
#include "scores/ScoreSubmission.h"

namespace scores_server {

namespace {

int hexValue(const char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal the game writes with "%d" for a score of 0 or more: no sign,
// no blanks, no leading zeros, at most 2147483647.
std::optional<int32_t> parseScore(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(ScoreSubmission::kMaxScoreCharacters)) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Summed in 64 bits, so 2147483648 is seen as too large here instead of overflowing.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string unscrambled(std::string text, const int32_t maxCharacters) {
  // Characters past maxCharacters stay as they came; a score that long is then refused by
  // parseScore for its length.
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(maxCharacters)));
  ScoreSubmission::unscramble(text.data(), length);
  return text;
}

}  // namespace

std::optional<std::string> percentDecode(const std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" passes with i = 0 and size 3 and gives 'A' (4 *
    // 16 + 1), "%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<Submission> parseSubmission(const std::string_view query) {
  std::optional<std::string> name, score, level;
  size_t start = 0;
  // With <=, an empty query or a trailing '&' still yields one empty pair, which has no '=' and is
  // refused.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    std::optional<std::string>* slot = key == "name"    ? &name
                                       : key == "score" ? &score
                                       : key == "level" ? &level
                                                        : nullptr;
    // An empty value also fills its slot, so "name=&name=x" counts as repeated.
    if (!slot || slot->has_value()) return std::nullopt;  // unknown or repeated
    *slot = percentDecode(pair.substr(equals + 1));
    if (!slot->has_value()) return std::nullopt;
    start = end + 1;
  }
  if (!name || !score || !level) return std::nullopt;

  Submission submission;
  // The game scrambles the whole name but only the first characters of the score.
  submission.name = unscrambled(*name, static_cast<int32_t>(name->size()));
  // The zero byte is looked for in the name as decoded, before unscrambling, so a sent %00 is
  // refused whatever it would turn into.
  if (name->find('\0') != std::string::npos || !PlayerName::isValid(submission.name)) return std::nullopt;
  const std::optional<int32_t> value = parseScore(unscrambled(*score, ScoreSubmission::kMaxScoreCharacters));
  if (!value) return std::nullopt;
  submission.score = *value;
  if (level->size() != 1 || (*level)[0] < '0' || (*level)[0] >= '0' + kDifficulties) return std::nullopt;
  submission.difficulty = (*level)[0] - '0';
  return submission;
}

}  // namespace scores_server
