/*
 * Gives the server tests their surroundings: temporary folders, blocking loopback sockets, a score
 * server on a background thread and a throwaway PostgreSQL. A request built by the target and
 * encoding helpers goes through connectTo, is sent byte for byte, and is read until the peer
 * closes, so it must be one after which the server closes. The server object binds before its
 * thread starts, which makes its port usable as soon as construction ends. The database cluster is
 * shared by the whole process, and a failed setup leaves a reason instead of a URL.
 */
#include "ServerTestSupport.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "scores/ScoreSubmission.h"

namespace server_testing {

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/vexa-server-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  // "/tmp" doubles as the mark for a failed mkdtemp; the destructor checks for it so that it never
  // deletes the system's whole temporary folder.
  path_ = made ? made : "/tmp";
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, error);
}

int connectTo(const int32_t port, const char* const from) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (from) {
    // The port is still 0 here, so bind fixes only the source address and the kernel picks the
    // source port. The same struct is then overwritten with the destination.
    inet_pton(AF_INET, from, &address.sin_addr);
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(sock);
      return -1;
    }
  }
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

// Stops at an orderly close and at a receive error alike, so a connection reset midway yields the
// bytes that came before it.
std::string readAll(const int sock) {
  std::string response;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(sock, buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<size_t>(n));
  return response;
}

bool stillOpen(const int sock) {
  char byte = 0;
  // MSG_PEEK leaves a waiting byte for a later readAll. A result of 0 means the peer closed and 1
  // means data is waiting; both give false.
  const ssize_t n = recv(sock, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::string rawExchange(const int32_t port, const std::string& request) {
  const int sock = connectTo(port);
  if (sock < 0) return {};
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process; what
    // the server answered before closing is still read.
    const ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string response = readAll(sock);
  close(sock);
  return response;
}

HttpAnswer exchange(const int32_t port, const std::string& request) {
  HttpAnswer answer;
  const std::string response = rawExchange(port, request);
  // "HTTP/1.1 " is 9 characters and the code 3 more, hence 12. For "HTTP/1.1 404 Not Found" atoi
  // starts at the 4 and stops at the space.
  if (response.rfind("HTTP/1.1 ", 0) == 0 && response.size() >= 12) answer.status = std::atoi(response.c_str() + 9);
  const size_t bodyAt = response.find("\r\n\r\n");
  if (bodyAt != std::string::npos) answer.body = response.substr(bodyAt + 4);
  return answer;
}

HttpAnswer get(const int32_t port, const std::string& target) {
  // Qualified because argument-dependent lookup on std::string can also find std::exchange, which
  // would match these arguments better.
  return server_testing::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string scrambled(std::string text, const int32_t maxCharacters) {
  ScoreSubmission::scramble(text.data(), std::min<int32_t>(maxCharacters, static_cast<int32_t>(text.size())));
  return text;
}

std::string encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // strchr also finds the terminating zero of the alphabet, so without the first test a zero
    // byte would go out unencoded.
    if (c != '\0' && std::strchr(ScoreSubmission::kAlphabet, c)) {
      out += c;
    } else {
      // A plain char may be negative and would then index before kHex. Byte 0xE9 splits into 14
      // and 9 and becomes "%E9".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The level is neither scrambled nor encoded, so a test can put any text there, even further
// parameters.
std::string submissionTarget(const std::string& name, const std::string& score, const std::string& level) {
  return std::string(ScoreSubmission::kScriptPath) + "?name=" + encoded(scrambled(name)) +
         "&score=" + encoded(scrambled(score, ScoreSubmission::kMaxScoreCharacters)) + "&level=" + level;
}

RunningServer::RunningServer(scores_server::ServerConfig config, scores_server::Storage& storage, std::string font,
                             std::FILE* const accessLog, std::string seedKey,
                             std::unique_ptr<scores_server::ReplayQueue> checks) {
  config.host = "127.0.0.1";
  config.port = 0;
  server_ = std::make_unique<scores_server::ScoreServer>(config, storage, std::move(font), accessLog,
                                                         std::move(seedKey), std::move(checks));
  std::string error;
  // A constructor has no result to report a failure with, and no test could go on without the
  // port.
  if (!server_->bind(error)) std::abort();
  thread_ = std::thread([this] { server_->run(); });
}

RunningServer::~RunningServer() {
  // Must precede join, which waits for run() to return; the join in turn keeps server_ alive until
  // the thread is done with it.
  server_->stop();
  thread_.join();
}

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

namespace {

// The port is free again once the socket closes, so another process can take it before PostgreSQL
// does; the cluster's constructor therefore retries with a new one. Returns 0 on failure.
int freePort() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(sock);
  return port;
}

// The newest PostgreSQL installed: Debian keeps each major version in a folder
// of its own (15 in Debian 12, 17 in Debian 13). VEXA_PG_BIN chooses another.
std::string postgresBin() {
  if (const char* chosen = std::getenv("VEXA_PG_BIN")) return chosen;
  namespace fs = std::filesystem;
  std::string best = "/usr/lib/postgresql";
  long bestMajor = -1;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long major = std::strtol(name.c_str(), &end, 10);
    // Takes whole numbers only, so "9.6" is skipped, and compares them as numbers: 15 beats 9,
    // which text order would reverse.
    if (end == name.c_str() || *end != '\0' || major <= bestMajor) continue;
    if (fs::exists(entry.path() / "bin" / "initdb", error)) {
      bestMajor = major;
      best = (entry.path() / "bin").string();
    }
  }
  return best;
}

}  // namespace

PostgresCluster& PostgresCluster::shared() {
  static PostgresCluster cluster;
  return cluster;
}

PostgresCluster::PostgresCluster() {
  const std::string bin = postgresBin();
  if (!std::filesystem::exists(bin + "/initdb")) {
    why_ = "no PostgreSQL at " + bin + " (tools/setup.sh installs postgresql)";
    return;
  }
  char pattern[] = "/tmp/vexa-pg-XXXXXX";
  if (!mkdtemp(pattern)) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  // PostgreSQL refuses to run as root; the cluster then belongs to nobody.
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    // mkdtemp makes the folder accessible to its owner alone, so nobody could not enter it without
    // this.
    if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why_ = "cannot hand " + dir_.string() + " to the user nobody";
      return;
    }
    runAs_ = "runuser -u nobody -- ";
  }
  const std::string data = (dir_ / "data").string();
  const std::string log = (dir_ / "log").string();
  const std::string initdb = runAs_ + bin + "/initdb --no-sync -A trust -U vexa -E UTF8 -D " + data + " > " +
                             (dir_ / "initdb.log").string() + " 2>&1";
  if (std::system(initdb.c_str()) != 0) {
    why_ = "initdb failed; see " + (dir_ / "initdb.log").string();
    return;
  }
  for (int attempt = 0; attempt < 5 && url_.empty(); ++attempt) {
    const int port = freePort();
    // -w makes pg_ctl wait until the server is ready, so url_ is set only for a usable one. -k
    // keeps the socket file inside our folder, and fsync is off because the data need not survive
    // a crash.
    const std::string start = runAs_ + bin + "/pg_ctl -D " + data + " -l " + log + " -w -t 60 -o \"-p " +
                              std::to_string(port) + " -k " + dir_.string() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off\" start > /dev/null 2>&1";
    if (std::system(start.c_str()) == 0) url_ = "postgresql://vexa@127.0.0.1:" + std::to_string(port) + "/postgres";
  }
  if (url_.empty()) why_ = "pg_ctl start failed; see " + log;
}

PostgresCluster::~PostgresCluster() {
  if (dir_.empty()) return;
  // An immediate stop skips the shutdown checkpoint, as the data is deleted next; -w waits for the
  // server to end before its files go.
  if (!url_.empty()) {
    const std::string stop =
        runAs_ + postgresBin() + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate -w stop > /dev/null 2>&1";
    (void)std::system(stop.c_str());
  }
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

bool PostgresCluster::clear() const {
  PGconn* connection = PQconnectdb(url_.c_str());
  bool ok = PQstatus(connection) == CONNECTION_OK;
  if (ok) {
    // PQexec runs the statements as one transaction, stops at the first error and returns the last
    // result, so one check covers them all.
    PGresult* result = PQexec(connection,
                              "SET client_min_messages TO warning; DROP TABLE IF EXISTS scores, replays, seeds;"
                              " DROP FUNCTION IF EXISTS vexa_submit; DROP FUNCTION IF EXISTS vexa_store_replay;");
    ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  PQfinish(connection);
  return ok;
}

bool PostgresCluster::run(const std::string& sql) const {
  PGconn* connection = PQconnectdb(url_.c_str());
  bool ok = PQstatus(connection) == CONNECTION_OK;
  if (ok) {
    PGresult* result = PQexec(connection, sql.c_str());
    // TUPLES_OK lets a query that returns rows count as success too; the rows are dropped.
    ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
  }
  PQfinish(connection);
  return ok;
}

}  // namespace server_testing
