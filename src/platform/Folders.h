#pragma once
// Where the game reads its data and keeps the three files it writes
// (user.xml, scores.xml, runtime.log).
//
// A game whose data/ sits beside its executable in a folder it may write (a
// build tree, an unpacked folder) keeps everything there. Otherwise it is
// installed: the data is read from the installed data folder (or from beside
// the executable, for an unpacked folder the player cannot write) and the
// files go to the XDG base folders, each under vexa/.
#include <optional>
#include <string>

namespace platform {

enum class OwnFile { Settings, Scores, Log };

struct GameFolders {
  std::string dataRoot;  // holds data/; becomes the working directory
  // Folders of user.xml, scores.xml and runtime.log: each empty (the working
  // directory) or an absolute path ending in '/'.
  std::string settings;
  std::string scores;
  std::string log;
};

// What the choice depends on, read from the process by readFolderFacts.
struct FolderFacts {
  std::string executableFolder;
  bool dataBesideExecutable = false;      // executableFolder/data is a folder
  bool executableFolderWritable = false;  // files may be made there
  std::string installedDataRoot;          // the installed folder holding data/, empty when none does
  std::optional<std::string> configHome;  // $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME
  std::optional<std::string> dataHome;    // (nullopt when unset)
  std::optional<std::string> stateHome;
  std::string home;  // $HOME, else the home of the user's account
};

// One XDG base folder: the variable's value when it is an absolute path (an
// unset, empty or relative value is ignored, as the XDG rules ask), else
// home + fallback (e.g. "/.config"); empty when home is not absolute either.
std::string xdgBaseFolder(const std::optional<std::string>& value, const std::string& home, const char* fallback);

// The rules above. False, with a one-line reason, when an installed game finds
// no home folder for its files.
bool chooseGameFolders(const FolderFacts& facts, GameFolders& folders, std::string& error);

// Facts of the running process: its own path (of any length the system gives),
// its environment and the install location compiled in. False, with a one-line
// reason, when the executable's own path cannot be read.
bool readFolderFacts(FolderFacts& facts, std::string& error);

// Creates the folders for the written files (mode 0700, parents included)
// and makes ownFilePath and enterDataFolder use them. False, with a one-line
// reason, when one of them cannot be made.
bool useGameFolders(const GameFolders& folders, std::string& error);

// Full name of one of the written files: the bare name (in the working
// directory) until useGameFolders was called.
std::string ownFilePath(OwnFile file);

// The folder of the kept replays, ending in '/': replays/ beside scores.xml
// (in the working directory for a build tree, $XDG_DATA_HOME/vexa/replays/
// when installed). Not made here: a game start writes nothing, and the first
// replay saved makes it.
std::string replaysFolder();

// Makes the data root the working directory: the one given to useGameFolders,
// else (none given, or an empty one) the executable's own folder. False when it could not.
bool enterDataFolder();

// Creates `path` and its missing parents with the given mode; true when it is a folder afterwards.
bool makeFolders(const std::string& path, unsigned mode);

}  // namespace platform
