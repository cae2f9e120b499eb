#include "Config.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "Storage.h"

namespace scores_server {

namespace {

bool parseInt(const std::string_view text, const int32_t low, const int32_t high, int32_t& out) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

ParsedArguments failure(std::string message) {
  ParsedArguments parsed;
  parsed.run = false;
  parsed.exitCode = 2;
  parsed.message = std::move(message) + "\n" + usage();
  return parsed;
}

}  // namespace

std::string usage() {
  return "usage: vexa-scores [--listen HOST:PORT] [--database PATH_OR_URL] [--rate-limit N]\n"
         "                   [--threads N] [--request-timeout SECONDS] [--io-timeout SECONDS]\n"
         "                   [--data DIR] [--database-password-file PATH] [--help]\n"
         "  --listen HOST:PORT         address to serve on (default 127.0.0.1:8080; port 0 picks one)\n"
         "  --database PATH_OR_URL     SQLite file (default scores.db) or postgresql://user@host:port/db\n"
         "  --rate-limit N             submissions a minute from one address (default 30; 0: no limit)\n"
         "  --threads N                requests served at once (default 64)\n"
         "  --request-timeout SECONDS  a request must arrive whole within this time (default 10)\n"
         "  --io-timeout SECONDS       longest stall of one read or write (default 5)\n"
         "  --data DIR                 the game's data folder, for its font (default: beside the program)\n"
         "  --database-password-file PATH\n"
         "                             the PostgreSQL password, read from this file (default: the\n"
         "                             credential $CREDENTIALS_DIRECTORY/database-password, if any)\n"
         "  --help                     this text\n";
}

bool parseListenAddress(const std::string& text, std::string& host, int32_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string hostPart = text.substr(0, colon);
  if (hostPart.front() == '[') {
    if (hostPart.size() < 3 || hostPart.back() != ']') return false;
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  } else if (hostPart.find(':') != std::string::npos) {
    return false;  // a bare IPv6 address needs brackets
  }
  int32_t value = 0;
  if (!parseInt(std::string_view(text).substr(colon + 1), 0, 65535, value)) return false;
  host = hostPart;
  port = value;
  return true;
}

ParsedArguments parseArguments(const int argc, const char* const* const argv) {
  ParsedArguments parsed;
  ServerConfig& config = parsed.config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      parsed.run = false;
      parsed.message = usage();
      return parsed;
    }
    const bool takesValue = flag == "--listen" || flag == "--database" || flag == "--rate-limit" ||
                            flag == "--threads" || flag == "--request-timeout" || flag == "--io-timeout" ||
                            flag == "--data" || flag == "--database-password-file";
    if (!takesValue) return failure("vexa-scores: unknown option '" + std::string(flag) + "'");
    if (i + 1 >= argc) return failure("vexa-scores: " + std::string(flag) + " needs a value");
    const std::string value = argv[++i];
    bool ok = true;
    if (flag == "--listen") {
      ok = parseListenAddress(value, config.host, config.port);
    } else if (flag == "--database") {
      ok = !value.empty();
      config.database = value;
    } else if (flag == "--rate-limit") {
      ok = parseInt(value, 0, 1000000000, config.rateLimit);
    } else if (flag == "--threads") {
      ok = parseInt(value, 1, 4096, config.threads);
    } else if (flag == "--request-timeout") {
      ok = parseInt(value, 1, 3600, config.requestTimeoutSeconds);
    } else if (flag == "--io-timeout") {
      ok = parseInt(value, 1, 3600, config.ioTimeoutSeconds);
    } else if (flag == "--database-password-file") {
      ok = !value.empty();
      config.databasePasswordFile = value;
    } else {
      ok = !value.empty();
      config.dataDir = value;
    }
    if (!ok) return failure("vexa-scores: bad value '" + value + "' for " + std::string(flag));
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

bool databaseConnection(const ServerConfig& config, const char* const credentialsDirectory, std::string& connection,
                        std::string& error) {
  connection = config.database;
  std::filesystem::path file = config.databasePasswordFile;
  if (file.empty()) {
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
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = "the database password file " + file.string() + " is empty";
    return false;
  }
  connection += connection.find('?') == std::string::npos ? '?' : '&';
  connection += "password=" + percentEncoded(password);
  return true;
}

}  // namespace scores_server
