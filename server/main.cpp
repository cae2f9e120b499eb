// vexa-scores: the score server the game submits to and whose page the
// menu's Web scores item opens. Start-up: flags, database, font, socket;
// then serve until SIGTERM or SIGINT, finish what is in flight, close.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Config.h"
#include "ScoreServer.h"
#include "Storage.h"

namespace {

constexpr const char* kFontFile = "fonts/squareunique.ttf";

// The game's data folder: the one named on the command line, else the
// first of data/ beside the program, one folder up, or in the working folder.
std::filesystem::path findDataDir(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  for (const std::filesystem::path& candidate :
       {program.parent_path() / "data", program.parent_path().parent_path() / "data", std::filesystem::path("data")})
    if (std::filesystem::exists(candidate / kFontFile, error)) return candidate;
  return "data";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Hides any password of a connection URL before it is printed.
std::string shownLocation(const std::string& location) {
  const size_t scheme = location.find("://");
  const size_t at = location.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return location;
  const size_t colon = location.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return location;
  return location.substr(0, colon + 1) + "***" + location.substr(at);
}

}  // namespace

int main(const int argc, char** const argv) {
  const scores_server::ParsedArguments parsed = scores_server::parseArguments(argc, argv);
  if (!parsed.run) {
    std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  const scores_server::ServerConfig& config = parsed.config;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Signals are taken by one waiting thread, so every other thread runs undisturbed.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  // The password is joined here, in memory only: config.database stays free of it for every message.
  std::string connection;
  if (!scores_server::databaseConnection(config, std::getenv("CREDENTIALS_DIRECTORY"), connection, error)) {
    std::fprintf(stderr, "vexa-scores: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<scores_server::Storage> storage =
      scores_server::openStorage(connection, std::min(config.threads, 32), error);
  if (!storage) {
    std::fprintf(stderr, "vexa-scores: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path fontPath = findDataDir(config.dataDir) / kFontFile;
  std::string font = readFile(fontPath);
  if (font.empty())
    std::fprintf(stderr, "vexa-scores: no font at %s; the page falls back to monospace\n", fontPath.c_str());

  scores_server::ScoreServer server(config, *storage, std::move(font), stdout);
  if (!server.bind(error)) {
    std::fprintf(stderr, "vexa-scores: %s\n", error.c_str());
    return 1;
  }
  std::printf("vexa-scores: listening on %s:%d, database %s\n", config.host.c_str(), server.port(),
              shownLocation(config.database).c_str());

  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  server.run();
  // run() also ends when the socket fails; the waiter must not outlive main.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  storage.reset();  // closes the database (SQLite folds its log back into the file)
  std::printf("vexa-scores: stopped\n");
  return 0;
}
