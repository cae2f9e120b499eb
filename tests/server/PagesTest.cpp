/*
 * Renders hand-made rows as an HTML page and as JSON and checks escaping, date, ranks and links,
 * then how a difficulty given as text is read.
 */
#include <gtest/gtest.h>

#include "Pages.h"

using namespace scores_server;

namespace {

TEST(Pages, NamesAreEscapedOnThePageAndInJson) {
  const std::vector<StoredScore> rows = {
      {"<script>x</script>", 900, 1797638400}, {"a\"b&c'd", 800, 0}, {"back\\slash\x01", 700, 0}};
  const std::string page = scoresPage(2, rows);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("a&quot;b&amp;c&#39;d"), std::string::npos);
  // The first row's time, 1797638400, is exactly midnight UTC, so a page using a time zone west of
  // UTC would show the day before.
  EXPECT_NE(page.find("2026-12-19"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"rank\">3</td>"), std::string::npos);
  // The page names the other difficulties as links, its own not.
  EXPECT_NE(page.find("href=\"/scores.php?difficulty=0\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/scores.php?difficulty=1\""), std::string::npos);
  EXPECT_EQ(page.find("href=\"/scores.php?difficulty=2\""), std::string::npos);

  const std::string json = scoresJson(2, rows);
  EXPECT_NE(json.find("\"name\":\"\\u003cscript\\u003ex\\u003c/script\\u003e\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"a\\\"b\\u0026c'd\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"back\\\\slash\\u0001\""), std::string::npos) << json;
}

TEST(Pages, AskedDifficultyFallsBackToEasy) {
  // The text must match exactly: "01" falls back to 0 although its value is in range.
  for (const auto& [text, difficulty] : std::vector<std::pair<std::string, int32_t>>{
           {"0", 0}, {"1", 1}, {"2", 2}, {"", 0}, {"3", 0}, {"-1", 0}, {"01", 0}, {"x", 0}})
    EXPECT_EQ(pageDifficulty(text), difficulty) << text;
}

}  // namespace
