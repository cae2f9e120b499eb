/*
 * Checks how arguments and environment values become a choice of log level, frame cap and replay
 * mode. Most cases pass through one helper, which hands the variables' values in as plain strings
 * and captures both output streams, so they leave the process environment alone. The first test
 * instead sets the real variable and reads the threshold in force, both shared by the whole
 * process, so it has to put them back. An exit status of -1 means the program goes on, 0 that help
 * was shown, and 2 that the arguments were refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/Log.h"

namespace {

// run() fills this by position, so the order of the fields must match its return statement.
struct Outcome {
  int status;
  int level;
  std::string out, err;
  bool frameCap;
};

// Null stands for an unset variable. The vector is taken by value, so putting the program name in
// front leaves the caller's table unchanged. No null pointer follows the last argument: the count
// alone marks the end.
Outcome run(std::vector<const char*> args, const char* variable = nullptr, const char* noFrameCap = nullptr) {
  args.insert(args.begin(), "vexa");
  std::ostringstream out, err;
  const CommandLineChoice choice =
      readCommandLine(static_cast<int>(args.size()), args.data(), variable, out, err, noFrameCap);
  return {choice.exitStatus, choice.logLevel, out.str(), err.str(), choice.frameCap};
}

// The lowest level is a level like the others: 0 from either place is the threshold in force.
TEST(CommandLine, LevelZeroFromTheOptionOrTheVariableIsTheThresholdInForce) {
  std::ostringstream out, err;
  const char* const withOption[] = {"vexa", "--log-level", "0"};
  // A value inherited from the shell would otherwise be present beside the option.
  unsetenv("VEXA_LOG_LEVEL");
  EXPECT_EQ(handleCommandLine(3, withOption, out, err).exitStatus, -1) << err.str();
  EXPECT_EQ(logThresholdInForce(), 0);
  // Takes back the 0 chosen by the option; left in force, it would let the second half pass even
  // if the variable were ignored.
  chooseLogThreshold(-1);
  const char* const bare[] = {"vexa"};
  setenv("VEXA_LOG_LEVEL", "0", 1);
  EXPECT_EQ(handleCommandLine(1, bare, out, err).exitStatus, -1) << err.str();
  EXPECT_EQ(logThresholdInForce(), 0);
  unsetenv("VEXA_LOG_LEVEL");
  chooseLogThreshold(-1);
}

TEST(CommandLine, TheLogLevelComesFromTheOptionElseTheVariable) {
  // A bad variable only complains and the program goes on, while a bad option ends it with 2. The
  // variable is checked even when the option wins: "junk" beside --log-level 2 gives level 2 and a
  // complaint.
  const struct {
    std::vector<const char*> args;
    const char* variable;
    int status, level;
    bool complains;
  } cases[] = {
      {{}, nullptr, -1, -1, false},
      {{}, "", -1, -1, false},
      {{}, "1", -1, 1, false},
      {{}, "0", -1, 0, false},
      {{}, "9", -1, 9, false},
      {{}, "10", -1, -1, true},
      {{}, "x", -1, -1, true},
      {{}, "-1", -1, -1, true},
      {{"--log-level", "1"}, nullptr, -1, 1, false},
      {{"--log-level", "3"}, "1", -1, 3, false},
      {{"--log-level", "2"}, "junk", -1, 2, true},
      {{"--log-level"}, nullptr, 2, -1, true},
      {{"--log-level", "12"}, nullptr, 2, -1, true},
      {{"--log-level", ""}, nullptr, 2, -1, true},
      {{"--log-level", "1", "--help"}, nullptr, 2, 1, true},
      {{"--help"}, "1", 0, 1, false},
  };
  for (const auto& c : cases) {
    // A null pointer must not be appended to a string, so an unset variable gets its own words.
    std::string what = c.variable ? std::string("VEXA_LOG_LEVEL=") + c.variable : "no variable";
    for (const char* a : c.args) what += std::string(" ") + a;
    SCOPED_TRACE(what);
    const Outcome got = run(c.args, c.variable);
    EXPECT_EQ(got.status, c.status);
    // The level counts only when the program goes on; in rows with status 0 or 2 the listed level
    // is not compared.
    if (c.status < 0) {
      EXPECT_EQ(got.level, c.level);
    }
    EXPECT_EQ(!got.err.empty(), c.complains) << got.err;
  }
}

// --no-frame-cap goes with the other options in any place; the variable
// turns the cap off only with 1.
TEST(CommandLine, TheFrameCapIsOffByTheOptionOrTheVariable) {
  const struct {
    std::vector<const char*> args;
    const char* variable;
    int status;
    bool frameCap, complains;
  } cases[] = {
      {{}, nullptr, -1, true, false},
      {{"--no-frame-cap"}, nullptr, -1, false, false},
      {{"--no-frame-cap", "--log-level", "1"}, nullptr, -1, false, false},
      {{"--log-level", "1", "--no-frame-cap"}, nullptr, -1, false, false},
      {{"--no-frame-cap", "--help"}, nullptr, 0, false, false},
      {{"--no-frame-cap", "junk"}, nullptr, 2, false, true},
      {{"--replay", "game.vexareplay", "--no-frame-cap"}, nullptr, -1, false, false},
      {{"--no-frame-cap=1"}, nullptr, 2, true, true},
      {{}, "1", -1, false, false},
      {{}, "0", -1, true, false},
      {{}, "", -1, true, false},
      {{}, "yes", -1, true, true},
      {{"--no-frame-cap"}, "0", -1, false, false},
  };
  for (const auto& c : cases) {
    std::string what = c.variable ? std::string("VEXA_NO_FRAME_CAP=") + c.variable : "no variable";
    for (const char* a : c.args) what += std::string(" ") + a;
    SCOPED_TRACE(what);
    const Outcome got = run(c.args, nullptr, c.variable);
    EXPECT_EQ(got.status, c.status);
    // Compared whatever the status: in "--no-frame-cap junk" the option has already taken effect
    // when junk is refused, whereas "--no-frame-cap=1" is refused whole and leaves the cap on.
    EXPECT_EQ(got.frameCap, c.frameCap);
    EXPECT_EQ(!got.err.empty(), c.complains) << got.err;
  }
}

TEST(CommandLine, HelpNamesTheLogLevelAndTheFrameCap) {
  const std::string usage =
      "Usage: vexa [--help] [--version] [--log-level N] [--no-frame-cap] [--replay FILE | --verify FILE]\n";
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only there, so the help must begin with the
  // usage line.
  EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
  for (const char* named : {"VEXA_LOG_LEVEL", "--no-frame-cap", "VEXA_NO_FRAME_CAP=1"})
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
  const Outcome bad = run({"--log-level", "high"});
  EXPECT_EQ(bad.err, "vexa: --log-level wants a level from 0 to 9. " + usage);
}

TEST(CommandLine, AReplayIsWatchedOrVerifiedFromItsFile) {
  using Mode = CommandLineChoice::Mode;
  // Refused arguments leave the mode at kPlay and the file empty, even where a valid file came
  // first, as in "--verify a b".
  const struct {
    std::vector<const char*> args;
    int status;
    Mode mode;
    const char* file;
  } cases[] = {
      {{"--replay", "game.vexareplay"}, -1, Mode::kReplay, "game.vexareplay"},
      {{"--verify", "/tmp/a b.vexareplay"}, -1, Mode::kVerify, "/tmp/a b.vexareplay"},
      {{"--verify"}, 2, Mode::kPlay, ""},
      {{"--replay", ""}, 2, Mode::kPlay, ""},
      {{"--verify", "a", "b"}, 2, Mode::kPlay, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    std::vector<const char*> argv = {"vexa"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Called directly because Outcome carries neither mode nor file.
    const CommandLineChoice choice = readCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr, out, err);
    EXPECT_EQ(choice.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(choice.mode, c.mode) << c.args[0];
    EXPECT_EQ(choice.replayFile, c.file) << c.args[0];
    EXPECT_EQ(err.str().empty(), c.status != 2) << err.str();
  }
  EXPECT_NE(run({"--help"}).out.find("--verify FILE"), std::string::npos);
}

}  // namespace
