#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

struct Outcome {
  int status;
  int level;
  std::string out, err;
};

Outcome run(std::vector<const char*> args, const char* variable = nullptr) {
  args.insert(args.begin(), "vexa");
  std::ostringstream out, err;
  const CommandLineChoice choice = readCommandLine(static_cast<int>(args.size()), args.data(), variable, out, err);
  return {choice.exitStatus, choice.logLevel, out.str(), err.str()};
}

TEST(CommandLine, TheLogLevelComesFromTheOptionElseTheVariable) {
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
    std::string what = c.variable ? std::string("VEXA_LOG_LEVEL=") + c.variable : "no variable";
    for (const char* a : c.args) what += std::string(" ") + a;
    SCOPED_TRACE(what);
    const Outcome got = run(c.args, c.variable);
    EXPECT_EQ(got.status, c.status);
    if (c.status < 0) {
      EXPECT_EQ(got.level, c.level);
    }
    EXPECT_EQ(!got.err.empty(), c.complains) << got.err;
  }
}

TEST(CommandLine, HelpNamesTheLogLevel) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vexa [--help] [--version] [--log-level N] [--replay FILE | --verify FILE]\n", 0), 0u)
      << help.out;
  EXPECT_NE(help.out.find("VEXA_LOG_LEVEL"), std::string::npos);
  const Outcome bad = run({"--log-level", "high"});
  EXPECT_EQ(bad.err,
            "vexa: --log-level wants a level from 0 to 9. Usage: vexa [--help] [--version] [--log-level N] [--replay "
            "FILE | --verify FILE]\n");
}

TEST(CommandLine, AReplayIsWatchedOrVerifiedFromItsFile) {
  using Mode = CommandLineChoice::Mode;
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
    const CommandLineChoice choice = readCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr, out, err);
    EXPECT_EQ(choice.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(choice.mode, c.mode) << c.args[0];
    EXPECT_EQ(choice.replayFile, c.file) << c.args[0];
    EXPECT_EQ(err.str().empty(), c.status != 2) << err.str();
  }
  EXPECT_NE(run({"--help"}).out.find("--verify FILE"), std::string::npos);
}

}  // namespace
