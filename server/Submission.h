#pragma once
// Reading one score the game sends: the query of
// /dascoresbossdascores.php?name=…&score=…&level=…, percent-decoded, the
// game's scramble reversed, and held to what the game can send. Anything
// else is refused whole; nothing here trusts the client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scores_server {

struct Submission {
  std::string name;    // a valid player name (PlayerName::isValid)
  int32_t score = 0;   // 0 … 2147483647
  int32_t difficulty;  // 0, 1 or 2
};

inline constexpr int32_t kDifficulties = 3;

// Decodes %XX escapes; nullopt when a '%' is not followed by two hex digits.
// Other bytes, '+' included, stand for themselves.
std::optional<std::string> percentDecode(std::string_view text);

// The submission in a raw query string (the part after '?'): exactly the
// parameters name, score and level, once each, in any order.
std::optional<Submission> parseSubmission(std::string_view query);

}  // namespace scores_server
