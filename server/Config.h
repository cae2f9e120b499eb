#pragma once
// The score server's settings, filled once from the command line and read by
// everything else; nothing is configured any other way.
#include <cstdint>
#include <string>

namespace scores_server {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int32_t port = 8080;  // 0: any free port (printed at start)
  // A SQLite file, or a postgresql:// (postgres://) connection URL.
  std::string database = "scores.db";
  // Submissions a minute from one address; 0 turns the limit off.
  int32_t rateLimit = 30;
  // Requests served at once; each open connection holds one.
  int32_t threads = 64;
  // A request must arrive whole within this many seconds, and no single
  // read or write may stall longer than ioTimeoutSeconds.
  int32_t requestTimeoutSeconds = 10;
  int32_t ioTimeoutSeconds = 5;
  // The game's data folder, for its font; empty: found beside the executable.
  std::string dataDir;
  // A file holding the PostgreSQL password (kept off the command line, which
  // every user of the machine can read); empty: none, or the service's credential.
  std::string databasePasswordFile;
};

// What the command line asks for: run with `config`, or exit at once with
// `exitCode` after printing `message` (usage on --help, an error otherwise).
struct ParsedArguments {
  ServerConfig config;
  bool run = true;
  int exitCode = 0;
  std::string message;
};

ParsedArguments parseArguments(int argc, const char* const* argv);

std::string usage();

// Splits HOST:PORT (or [V6]:PORT); false when either part is missing or the
// port is not 0 … 65535.
bool parseListenAddress(const std::string& text, std::string& host, int32_t& port);

// The service credential (systemd's LoadCredential=) that holds the password.
constexpr const char* kDatabasePasswordCredential = "database-password";

// What the storage connects to: config.database, with the PostgreSQL
// password joined to it, read from config.databasePasswordFile or else from
// credentialsDirectory/database-password when that exists (a null or empty
// directory: none). False, with a reason that never holds the password, when
// the file cannot be read, is empty, or names a password for a SQLite file.
bool databaseConnection(const ServerConfig& config, const char* credentialsDirectory, std::string& connection,
                        std::string& error);

}  // namespace scores_server
