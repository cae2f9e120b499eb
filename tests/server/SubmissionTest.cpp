// Reading what the game sends: its own request for every name a player can
// type reads back exactly (a name of blanks is refused), and nothing else is taken.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ServerTestSupport.h"
#include "Submission.h"
#include "game/PlayerName.h"
#include "scores/ScoreSubmission.h"

using namespace scores_server;
using namespace server_testing;

namespace {

std::string queryOf(const std::string& target) { return target.substr(target.find('?') + 1); }

TEST(Submission, TheGamesOwnRequestReadsBackExactly) {
  std::string typeable;
  for (int c = 1; c < 256; ++c)
    if (PlayerName::isTypeable(static_cast<char>(c))) typeable += static_cast<char>(c);
  ASSERT_GT(typeable.size(), 62u);
  // Every typeable character at every key position, in names of every length.
  for (size_t start = 0; start < typeable.size(); ++start) {
    const std::string name = (typeable + typeable).substr(start, 1 + start % PlayerName::kMaxLength);
    for (const int32_t score : {0, 7, 734022, 2147483647}) {
      const int32_t difficulty = static_cast<int32_t>(start % 3);
      const auto read = parseSubmission(queryOf(ScoreSubmission::requestTarget(name, score, difficulty)));
      if (!PlayerName::hasVisibleCharacter(name)) {
        EXPECT_FALSE(read) << "a name of blanks is no name: \"" << name << "\"";
        continue;
      }
      ASSERT_TRUE(read) << name << " " << score;
      EXPECT_EQ(read->name, name);
      EXPECT_EQ(read->score, score);
      EXPECT_EQ(read->difficulty, difficulty);
    }
  }
}

TEST(Submission, ParametersInAnyOrderAndEncodedOrNot) {
  const std::string name = encoded(scrambled("Ada"));
  const std::string score = encoded(scrambled("42"));
  for (const std::string& query :
       {"name=" + name + "&score=" + score + "&level=1", "level=1&score=" + score + "&name=" + name,
        "level=%31&score=" + score + "&name=" + name}) {
    const auto read = parseSubmission(query);
    ASSERT_TRUE(read) << query;
    EXPECT_EQ(read->name, "Ada");
    EXPECT_EQ(read->score, 42);
    EXPECT_EQ(read->difficulty, 1);
  }
}

TEST(Submission, PercentDecoding) {
  EXPECT_EQ(percentDecode("a%20b%2B+%7e%7E"), "a b++~~");
  EXPECT_EQ(percentDecode(""), "");
  for (const char* bad : {"%", "%2", "a%2", "%G0", "%0G", "%%20", "% 20"}) EXPECT_FALSE(percentDecode(bad)) << bad;
}

TEST(Submission, PercentEscapeCutOffAtTheEndOfAViewIsRefusedWithoutReadingOn) {
  // The view ends inside the escape; the bytes after it, in the same buffer,
  // would complete it and must not be read.
  struct Case {
    const char* buffer;
    size_t viewLength;
  } cases[] = {{"%41", 1}, {"%41", 2}, {"a%41", 3}, {"name%7e&x", 6}, {"a%2041", 2}};
  for (const Case& c : cases) {
    const std::string buffer = c.buffer;
    const std::unique_ptr<char[]> exact(new char[c.viewLength]);  // nothing after it: ASan sees a read past the view
    std::memcpy(exact.get(), buffer.data(), c.viewLength);
    for (const std::string_view view :
         {std::string_view(buffer).substr(0, c.viewLength), std::string_view(exact.get(), c.viewLength)})
      EXPECT_FALSE(percentDecode(view)) << c.buffer << " cut at " << c.viewLength;
  }
  // A whole escape that ends the view is still decoded.
  EXPECT_EQ(percentDecode(std::string_view("a%41%42").substr(0, 4)), "aA");
}

}  // namespace
