#pragma once
// A loopback TCP relay in front of a server, for databases that misbehave:
// it passes bytes on both ways, or stops passing them while keeping every
// connection open (a database that hangs), or cuts its connections and
// refuses new ones (a database that is down).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace server_testing {

class TcpRelay {
 public:
  enum class Mode { Forward, Stall, Refuse };

  explicit TcpRelay(int32_t targetPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int32_t port() const { return port_; }
  void setMode(Mode mode);
  // Closes every open connection; new ones are relayed as before.
  void cutAll();
  // The numbers of the connections open now; each connection has its own.
  std::vector<uint64_t> openLinks() const;

 private:
  struct Link {
    uint64_t id = 0;
    int client = -1;
    int server = -1;
    bool fromClient = true;  // still reading what the client sends
    bool fromServer = true;
  };

  void run();
  void accept(Mode mode);
  // Moves what one side has sent to the other; false when the link is done.
  bool pump(Link& link, bool fromClient);
  void closeLink(Link& link);
  void wake();

  const int32_t targetPort_;
  int listener_ = -1;
  int32_t port_ = 0;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Forward;
  bool cut_ = false;
  uint64_t nextId_ = 1;
  std::vector<Link> links_;
  std::thread thread_;
};

}  // namespace server_testing
