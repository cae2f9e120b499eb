/*
 * Decides where the game reads its data and where it keeps its settings, scores and log, then
 * hands out those paths. readFolderFacts collects what the machine looks like, chooseGameFolders
 * turns those facts into folders without touching the system, and useGameFolders creates the
 * folders and stores the choice in one shared variable. The path functions at the end read that
 * variable, so useGameFolders has to succeed before they reflect the choice.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

// Where `cmake --install` puts the data, absolute and as seen from the
// executable's folder (so an install moved elsewhere as a whole still works).
#ifndef VEXA_DATA_DIR
#define VEXA_DATA_DIR "/usr/local/share/vexa"
#endif
#ifndef VEXA_DATA_FROM_BIN
#define VEXA_DATA_FROM_BIN "../share/vexa"
#endif

namespace platform {

namespace {
constexpr const char* kSubfolder = "vexa/";

// Written without a lock, while logging threads read it through ownFilePath, so set it before
// other threads log.
GameFolders chosen;

bool isFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // Unset (nullopt) stays distinct from set but empty here; the callers treat both as not given.
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

// Returns an absolute value as it stands. An unset, empty or relative one gives way to home plus
// fallback, and an empty result means neither was usable. The fallback starts with a slash, so one
// trailing slash of home is dropped: "/home/player/" with "/.config" gives "/home/player/.config".
std::string xdgBaseFolder(const std::optional<std::string>& value, const std::string& home, const char* fallback) {
  if (value && !value->empty() && value->front() == '/') return *value;
  if (home.empty() || home.front() != '/') return {};
  return (home.back() == '/' ? home.substr(0, home.size() - 1) : home) + fallback;
}

// Data beside a writable executable keeps everything together: only dataRoot is set. Installed
// data always leads to the XDG folders, even if the executable's folder is writable. On failure
// dataRoot may already be filled in.
bool chooseGameFolders(const FolderFacts& facts, GameFolders& folders, std::string& error) {
  folders = GameFolders{};
  if (facts.dataBesideExecutable && facts.executableFolderWritable) {
    folders.dataRoot = facts.executableFolder;
    return true;
  }
  if (facts.dataBesideExecutable || facts.installedDataRoot.empty()) {
    // An unpacked folder the player cannot write; or no data anywhere, where
    // the game reports each missing file as it would beside its executable.
    folders.dataRoot = facts.executableFolder;
    if (!facts.dataBesideExecutable && facts.executableFolderWritable) return true;
  } else {
    folders.dataRoot = facts.installedDataRoot;
  }
  const std::string config = xdgBaseFolder(facts.configHome, facts.home, "/.config");
  const std::string data = xdgBaseFolder(facts.dataHome, facts.home, "/.local/share");
  const std::string state = xdgBaseFolder(facts.stateHome, facts.home, "/.local/state");
  if (config.empty() || data.empty() || state.empty()) {
    error = "no folder for the settings and scores: HOME is not an absolute path and the XDG folders are not set";
    return false;
  }
  // The closing slash matters, as ownFilePath appends bare file names: "/home/player/.config"
  // becomes "/home/player/.config/vexa/".
  folders.settings = withSlash(config) + kSubfolder;
  folders.scores = withSlash(data) + kSubfolder;
  folders.log = withSlash(state) + kSubfolder;
  return true;
}

bool readFolderFacts(FolderFacts& facts, std::string& error) {
  facts = FolderFacts{};
  // executableFolder signals failure only by an empty string; clearing errno keeps an older error
  // out of the message.
  errno = 0;
  facts.executableFolder = executableFolder();
  if (facts.executableFolder.empty()) {
    error = std::string("cannot find the game's own folder (/proc/self/exe: ") +
            (errno ? std::strerror(errno) : "no path") + ")";
    return false;
  }
  facts.dataBesideExecutable = isFolder(facts.executableFolder + "/data");
  facts.executableFolderWritable = access(facts.executableFolder.c_str(), W_OK) == 0;
  // The first root with a data subfolder wins, so the copy next to the binary comes before the
  // fixed path.
  for (const std::string& root : {facts.executableFolder + "/" + VEXA_DATA_FROM_BIN, std::string(VEXA_DATA_DIR)}) {
    if (isFolder(root + "/data")) {
      facts.installedDataRoot = root;
      break;
    }
  }
  facts.configHome = environment("XDG_CONFIG_HOME");
  facts.dataHome = environment("XDG_DATA_HOME");
  facts.stateHome = environment("XDG_STATE_HOME");
  if (const auto home = environment("HOME"); home && !home->empty()) {
    facts.home = *home;
  } else if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) {
    facts.home = account->pw_dir;
  }
  return true;
}

// Creates each level in turn: "/a/b/" tries "/a", "/a/b" and "/a/b/". The search starts at 1 so
// that the leading slash yields no empty part. EEXIST is also what a plain file gives, hence the
// folder check at the end.
bool makeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return isFolder(path);
}

bool useGameFolders(const GameFolders& folders, std::string& error) {
  for (const std::string* folder : {&folders.settings, &folders.scores, &folders.log}) {
    // An empty path needs no folder. Mode 0700 applies only to folders made here, missing parents
    // included; if one fails, the earlier choice stays in force.
    if (!folder->empty() && !makeFolders(*folder, 0700)) {
      error = "cannot create " + *folder + ": " + std::strerror(errno);
      return false;
    }
  }
  chosen = folders;
  return true;
}

std::string ownFilePath(OwnFile file) {
  switch (file) {
    case OwnFile::Settings:
      return chosen.settings + "user.xml";
    case OwnFile::Scores:
      return chosen.scores + "scores.xml";
    case OwnFile::Log:
      return chosen.log + "runtime.log";
  }
  return {};
}

std::string replaysFolder() { return chosen.scores + "replays/"; }

bool enterDataFolder() {
  if (chosen.dataRoot.empty()) return enterExecutableFolder();
  return chdir(chosen.dataRoot.c_str()) == 0;
}

}  // namespace platform
