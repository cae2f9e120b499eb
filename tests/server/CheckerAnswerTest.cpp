/*
 * Checks the text form of a checker's answer in both directions. One test writes outcomes with
 * formatCheckerAnswer and reads them back with parseCheckerAnswer; the other starts from a good
 * answer, damages it and expects kFailed. The form is strict: a status line, then just the lines
 * that status calls for, with each value in its one accepted spelling. The parser reports a bad
 * text through the outcome's status and reason, so that is where the tests look for the failure.
 */
#include "CheckerAnswer.h"

#include <gtest/gtest.h>

#include <string>

using scores_server::CheckOutcome;
using scores_server::CheckStatus;
using scores_server::formatCheckerAnswer;
using scores_server::parseCheckerAnswer;

namespace {

// The seven lines that stand between status and result in a reproduced game's answer. The value
// table further down searches for these lines letter by letter, so a change here needs the same
// change there.
const std::string kFacts =
    "rules 1\ndata 1da56938a1924f31\nseed 65ba5f51f754d29b\ntoken -\ndifficulty 2\nclaim 9261 21 560\n"
    "played-ms 11216\n";

TEST(CheckerAnswer, EveryStatusReadsBackAsItWasWritten) {
  CheckOutcome outcome;
  // Many of these values sit at the edge of their type, to catch a narrower or signed type on the
  // way: 4294967295 needs all 32 bits and 18446744073709551615 all 64.
  outcome.facts.rulesVersion = 4294967295u;
  outcome.facts.dataHash = 0x0123456789abcdefull;
  outcome.facts.seed = 0xfedcba9876543210ull;
  outcome.facts.difficulty = 1;
  outcome.facts.claimedScore = -7;  // a hostile file's claim is what the file says
  outcome.facts.claimedLevel = 2147483647;
  outcome.facts.claimedTicks = 4294967295u;
  outcome.facts.playedMs = 18446744073709551615ull;
  outcome.score = 1331;
  outcome.level = 11;
  outcome.ticks = 1276;
  // Every byte a token may hold, the escape sign and a lone dash among them.
  for (const std::string& token : {std::string(), std::string("-"), std::string("1.ab%cd-"),
                                   std::string("a b\n\r\0\x7f\x80\xff", 9), std::string(1024, '%')}) {
    for (const CheckStatus status : {CheckStatus::kReproduced, CheckStatus::kNotReproduced, CheckStatus::kUnreadable,
                                     CheckStatus::kUnknownRules, CheckStatus::kTutorial}) {
      outcome.status = status;
      // The empty token and a lone dash are both in the list, so the text has to keep them apart.
      // The token with a zero byte is built with its length, 9, or it would end before that byte.
      outcome.facts.seedToken = token;
      // A reproduced outcome must have no reason here: the parser refuses a reason line under that
      // status, so the text could not be read back.
      outcome.reason = status == CheckStatus::kReproduced ? "" : "diverged by frame 12 (checkpoint 1, game tick 3)";
      const std::string text = formatCheckerAnswer(outcome);
      const CheckOutcome back = parseCheckerAnswer(text);
      ASSERT_EQ(back.status, status) << text << back.reason;
      EXPECT_EQ(back.reason, outcome.reason) << text;
      // An unreadable file yields a status and a reason but no facts, and a rules line under this
      // status is refused, so there is nothing more to compare.
      if (status == CheckStatus::kUnreadable) continue;
      EXPECT_EQ(back.facts.seedToken, token) << text;
      EXPECT_EQ(back.facts.rulesVersion, outcome.facts.rulesVersion);
      EXPECT_EQ(back.facts.dataHash, outcome.facts.dataHash);
      EXPECT_EQ(back.facts.seed, outcome.facts.seed);
      EXPECT_EQ(back.facts.difficulty, 1);
      EXPECT_EQ(back.facts.claimedScore, -7);
      EXPECT_EQ(back.facts.claimedLevel, 2147483647);
      EXPECT_EQ(back.facts.claimedTicks, 4294967295u);
      EXPECT_EQ(back.facts.playedMs, 18446744073709551615ull);
      if (status == CheckStatus::kReproduced || status == CheckStatus::kNotReproduced) {
        EXPECT_EQ(back.score, 1331);
        EXPECT_EQ(back.level, 11);
        EXPECT_EQ(back.ticks, 1276u);
      }
    }
  }
}

TEST(CheckerAnswer, AnythingButAWholeAnswerIsAFailure) {
  // The intact answer must pass first; otherwise the damaged copies could fail for a reason that
  // has nothing to do with the damage.
  const std::string reproduced = "status reproduced\n" + kFacts + "result 9261 21 560\n";
  ASSERT_EQ(parseCheckerAnswer(reproduced).status, CheckStatus::kReproduced);
  const std::string cases[] = {
      "",
      "\n",
      "status reproduced",
      reproduced.substr(0, reproduced.size() - 1),          // the last line open
      reproduced.substr(0, reproduced.size() / 2),          // cut off
      "status reproduced\n" + kFacts,                       // no result
      reproduced + "reason a reproduced game has none\n",   // a line its status has not
      reproduced + reproduced,                              // twice
      "status verified\n" + kFacts + "result 1 1 1\n",      // no such status
      "STATUS reproduced\n" + kFacts + "result 1 1 1\n",    // keys as written
      "status  reproduced\n" + kFacts + "result 1 1 1\n",   // one space
      "status reproduced\r\n" + kFacts + "result 1 1 1\n",  // line feeds only
      "status unreadable\nreason \n",                       // an empty reason
      "status unreadable\nreason a\tb\n",                   // a control byte in it
      "status unreadable\nreason " + std::string(600, 'x') + "\n",
      "status unreadable\nrules 1\nreason x\n",
      "status tutorial\nreason a tutorial game\n",  // no facts
      std::string("status unreadable\nreason x\n") + std::string(9000, '\n'),
  };
  for (const std::string& text : cases) {
    const CheckOutcome outcome = parseCheckerAnswer(text);
    EXPECT_EQ(outcome.status, CheckStatus::kFailed) << text;
    // rfind with position 0 looks only at the start of the string, so this demands the prefix and
    // leaves the rest of the reason free.
    EXPECT_EQ(outcome.reason.rfind("checker failed: ", 0), 0u) << text;
  }
  // Each value held to its range and its one spelling.
  const struct {
    const char* from;
    const char* to;
  } values[] = {
      {"rules 1\n", "rules -1\n"},
      {"rules 1\n", "rules 01\n"},
      {"rules 1\n", "rules 4294967296\n"},
      {"rules 1\n", "rules 1 \n"},
      {"rules 1\n", "rules +1\n"},
      {"data 1da56938a1924f31\n", "data 1DA56938A1924F31\n"},
      {"data 1da56938a1924f31\n", "data 1da56938a1924f3\n"},
      {"seed 65ba5f51f754d29b\n", "seed 65ba5f51f754d29g\n"},
      {"token -\n", "token a b\n"},
      {"token -\n", "token %41\n"},  // an escape of a byte that needs none
      {"token -\n", "token %4\n"},
      {"token -\n", "token %zz\n"},
      {"difficulty 2\n", "difficulty 3\n"},
      {"difficulty 2\n", "difficulty -0\n"},
      {"claim 9261 21 560\n", "claim 9261 21\n"},
      {"claim 9261 21 560\n", "claim 9261 21 560 1\n"},
      {"claim 9261 21 560\n", "claim 9261  21 560\n"},
      {"claim 9261 21 560\n", "claim 2147483648 21 560\n"},
      {"played-ms 11216\n", "played-ms -1\n"},
  };
  // Each row changes one line of the good answer, so a failure comes from that line. For example,
  // rules 4294967296 is one above the 32-bit unsigned maximum, claim 2147483648 is one above the
  // signed one, and rules 01 is in range but a second spelling of 1.
  for (const auto& v : values) {
    std::string text = reproduced;
    // The search has to hit: replace throws std::out_of_range when it is given npos as its
    // position.
    text.replace(text.find(v.from), std::string(v.from).size(), v.to);
    EXPECT_EQ(parseCheckerAnswer(text).status, CheckStatus::kFailed) << text;
  }
}

}  // namespace
