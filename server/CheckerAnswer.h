#pragma once
// What the replay checker (vexa-replay-check) answers about one replay, and
// the text it answers in: `key value` lines on its stdout, one replay a
// process. The server reads that text with parseCheckerAnswer, which takes
// nothing on trust: the checker re-played a stranger's bytes, and a checker
// that crashed half-way or was made to misbehave must not pass for one that
// answered.
//
//   status reproduced|not-reproduced|unreadable|unknown-rules|tutorial
//   rules <rules version>            (this line and all below but reason
//   data <data hash, 16 hex>          absent when unreadable)
//   seed <16 hex>
//   token <the seed token, %XX for bytes outside ! .. ~ and for %; - when empty>
//   difficulty <0..2>
//   claim <score> <level> <ticks>
//   played-ms <the frames' milliseconds, summed>
//   result <score> <level> <ticks>   (reproduced and not-reproduced only)
//   reason <one line>                (all but reproduced)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scores_server {

// What a replay says of itself (read from the file, not re-played).
struct ReplayFacts {
  uint32_t rulesVersion = 0;
  uint64_t dataHash = 0;
  uint64_t seed = 0;
  std::string seedToken;  // empty for a seed of the game's own
  int32_t difficulty = 0;
  int32_t claimedScore = 0, claimedLevel = 0;
  uint32_t claimedTicks = 0;
  uint64_t playedMs = 0;  // the sum of the frames' milliseconds
};

enum class CheckStatus {
  kReproduced,     // the re-play reached the claim, checkpoint by checkpoint
  kNotReproduced,  // it parted (reason: where, or the claim that differs)
  kUnreadable,     // not a replay the reader takes (reason: the reader's line)
  kUnknownRules,   // other rules or other shapes than the checker's
  kTutorial,       // a tutorial game: never a score
  kFailed,         // the checker crashed, was stopped or answered nonsense (reason says which)
};

struct CheckOutcome {
  CheckStatus status = CheckStatus::kFailed;
  ReplayFacts facts;             // all but unreadable and failed
  int32_t score = 0, level = 0;  // what the re-play reached
  uint32_t ticks = 0;
  std::string reason;  // one line, for all but reproduced
};

// The checker's exit status when the memory it may use ran out (it answers nothing then).
inline constexpr int kCheckerOutOfMemory = 3;

// The longest answer a checker can give (a 1024-byte token all escaped, a reason line).
inline constexpr size_t kMaxCheckerAnswerBytes = 8192;

const char* checkStatusName(CheckStatus status);

// The text of an outcome; kFailed has none (a checker that answers, answers something else).
std::string formatCheckerAnswer(const CheckOutcome& outcome);

// The outcome in a checker's whole stdout: exactly the lines its status
// needs, once each, in order, every value in range, a line feed after the
// last. Anything else is kFailed with why ("checker failed: ...").
CheckOutcome parseCheckerAnswer(std::string_view text);

}  // namespace scores_server
