#include "ScoreServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "Pages.h"
#include "RateLimiter.h"
#include "Submission.h"
#include "scores/ScoreSubmission.h"

namespace scores_server {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The whole head of a request, body included: the game's request is a few
// hundred bytes, a browser's a couple of kilobytes.
constexpr size_t kMaxRequestBytes = 8192;
constexpr size_t kMaxBodyBytes = 1024;
constexpr size_t kKeepAliveRequests = 1000;
// An idle keep-alive connection holds a thread, so it is let go soon.
constexpr Milliseconds kKeepAliveIdle{2000};
// How often a waiting connection looks whether the server is stopping.
constexpr Milliseconds kStopPoll{100};

std::string numericAddress(const sockaddr_storage& address, const socklen_t length, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return {};
  port = std::atoi(service);
  std::string text = host;
  // An IPv4 client of a dual-stack socket counts as its IPv4 address.
  if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos) text.erase(0, 7);
  return text;
}

// One connection's socket as httplib reads and writes it, with the limits
// httplib itself lacks: a whole request must arrive within the request
// time-out and within kMaxRequestBytes, so a client that dribbles bytes or
// sends without end is cut off instead of holding a thread.
class LimitedStream final : public httplib::Stream {
 public:
  LimitedStream(const int sock, const ServerConfig& config)
      : sock_(sock),
        requestTimeout_(std::chrono::seconds(config.requestTimeoutSeconds)),
        ioTimeout_(std::chrono::seconds(config.ioTimeoutSeconds)) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      remoteIp_ = numericAddress(address, length, remotePort_);
    length = sizeof address;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      localIp_ = numericAddress(address, length, localPort_);
  }

  // Waits up to `idle` for the first byte of the next request; false when
  // none comes, the peer closed, or `stopping` turns true meanwhile.
  template <class Stopping>
  bool awaitRequest(const Milliseconds idle, const Stopping& stopping) {
    if (begin_ < end_) return true;
    const Clock::time_point until = Clock::now() + idle;
    for (;;) {
      // Bytes that arrived before the stop are looked for before the stop is.
      const auto left = std::max(Milliseconds(0), std::chrono::duration_cast<Milliseconds>(until - Clock::now()));
      pollfd entry{sock_, POLLIN, 0};
      const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kStopPoll).count()));
      if (ready > 0) return (entry.revents & POLLIN) != 0;
      if (ready < 0 && errno != EINTR) return false;
      if (left.count() == 0 || stopping()) return false;
    }
  }

  void beginRequest() {
    deadline_ = Clock::now() + requestTimeout_;
    consumed_ = 0;
  }

  bool is_readable() const override { return begin_ < end_ || wait(POLLIN, true); }
  bool is_writable() const override { return wait(POLLOUT, false); }

  ssize_t read(char* const ptr, const size_t size) override {
    if (consumed_ >= kMaxRequestBytes) return -1;
    if (begin_ == end_) {
      if (!wait(POLLIN, true)) return -1;
      ssize_t received = 0;
      do received = recv(sock_, buffer_, sizeof buffer_, 0);
      while (received < 0 && errno == EINTR);
      if (received <= 0) return received;
      begin_ = 0;
      end_ = static_cast<size_t>(received);
    }
    const size_t count = std::min({size, end_ - begin_, kMaxRequestBytes - consumed_});
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    consumed_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* const ptr, const size_t size) override {
    if (!wait(POLLOUT, false)) return -1;
    ssize_t sent = 0;
    do sent = send(sock_, ptr, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }
  socket_t socket() const override { return sock_; }

 private:
  // Reads wait at most the I/O time-out and never past the request's deadline.
  bool wait(const short events, const bool reading) const {
    const Clock::time_point until =
        reading ? std::min(Clock::now() + ioTimeout_, deadline_) : Clock::now() + ioTimeout_;
    for (;;) {
      const auto left = std::chrono::duration_cast<Milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{sock_, events, 0};
      const int ready = poll(&entry, 1, static_cast<int>(left.count()));
      if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  const int sock_;
  const Milliseconds requestTimeout_;
  const Milliseconds ioTimeout_;
  Clock::time_point deadline_ = Clock::now();
  size_t consumed_ = 0;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string remoteIp_, localIp_;
  int remotePort_ = -1, localPort_ = -1;
};

// A path as an exact-match pattern for httplib's regular expressions.
std::string literalPattern(const std::string& path) {
  std::string pattern;
  for (const char c : path) {
    if (std::strchr(".^$|()[]{}*+?\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

void reply(httplib::Response& response, const int status, const std::string& text) {
  response.status = status;
  response.set_content(text, "text/plain; charset=utf-8");
}

int32_t limitValue(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kPageScores;
  return std::clamp(value, 1, kPageScores);
}

// Bytes a client chose (the target, its user agent) go into the log with
// anything unprintable, quotes and backslashes escaped, one line always.
void appendLogField(std::string& line, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text.substr(0, 1024)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
}

struct CachedList {
  uint64_t generation = 0;
  Clock::time_point made;
  std::vector<StoredScore> scores;
  std::string page;
};

// How old a list of best scores may be when it is shown again.
constexpr Milliseconds kListAge{1000};

}  // namespace

class ScoreServer::Http final : public httplib::Server {
 public:
  Http(const ServerConfig& config, Storage& storage, std::string font, std::FILE* const accessLog)
      : config_(config), storage_(storage), font_(std::move(font)), accessLog_(accessLog), limiter_(config.rateLimit) {
    const auto threads = static_cast<size_t>(config.threads);
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_payload_max_length(kMaxBodyBytes);
    set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    Get(literalPattern(ScoreSubmission::kScriptPath),
        [this](const httplib::Request& request, httplib::Response& response) { submit(request, response); });
    Get(literalPattern("/scores.php"),
        [this](const httplib::Request& request, httplib::Response& response) { page(request, response); });
    Get(literalPattern("/api/scores"),
        [this](const httplib::Request& request, httplib::Response& response) { json(request, response); });
    Get(literalPattern("/healthz"), [this](const httplib::Request&, httplib::Response& response) {
      if (storage_.healthy()) {
        reply(response, 200, "ok\n");
      } else {
        reply(response, 503, "database not answering\n");
      }
    });
    Get(literalPattern(kFontPath), [this](const httplib::Request&, httplib::Response& response) {
      if (font_.empty()) return reply(response, 404, "not found\n");
      response.set_header("Cache-Control", "public, max-age=86400");
      response.set_content(font_, "font/ttf");
    });
    Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/scores.php"); });
    set_error_handler([](const httplib::Request&, httplib::Response& response) {
      if (response.body.empty()) reply(response, response.status, response.status == 404 ? "not found\n" : "refused\n");
    });
    if (accessLog_)
      set_logger(
          [this](const httplib::Request& request, const httplib::Response& response) { log(request, response); });
  }

  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

  // httplib listens with a backlog of 5: a burst of new connections (a page
  // shared, a benchmark) would see SYNs dropped and wait a second to retry.
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(const socket_t sock) override {
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // headers and body go out in separate writes
    LimitedStream stream(sock, config_);
    bool served = false;
    for (size_t count = 0; count < kKeepAliveRequests; ++count) {
      // A request already begun when the server stops is still answered.
      if (!stream.awaitRequest(kKeepAliveIdle, [this] { return stopping(); })) break;
      stream.beginRequest();
      bool closed = false;
      const bool last = count + 1 == kKeepAliveRequests || stopping();
      served = process_request(stream, last, closed, nullptr);
      if (!served || closed || last) break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
  }

  void submit(const httplib::Request& request, httplib::Response& response) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!storage_.admit(request.remote_addr, now, limiter_)) return reply(response, 429, "too many submissions\n");
    const size_t question = request.target.find('?');
    const std::string_view query =
        question == std::string::npos ? std::string_view() : std::string_view(request.target).substr(question + 1);
    const std::optional<Submission> submission = parseSubmission(query);
    if (!submission) return reply(response, 400, "bad submission\n");
    switch (storage_.submit(*submission, request.remote_addr, now)) {
      case StoreResult::Stored:
        ++generation_;
        return reply(response, 200, "stored\n");
      case StoreResult::Duplicate:
        return reply(response, 200, "already stored\n");
      case StoreResult::Failed:
        return reply(response, 503, "not stored, try later\n");
    }
  }

  // The best scores of a difficulty and their page, made at most kListAge
  // ago and never before this server's last stored score (other servers on
  // the same database show up within kListAge). nullptr when the database
  // does not answer.
  std::shared_ptr<const CachedList> list(const int32_t difficulty) {
    const uint64_t generation = generation_.load();
    {
      const std::lock_guard lock(cacheMutex_);
      const auto& cached = cache_[difficulty];
      if (cached && cached->generation == generation && Clock::now() - cached->made < kListAge) return cached;
    }
    const auto scores = storage_.best(difficulty, kPageScores);
    if (!scores) return nullptr;
    auto made = std::make_shared<CachedList>();
    made->generation = generation;
    made->made = Clock::now();
    made->scores = *scores;
    made->page = scoresPage(difficulty, *scores);
    const std::lock_guard lock(cacheMutex_);
    cache_[difficulty] = made;
    return made;
  }

  void page(const httplib::Request& request, httplib::Response& response) {
    const auto cached = list(pageDifficulty(request.get_param_value("difficulty")));
    if (!cached) return reply(response, 503, "database not answering\n");
    response.set_header("Cache-Control", "no-cache");
    // The page needs no script; should a name ever slip through unescaped, none may run.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; font-src 'self'; img-src 'self'");
    response.set_content(cached->page, "text/html; charset=utf-8");
  }

  void json(const httplib::Request& request, httplib::Response& response) {
    const int32_t difficulty = pageDifficulty(request.get_param_value("difficulty"));
    const int32_t limit = request.has_param("limit") ? limitValue(request.get_param_value("limit")) : kPageScores;
    const auto cached = list(difficulty);
    if (!cached) return reply(response, 503, "database not answering\n");
    const size_t count = std::min(cached->scores.size(), static_cast<size_t>(limit));
    const std::vector<StoredScore> scores(cached->scores.begin(),
                                          cached->scores.begin() + static_cast<ptrdiff_t>(count));
    response.set_header("Cache-Control", "no-cache");
    response.set_content(scoresJson(difficulty, scores), "application/json");
  }

  void log(const httplib::Request& request, const httplib::Response& response) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = stamp;
    line += ' ';
    line += request.remote_addr.empty() ? "-" : request.remote_addr;
    line += " \"";
    appendLogField(line, request.method);
    line += ' ';
    appendLogField(line, request.target);
    line += "\" ";
    line += std::to_string(response.status);
    line += ' ';
    line += std::to_string(response.body.size());
    line += " \"";
    appendLogField(line, request.get_header_value("User-Agent"));
    line += "\"\n";
    const std::lock_guard lock(logMutex_);
    std::fwrite(line.data(), 1, line.size(), accessLog_);
    std::fflush(accessLog_);
  }

  const ServerConfig config_;
  Storage& storage_;
  const std::string font_;
  std::FILE* const accessLog_;
  RateLimiter limiter_;
  std::atomic<uint64_t> generation_{0};  // counts the scores this server stored
  std::mutex cacheMutex_;
  std::shared_ptr<const CachedList> cache_[kDifficulties];
  std::mutex logMutex_;
};

ScoreServer::ScoreServer(const ServerConfig& config, Storage& storage, std::string font, std::FILE* const accessLog)
    : http_(std::make_unique<Http>(config, storage, std::move(font), accessLog)), config_(config) {}

ScoreServer::~ScoreServer() = default;

bool ScoreServer::bind(std::string& error) {
  if (config_.port == 0) {
    port_ = http_->bind_to_any_port(config_.host);
  } else {
    port_ = http_->bind_to_port(config_.host, config_.port) ? config_.port : -1;
  }
  if (port_ > 0) http_->widenBacklog();
  if (port_ <= 0) {
    error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int32_t ScoreServer::port() const { return port_; }

void ScoreServer::run() {
  {
    const std::lock_guard lock(stateMutex_);
    if (stopRequested_) return;
    running_ = true;
  }
  http_->listen_after_bind();
  running_ = false;
}

void ScoreServer::stop() {
  {
    const std::lock_guard lock(stateMutex_);
    if (stopRequested_) return;
    stopRequested_ = true;
    if (!running_) return;
  }
  // run() may not have entered httplib's loop yet; its stop() only takes hold once it has.
  while (running_ && !http_->is_running()) std::this_thread::sleep_for(Milliseconds(5));
  if (running_) http_->stop();
}

}  // namespace scores_server
