/*
 * Builds short lists of stored scores in memory and searches the HTML page and the JSON made from
 * them for exact fragments. Both outputs get the same rows, so a name or a reason has to be
 * escaped in two ways, as HTML entities and as JSON escapes. The fragments include tags, the order
 * of fields and closing braces, so a change of layout can fail a test even when the data is right.
 */
#include <gtest/gtest.h>

#include "Pages.h"

using namespace scores_server;

namespace {

// Leaves the other fields at their defaults, among them level, proof and replay, which a test sets
// where it needs them.
StoredScore row(const std::string& name, const int32_t score, const int64_t time) {
  StoredScore stored;
  stored.name = name;
  stored.score = score;
  stored.time = time;
  return stored;
}

TEST(Pages, NamesAreEscapedOnThePageAndInJson) {
  const std::vector<StoredScore> rows = {row("<script>x</script>", 900, 1797638400), row("a\"b&c'd", 800, 0),
                                         row("back\\slash\x01", 700, 0)};
  const std::string page = scoresPage(2, rows);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("a&quot;b&amp;c&#39;d"), std::string::npos);
  // 1797638400 is 20806 days of 86400 seconds after 1970-01-01, which is midnight UTC on this
  // date; a time zone behind UTC would show the 18th.
  EXPECT_NE(page.find("2026-12-19"), std::string::npos);
  // No row carries a rank: it comes from the position in the list, counted from 1.
  EXPECT_NE(page.find("<td class=\"rank\">3</td>"), std::string::npos);
  // The page names the other difficulties as links, its own not.
  EXPECT_NE(page.find("href=\"/scores.php?difficulty=0\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/scores.php?difficulty=1\""), std::string::npos);
  EXPECT_EQ(page.find("href=\"/scores.php?difficulty=2\""), std::string::npos);

  const std::string json = scoresJson(2, rows);
  // Angle brackets and ampersands are legal in a JSON string, yet they are escaped, so the text
  // stays plain text even inside HTML. The apostrophe in the next name stays as it is.
  EXPECT_NE(json.find("\"name\":\"\\u003cscript\\u003ex\\u003c/script\\u003e\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"a\\\"b\\u0026c'd\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"back\\\\slash\\u0001\""), std::string::npos) << json;
}

TEST(Pages, EachRowCarriesItsMarkAndReplayLinkOnThePageAndInJson) {
  std::vector<StoredScore> rows = {row("Ann", 900, 0), row("Bob", 800, 0), row("Cid", 700, 0), row("Dee", 600, 0)};
  rows[0].proof = Proof::kVerified;
  rows[0].replay = 17;
  rows[0].level = 4;
  rows[1].proof = Proof::kOwnSeed;
  rows[1].replay = 18;
  rows[2].proof = Proof::kWaiting;
  rows[2].replay = 19;
  rows[2].waitingReason = "rules <9> unknown";
  rows[3].proof = Proof::kUnverified;
  const std::string page = scoresPage(1, rows);
  EXPECT_NE(page.find(">verified <a href=\"/replays/17.vexareplay\">replay</a>"), std::string::npos) << page;
  EXPECT_NE(page.find(">verified, own seed <a href=\"/replays/18.vexareplay\">"), std::string::npos);
  EXPECT_NE(page.find(">waiting: rules &lt;9&gt; unknown <a href=\"/replays/19.vexareplay\">"), std::string::npos);
  // Dee has no replay, so the cell closes right after the mark.
  EXPECT_NE(page.find(">unverified</td>"), std::string::npos);
  EXPECT_NE(page.find("not prove that a person"), std::string::npos);
  // Each list links the other, and keeps to itself when the difficulty changes.
  EXPECT_NE(page.find("href=\"/scores.php?difficulty=1&amp;list=unverified\""), std::string::npos);
  const std::string other = scoresPage(1, {}, ScoreList::kUnverified);
  EXPECT_NE(other.find("href=\"/scores.php?difficulty=0&amp;list=unverified\""), std::string::npos);
  EXPECT_NE(other.find("href=\"/scores.php?difficulty=1\">Verified scores"), std::string::npos);

  const std::string json = scoresJson(1, rows);
  EXPECT_NE(json.find("\"level\":4,"), std::string::npos) << json;
  // The closing brace is part of the fragment, so nothing may follow the replay link here; the
  // waiting field belongs to the entry that has a reason.
  EXPECT_NE(json.find("\"verified\":true,\"seed\":\"server\",\"replay\":\"/replays/17.vexareplay\"}"),
            std::string::npos);
  EXPECT_NE(json.find("\"verified\":true,\"seed\":\"own\",\"replay\":\"/replays/18.vexareplay\"}"), std::string::npos);
  EXPECT_NE(json.find("\"verified\":false,\"seed\":null,\"replay\":\"/replays/19.vexareplay\","
                      "\"waiting\":\"rules \\u003c9\\u003e unknown\"}"),
            std::string::npos);
  EXPECT_NE(json.find("\"verified\":false,\"seed\":null,\"replay\":null}"), std::string::npos);
}

TEST(Pages, AskedDifficultyFallsBackToEasy) {
  // Only the exact one-digit forms count: "01" has the value 1 but still gives 0, as do empty and
  // out-of-range texts.
  for (const auto& [text, difficulty] : std::vector<std::pair<std::string, int32_t>>{
           {"0", 0}, {"1", 1}, {"2", 2}, {"", 0}, {"3", 0}, {"-1", 0}, {"01", 0}, {"x", 0}})
    EXPECT_EQ(pageDifficulty(text), difficulty) << text;
}

}  // namespace
