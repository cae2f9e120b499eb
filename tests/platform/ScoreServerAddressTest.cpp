#include "platform/ScoreServerAddress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "support/TestSupport.h"

using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The three places a game may be told its server, each absent (nullptr) or
// holding the given text: data/scoreserver.txt in the game's folder (the
// working directory), the player's settings folder and the machine's folder.
struct Places {
  const char* gameData;
  const char* player;
  const char* machine;
};

struct AddressCase {
  const char* what;
  bool installed;  // settings in a folder of their own, not beside the game
  Places places;
  const char* expected;
};

TEST(ScoreServerAddress, ChosenFromThePlacesTheGameIsTold) {
  const std::string fallback = VEXA_SCORE_SERVER;
  const AddressCase cases[] = {
      {"own folder, nothing said", false, {nullptr, nullptr, nullptr}, fallback.c_str()},
      {"own folder, its data file", false, {"127.0.0.1:8080\n", nullptr, nullptr}, "127.0.0.1:8080"},
      // A build tree never takes the address a machine's installed game uses.
      {"own folder ignores the others", false, {nullptr, "player.example\n", "machine.example\n"}, fallback.c_str()},
      {"installed, nothing said", true, {nullptr, nullptr, nullptr}, fallback.c_str()},
      {"installed, the player's", true, {nullptr, "player.example:81\r\n", "machine.example\n"}, "player.example:81"},
      {"installed, the machine's", true, {nullptr, nullptr, "machine.example\n"}, "machine.example"},
      // Nothing under the installed data counts: writing there is for the package alone.
      {"installed ignores its data folder", true, {"data.example\n", nullptr, nullptr}, fallback.c_str()},
      {"comments and blanks before the address",
       true,
       {nullptr, nullptr, "# the server for this machine\n\n  \t\n  [::1]:8080  \n"},
       "[::1]:8080"},
      {"blank lines written on Windows",
       true,
       {nullptr, "\r\n \r\n# mine\r\nplayer.example\r\n", nullptr},
       "player.example"},
      {"only comments: the default",
       true,
       {nullptr, nullptr, "# host[:port]\n#scores.example.org\n"},
       fallback.c_str()},
      {"a path or query names nothing",
       true,
       {nullptr, "evil.example/x?y=1\n", "machine.example\n"},
       "machine.example"},
      {"an empty player's file names nothing", true, {nullptr, "", "machine.example\n"}, "machine.example"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir game;
    TempDir player;
    TempDir machine;
    ScopedWorkingDirectory cwd(game.path());
    if (c.places.gameData) {
      std::filesystem::create_directory(game.file("data"));
      writeFile(game.file("data/scoreserver.txt"), c.places.gameData);
    }
    if (c.places.player) writeFile(player.file("scoreserver.txt"), c.places.player);
    if (c.places.machine) writeFile(machine.file("scoreserver.txt"), c.places.machine);
    const std::string settingsFolder = c.installed ? player.path() + "/" : "";
    EXPECT_EQ(platform::scoreServerAddressIn(platform::scoreServerAddressFiles(settingsFolder, machine.path() + "/")),
              c.expected);
  }
}

TEST(ScoreServerAddress, TheRunningGameAsksItsOwnSettingsFolderThenEtc) {
  TempDir config;
  const std::string settings = config.path() + "/vexa/";
  platform::GameFolders folders;
  folders.settings = settings;
  std::string error;
  ASSERT_TRUE(platform::useGameFolders(folders, error)) << error;
  EXPECT_EQ(platform::scoreServerAddressFiles(settings, platform::kSystemSettingsFolder),
            (std::vector<std::string>{settings + "scoreserver.txt", "/etc/vexa/scoreserver.txt"}));
  writeFile(settings + "scoreserver.txt", "# mine\nplayer.example:9\n");
  EXPECT_EQ(platform::scoreServerAddress(), "player.example:9");

  // Back to a game that keeps its files beside itself, as the other tests expect.
  ASSERT_TRUE(platform::useGameFolders(platform::GameFolders{}, error)) << error;
  TempDir game;
  ScopedWorkingDirectory cwd(game.path());
  std::filesystem::create_directory(game.file("data"));
  writeFile(game.file("data/scoreserver.txt"), "beside.example\n");
  EXPECT_EQ(platform::scoreServerAddress(), "beside.example");
}

}  // namespace
