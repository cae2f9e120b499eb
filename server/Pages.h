#pragma once
// What the server shows: the web page of one difficulty's best scores and
// the same list as JSON. Every stored name is escaped on the way out: a
// forged submission may carry anything the name rules let through.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Storage.h"

namespace scores_server {

inline constexpr int32_t kPageScores = 100;
inline constexpr const char* kFontPath = "/fonts/squareunique.ttf";

std::string htmlEscape(std::string_view text);
std::string jsonEscape(std::string_view text);
// YYYY-MM-DD in UTC.
std::string dateText(int64_t time);

std::string scoresPage(int32_t difficulty, const std::vector<StoredScore>& scores);
std::string scoresJson(int32_t difficulty, const std::vector<StoredScore>& scores);

// The difficulty a page asks for: 0, 1 or 2, anything else (or nothing) 0.
int32_t pageDifficulty(std::string_view value);

}  // namespace scores_server
