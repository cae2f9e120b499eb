#pragma once
// Where scores are sent and the web score pages live: host[:port].
//
// A game that keeps its files beside itself (a build tree, an unpacked folder
// the player may write) reads data/scoreserver.txt there and nothing else.
// An installed game reads scoreserver.txt in the player's settings folder
// ($XDG_CONFIG_HOME/vexa/, by default ~/.config/vexa/), then the machine's
// /etc/vexa/scoreserver.txt; nothing under its installed data is ever
// written or asked. The first file that names an address wins; without one,
// the build's default (VEXA_SCORE_SERVER, under the reserved .invalid domain
// until a real server exists).
//
// In each file the first line that is neither blank nor a # comment is the
// address. Only a plain host[:port] counts, so a file cannot smuggle a path or
// query into the URL; a file whose line is anything else names nothing.
#include <string>
#include <vector>

namespace platform {

// The machine-wide folder of an installed game's settings.
constexpr const char* kSystemSettingsFolder = "/etc/vexa/";

// The files asked, in order, for a game whose own settings live in
// settingsFolder: empty for a game that keeps its files beside itself (the
// working directory), else a folder ending in '/'; systemFolder likewise.
std::vector<std::string> scoreServerAddressFiles(const std::string& settingsFolder, const std::string& systemFolder);

// The address the first of these files names, else the build's default.
std::string scoreServerAddressIn(const std::vector<std::string>& files);

// True when the address can name no server: empty, or a host under the
// reserved .invalid domain (the build's default), which never resolves.
bool namesNoServer(const std::string& hostAndPort);

// The running game's: its settings folder as chosen at start (ownFilePath)
// and kSystemSettingsFolder.
std::string scoreServerAddress();

}  // namespace platform
