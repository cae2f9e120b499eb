#pragma once
// Which names a player can enter for the high-score table: what the name
// entry's key mapping gives, less '<' and '>' (they would break scores.xml).
// The score server takes exactly these names and refuses every other one.
#include <cstdint>
#include <string_view>

namespace PlayerName {

inline constexpr int32_t kMaxLength = 10;

// True for a character some key (with or without shift) types into the entry.
bool isTypeable(char c);

// True for a character the high-score table keeps in a name: scores.xml is
// written unescaped and read undecoded, so '<', '>' and control characters go.
bool isStorable(char c);

// True when some character of the name shows (a name of blanks reads as no name).
bool hasVisibleCharacter(std::string_view name);

// 1 … kMaxLength typeable characters, at least one of them visible.
bool isValid(std::string_view name);

}  // namespace PlayerName
