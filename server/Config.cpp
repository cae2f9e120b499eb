/*
 * Turns command-line words into a ServerConfig, renders that config as text, and later joins in
 * the two secrets kept in files. One static option table drives both parsing and the usage text,
 * so a new setting needs a row there and a field in ServerConfig. parseArguments hands each value
 * to its row's setter, and a refusal discards the half-filled config. seedKey and
 * databaseConnection work on the finished config: a file named by flag wins over the service
 * credential, and the secret goes back to the caller without being stored in the config.
 */
#include "Config.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ClientAddress.h"
#include "Storage.h"

namespace scores_server {

namespace {

// Writes `out` only on success, so a refused value leaves the field's default in place. Both
// bounds are inclusive.
bool parseInt(const std::string_view text, const int32_t low, const int32_t high, int32_t& out) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "12x"; a number too large for int32_t comes back as an error. It skips no blanks and takes no
  // plus sign.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Gathers into a local list first, so one bad address leaves `out` as it was. Good ones are
// appended, so a repeated flag adds to the list. They are kept in normalAddress's form because the
// transport finds a trusted peer by plain string comparison.
bool parseAddressList(const std::string& text, std::vector<std::string>& out) {
  std::vector<std::string> addresses;
  size_t start = 0;
  // `<=` rather than `<` lets an empty last item be seen: for "a," the second round starts at 2,
  // the text's size, and hands on an empty string, which is no address. After the last item
  // `start` is size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::optional<std::string> address = normalAddress(text.substr(start, end - start));
    if (!address) return false;
    addresses.push_back(*address);
    start = end + 1;
  }
  out.insert(out.end(), addresses.begin(), addresses.end());
  return true;
}

// One flag with a value: how it reads in the usage text, and how the value fills the config.
struct Option {
  const char* flag;
  const char* value;
  const char* help;
  // Returns false to refuse the value; parseArguments then builds the error message from the flag
  // and the value.
  std::function<bool(const std::string&, ServerConfig&)> set;
};

std::function<bool(const std::string&, ServerConfig&)> intoInt(int32_t ServerConfig::*field, const int32_t low,
                                                               const int32_t high) {
  // Captures by value, since the returned function lives on in the static table long after
  // intoInt's parameters are gone.
  return [field, low, high](const std::string& value, ServerConfig& config) {
    return parseInt(value, low, high, config.*field);
  };
}

// Refuses an empty value, which several of these fields use to mean "not given". The field is
// written before the check, which is harmless because parseArguments drops the whole config on
// false.
std::function<bool(const std::string&, ServerConfig&)> intoText(std::string ServerConfig::*field) {
  return [field](const std::string& value, ServerConfig& config) {
    config.*field = value;
    return !value.empty();
  };
}

const std::vector<Option>& options() {
  // Built once, on the first call, and kept for the life of the program, so parseArguments may
  // hold pointers to its rows. The row order is the order of the usage text.
  static const std::vector<Option> table = {
      {"--listen", "HOST:PORT", "address to serve on (default 127.0.0.1:8080; port 0 picks one)",
       [](const std::string& value, ServerConfig& config) {
         return parseListenAddress(value, config.host, config.port);
       }},
      {"--database", "PATH_OR_URL", "SQLite file (default scores.db) or postgresql://user@host:port/db",
       intoText(&ServerConfig::database)},
      {"--rate-limit", "N", "submissions from one client in any 60 s (default 30; 0: no limit)",
       intoInt(&ServerConfig::rateLimit, 0, 1000000000)},
      {"--threads", "N", "threads serving connections (default 8)", intoInt(&ServerConfig::threads, 1, 256)},
      {"--max-connections", "N", "connections open at once; past it 503 (default 2048)",
       intoInt(&ServerConfig::maxConnections, 1, 1000000)},
      {"--connections-per-address", "N", "connections open at once from one address (default 32)",
       intoInt(&ServerConfig::connectionsPerAddress, 1, 1000000)},
      {"--request-timeout", "SECONDS", "a request must arrive whole within this time (default 10)",
       intoInt(&ServerConfig::requestTimeoutSeconds, 1, 3600)},
      {"--io-timeout", "SECONDS", "a connection with no traffic this long is closed (default 5)",
       intoInt(&ServerConfig::ioTimeoutSeconds, 1, 3600)},
      {"--trusted-proxy", "ADDR[,ADDR...]", "proxies whose X-Forwarded-For names the client (default none)",
       [](const std::string& value, ServerConfig& config) { return parseAddressList(value, config.trustedProxies); }},
      {"--data", "DIR", "the game's data folder, for its font (default: beside the program)",
       intoText(&ServerConfig::dataDir)},
      {"--database-password-file", "PATH",
       "the PostgreSQL password, read from this file (default: the credential "
       "$CREDENTIALS_DIRECTORY/database-password, if any)",
       intoText(&ServerConfig::databasePasswordFile)},
      {"--seed-key-file", "PATH",
       "the key that signs the seeds handed out, at least 32 bytes (default: the credential "
       "$CREDENTIALS_DIRECTORY/seed-key, if any; without one no seeds are handed out)",
       intoText(&ServerConfig::seedKeyFile)},
      {"--seed-lifetime", "SECONDS", "how long a seed stays good beyond its game (default 86400)",
       intoInt(&ServerConfig::seedLifetimeSeconds, 1, 100000000)},
      {"--checker", "PATH", "the replay checker (default: vexa-replay-check beside the program)",
       intoText(&ServerConfig::checker)},
      {"--checkers-dir", "DIR", "older rules' checkers, vexa-replay-check-r<N> (default none)",
       intoText(&ServerConfig::checkersDir)},
      {"--checkers", "N", "replay checkers running at once (default: one a core)",
       intoInt(&ServerConfig::checkers, 1, 1024)},
      {"--check-queue", "N", "replays waiting for a checker, at most; past it 503 (default 64)",
       intoInt(&ServerConfig::checkQueue, 1, 100000)},
  };
  return table;
}

// Starts from a fresh ParsedArguments, so nothing set by earlier flags reaches the caller. Exit
// code 2 tells a bad command line from --help, which leaves 0.
ParsedArguments failure(std::string message) {
  ParsedArguments parsed;
  parsed.run = false;
  parsed.exitCode = 2;
  parsed.message = std::move(message) + "\n" + usage();
  return parsed;
}

}  // namespace

std::string usage() {
  std::string text = "usage: vexa-scores [OPTION VALUE]... [--help]\n";
  for (const Option& option : options()) {
    std::string left = std::string("  ") + option.flag + " " + option.value;
    // Help texts start at column 42: "  --listen HOST:PORT" is 20 characters and gets 22 blanks.
    // The size + 1 keeps one blank even when a longer flag and value pass that column.
    left.resize(std::max<size_t>(left.size() + 1, 42), ' ');
    text += left + option.help + "\n";
  }
  text += "  --help                                  this text\n";
  return text;
}

// Secrets stay out of this line: the database goes through shownLocation, and for the password and
// the seed key only the file paths are shown.
std::string describe(const ServerConfig& config) {
  std::string proxies;
  for (const std::string& proxy : config.trustedProxies) proxies += (proxies.empty() ? "" : ",") + proxy;
  return "database " + shownLocation(config.database) + ", rate limit " + std::to_string(config.rateLimit) +
         "/min, threads " + std::to_string(config.threads) + ", max connections " +
         std::to_string(config.maxConnections) + ", per address " + std::to_string(config.connectionsPerAddress) +
         ", request timeout " + std::to_string(config.requestTimeoutSeconds) + " s, io timeout " +
         std::to_string(config.ioTimeoutSeconds) + " s, trusted proxies " + (proxies.empty() ? "none" : proxies) +
         ", data " + (config.dataDir.empty() ? "beside the program" : config.dataDir) + ", password file " +
         (config.databasePasswordFile.empty() ? "none" : config.databasePasswordFile) + ", seed key file " +
         (config.seedKeyFile.empty() ? "none" : config.seedKeyFile) + ", seed lifetime " +
         std::to_string(config.seedLifetimeSeconds) + " s, checker " +
         (config.checker.empty() ? "beside the program" : config.checker) + ", checkers " +
         (config.checkers == 0 ? std::string("one a core") : std::to_string(config.checkers)) + ", check queue " +
         std::to_string(config.checkQueue);
}

bool parseListenAddress(const std::string& text, std::string& host, int32_t& port) {
  // The last colon parts host from port, since an IPv6 host has colons of its own: "[::1]:8080"
  // splits at 5 into "[::1]" and "8080".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string hostPart = text.substr(0, colon);
  if (hostPart.front() == '[') {
    // Under 3 characters there is nothing between the brackets. This also catches "[::1]" without
    // a port, whose last colon leaves "[:" as the host part.
    if (hostPart.size() < 3 || hostPart.back() != ']') return false;
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  } else if (hostPart.find(':') != std::string::npos) {
    return false;  // a bare IPv6 address needs brackets
  }
  int32_t value = 0;
  // "host:" fails here, as an empty port is no number. Parsing into a local keeps `host` and
  // `port` untouched unless both parts are good.
  if (!parseInt(std::string_view(text).substr(colon + 1), 0, 65535, value)) return false;
  host = hostPart;
  port = value;
  return true;
}

std::string shownLocation(const std::string& location) {
  const size_t scheme = location.find("://");
  const size_t at = location.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return location;
  const size_t colon = location.find(':', scheme + 3);
  // A colon after the '@' belongs to the port, as in "scores@db:5432", so there is no password to
  // replace.
  if (colon == std::string::npos || colon > at) return location;
  return location.substr(0, colon + 1) + "***" + location.substr(at);
}

// Reads left to right and stops at the first error or --help, whichever comes first. A repeated
// flag overrides the earlier value, except --trusted-proxy, which adds. Checks that need two
// settings, such as a password file with a SQLite database, are left to databaseConnection.
ParsedArguments parseArguments(const int argc, const char* const* const argv) {
  ParsedArguments parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      parsed.run = false;
      parsed.message = usage();
      return parsed;
    }
    const Option* option = nullptr;
    for (const Option& candidate : options())
      if (flag == candidate.flag) option = &candidate;
    if (!option) return failure("vexa-scores: unknown option '" + std::string(flag) + "'");
    if (i + 1 >= argc) return failure("vexa-scores: " + std::string(flag) + " needs a value");
    // Takes the next word whatever it looks like: in "--threads --help" the second word is a
    // value, and a bad one.
    const std::string value = argv[++i];
    if (!option->set(value, parsed.config))
      return failure("vexa-scores: bad value '" + value + "' for " + std::string(flag));
  }
  return parsed;
}

namespace {

// Everything but the unreserved characters, so the password is read back
// exactly by libpq's URI parser.
std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // char may be signed; without the cast a byte from 0x80 up could shift to a negative index
    // into kHex. As an example, "p@s" becomes "p%40s".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

namespace {

// A small secret file read whole; false when it cannot be read.
bool readSecret(const std::filesystem::path& file, std::string& text) {
  // stdio, not a stream: a folder given by mistake must fail the read, not throw.
  FILE* const in = std::fopen(file.c_str(), "rb");
  bool read = in != nullptr;
  for (char block[256]; read;) {
    const size_t got = std::fread(block, 1, sizeof block, in);
    text.append(block, got);
    // A short read means the end or an error, and ferror tells which. A file of exactly 256 bytes
    // takes a second round that reads 0.
    if (got < sizeof block) {
      read = !std::ferror(in);
      break;
    }
  }
  if (in) std::fclose(in);
  return read;
}

}  // namespace

// Failure is an empty key with `note` set; on success `note` is left alone. The key is used byte
// for byte: unlike the password, a final line break stays and counts towards the 32 bytes.
std::string seedKey(const ServerConfig& config, const char* const credentialsDirectory, std::string& note) {
  std::filesystem::path file = config.seedKeyFile;
  if (file.empty()) {
    std::error_code missing;
    if (credentialsDirectory && *credentialsDirectory)
      file = std::filesystem::path(credentialsDirectory) / kSeedKeyCredential;
    // Only a credential may be quietly absent; a file named by flag skips this test, so when
    // missing it is reported by path below. The error_code overload makes a failed lookup count as
    // absent instead of throwing.
    if (file.empty() || !std::filesystem::exists(file, missing)) {
      note = "no seed key (--seed-key-file): no seeds handed out, every replay counts as on its own seed";
      return {};
    }
  }
  std::string key;
  if (!readSecret(file, key)) {
    note = "cannot read the seed key from " + file.string() + ": no seeds handed out";
    return {};
  }
  if (key.size() < 32) {
    note = "the seed key in " + file.string() + " is shorter than 32 bytes: no seeds handed out";
    return {};
  }
  return key;
}

bool databaseConnection(const ServerConfig& config, const char* const credentialsDirectory, std::string& connection,
                        std::string& error) {
  // Set before any check, so on false it holds the location without a password; callers must go by
  // the return value.
  connection = config.database;
  std::filesystem::path file = config.databasePasswordFile;
  if (file.empty()) {
    // No password source at all is no error: the location is used as given.
    if (!credentialsDirectory || !*credentialsDirectory) return true;
    file = std::filesystem::path(credentialsDirectory) / kDatabasePasswordCredential;
    std::error_code missing;
    // A credential given to a server on SQLite has nothing to open.
    if (!std::filesystem::exists(file, missing) || !isPostgresLocation(config.database)) return true;
  } else if (!isPostgresLocation(config.database)) {
    error = "--database-password-file is for a postgresql:// database, not a SQLite file";
    return false;
  }
  // stdio, not a stream: a folder given by mistake must fail the read, not throw.
  std::string password;
  FILE* const in = std::fopen(file.c_str(), "rb");
  bool read = in != nullptr;
  for (char block[256]; read;) {
    const size_t got = std::fread(block, 1, sizeof block, in);
    password.append(block, got);
    if (got < sizeof block) {
      read = !std::ferror(in);
      break;
    }
  }
  if (in) std::fclose(in);
  if (!read) {
    error = "cannot read the database password from " + file.string();
    return false;
  }
  // An editor's final line break is not part of the password.
  if (!password.empty() && password.back() == '\n') password.pop_back();
  // Taken off after the '\n', so "pw\r\n" gives "pw". Only one line break goes; blanks and further
  // breaks count as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Tested after the trimming, so a file holding just a line break is refused too.
  if (password.empty()) {
    error = "the database password file " + file.string() + " is empty";
    return false;
  }
  // The password joins as a query parameter: '?' opens the query, '&' extends one already there,
  // as in "...?sslmode=require&password=p%40s". Encoding keeps an '&' in the password from
  // starting another parameter. The result holds the secret, which is why describe() works from
  // config.database.
  connection += connection.find('?') == std::string::npos ? '?' : '&';
  connection += "password=" + percentEncoded(password);
  return true;
}

}  // namespace scores_server
