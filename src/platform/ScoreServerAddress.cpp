/*
 * Settles which host[:port] the scores go to: it lists the files that may name one, takes the
 * first usable line among them, and falls back on a compiled-in address. Folders and paths come in
 * as arguments up to the last function, which supplies the running game's own. Nothing is cached,
 * so each call reads the files again.
 */
#include "platform/ScoreServerAddress.h"

#include <cctype>
#include <fstream>

#include "platform/Folders.h"

#ifndef VEXA_SCORE_SERVER
#define VEXA_SCORE_SERVER "scores.vexa.invalid"
#endif

namespace platform {

namespace {

constexpr const char* kFileName = "scoreserver.txt";

// The address one file names; empty when it names none (or does not exist).
std::string addressIn(const std::string& path) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const size_t start = line.find_first_not_of(" \t\r");
    // Skipping blank lines here also guarantees that front() below has a character to read.
    if (start == std::string::npos) continue;
    line.erase(0, start);
    if (line.front() == '#') continue;
    line.erase(line.find_last_not_of(" \t\r") + 1);
    const bool plain = line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
                       std::string::npos;
    return plain ? line : std::string();
  }
  return {};
}

}  // namespace

std::vector<std::string> scoreServerAddressFiles(const std::string& settingsFolder, const std::string& systemFolder) {
  if (settingsFolder.empty()) return {std::string("data/") + kFileName};
  return {settingsFolder + kFileName, systemFolder + kFileName};
}

std::string scoreServerAddressIn(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::string address = addressIn(file);
    if (!address.empty()) return address;
  }
  return VEXA_SCORE_SERVER;
}

bool namesNoServer(const std::string& hostAndPort) {
  std::string host = hostAndPort;
  // A bracketed or bare IPv6 address is a literal, never a name.
  if (host.find(':') != host.rfind(':') || (!host.empty() && host.front() == '[')) return false;
  // At most one colon is left, so this drops a port; without one, find gives npos and the whole
  // text stays.
  host = host.substr(0, host.find(':'));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A final dot marks a fully qualified name and would defeat the suffix test.
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host.empty() || host == "invalid" || host.ends_with(".invalid");
}

std::string scoreServerAddress() {
  const std::string settings = ownFilePath(OwnFile::Settings);
  // Without a slash, npos + 1 wraps to 0, the folder is empty and the data/ file is asked.
  const std::string settingsFolder = settings.substr(0, settings.rfind('/') + 1);
  return scoreServerAddressIn(scoreServerAddressFiles(settingsFolder, kSystemSettingsFolder));
}

}  // namespace platform
