/*
 * One thread runs a poll loop that accepts clients, opens a matching connection to the target port
 * and copies bytes both ways. The other public calls only change the mode or the cut flag under
 * the mutex, then write to a pipe that wakes the poll. The loop alone adds, pumps and removes
 * links while it runs, so link changes happen in one place.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace server_testing {

namespace {

sockaddr_in loopback(const int32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A send may take only part of the data, so this loops until all of it is gone. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would end the test process.
bool sendAll(const int sock, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(sock, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TcpRelay::TcpRelay(const int32_t targetPort) : targetPort_(targetPort) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. If any step fails,
  // port_ stays 0.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listener_, 64) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  if (pipe(wakePipe_) != 0) wakePipe_[0] = wakePipe_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay() {
  stopping_ = true;
  wake();
  // The join must come before the closing below: the thread still uses the links and descriptors
  // until it returns.
  thread_.join();
  for (Link& link : links_) closeLink(link);
  for (const int fd : {listener_, wakePipe_[0], wakePipe_[1]})
    if (fd >= 0) close(fd);
}

void TcpRelay::wake() {
  const char byte = 0;
  if (wakePipe_[1] >= 0) (void)!write(wakePipe_[1], &byte, 1);
}

void TcpRelay::setMode(const Mode mode) {
  {
    const std::lock_guard lock(mutex_);
    mode_ = mode;
  }
  wake();
}

void TcpRelay::cutAll() {
  {
    const std::lock_guard lock(mutex_);
    cut_ = true;
  }
  wake();
}

std::vector<uint64_t> TcpRelay::openLinks() const {
  const std::lock_guard lock(mutex_);
  std::vector<uint64_t> ids;
  for (const Link& link : links_) ids.push_back(link.id);
  return ids;
}

void TcpRelay::closeLink(Link& link) {
  for (int* fd : {&link.client, &link.server}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Called by the loop with the mutex held. The listener stays open in Refuse mode, so a client
// there connects and is then closed at once.
void TcpRelay::accept(const Mode mode) {
  const int client = ::accept(listener_, nullptr, nullptr);
  if (client < 0) return;
  if (mode == Mode::Refuse) {
    close(client);
    return;
  }
  // Connected at once even while stalled: a hanging database still takes the connection.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = loopback(targetPort_);
  if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    close(client);
    if (server >= 0) close(server);
    return;
  }
  Link link;
  link.id = nextId_++;
  link.client = client;
  link.server = server;
  links_.push_back(link);
}

bool TcpRelay::pump(Link& link, const bool fromClient) {
  const int from = fromClient ? link.client : link.server;
  const int to = fromClient ? link.server : link.client;
  char buffer[65536];
  const ssize_t received = recv(from, buffer, sizeof buffer, 0);
  if (received < 0) return errno == EINTR;
  if (received == 0) {
    // One side finished: the other is told, and may still answer.
    shutdown(to, SHUT_WR);
    (fromClient ? link.fromClient : link.fromServer) = false;
    // With one direction ended the link lives on: after a client's shutdown, the server's answer
    // still passes, and the link is done when the server ends too.
    return link.fromClient || link.fromServer;
  }
  return sendAll(to, buffer, static_cast<size_t>(received));
}

void TcpRelay::run() {
  while (!stopping_) {
    std::vector<pollfd> watched = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    std::vector<std::pair<size_t, bool>> sides;  // link index, from the client
    {
      const std::lock_guard lock(mutex_);
      // In Stall mode no link is polled, so unread bytes wait in the sockets until Forward
      // returns.
      if (mode_ == Mode::Forward) {
        for (size_t i = 0; i < links_.size(); ++i) {
          if (links_[i].fromClient) {
            watched.push_back({links_[i].client, POLLIN, 0});
            sides.emplace_back(i, true);
          }
          if (links_[i].fromServer) {
            watched.push_back({links_[i].server, POLLIN, 0});
            sides.emplace_back(i, false);
          }
        }
      }
    }
    // The lock is not held while waiting, so callers can change the mode. The indices in sides
    // stay valid because only this thread changes links_. An interrupted poll leaves every revents
    // at zero.
    if (poll(watched.data(), watched.size(), 1000) < 0 && errno != EINTR) return;
    const std::lock_guard lock(mutex_);
    if (watched[1].revents) {
      char drained[64];
      (void)!read(wakePipe_[0], drained, sizeof drained);
    }
    std::vector<bool> done(links_.size(), false);
    if (mode_ == Mode::Forward) {
      for (size_t k = 0; k < sides.size(); ++k) {
        const auto [index, fromClient] = sides[k];
        // Entry k of sides matches watched[k + 2], after the listener and the pipe.
        if (watched[k + 2].revents && !done[index] && !pump(links_[index], fromClient)) done[index] = true;
      }
    }
    if (mode_ == Mode::Refuse || cut_) std::fill(done.begin(), done.end(), true);
    cut_ = false;
    // Going backwards keeps the lower indices in step with done after an erase.
    for (size_t i = links_.size(); i-- > 0;) {
      if (!done[i]) continue;
      closeLink(links_[i]);
      links_.erase(links_.begin() + static_cast<ptrdiff_t>(i));
    }
    // Accepting last keeps a new link out of this round's cut.
    if (watched[0].revents) accept(mode_);
  }
}

}  // namespace server_testing
