/*
 * Serves one connection at a time on a background thread: serve() accepts, handle() parses,
 * records and replies, then closes. The test's thread sets answers and reads requests through the
 * same mutex, and waitFor() sleeps until record() signals an arrival. In silent mode connections
 * stay open until the destructor. Two free functions at the end take recorded targets apart.
 */
#include "support/HttpTestServer.h"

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
  // Port 0 lets the kernel pick a free port, so servers running side by side don't collide;
  // getsockname then reads the chosen number back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server could not listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
  // The join must come before the closes: the thread may still be polling listener_ or adding to
  // heldOpen_, which has no lock and belongs to it until it ends.
  stopping_ = true;
  thread_.join();
  for (const int connection : heldOpen_) ::close(connection);
  ::close(listener_);
}

void HttpTestServer::answer(const std::string& path, const int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{status, body};
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool HttpTestServer::waitFor(const size_t count, const std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// The lock is released before notifying, so a woken waitFor() can take the mutex at once.
void HttpTestServer::record(RecordedRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(request));
  }
  arrived_.notify_all();
}

void HttpTestServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout lets an idle loop notice stopping_; a blocking accept would hang the
    // destructor's join.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) handle(connection);
  }
}

namespace {
// The value of header `name` in a request head; empty when absent.
std::string headerValue(const std::string& head, const std::string& name) {
  // The leading line break keeps a name from matching inside a longer one or a value. Case must
  // match exactly.
  const auto at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The 4 skips the line break and the colon with its space. The last header has no line break
  // after it, so find gives npos and substr runs to the end.
  const auto start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

// Reads from the connection until `done` holds of `data`, the peer stops, or 2 s pass without a byte.
template <typename Done>
void readUntil(const int connection, std::string& data, Done done) {
  char buffer[16384];
  while (!done(data)) {
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 2000) <= 0) return;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<size_t>(got));
  }
}
}  // namespace

void HttpTestServer::handle(const int connection) {
  if (mode_ == Mode::kSilent) {
    heldOpen_.push_back(connection);  // accepted, never answered
    record(RecordedRequest{});
    return;
  }
  std::string data;
  // This may read past the head into the body, so `data` is kept and the body read below appends
  // to it.
  readUntil(connection, data, [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; });
  const auto headEnd = data.find("\r\n\r\n");
  const std::string head = data.substr(0, headEnd);
  RecordedRequest request;
  const std::string line = head.substr(0, head.find("\r\n"));
  const auto space1 = line.find(' ');
  const auto space2 = line.find(' ', space1 + 1);
  if (space1 != std::string::npos && space2 != std::string::npos) {
    request.method = line.substr(0, space1);
    request.target = line.substr(space1 + 1, space2 - space1 - 1);
  }
  request.userAgent = headerValue(head, "User-Agent");
  request.contentType = headerValue(head, "Content-Type");
  // An absent header gives an empty string, which strtoul turns into 0, so no body is awaited.
  const size_t length = std::strtoul(headerValue(head, "Content-Length").c_str(), nullptr, 10);
  if (headEnd != std::string::npos) {
    const size_t bodyStart = headEnd + 4;
    // If the peer stops early, the body recorded is whatever arrived.
    readUntil(connection, data, [&](const std::string& d) { return d.size() >= bodyStart + length; });
    request.body = data.substr(std::min(bodyStart, data.size()), length);
  }
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a '?' find gives npos, and the whole target is the key. An unlisted path keeps
    // Answer's defaults.
    const auto found = answers_.find(request.target.substr(0, request.target.find('?')));
    if (found != answers_.end()) answer = found->second;
  }
  // Recorded before the reply goes out, so a client holding its answer can already find its
  // request in requests().
  record(request);
  const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                            " Whatever\r\nContent-Length: " + std::to_string(answer.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.body;
  ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
  ::close(connection);
}

// "a%20b" becomes "a b". A '%' with fewer than two characters after it is copied as it stands, and
// so is '+'.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Compares whole pairs, so key "b" does not match "ab=1". For "/s?a=1&b=2" and "b", `at` goes from
// 3 to 7, and the pair "b=2" yields "2". The first match wins.
std::string queryValue(const std::string& target, const std::string& key) {
  const auto query = target.find('?');
  if (query == std::string::npos) return "";
  size_t at = query + 1;
  while (at <= target.size()) {
    const auto end = std::min(target.find('&', at), target.size());
    const std::string pair = target.substr(at, end - at);
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}
