/*
 * Turns one upload's bytes into a CheckOutcome: it decodes them under the upload limits, copies
 * out the file's facts, and re-plays only a replay whose rules and shapes match this checker's. An
 * early return leaves score, level and ticks at their initial values, since only verifyReplay's
 * verdict fills them. What the file claims stays apart, in outcome.facts.
 */
#include "ReplayCheckRun.h"

#include <cinttypes>
#include <cstdio>

#include "game/Game.h"
#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"

namespace scores_server {

ReplayLimits uploadLimits() {
  ReplayLimits limits;
  limits.maxFileBytes = kMaxReplayUploadBytes;
  limits.maxFrames = 8u << 20;
  limits.maxInflatedBytes = 16u << 20;
  return limits;
}

namespace {

ReplayFacts factsOf(const Replay& replay) {
  ReplayFacts facts;
  facts.rulesVersion = replay.rulesVersion;
  facts.dataHash = replay.dataHash;
  facts.seed = replay.seed;
  facts.seedToken = replay.seedToken;
  facts.difficulty = replay.difficulty;
  facts.claimedScore = replay.score;
  facts.claimedLevel = replay.level;
  facts.claimedTicks = replay.ticks;
  for (const ReplayFrame& frame : replay.frames) facts.playedMs += frame.ms;
  return facts;
}

// Needs a replay that differs in version or hash. The version is tested first, so the shapes text
// implies equal versions. The longest text is 77 characters, well within the buffer.
std::string otherRules(const Replay& replay, uint64_t dataHash) {
  char line[160];
  if (replay.rulesVersion != kRulesVersion)
    std::snprintf(line, sizeof line, "recorded with rules version %" PRIu32 ", this checker knows version %" PRIu32,
                  replay.rulesVersion, kRulesVersion);
  else
    std::snprintf(line, sizeof line, "recorded with shapes %016" PRIx64 ", this checker has %016" PRIx64,
                  replay.dataHash, dataHash);
  return line;
}

}  // namespace

CheckOutcome checkReplayBytes(std::string_view bytes, const CheckerData& data, size_t frameBudget) {
  CheckOutcome outcome;
  ReplayReadResult read = decodeReplay(bytes, uploadLimits());
  if (!read.ok()) {
    outcome.status = CheckStatus::kUnreadable;
    outcome.reason = read.error;
    return outcome;
  }
  Replay& replay = *read.replay;
  // Taken before any cut to frameBudget, so playedMs sums the whole recording, and before the
  // refusals, because ReplayChecker picks an older checker by facts.rulesVersion.
  outcome.facts = factsOf(replay);
  // Tested before the rules, so a tutorial recorded under older rules is not passed on to an older
  // checker.
  if (replay.start == ReplayStart::kTutorial) {
    outcome.status = CheckStatus::kTutorial;
    outcome.reason = "a tutorial game";
    return outcome;
  }
  if (replay.rulesVersion != kRulesVersion || replay.dataHash != data.dataHash) {
    outcome.status = CheckStatus::kUnknownRules;
    outcome.reason = otherRules(replay, data.dataHash);
    return outcome;
  }
  if (replay.frames.size() > frameBudget) replay.frames.resize(frameBudget);
  const ReplayVerdict verdict = verifyReplay(replay, data.shapes, data.dataHash);
  outcome.status = verdict.reproduced ? CheckStatus::kReproduced : CheckStatus::kNotReproduced;
  outcome.score = verdict.score;
  outcome.level = verdict.level;
  outcome.ticks = verdict.ticks;
  outcome.reason = verdict.reason;
  return outcome;
}

}  // namespace scores_server
