// vexa-scores: the score server the game submits to and whose page the
// menu's Web scores item opens. Start-up: flags, database, font, socket;
// then serve until SIGTERM or SIGINT, finish what is in flight, close.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

  // Every connection is a descriptor: let as many be open as the server admits.
  rlimit files{};
  const rlim_t wanted = static_cast<rlim_t>(config.maxConnections) + 64;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
    files.rlim_cur = std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted)
      std::fprintf(stderr, "vexa-scores: only %llu open files allowed; fewer than %d connections will be served\n",
                   static_cast<unsigned long long>(files.rlim_cur), config.maxConnections);
  }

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

  std::string seedNote;
  std::string seedKey = scores_server::seedKey(config, std::getenv("CREDENTIALS_DIRECTORY"), seedNote);
  if (seedKey.empty()) std::fprintf(stderr, "vexa-scores: %s\n", seedNote.c_str());

  scores_server::ScoreServer server(config, *storage, std::move(font), stdout, std::move(seedKey));
  if (!server.bind(error)) {
    std::fprintf(stderr, "vexa-scores: %s\n", error.c_str());
    return 1;
  }
  std::printf("vexa-scores: listening on %s:%d, %s\n", config.host.c_str(), server.port(),
              scores_server::describe(config).c_str());

  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  server.run();
  waiter.join();
  storage.reset();  // closes the database (SQLite folds its log back into the file)
  std::printf("vexa-scores: stopped\n");
  return 0;
}
