/*
 * Checks how the game decides where its data is read and where its settings, scores and log are
 * written. The decision is tested as plain functions of given values: first the rule for a single
 * XDG base folder, then the choice made from a whole FolderFacts. The last test applies a choice
 * with useGameFolders, which creates real folders and sets the paths that ownFilePath and
 * replaysFolder return afterwards. That setting is shared by the whole process, so the test ends
 * by putting the default back.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/TestSupport.h"

using platform::FolderFacts;
using platform::GameFolders;
using testing_support::TempDir;

namespace {

// An absolute value wins even when there is no home. Otherwise the suffix is joined to the home
// with a single slash, so "/home/ria/" gives "/home/ria/.config" and "/" gives "/.config". A home
// that is empty or relative yields an empty string, meaning no folder could be found.
TEST(Folders, XdgBaseFolderTakesOnlyAbsoluteValues) {
  struct Case {
    std::optional<std::string> value;
    std::string home;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/home/ria", "/home/ria/.config"},
      {"", "/home/ria", "/home/ria/.config"},
      {"relative/config", "/home/ria", "/home/ria/.config"},
      {"~/config", "/home/ria", "/home/ria/.config"},
      {"/srv/cfg", "/home/ria", "/srv/cfg"},
      {"/srv/cfg", "", "/srv/cfg"},
      {std::nullopt, "/home/ria/", "/home/ria/.config"},
      {std::nullopt, "/", "/.config"},
      {std::nullopt, "", ""},
      {"", "home/ria", ""},
  };
  for (const Case& c : cases) {
    // Quotes set values, so that an empty variable and an unset one can be told apart in a failure
    // message.
    SCOPED_TRACE((c.value ? "'" + *c.value + "'" : std::string("unset")) + " home '" + c.home + "'");
    EXPECT_EQ(platform::xdgBaseFolder(c.value, c.home, "/.config"), c.expected);
  }
}

// Leaves the three XDG variables at their defaults, so the expected folders come from the home
// alone.
FolderFacts facts(bool dataBeside, bool writable, const std::string& installed) {
  FolderFacts f;
  f.executableFolder = "/opt/vexa";
  f.dataBesideExecutable = dataBeside;
  f.executableFolderWritable = writable;
  f.installedDataRoot = installed;
  f.home = "/home/ria";
  return f;
}

TEST(Folders, WhereTheDataIsReadAndTheFilesGo) {
  // Empty settings, scores and log folders mean the files are named relative to the working
  // directory.
  const GameFolders beside{"/opt/vexa", "", "", ""};
  const GameFolders xdgFromExe{"/opt/vexa", "/home/ria/.config/vexa/", "/home/ria/.local/share/vexa/",
                               "/home/ria/.local/state/vexa/"};
  GameFolders installed = xdgFromExe;
  // Only the data root differs from xdgFromExe. The ".." is expected back as given, since the
  // paths are compared as text.
  installed.dataRoot = "/usr/games/../share/vexa";
  // Data beside the executable beats an installed copy, but the player's files stay there only if
  // the folder is writable. Without data beside it, an installed root sends the files to the XDG
  // folders even when the executable's folder could be written. With neither, writability alone
  // decides.
  struct Case {
    const char* what;
    FolderFacts facts;
    GameFolders expected;
  } cases[] = {
      {"build tree or unpacked folder", facts(true, true, ""), beside},
      {"build tree on a machine with the game installed", facts(true, true, "/usr/games/../share/vexa"), beside},
      {"unpacked folder the player cannot write", facts(true, false, "/usr/games/../share/vexa"), xdgFromExe},
      {"installed", facts(false, false, "/usr/games/../share/vexa"), installed},
      {"installed where the player may write (root, ~/.local)", facts(false, true, "/usr/games/../share/vexa"),
       installed},
      {"no data anywhere, writable folder", facts(false, true, ""), beside},
      {"no data anywhere, read-only folder", facts(false, false, ""), xdgFromExe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolders got;
    std::string error;
    ASSERT_TRUE(platform::chooseGameFolders(c.facts, got, error)) << error;
    EXPECT_EQ(got.dataRoot, c.expected.dataRoot);
    EXPECT_EQ(got.settings, c.expected.settings);
    EXPECT_EQ(got.scores, c.expected.scores);
    EXPECT_EQ(got.log, c.expected.log);
  }
}

TEST(Folders, XdgVariablesAndAMissingHome) {
  // Installed and not writable, so the XDG folders are in use. Each variable is judged by itself:
  // the absolute one is taken without doubling its slash, while the relative and the empty one
  // fall back to the home.
  FolderFacts f = facts(false, false, "/usr/share/vexa");
  f.configHome = "/cfg/";
  f.dataHome = "relative";
  f.stateHome = "";
  GameFolders got;
  std::string error;
  ASSERT_TRUE(platform::chooseGameFolders(f, got, error));
  EXPECT_EQ(got.settings, "/cfg/vexa/");
  EXPECT_EQ(got.scores, "/home/ria/.local/share/vexa/");
  EXPECT_EQ(got.log, "/home/ria/.local/state/vexa/");

  // Without a home, the three variables alone will do; one missing is an error.
  f.home = "";
  // configHome still holds "/cfg/" from above, so all three are now absolute.
  f.dataHome = "/data";
  f.stateHome = "/state";
  ASSERT_TRUE(platform::chooseGameFolders(f, got, error));
  EXPECT_EQ(got.scores, "/data/vexa/");
  EXPECT_EQ(got.log, "/state/vexa/");
  // With no home either, the log folder has nothing to be derived from, and the error must name
  // HOME.
  f.stateHome.reset();
  EXPECT_FALSE(platform::chooseGameFolders(f, got, error));
  EXPECT_NE(error.find("HOME"), std::string::npos) << error;
  // A game kept beside its executable never needs a home.
  f.dataBesideExecutable = f.executableFolderWritable = true;
  EXPECT_TRUE(platform::chooseGameFolders(f, got, error));
}

TEST(Folders, FilesGoWhereTheyWereSentAndTheFoldersAreMadePrivate) {
  TempDir dir;
  const GameFolders folders{dir.path(), dir.path() + "/config/vexa/", dir.path() + "/share/vexa/",
                            dir.path() + "/a/b/state/vexa/"};
  std::string error;
  ASSERT_TRUE(platform::useGameFolders(folders, error)) << error;
  EXPECT_EQ(platform::ownFilePath(platform::OwnFile::Settings), dir.path() + "/config/vexa/user.xml");
  EXPECT_EQ(platform::ownFilePath(platform::OwnFile::Scores), dir.path() + "/share/vexa/scores.xml");
  EXPECT_EQ(platform::ownFilePath(platform::OwnFile::Log), dir.path() + "/a/b/state/vexa/runtime.log");
  // The replays go beside the scores, in a folder the first saved replay makes.
  EXPECT_EQ(platform::replaysFolder(), dir.path() + "/share/vexa/replays/");
  EXPECT_FALSE(testing_support::fileExists(platform::replaysFolder()));
  // "/a" is a parent made on the way to the log folder; it must be as private as the folders asked
  // for.
  for (const char* made : {"/config/vexa", "/a", "/a/b/state/vexa"}) {
    struct stat info {};
    ASSERT_EQ(stat((dir.path() + made).c_str(), &info), 0) << made;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }

  // A file in the way: a clear reason, and the earlier folders stay in force.
  testing_support::writeFile(dir.file("blocked"), "x");
  // Only the log folder changes, to one beneath a regular file, where no folder can be created.
  GameFolders blocked = folders;
  blocked.log = dir.path() + "/blocked/vexa/";
  EXPECT_FALSE(platform::useGameFolders(blocked, error));
  EXPECT_NE(error.find(dir.path() + "/blocked/vexa/"), std::string::npos) << error;
  EXPECT_EQ(platform::ownFilePath(platform::OwnFile::Log), dir.path() + "/a/b/state/vexa/runtime.log");

  // Default folders are all empty, which restores bare file names for whatever runs next in this
  // process.
  ASSERT_TRUE(platform::useGameFolders(GameFolders{}, error));
  EXPECT_EQ(platform::ownFilePath(platform::OwnFile::Settings), "user.xml");
  EXPECT_EQ(platform::replaysFolder(), "replays/");  // beside the executable, the working directory
}

}  // namespace
