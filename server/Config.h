#pragma once
// The score server's settings, filled once from the command line and read by
// everything else; nothing is configured any other way.
#include <cstdint>
#include <string>
#include <vector>

namespace scores_server {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int32_t port = 8080;  // 0: any free port (printed at start)
  // A SQLite file, or a postgresql:// (postgres://) connection URL.
  std::string database = "scores.db";
  // Submissions a minute from one client (an address, or an IPv6 /64); 0 turns the limit off.
  int32_t rateLimit = 30;
  // Threads that serve connections, each waiting on many at once; the
  // database calls of a request run on them too.
  int32_t threads = 8;
  // Connections open at once, in all and from one client address (a
  // trusted proxy is not held to the second). Past the first a new
  // connection is answered 503 and closed at once.
  int32_t maxConnections = 2048;
  int32_t connectionsPerAddress = 32;
  // A request must arrive whole within this many seconds of the connection
  // opening or of the previous answer on it, and a connection on which no
  // byte moves for ioTimeoutSeconds is closed (the keep-alive idle time too).
  int32_t requestTimeoutSeconds = 10;
  int32_t ioTimeoutSeconds = 5;
  // Peers (numeric addresses) whose X-Forwarded-For names the real client.
  std::vector<std::string> trustedProxies;
  // The game's data folder, for its font; empty: found beside the executable.
  std::string dataDir;
  // A file holding the PostgreSQL password (kept off the command line, which
  // every user of the machine can read); empty: none, or the service's credential.
  std::string databasePasswordFile;
  // A file holding the key that signs the seeds handed out (at least 32
  // bytes, kept off the command line); empty: the service's credential, or
  // no seeds handed out.
  std::string seedKeyFile;
  // How long a seed handed out stays good beyond its game's own duration;
  // a replay on an older one counts as on a seed of the game's own.
  int32_t seedLifetimeSeconds = 86400;
  // The replay checker (empty: vexa-replay-check beside the program), the
  // folder of older rules' checkers (vexa-replay-check-r<N>), how many run
  // at once (0: one a core) and how many replays may wait for one.
  std::string checker;
  std::string checkersDir;
  int32_t checkers = 0;
  int32_t checkQueue = 64;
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

// Every setting on one line, for the start-up message (no password shown).
std::string describe(const ServerConfig& config);

// Splits HOST:PORT (or [V6]:PORT); false when either part is missing or the
// port is not 0 … 65535.
bool parseListenAddress(const std::string& text, std::string& host, int32_t& port);

// The service credential (systemd's LoadCredential=) that holds the password.
constexpr const char* kDatabasePasswordCredential = "database-password";

// The service credential that holds the seed key.
constexpr const char* kSeedKeyCredential = "seed-key";

// The seed key: read from config.seedKeyFile, or else from
// credentialsDirectory/seed-key when that exists. Empty, with `note` saying
// why (never the key), when there is none or it is shorter than 32 bytes.
std::string seedKey(const ServerConfig& config, const char* credentialsDirectory, std::string& note);

// What the storage connects to: config.database, with the PostgreSQL
// password joined to it, read from config.databasePasswordFile or else from
// credentialsDirectory/database-password when that exists (a null or empty
// directory: none). False, with a reason that never holds the password, when
// the file cannot be read, is empty, or names a password for a SQLite file.
bool databaseConnection(const ServerConfig& config, const char* credentialsDirectory, std::string& connection,
                        std::string& error);

// Hides any password of a connection URL before it is printed.
std::string shownLocation(const std::string& location);

}  // namespace scores_server
