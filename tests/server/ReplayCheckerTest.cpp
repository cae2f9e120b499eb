/*
 * Runs recorded games through the replay checker, using the real checker program for genuine
 * replays and small shell scripts for failures a working program would not show. Golden replays
 * are decoded, altered and encoded again, so that the file itself reads well and only the altered
 * fact is at issue. Tests that go through the queue give each replay a callback from Answers,
 * which gathers outcomes from other threads under a mutex and lets the test wait for one by name.
 * Answers is declared before the ReplayChecker it serves, because ending the checker still calls
 * those callbacks. Tests of a single process call runCheckerProcess directly.
 */
#include "ReplayChecker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CheckerAnswer.h"
#include "ReplayCheckRun.h"
#include "ServerTestSupport.h"
#include "game/Game.h"
#include "game/ReplayFile.h"
#include "game/ShapeData.h"
#include "support/CubeBot.h"

using scores_server::CheckerOptions;
using scores_server::CheckOutcome;
using scores_server::CheckStatus;
using scores_server::ReplayChecker;
using server_testing::ScratchDir;

namespace {

// Without VEXA_SOURCE_DIR the path is relative to the working directory, so the tests must then be
// started from the top of the source tree.
std::string sourcePath(const std::string& relative) {
  const char* root = std::getenv("VEXA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + relative;
}

// A file that cannot be opened gives an empty string and no error here; a wrong path shows up
// later, as a replay that does not decode.
std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string golden(const char* name) { return fileBytes(sourcePath(std::string("tests/data/replays/") + name)); }

// A failed read marks the test as failed but does not stop it: the caller goes on with an empty
// Replay, so it must check before it indexes frames.
Replay decoded(const std::string& bytes) {
  ReplayReadResult read = decodeReplay(bytes);
  EXPECT_TRUE(read.ok()) << read.error;
  return read.ok() ? *read.replay : Replay{};
}

CheckerOptions realChecker(int32_t workers) {
  CheckerOptions options;
  // A string literal set by the build; the --about test relies on that when it joins it to its
  // arguments.
  options.checker = VEXA_REPLAY_CHECK;
  options.workers = workers;
  return options;
}

// The answers of one ReplayChecker, by the name each replay was sent under,
// with the order they came in.
class Answers {
 public:
  // The callback keeps a plain pointer to this object, so the object must outlive every checker
  // that holds one. A second answer under the same name fails the test, replaces the first and is
  // listed twice in the order.
  std::function<void(CheckOutcome)> to(const std::string& name) {
    return [this, name](CheckOutcome outcome) {
      const std::lock_guard<std::mutex> lock(mutex_);
      EXPECT_EQ(answers_.count(name), 0u) << name << " answered twice";
      answers_[name] = std::move(outcome);
      order_.push_back(name);
      arrived_.notify_all();
    };
  }
  // The answer to `name`, once it has come (a minute at most, for a broken checker).
  CheckOutcome await(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so an answer that came earlier is returned at once.
    // Answers are copied out and never removed, so the same name can be awaited again.
    const bool came = arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return answers_.count(name) > 0; });
    EXPECT_TRUE(came) << "no answer to " << name;
    // Looking up a missing name would insert it, and a late answer would then be reported as a
    // second one; a default outcome is returned instead.
    return came ? answers_[name] : CheckOutcome{};
  }
  std::vector<std::string> order() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }
  size_t count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::string, CheckOutcome> answers_;
  std::vector<std::string> order_;
};

// A stand-in checker: a shell script of the test's own.
std::string script(const ScratchDir& dir, const std::string& name, const std::string& body) {
  std::string path = (dir.path() / name).string();
  // The temporary stream is closed at the end of this statement, so the script is whole and no
  // longer open for writing when it is run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

TEST(ReplayChecker, RealReplaysAreReplayedInTheirOwnProcesses) {
  const std::string hard = golden("hard.vexareplay");
  const Replay replay = decoded(hard);
  ASSERT_FALSE(replay.frames.empty());

  Replay raised = replay;
  // The frames are untouched, so the re-play still reaches the old score, one below the claim.
  raised.score += 1;
  Replay turned = replay;  // one frame holds a key the player never pressed
  // XOR flips the bit whatever it was, so the frame surely differs, and two thirds of the game
  // remain for the difference to show.
  turned.frames[turned.frames.size() / 3].input.held ^= kHeldTurnYPlus;
  Replay otherRules = replay;
  otherRules.rulesVersion = kRulesVersion + 1;
  Replay otherShapes = replay;
  otherShapes.dataHash ^= 1;
  Replay tutorial = replay;
  tutorial.start = ReplayStart::kTutorial;
  Replay token = replay;  // a token of bytes no server writes comes back as it was
  // The length is given because the text holds a NUL: without it the string would end after 8 of
  // its 11 bytes.
  token.seedToken = std::string("1.a b%\n-\0\x7f\xff", 11);
  std::string damaged = hard;
  // One bit is flipped in the encoded file itself, which is not encoded again, so its checksum no
  // longer matches.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);

  const struct {
    const char* name;
    std::string bytes;
    CheckStatus status;
    std::string reason;  // a part of it
  } cases[] = {
      {"as played", hard, CheckStatus::kReproduced, ""},
      {"normal", golden("normal.vexareplay"), CheckStatus::kReproduced, ""},
      {"a raised claim", encodeReplay(raised), CheckStatus::kNotReproduced, "claims score"},
      {"a changed input", encodeReplay(turned), CheckStatus::kNotReproduced, "diverged by frame"},
      {"a damaged byte", damaged, CheckStatus::kUnreadable, "checksum mismatch"},
      {"not a replay", "GET / HTTP/1.0\r\n\r\n", CheckStatus::kUnreadable, "not a Vexa replay"},
      {"nothing", "", CheckStatus::kUnreadable, "not a Vexa replay"},
      {"too large", std::string(scores_server::kMaxReplayUploadBytes + 1, 'x'), CheckStatus::kUnreadable,
       "more than 262144 bytes"},
      {"other rules", encodeReplay(otherRules), CheckStatus::kUnknownRules,
       "rules version " + std::to_string(kRulesVersion + 1)},
      {"other shapes", encodeReplay(otherShapes), CheckStatus::kUnknownRules, "recorded with shapes"},
      {"the tutorial", encodeReplay(tutorial), CheckStatus::kTutorial, "tutorial"},
      {"an odd token", encodeReplay(token), CheckStatus::kReproduced, ""},
  };
  Answers answers;
  {
    ReplayChecker checker(realChecker(4));
    // All twelve are handed over before any is awaited, so four workers have them at the same time
    // and answers may come in any order. A refused replay would never be answered, so it ends the
    // test here.
    for (const auto& c : cases) ASSERT_TRUE(checker.check(c.bytes, answers.to(c.name))) << c.name;
    for (const auto& c : cases) {
      const CheckOutcome outcome = answers.await(c.name);
      EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.reason;
      // An empty expected reason is found at position 0, so those cases accept any text.
      EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << c.name << ": " << outcome.reason;
      // These bytes cannot be decoded here either, so there are no facts to compare with.
      if (c.status == CheckStatus::kUnreadable) continue;
      // The facts are the file's own, whatever the re-play made of it.
      const Replay sent = decoded(c.bytes);
      EXPECT_EQ(outcome.facts.rulesVersion, sent.rulesVersion) << c.name;
      EXPECT_EQ(outcome.facts.dataHash, sent.dataHash) << c.name;
      EXPECT_EQ(outcome.facts.seed, sent.seed) << c.name;
      EXPECT_EQ(outcome.facts.seedToken, sent.seedToken) << c.name;
      EXPECT_EQ(outcome.facts.difficulty, sent.difficulty) << c.name;
      EXPECT_EQ(outcome.facts.claimedScore, sent.score) << c.name;
      EXPECT_EQ(outcome.facts.claimedLevel, sent.level) << c.name;
      EXPECT_EQ(outcome.facts.claimedTicks, sent.ticks) << c.name;
      // The time played is not a field of the replay: it is the sum of its frames' milliseconds,
      // kept in 64 bits.
      uint64_t ms = 0;
      for (const ReplayFrame& frame : sent.frames) ms += frame.ms;
      EXPECT_EQ(outcome.facts.playedMs, ms) << c.name;
      if (c.status == CheckStatus::kReproduced) {
        EXPECT_EQ(outcome.score, sent.score) << c.name;
        EXPECT_EQ(outcome.level, sent.level) << c.name;
        EXPECT_EQ(outcome.ticks, sent.ticks) << c.name;
      }
    }
  }
  // The raised claim is answered with what the game really reached.
  const CheckOutcome raisedOutcome = answers.await("a raised claim");
  EXPECT_EQ(raisedOutcome.score, replay.score);
  EXPECT_EQ(raisedOutcome.facts.claimedScore, replay.score + 1);
}

TEST(ReplayChecker, TheCheckerNamesTheRulesAndTheDataItWasBuiltWith) {
  std::FILE* about = popen(VEXA_REPLAY_CHECK " --about", "r");
  ASSERT_NE(about, nullptr);
  char text[256] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, about);
  EXPECT_EQ(pclose(about), 0);
  // Sixteen hex digits and the closing NUL; smaller hashes are padded with zeros to the same
  // width.
  char data[17];
  std::snprintf(data, sizeof data, "%016llx",
                static_cast<unsigned long long>(shapeDataHash(fileBytes(sourcePath("data/objects.dat")))));
  EXPECT_EQ(std::string(text, got), "rules " + std::to_string(kRulesVersion) + "\ndata " + data + "\n");
}

// The longest game the checker reads is 8 Mi frames; the rule tests' good
// player at 1,000 frames a second keeps an Easy game going for about 5.6
// million of them, which takes more than the checker's second of CPU to
// re-play. The frames compress to almost nothing: 26 KB in all.
std::string expensiveReplay() {
  GameSetup setup;
  setup.seed = 42;
  setup.difficulty = 0;
  const std::string objects = fileBytes(sourcePath("data/objects.dat"));
  setup.shapes = std::make_shared<const std::vector<ShapeGeometry>>(readShapeData(objects).shapes);
  setup.dataHash = shapeDataHash(objects);
  Game game(setup);
  const size_t longest = scores_server::uploadLimits().maxFrames;
  while (game.frameCount() < longest && game.phase() != GamePhase::kGameOver) game.advance(1, cube_bot::input(game));
  Replay replay = game.finishedRecord();
  EXPECT_GT(replay.frames.size(), 4'000'000u) << "the game ends too soon to be expensive";
  // Fills the record up to the frame limit with copies of its last frame, which add work for the
  // reader but hardly any bytes.
  replay.frames.resize(longest, replay.frames.back());
  std::string bytes = encodeReplay(replay);
  // 65,536 bytes, a quarter of the upload limit, so the replay cannot be turned away for its size.
  EXPECT_LT(bytes.size(), 64u << 10);
  return bytes;
}

TEST(ReplayChecker, AnExpensiveReplayIsStoppedAtTheCpuLimitWhileOthersAreAnswered) {
  const std::string expensive = expensiveReplay();
  CheckerOptions options = realChecker(2);
  options.wallMs = 60000;  // the CPU limit, not the wall, must stop it however busy the machine is
  Answers answers;
  ReplayChecker checker(options);
  // Sent first, so that it occupies one of the two workers while the three ordinary replays pass
  // through the other.
  ASSERT_TRUE(checker.check(expensive, answers.to("expensive")));
  const char* ordinary[] = {"easy.vexareplay", "normal.vexareplay", "hard.vexareplay"};
  for (const char* name : ordinary) ASSERT_TRUE(checker.check(golden(name), answers.to(name)));
  for (const char* name : ordinary) EXPECT_EQ(answers.await(name).status, CheckStatus::kReproduced) << name;
  const CheckOutcome outcome = answers.await("expensive");
  EXPECT_EQ(outcome.status, CheckStatus::kFailed);
  EXPECT_EQ(outcome.reason, "checker failed: used up its 1 s of CPU time");
  // The order is read only after all four answers have been awaited, so its last entry is final.
  EXPECT_EQ(answers.order().back(), "expensive") << "the others waited for the expensive one";
}

TEST(ReplayChecker, AReplayLargerThanTheMemoryLimitIsAnsweredAsFailed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized checker runs without a limit of its address space";
#endif
  // 8 Mi frames of nothing: a few KB of file, over 100 MB once read.
  Replay replay = decoded(golden("easy.vexareplay"));
  replay.checkpoints.clear();
  // The recorded frames stay in front; the added ones last 1 ms each and hold no input.
  replay.frames.resize(scores_server::uploadLimits().maxFrames, ReplayFrame{1, {}});
  CheckerOptions options = realChecker(1);
  // 50,331,648 bytes, less than half of what the frames need once read.
  options.memoryBytes = 48 << 20;
  const CheckOutcome outcome = scores_server::runCheckerProcess(options.checker, encodeReplay(replay), options);
  EXPECT_EQ(outcome.status, CheckStatus::kFailed);
  EXPECT_EQ(outcome.reason, "checker failed: ran out of its memory");
}

TEST(ReplayChecker, AMisbehavingCheckerIsAnAnswerToo) {
  ScratchDir dir;
  // The doubled backslashes leave \n for the shell's printf, which makes two lines of it: a
  // well-formed answer, reused where something other than the text must fail.
  const std::string valid = "printf 'status unreadable\\nreason not a Vexa replay\\n'";
  const struct {
    const char* name;
    std::string body;
    std::string reason;
    int32_t wallMs = 60000;  // the limit the case is about, never this one
  } cases[] = {
      {"crashes", "kill -SEGV $$", "checker failed: killed by SIGSEGV"},
      {"sleeps", "exec /bin/sleep 600", "checker failed: no answer within 1000 ms", 1000},
      {"sleeps with stdout closed", "exec >&-\nexec /bin/sleep 600", "checker failed: no answer within 1000 ms", 1000},
      {"spins", "while :; do :; done", "checker failed: used up its 1 s of CPU time"},
      {"floods stdout", "exec /bin/cat /dev/zero", "checker failed: an answer longer than 8192 bytes"},
      {"prints garbage", "echo hello world", "checker failed: no status first"},
      {"stops half-way", "printf 'status reproduced\\nrules 1\\n'", "checker failed: an answer of other lines"},
      {"leaves the last line open", "printf 'status unreadable\\nreason x'", "checker failed: an answer cut off"},
      {"exits with an error", valid + "\nexit 1", "checker failed: exit status 1"},
      {"writes a file", valid + " > " + (dir.path() / "out").string(), "checker failed: killed by SIGXFSZ"},
      // Answers without reading its stdin: the server's write must not end the server.
      {"answers unasked", valid, "not a Vexa replay"},
  };
  std::vector<std::future<CheckOutcome>> outcomes;
  // A full upload, so that a checker that reads none of it leaves the pipe full.
  const std::string bytes(scores_server::kMaxReplayUploadBytes, 'x');
  // Every script is written before any runs: a file still open for writing
  // in a child forked meanwhile cannot be executed (ETXTBSY).
  std::vector<std::string> paths;
  // The name is built before the path is added, so the scripts are numbered from checker-0 in the
  // order of the cases.
  for (const auto& c : cases) paths.push_back(script(dir, "checker-" + std::to_string(paths.size()), c.body));
  for (const auto& c : cases) {
    // One outcome is added per pass, so their number is the index of the current case.
    const std::string& path = paths[outcomes.size()];
    CheckerOptions options;
    options.wallMs = c.wallMs;
    // The async policy gives each case its own thread; the default policy may put off a call until
    // get(), which would run the cases one after another. The path is copied, but the bytes are
    // shared by reference and must last until every get() has returned.
    outcomes.push_back(std::async(std::launch::async, [path, &bytes, options] {
      return scores_server::runCheckerProcess(path, bytes, options);
    }));
  }
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const CheckOutcome outcome = outcomes[i].get();
    EXPECT_EQ(outcome.reason.substr(0, cases[i].reason.size()), cases[i].reason) << cases[i].name;
    // Only the last case gives an answer that is accepted, so new failing cases belong before it.
    const CheckStatus expected = i + 1 == outcomes.size() ? CheckStatus::kUnreadable : CheckStatus::kFailed;
    EXPECT_EQ(outcome.status, expected) << cases[i].name;
  }
  const CheckOutcome missing = scores_server::runCheckerProcess((dir.path() / "none").string(), "", {});
  EXPECT_EQ(missing.status, CheckStatus::kFailed);
  EXPECT_NE(missing.reason.find("cannot start"), std::string::npos) << missing.reason;
}

TEST(ReplayChecker, TheCheckerRunsUnderItsLimitsWithNothingOfTheServers) {
  ScratchDir dir;
  // A descriptor of the server's that is not closed on exec, and an environment of its own.
  // (Above the few the shell uses itself: its command substitution reads on fd 3.)
  const int opened = open((dir.path() / "server-file").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(opened, 0);
  // Gives the lowest free descriptor from 40 up, and the duplicate is without the close-on-exec
  // flag, so an exec alone would pass it on.
  const int serverFile = fcntl(opened, F_DUPFD, 40);
  close(opened);
  ASSERT_GE(serverFile, 40);
  setenv("VEXA_CHECKER_TEST_SECRET", "the server's", 1);
  // $$ stays the process number of the script's shell even inside a command substitution, so this
  // looks at the descriptors the checker was started with.
  const std::string fd = "/proc/$$/fd/" + std::to_string(serverFile);
  const std::string checker =
      script(dir, "limits",
             "printf 'status unreadable\\nreason t=%s n=%s c=%s f=%s v=%s fd=%s env=%s\\n' \"$(ulimit -t)\" "
             "\"$(ulimit -n)\" \"$(ulimit -c)\" \"$(ulimit -f)\" \"$(ulimit -v)\" \"$([ -e " +
                 fd + " ] && echo open || echo closed)\" \"${VEXA_CHECKER_TEST_SECRET:-none}\"");
  CheckerOptions options;
  const CheckOutcome outcome = scores_server::runCheckerProcess(checker, "", options);
  // Kept open until the checker has ended; closed sooner, fd=closed would prove nothing.
  close(serverFile);
  unsetenv("VEXA_CHECKER_TEST_SECRET");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string memory = "unlimited";
#else
  // The shell reports this limit in units of 1024 bytes.
  const std::string memory = std::to_string(options.memoryBytes / 1024);
#endif
  EXPECT_EQ(outcome.reason, "t=1 n=16 c=0 f=0 v=" + memory + " fd=closed env=none");
}

TEST(ReplayChecker, AFullQueueIsRefusedAtOnceAndTheEndAnswersEveryReplay) {
  ScratchDir dir;
  const std::filesystem::path started = dir.path() / "started";
  CheckerOptions options;
  // The empty file tells the test that the script runs. The exec then puts sleep in the shell's
  // place, so a kill reaches it directly and leaves no child behind.
  options.checker = script(dir, "slow", ": > " + started.string() + "\nexec /bin/sleep 600");
  options.workers = 1;
  // With one worker, one replay runs and one waits, so the third finds no room.
  options.queue = 1;
  // Ten minutes, so that only the end of the checker can stop the script during the test.
  options.wallMs = 600000;
  Answers answers;
  {
    ReplayChecker checker(options);
    ASSERT_TRUE(checker.check("first", answers.to("running")));
    // The first is taken by the one worker once its checker has started.
    for (int i = 0; i < 6000 && !std::filesystem::exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop gives up after 6000 waits of 10 ms, about a minute. Sent before this point, the
    // second replay could find the first still in the queue's only place.
    ASSERT_TRUE(std::filesystem::exists(started));
    ASSERT_TRUE(checker.check("second", answers.to("waiting")));
    bool refusedCalled = false;
    EXPECT_FALSE(checker.check("third", [&refusedCalled](const CheckOutcome&) { refusedCalled = true; }));
    // A refusal is told by the return value alone; the callback is not called as well.
    EXPECT_FALSE(refusedCalled);
    EXPECT_EQ(answers.count(), 0u);
  }
  // Ending the checker kills the running one and answers the waiting one.
  EXPECT_EQ(answers.count(), 2u);
  EXPECT_EQ(answers.await("running").reason, "checker failed: the server is ending");
  EXPECT_EQ(answers.await("waiting").reason, "checker failed: the server is ending");
}

TEST(ReplayChecker, AnOlderRulesVersionGoesToItsOwnChecker) {
  ScratchDir dir;
  Replay older = decoded(golden("easy.vexareplay"));
  older.rulesVersion = 7;
  const std::string bytes = encodeReplay(older);
  CheckerOptions options = realChecker(1);
  options.checkersDir = dir.path().string();
  Answers answers;
  {
    ReplayChecker checker(options);
    ASSERT_TRUE(checker.check(bytes, answers.to("no older checker")));
    // The directory is still empty, so no program for rules 7 can be found.
    EXPECT_EQ(answers.await("no older checker").status, CheckStatus::kUnknownRules);
    // Added while the ReplayChecker is already running, so the program must be looked for when a
    // replay needs it and not only at the start. The script ignores the replay's content and
    // prints a fixed answer, whose score of 5 shows below that it was the one asked.
    script(dir, "vexa-replay-check-r7",
           "cat > /dev/null\nprintf 'status reproduced\\nrules 7\\ndata 0000000000000001\\nseed 0000000000000002\\n"
           "token -\\ndifficulty 0\\nclaim 5 2 100\\nplayed-ms 2000\\nresult 5 2 100\\n'");
    ASSERT_TRUE(checker.check(bytes, answers.to("older checker")));
    // Awaited inside the block, since ending the checker first could stop the script and give a
    // failure in its place.
    answers.await("older checker");
  }
  const CheckOutcome outcome = answers.await("older checker");
  EXPECT_EQ(outcome.status, CheckStatus::kReproduced) << outcome.reason;
  EXPECT_EQ(outcome.facts.rulesVersion, 7u);
  EXPECT_EQ(outcome.score, 5);
}

}  // namespace
