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

// The link to a kept replay's download.
std::string replayPath(int64_t replay);
// What a row's Replay column says of it: verified, verified, own seed, waiting: why, unverified.
std::string proofMark(const StoredScore& row);

// The page of a list: the verified (the default page) or the unverified one.
std::string scoresPage(int32_t difficulty, const std::vector<StoredScore>& scores,
                       ScoreList list = ScoreList::kVerified);
std::string scoresJson(int32_t difficulty, const std::vector<StoredScore>& scores);

// The difficulty a page asks for: 0, 1 or 2, anything else (or nothing) 0.
int32_t pageDifficulty(std::string_view value);

}  // namespace scores_server
