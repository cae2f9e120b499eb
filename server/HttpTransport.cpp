#include "HttpTransport.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ClientAddress.h"

namespace scores_server {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The game's request is a few hundred bytes, a browser's a couple of
// kilobytes. Past these the request is refused and the refusal logged.
constexpr size_t kMaxTargetBytes = 4096;
constexpr size_t kMaxHeaderBytes = 8192;
// Each connection's whole memory (request head, answer headers). A head
// past what fits is refused by the HTTP library itself (414 or 431).
constexpr size_t kConnectionMemory = size_t{32} * 1024;
// How often connections are looked over for a request past its time.
constexpr Milliseconds kWatchInterval{100};

// The status the HTTP library last refused a request with on this thread;
// its log message is the only place it says so (0: none since last read).
thread_local unsigned lastLibraryRefusal = 0;
// Whether its last message on this thread was a request without Host (1.0 refuses those itself).
thread_local bool lastLibraryNoHost = false;

// How strictly the library reads a request. From 1.0 on it has levels and
// refuses some malformed heads itself; 1 is its level for public servers,
// where 0 would answer a blank in the target with a redirect. Before 1.0
// the strict switch would answer one of those twice, so the checks in
// route() stand in for it there.
#if MHD_VERSION >= 0x00097701
constexpr MHD_OPTION kStrictnessOption = MHD_OPTION_CLIENT_DISCIPLINE_LVL;
constexpr int kStrictness = 1;
#else
constexpr MHD_OPTION kStrictnessOption = MHD_OPTION_STRICT_FOR_CLIENT;
constexpr int kStrictness = 0;
#endif

// Bytes a client chose (the target, its user agent) go into the log with
// anything unprintable, quotes and backslashes escaped, one line always.
void appendLogField(std::string& line, const std::string_view text) {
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

// The kernel's TCP states (linux/tcp.h, which this file needs for
// tcp_info, leaves their names out).
constexpr uint8_t kTcpTimeWait = 6;
constexpr uint8_t kTcpClose = 7;
constexpr uint8_t kTcpCloseWait = 8;
constexpr uint8_t kTcpLastAck = 9;
constexpr uint8_t kTcpClosing = 11;

// The client has closed its end (it sent its FIN): nothing more will come.
bool peerClosed(const int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == kTcpCloseWait;
}

// The bytes of requests received on a connection so far: the kernel counts
// the client's FIN as one byte more, which is no part of any request.
uint64_t requestBytes(const int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  const uint8_t state = info.tcpi_state;
  const bool finIn = state == kTcpCloseWait || state == kTcpLastAck || state == kTcpClosing || state == kTcpTimeWait ||
                     state == kTcpClose;
  return info.tcpi_bytes_received - (finIn && info.tcpi_bytes_received > 0 ? 1 : 0);
}

// True when the bytes waiting unread in the kernel for `fd` hold the end
// of a request head: the request is whole, only its thread is busy.
bool wholeHeadWaiting(const int fd) {
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 && std::string_view(buffer, static_cast<size_t>(n)).find("\r\n\r\n") != std::string_view::npos;
}

// What a connection past --max-connections is told before it is closed.
constexpr std::string_view kTooManyBody = "too many connections, try again soon\n";

// Counts refusals of one kind for the log: the first of a second is written
// at once, the others of that second are summed into the next line.
struct RefusalCount {
  int64_t lineSecond = -1;  // when the last line was written
  int64_t since = 0;        // refusals not yet written
  std::string peer;         // the last refused
  std::string status;       // what it was told ("-": nothing)
  std::string reason;
};

// One open connection, from its accept to its close.
struct Connection {
  int fd = -1;
  std::string peer;
  std::string limitKey;  // counted against the per-address limit under this key; empty: not counted
  // The current request's clock starts at the connection's opening or the previous answer.
  Clock::time_point since = Clock::now();
  uint64_t bytesAtAnswer = 0;  // bytes received when the last request was answered
  bool inHandler = false;      // a handler runs for it now (say, waiting on the database)
  bool headSeen = false;       // the current request's first line arrived
  bool answered = false;       // a handler answered the current request
  bool closeAfter = false;     // answered with the connection to close
  bool cut = false;            // closed by us: past its time, or the server stopping
  std::string cutReason;       // why, for the log (empty: the server stopping)
};

// One request, from its first line to its answer.
struct Request {
  Connection* connection = nullptr;
  std::string target;  // exactly as sent: the submission is read from the raw query
  std::string version;
  bool headDone = false;  // the handler has seen the head
  bool answered = false;
  size_t bodyLimit = 0;  // the handler reads a body of up to this many bytes (0: none)
  bool bodyTooLarge = false;
  std::string body;
  // Set while the handler answers later: the connection is suspended until
  // `pending` arrives. Both are guarded by pendingMutex, under which the
  // connection is also suspended and resumed, so an answer that comes at once
  // is never lost between the two.
  bool waiting = false;
  std::mutex pendingMutex;
  std::optional<Reply> pending;
  std::string client;  // kept for the log line of an answer given later
  std::string method;
};

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

}  // namespace

class HttpTransport::Daemon {
 public:
  Daemon(const ServerConfig& config, RequestHandler& handler, std::FILE* const accessLog)
      : config_(config), handler_(handler), accessLog_(accessLog) {}

  ~Daemon() { halt(); }

  bool bind(std::string& error) {
    if (!listenOn(error)) return false;
    // Connections are accepted here, not by the library, so that one past
    // --max-connections is answered at once instead of waiting unseen in
    // the kernel's queue. The library's own limit is never what stops one.
    const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET |
                           MHD_ALLOW_SUSPEND_RESUME | (family_ == AF_INET6 ? static_cast<unsigned>(MHD_USE_IPv6) : 0u);
    const uint64_t libraryLimit = std::min<uint64_t>(
        uint64_t{1} << 30, static_cast<uint64_t>(config_.maxConnections) * static_cast<uint64_t>(config_.threads) + 64);
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Daemon::onRequest, this, MHD_OPTION_THREAD_POOL_SIZE,
                               static_cast<unsigned>(config_.threads), MHD_OPTION_CONNECTION_LIMIT,
                               static_cast<unsigned>(libraryLimit), MHD_OPTION_CONNECTION_TIMEOUT, libraryTimeout(),
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, kStrictnessOption, kStrictness,
                               MHD_OPTION_URI_LOG_CALLBACK, &Daemon::onFirstLine, this, MHD_OPTION_NOTIFY_COMPLETED,
                               &Daemon::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, &Daemon::onConnection, this,
                               MHD_OPTION_EXTERNAL_LOGGER, &Daemon::onLibraryMessage, this, MHD_OPTION_END);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!daemon_ || wakeFd_ < 0) {
      error = "cannot start serving on " + config_.host + ":" + std::to_string(port_);
      if (daemon_) MHD_stop_daemon(daemon_);
      daemon_ = nullptr;
      closeOwnDescriptors();
      return false;
    }
    acceptor_ = std::thread([this] { acceptConnections(); });
    watcher_ = std::thread([this] { watch(); });
    return true;
  }

  int32_t port() const { return port_; }

  void run() {
    std::unique_lock lock(stateMutex_);
    stateChanged_.wait(lock, [this] { return stopRequested_; });
    lock.unlock();
    halt();
  }

  void stop() {
    const std::lock_guard lock(stateMutex_);
    stopRequested_ = true;
    stateChanged_.notify_all();
  }

 private:
  // A socket of our own, so that an address in use fails here, plainly,
  // and the backlog is wide enough for a burst of new connections.
  bool listenOn(std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(config_.port);
    const std::string where = config_.host + ":" + std::to_string(config_.port);
    if (const int failed = getaddrinfo(config_.host.c_str(), service.c_str(), &hints, &found); failed != 0) {
      error = "cannot listen on " + where + ": " + gai_strerror(failed);
      return false;
    }
    int lastErrno = 0;
    for (const addrinfo* entry = found; entry && listenFd_ < 0; entry = entry->ai_next) {
      const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol);
      if (fd < 0) {
        lastErrno = errno;
        continue;
      }
      // Restarts need not wait out old connections; a second live server still cannot bind.
      const int on = 1, off = 0;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (entry->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
      if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
        lastErrno = errno;
        close(fd);
        continue;
      }
      listenFd_ = fd;
      family_ = entry->ai_family;
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) {
      error = "cannot listen on " + where + ": " + std::strerror(lastErrno);
      if (lastErrno == EADDRINUSE) error += " (is another server running on it?)";
      return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
  }

  // Refuses new connections at once, lets requests already begun finish
  // within their time, closes idle keep-alive connections, then stops.
  void halt() {
    if (!daemon_) return;
    {
      const std::lock_guard lock(connectionsMutex_);
      stopping_ = true;
    }
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // Cannot fail on an eventfd below its maximum; the acceptor would still see stopping_ within a second.
    }
    if (acceptor_.joinable()) acceptor_.join();
    close(listenFd_);
    listenFd_ = -1;
    // Answers given later come now, so that no connection stays suspended.
    handler_.drain();
    {
      std::unique_lock lock(connectionsMutex_);
      connectionsChanged_.wait_for(lock, std::chrono::seconds(config_.requestTimeoutSeconds + 2),
                                   [this] { return connections_.empty(); });
    }
    {
      const std::lock_guard lock(stateMutex_);
      watcherStop_ = true;
      stateChanged_.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    flushRefusals(true);
    closeOwnDescriptors();
  }

  void closeOwnDescriptors() {
    for (int* fd : {&listenFd_, &wakeFd_, &spareFd_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  // Takes every new connection: past --max-connections it is answered 503
  // and closed at once, past the per-address limit closed unanswered, and
  // otherwise handed to the library. Refusals are logged at most once a
  // second, each line with the number it stands for.
  void acceptConnections() {
    pollfd watched[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      const int ready = poll(watched, 2, 1000);
      if (stopping()) return;
      flushRefusals();
      if (ready <= 0) continue;
      // A bounded batch, so the refusal lines and a stop are looked at in between.
      for (int taken = 0; taken < 256; ++taken) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          admit(fd, address, length);
          continue;
        }
        if ((errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
          // Out of descriptors: the spare one makes room to tell the client so.
          close(spareFd_);
          const int over = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (over >= 0) {
            refuseTooMany(over);
            noteRefusal(overLimit_, "?", "503", tooManyReason());
          }
          spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          continue;
        }
        break;  // none waiting (or a client that left before it was taken)
      }
    }
  }

  enum class Verdict { Admitted, OverLimit, OverAddress };

  void admit(const int fd, const sockaddr_storage& address, const socklen_t length) {
    const std::string peer = socketAddressText(reinterpret_cast<const sockaddr*>(&address));
    const bool counted = !isTrusted(peer);
    const std::string key = counted ? clientKey(peer) : std::string();
    Verdict verdict = Verdict::Admitted;
    {
      const std::lock_guard lock(connectionsMutex_);
      const auto open = openPerKey_.find(key);
      if (openCount_ >= config_.maxConnections) {
        verdict = Verdict::OverLimit;
      } else if (counted && open != openPerKey_.end() && open->second >= config_.connectionsPerAddress) {
        verdict = Verdict::OverAddress;
      } else {
        ++openCount_;
        if (counted) ++openPerKey_[key];
      }
    }
    if (verdict == Verdict::OverLimit) {
      refuseTooMany(fd);
      noteRefusal(overLimit_, peer, "503", tooManyReason());
      return;
    }
    if (verdict == Verdict::OverAddress) {
      close(fd);
      noteRefusal(overAddress_, peer, "-",
                  "connection refused: " + std::to_string(config_.connectionsPerAddress) + " already open from " + key);
      return;
    }
    // The library closes the socket itself when it cannot take it.
    if (MHD_add_connection(daemon_, fd, reinterpret_cast<const sockaddr*>(&address), length) != MHD_YES) forget(key);
  }

  // Gives back what admit() counted for a connection that is gone.
  void forget(const std::string& key) {
    const std::lock_guard lock(connectionsMutex_);
    --openCount_;
    if (key.empty()) return;
    const auto open = openPerKey_.find(key);
    if (open != openPerKey_.end() && --open->second <= 0) openPerKey_.erase(open);
  }

  std::string tooManyReason() const {
    return "past the limit of " + std::to_string(config_.maxConnections) + " open connections; answered and closed";
  }

  // The answer goes out before the client has said a word: it fits the
  // socket's buffer, and whatever the client sent already is read away
  // first, so the close does not reset the connection under the answer.
  static void refuseTooMany(const int fd) {
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(kTooManyBody.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" +
        std::string(kTooManyBody);
    char sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    if (send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      // A client that left already needs no answer.
    }
    shutdown(fd, SHUT_WR);
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    close(fd);
  }

  void noteRefusal(RefusalCount& count, const std::string& peer, const std::string& status, const std::string& reason) {
    const int64_t second = static_cast<int64_t>(std::time(nullptr));
    int64_t standsFor = 0;
    {
      const std::lock_guard lock(refusalMutex_);
      count.peer = peer;
      if (count.lineSecond == second) {
        ++count.since;
        return;
      }
      standsFor = count.since + 1;
      count.since = 0;
      count.lineSecond = second;
      count.status = status;
      count.reason = reason;
    }
    writeRefusal(peer, status, reason, standsFor);
  }

  // The refusals of the seconds before (`all`: also this one) that no line has named yet.
  void flushRefusals(const bool all = false) {
    const int64_t second = static_cast<int64_t>(std::time(nullptr));
    for (RefusalCount* count : {&overLimit_, &overAddress_}) {
      std::string peer, status, reason;
      int64_t standsFor = 0;
      {
        const std::lock_guard lock(refusalMutex_);
        if (count->since == 0 || (count->lineSecond == second && !all)) continue;
        standsFor = count->since;
        count->since = 0;
        count->lineSecond = second;
        peer = count->peer;
        status = count->status;
        reason = count->reason;
      }
      writeRefusal(peer, status, reason, standsFor);
    }
  }

  void writeRefusal(const std::string& peer, const std::string& status, const std::string& reason,
                    const int64_t standsFor) {
    std::string line =
        timeStamp() + " " + (peer.empty() ? "unknown" : peer) + " \"-\" " + status + " 0 \"\" \"" + reason;
    if (standsFor > 1) line += " (" + std::to_string(standsFor) + " connections like it since the last line)";
    writeLog(line + "\"\n");
  }

  // Cuts a connection whose request has not arrived whole in time, and,
  // while stopping, every connection that waits for no answer.
  void watch() {
    std::unique_lock stateLock(stateMutex_);
    while (!watcherStop_) {
      stateChanged_.wait_for(stateLock, kWatchInterval);
      const std::lock_guard lock(connectionsMutex_);
      const Clock::time_point now = Clock::now();
      for (Connection* connection : connections_) {
        if (connection->cut || connection->inHandler) continue;
        const auto age = now - connection->since;
        const bool sending = connection->answered && connection->headSeen;
        const bool late = !sending && age > std::chrono::seconds(config_.requestTimeoutSeconds);
        // The kernel's clocks say when a byte last moved; only a connection
        // older than the I/O time-out can have been still that long.
        const bool idle = age > std::chrono::seconds(config_.ioTimeoutSeconds) &&
                          stillFor(connection->fd, sending) > Milliseconds(int64_t{config_.ioTimeoutSeconds} * 1000);
        // A request that came whole while its thread was busy with another
        // (say, a database call) is waiting for its answer: it is not cut.
        const bool waiting = (late || idle) && wholeHeadWaiting(connection->fd);
        // While stopping, a connection with no request waiting for its answer
        // goes: idle since its last answer, or half a head from a client that
        // has since hung up (the library may not have looked at it again yet).
        const bool unwanted = stopping_ && !connection->headSeen &&
                              (requestBytes(connection->fd) == connection->bytesAtAnswer || peerClosed(connection->fd));
        if (((late || idle) && !waiting) || unwanted) {
          connection->cut = true;
          if (late)
            connection->cutReason =
                "request not whole within " + std::to_string(config_.requestTimeoutSeconds) + " s; closed";
          else if (idle && !peerClosed(connection->fd))  // one that hung up half-way is logged as that
            connection->cutReason = "no byte for " + std::to_string(config_.ioTimeoutSeconds) + " s; closed";
          shutdown(connection->fd, SHUT_RDWR);  // the library sees the close and cleans up
        }
      }
    }
  }

  // How long nothing has moved on a connection the client holds up: while
  // an answer goes out, that its bytes wait unread in the kernel and none
  // went out; otherwise that the client sent nothing and got nothing.
  static Milliseconds stillFor(const int fd, const bool sending) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return Milliseconds(0);
    if (sending) {
      int queued = 0;
      if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) return Milliseconds(0);  // the client keeps up
      return Milliseconds(info.tcpi_last_data_sent);
    }
    return Milliseconds(std::min(info.tcpi_last_data_recv, info.tcpi_last_data_sent));
  }

  bool isTrusted(const std::string& address) const {
    return std::find(config_.trustedProxies.begin(), config_.trustedProxies.end(), address) !=
           config_.trustedProxies.end();
  }

  static void onConnection(void* const self, MHD_Connection* const mhd, void** const socketContext,
                           const MHD_ConnectionNotificationCode code) {
    static_cast<Daemon*>(self)->connectionEvent(mhd, socketContext, code);
  }

  // Starts the library's I/O time-out for the connection again (setting it
  // from 0 is what restarts that clock). Time its thread spent on others
  // is no idleness of the client's: without this the library would close
  // the connection before the answer, or before reading a request that
  // came in time.
  void restartIoClock(MHD_Connection* const mhd) const {
    MHD_set_connection_option(mhd, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    MHD_set_connection_option(mhd, MHD_CONNECTION_OPTION_TIMEOUT, libraryTimeout());
  }

  // The library's own I/O time-out only backs up the watcher, which knows a
  // client that is still from a request waiting for a busy thread.
  unsigned libraryTimeout() const {
    return static_cast<unsigned>(config_.ioTimeoutSeconds + config_.requestTimeoutSeconds + 10);
  }

  void connectionEvent(MHD_Connection* const mhd, void** const socketContext,
                       const MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      // Taken by the acceptor, it may have waited for its thread to be free.
      restartIoClock(mhd);
      auto connection = std::make_unique<Connection>();
      const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      connection->peer = info ? socketAddressText(info->client_addr) : std::string();
      if (!isTrusted(connection->peer)) connection->limitKey = clientKey(connection->peer);
      info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
      connection->fd = info ? info->connect_fd : -1;
      const std::lock_guard lock(connectionsMutex_);
      connections_.insert(connection.get());
      *socketContext = connection.release();
      return;
    }
    auto* const connection = static_cast<Connection*>(*socketContext);
    if (!connection) return;
    bool unanswered = false;
    {
      const std::lock_guard lock(connectionsMutex_);
      unanswered = !connection->closeAfter && ((connection->headSeen && !connection->answered) ||
                                               requestBytes(connection->fd) > connection->bytesAtAnswer);
    }
    if (unanswered) logUnanswered(*connection);
    forget(connection->limitKey);
    {
      const std::lock_guard lock(connectionsMutex_);
      connections_.erase(connection);
      connectionsChanged_.notify_all();
    }
    delete connection;
    *socketContext = nullptr;
  }

  // A request that never reached a handler: the library refused its head,
  // it was cut off past its time, or the client left half-way.
  void logUnanswered(const Connection& connection) {
    std::string status = "-";
    std::string reason = "closed before the request was whole";
    if (lastLibraryRefusal != 0) {
      status = std::to_string(lastLibraryRefusal);
      reason = lastLibraryRefusal == MHD_HTTP_URI_TOO_LONG                      ? "request line too long"
               : lastLibraryRefusal == MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE ? "request headers too large"
               : lastLibraryNoHost                                              ? "HTTP/1.1 without Host"
                                                                                : "malformed request";
      lastLibraryRefusal = 0;
      lastLibraryNoHost = false;
    } else if (const std::string why = cutReason(connection); !why.empty()) {
      reason = why;
    }
    writeLog(timeStamp() + " " + (connection.peer.empty() ? "unknown" : connection.peer) + " \"-\" " + status +
             " 0 \"\" \"" + reason + "\"\n");
  }

  std::string cutReason(const Connection& connection) {
    const std::lock_guard lock(connectionsMutex_);
    return connection.cutReason;
  }

  static void onLibraryMessage(void*, const char* const format, va_list arguments) {
    static constexpr std::string_view kRefusal = "Error processing request (HTTP response code is %u";
    const std::string_view message(format);
    if (message.find("without `Host'") != std::string_view::npos) lastLibraryNoHost = true;
    if (message.substr(0, kRefusal.size()) != kRefusal) return;
    va_list copy;
    va_copy(copy, arguments);
    lastLibraryRefusal = va_arg(copy, unsigned);
    va_end(copy);
  }

  static Connection* connectionOf(MHD_Connection* const mhd) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  static void* onFirstLine(void* const self, const char* const uri, MHD_Connection* const mhd) {
    auto* const request = new Request;
    request->target = uri ? uri : "";
    request->connection = connectionOf(mhd);
    if (request->connection) {
      const std::lock_guard lock(static_cast<Daemon*>(self)->connectionsMutex_);
      request->connection->headSeen = true;
      request->connection->answered = false;
    }
    return request;
  }

  static void onCompleted(void* const self, MHD_Connection*, void** const requestContext, MHD_RequestTerminationCode) {
    auto* const request = static_cast<Request*>(*requestContext);
    *requestContext = nullptr;
    if (!request) return;
    if (Connection* const connection = request->connection; connection && request->answered) {
      const std::lock_guard lock(static_cast<Daemon*>(self)->connectionsMutex_);
      connection->inHandler = false;
      connection->headSeen = false;
      connection->since = Clock::now();
    }
    delete request;
  }

  static MHD_Result onRequest(void* const self, MHD_Connection* const mhd, const char* const url,
                              const char* const method, const char* const version, const char* const upload,
                              size_t* const uploadSize, void** const requestContext) {
    auto* request = static_cast<Request*>(*requestContext);
    if (!request) return MHD_NO;  // every request passes its first line first
    auto* const http = static_cast<Daemon*>(self);
    if (request->waiting) return http->answerLater(mhd, *request);
    if (request->answered) {
      *uploadSize = 0;  // a body after the answer: dropped, and the connection closes after it
      return MHD_YES;
    }
    // The first call comes with the head alone. A request with a body the
    // handler does not read is answered there and then, which also makes
    // the library close the connection unread; one without waits for the
    // call that says the request is whole, so that its connection may be
    // kept. A body the handler reads is taken up to its limit.
    const bool body = announcesBody(mhd);
    if (!request->headDone) {
      request->headDone = true;
      request->method = method ? method : "";
      request->version = version ? version : "";
      const std::string target = url ? url : "";
      request->bodyLimit = body ? http->handler_.bodyLimit(request->method, target.substr(0, target.find('?'))) : 0;
      if (request->bodyLimit > 0 && declaredLength(mhd) > request->bodyLimit) request->bodyTooLarge = true;
      if (!body) return MHD_YES;
      if (request->bodyLimit > 0 && !request->bodyTooLarge) return MHD_YES;
    } else if (*uploadSize > 0) {
      // A body that grows past the limit while it arrives (chunked) is
      // dropped as it comes, kept nowhere; the library takes an answer only
      // once it has the whole request, and the request time-out bounds it.
      if (request->bodyTooLarge || request->body.size() + *uploadSize > request->bodyLimit) {
        request->bodyTooLarge = true;
        request->body.clear();
      } else {
        request->body.append(upload, *uploadSize);
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    request->answered = true;
    return http->answer(mhd, *request, body);
  }

  // The Content-Length a request announces (0 when none or unreadable: the count while it arrives holds it then).
  static uint64_t declaredLength(MHD_Connection* const mhd) {
    const std::string text = header(mhd, "Content-Length");
    uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : 0;
  }

  static bool announcesBody(MHD_Connection* const mhd) {
    const std::string length = header(mhd, "Content-Length");
    return !header(mhd, "Transfer-Encoding").empty() || (!length.empty() && length != "0");
  }

  static std::string header(MHD_Connection* const mhd, const char* const name) {
    const char* value = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, name);
    return value ? value : "";
  }

  // Every X-Forwarded-For line, joined in order, as one list.
  static std::string forwardedFor(MHD_Connection* const mhd) {
    std::string joined;
    MHD_get_connection_values(
        mhd, MHD_HEADER_KIND,
        [](void* const out, const MHD_ValueKind, const char* const key, const char* const value) {
          if (key && value && strcasecmp(key, "X-Forwarded-For") == 0) {
            auto& text = *static_cast<std::string*>(out);
            if (!text.empty()) text += ',';
            text += value;
          }
          return MHD_YES;
        },
        &joined);
    return joined;
  }

  MHD_Result answer(MHD_Connection* const mhd, Request& request, const bool body) {
    Connection* const connection = request.connection;
    const std::string peer = connection ? connection->peer : std::string();
    request.client =
        config_.trustedProxies.empty() ? peer : forwardedClient(peer, forwardedFor(mhd), config_.trustedProxies);
    if (connection) {
      const std::lock_guard lock(connectionsMutex_);
      connection->inHandler = true;
    }
    std::optional<Reply> reply = refusal(mhd, request);
    if (!reply) {
      HttpRequest asked;
      asked.method = request.method;
      asked.target = request.target;
      const size_t question = asked.target.find('?');
      asked.path = asked.target.substr(0, question);
      if (question != std::string::npos) asked.query = asked.target.substr(question + 1);
      asked.client = request.client;
      asked.announcesBody = body;
      asked.body = std::move(request.body);
      reply = handler_.handle(asked, [mhd, &request](Reply later) {
        const std::lock_guard lock(request.pendingMutex);
        request.pending = std::move(later);
        if (request.waiting) MHD_resume_connection(mhd);
      });
      if (!reply) {
        // Answered from the handler's own thread; the library calls
        // onRequest again once the connection is resumed. An answer that
        // came before the connection could be suspended goes out now.
        const std::lock_guard lock(request.pendingMutex);
        if (request.pending) {
          reply.swap(request.pending);
        } else {
          request.waiting = true;
          MHD_suspend_connection(mhd);
          return MHD_YES;
        }
      }
    }
    return respond(mhd, request, std::move(*reply), body && request.bodyLimit == 0);
  }

  MHD_Result answerLater(MHD_Connection* const mhd, Request& request) {
    std::optional<Reply> reply;
    {
      const std::lock_guard lock(request.pendingMutex);
      if (!request.pending) return MHD_YES;  // not resumed by the handler: keep waiting
      reply.swap(request.pending);
      request.waiting = false;
    }
    return respond(mhd, request, std::move(*reply), false);
  }

  // What the transport itself refuses before any handler sees the request.
  std::optional<Reply> refusal(MHD_Connection* const mhd, const Request& request) const {
    const std::string& target = request.target;
    if (target.size() > kMaxTargetBytes)
      return plain(414, "request target too long\n", "request target of " + std::to_string(target.size()) + " bytes");
    const MHD_ConnectionInfo* head = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (head && head->header_size > kMaxHeaderBytes)
      return plain(431, "request headers too large\n",
                   "request head of " + std::to_string(head->header_size) + " bytes");
    // Before 1.0 the library takes these leniently; later ones refuse them before this.
    if (request.version == "HTTP/1.1" && !MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Host"))
      return plain(400, "no Host header\n", "HTTP/1.1 without Host");
    if (target.empty() || target[0] != '/' || target.find(' ') != std::string::npos)
      return plain(400, "bad request target\n", "bad request target");
    if (request.bodyTooLarge) return handler_.bodyTooLarge(request.bodyLimit);
    return std::nullopt;
  }

  // Sends `reply`; `unread`: the request's body was left unread, so the connection closes after it.
  MHD_Result respond(MHD_Connection* const mhd, Request& request, Reply reply, const bool unread) {
    Connection* const connection = request.connection;
    // The time the handler took (a database call may take its whole
    // deadline) is no idleness of the client's.
    restartIoClock(mhd);
    // After a malformed or oversized request nothing more is expected of the client.
    const bool closing = unread || reply.status == 400 || reply.status == 413 || reply.status == 414 ||
                         reply.status == 431 || stopping();
    if (connection) {
      // Taken before the answer goes out: a byte after it belongs to the next request.
      const uint64_t received = requestBytes(connection->fd);
      const std::lock_guard lock(connectionsMutex_);
      connection->inHandler = false;
      connection->answered = true;
      connection->closeAfter = closing;
      connection->bytesAtAnswer = received;
    }
    writeLog(logLine(request.client, request.method, request.target, reply, header(mhd, "User-Agent")));

    MHD_Response* const response =
        reply.persistentBody
            ? MHD_create_response_from_buffer(reply.persistent.size(), const_cast<char*>(reply.persistent.data()),
                                              MHD_RESPMEM_PERSISTENT)
            : MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", reply.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (closing) MHD_add_response_header(response, "Connection", "close");
    const MHD_Result queued = MHD_queue_response(mhd, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
  }

  bool stopping() {
    const std::lock_guard lock(connectionsMutex_);
    return stopping_;
  }

  static std::string logLine(const std::string& client, const std::string& method, const std::string& target,
                             const Reply& reply, const std::string& userAgent) {
    std::string line = timeStamp();
    line += ' ';
    line += client.empty() ? "unknown" : client;
    line += " \"";
    appendLogField(line, method);
    line += ' ';
    appendLogField(line, target);
    line += "\" ";
    line += std::to_string(reply.status);
    line += ' ';
    line += std::to_string(reply.persistentBody ? reply.persistent.size() : reply.body.size());
    line += " \"";
    appendLogField(line, userAgent);
    line += '"';
    if (reply.status >= 400) {
      line += " \"";
      appendLogField(line, reply.reason);
      line += '"';
    }
    line += '\n';
    return line;
  }

  void writeLog(const std::string& line) {
    if (!accessLog_) return;
    const std::lock_guard lock(logMutex_);
    std::fwrite(line.data(), 1, line.size(), accessLog_);
    std::fflush(accessLog_);
  }

  const ServerConfig config_;
  RequestHandler& handler_;
  std::FILE* const accessLog_;
  int listenFd_ = -1;
  int wakeFd_ = -1;   // written to stop the acceptor
  int spareFd_ = -1;  // given up to answer a client when no descriptor is left
  int family_ = AF_INET;
  int32_t port_ = -1;
  MHD_Daemon* daemon_ = nullptr;
  std::thread acceptor_;
  std::thread watcher_;

  std::mutex stateMutex_;  // guards stopRequested_ and watcherStop_
  std::condition_variable stateChanged_;
  bool stopRequested_ = false;
  bool watcherStop_ = false;

  std::mutex connectionsMutex_;  // guards every Connection's fields, the sets below and stopping_
  std::condition_variable connectionsChanged_;
  std::unordered_set<Connection*> connections_;
  std::unordered_map<std::string, int32_t> openPerKey_;
  int32_t openCount_ = 0;  // taken by the acceptor and not closed yet
  bool stopping_ = false;

  std::mutex refusalMutex_;  // guards the two counts
  RefusalCount overLimit_;
  RefusalCount overAddress_;
  std::mutex logMutex_;
};

Reply plain(const int status, std::string text, std::string reason) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(text);
  reply.reason = std::move(reason);
  return reply;
}

size_t RequestHandler::bodyLimit(const std::string&, const std::string&) const { return 0; }

Reply RequestHandler::bodyTooLarge(const size_t limit) const {
  return plain(413, "body too large\n", "body over " + std::to_string(limit) + " bytes");
}

void RequestHandler::drain() {}

HttpTransport::HttpTransport(const ServerConfig& config, RequestHandler& handler, std::FILE* const accessLog)
    : daemon_(std::make_unique<Daemon>(config, handler, accessLog)) {}

HttpTransport::~HttpTransport() = default;

bool HttpTransport::bind(std::string& error) { return daemon_->bind(error); }

int32_t HttpTransport::port() const { return daemon_->port(); }

void HttpTransport::run() { daemon_->run(); }

void HttpTransport::stop() { daemon_->stop(); }

}  // namespace scores_server
