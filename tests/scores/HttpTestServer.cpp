/*
 * Accepts connections on one background thread, notes what each request asked for and sends a
 * fixed reply. The constructor returns with the socket already listening, so a client may connect
 * at once. Requests cross from the server thread to the test under a mutex, and the destructor
 * stops and joins the thread before it closes any socket. Two free functions help tests take a
 * recorded target apart.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

HttpTestServer::HttpTestServer(const Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname then tells which.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server could not listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
  stopping_ = true;
  thread_.join();
  // heldOpen_ has no lock: the server thread alone fills it, and it has been joined by now.
  for (const int connection : heldOpen_) ::close(connection);
  ::close(listener_);
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void HttpTestServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // Wakes every 50 ms at the latest to look at stopping_, so the destructor is not stuck waiting
    // for a client.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) handle(connection);
  }
}

void HttpTestServer::handle(const int connection) {
  if (mode_ == Mode::kSilent) {
    heldOpen_.push_back(connection);  // accepted, never answered
    return;
  }
  std::string head;
  char buffer[1024];
  // A request may arrive in pieces. On a time-out or a closed connection, whatever came so far is
  // still recorded.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 2000) <= 0) break;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<size_t>(got));
  }
  RecordedRequest request;
  const auto lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const auto space1 = line.find(' ');
  const auto space2 = line.find(' ', space1 + 1);
  if (space1 != std::string::npos && space2 != std::string::npos) {
    request.method = line.substr(0, space1);
    // For "GET /x?a=1 HTTP/1.1" the spaces are at 3 and 10, giving the 6 characters "/x?a=1".
    request.target = line.substr(space1 + 1, space2 - space1 - 1);
  }
  const auto agent = head.find("\r\nUser-Agent: ");
  if (agent != std::string::npos) {
    const auto start = agent + 14;
    request.userAgent = head.substr(start, head.find("\r\n", start) - start);
  }
  {
    // Recorded before the reply goes out, so a client that has its answer finds the request in the
    // list.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  ::send(connection, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
  ::close(connection);
}

std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape cut off at the end, such as "%4", is copied as it stands. A plus sign is not
    // turned into a blank.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string queryValue(const std::string& target, const std::string& key) {
  const auto query = target.find('?');
  if (query == std::string::npos) return "";
  size_t at = query + 1;
  while (at <= target.size()) {
    const auto end = std::min(target.find('&', at), target.size());
    const std::string pair = target.substr(at, end - at);
    // Matching the key with its "=" keeps "name" from matching "names=x".
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}
