#pragma once
// A minimal HTTP client (libcurl) for fire-and-forget GET requests.
#include <string>

namespace platform {

// Limits of one request, so an unreachable or silent server cannot hold the
// caller (the frame loop) for long.
inline constexpr long kHttpConnectTimeoutMs = 2000;
inline constexpr long kHttpRequestTimeoutMs = 3000;

// True when host[:port] (or [v6]:port) names this machine's loopback:
// "localhost", 127.x.x.x or ::1.
bool isLoopbackAddress(const std::string& hostAndPort);

// True when the machine has a network interface up other than loopback, or
// when `hostAndPort` (host[:port]) names the loopback host itself.
bool isConnected(const std::string& hostAndPort);

// Sends GET http://<hostAndPort><target> with that user agent; the answer is
// read and discarded. True when a response came back (any status).
bool httpGet(const std::string& hostAndPort, const std::string& target, const std::string& userAgent);

}  // namespace platform
