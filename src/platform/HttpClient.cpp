/*
 * Sends a GET request and reports only whether an answer came, blocking the caller until then or
 * until a time limit. The address helpers work on the text of the host and the machine's own
 * interfaces, without a name lookup or any traffic. httpGet uses the loopback test to decide
 * whether to bypass a proxy.
 */
#include "platform/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {

namespace {
// The host part of host[:port] or [v6]:port.
std::string hostOf(const std::string& hostAndPort) {
  // "[::1]:8080" has its closing bracket at 4, so 3 characters from 1 give "::1".
  if (!hostAndPort.empty() && hostAndPort.front() == '[') {
    const auto close = hostAndPort.find(']');
    return hostAndPort.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  // A bare IPv6 address holds several colons and no port.
  const auto colon = hostAndPort.find(':');
  if (colon != std::string::npos && hostAndPort.find(':', colon + 1) != std::string::npos) return hostAndPort;
  return hostAndPort.substr(0, colon);
}

// curl takes any other return value as a write error and ends the transfer; without a callback it
// would print the answer to standard output.
size_t discardAnswer(char*, size_t size, size_t count, void*) { return size * count; }

bool curlReady() {
  // Set up once, on the first request; a failure is remembered and not tried again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}
}  // namespace

bool isLoopbackAddress(const std::string& hostAndPort) {
  const std::string host = hostOf(hostAndPort);
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isConnected(const std::string& hostAndPort) {
  if (isLoopbackAddress(hostAndPort)) return true;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool connected = false;
  for (const ifaddrs* i = interfaces; i && !connected; i = i->ifa_next) {
    // An interface without an address is listed with a null pointer.
    if (!i->ifa_addr) continue;
    const int family = i->ifa_addr->sa_family;
    connected = (family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(interfaces);
  return connected;
}

bool httpGet(const std::string& hostAndPort, const std::string& target, const std::string& userAgent) {
  if (!curlReady()) return false;
  CURL* const curl = curl_easy_init();
  if (!curl) return false;
  const std::string url = "http://" + hostAndPort + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kHttpConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kHttpRequestTimeoutMs);
  // No signals: the game's single thread must not be interrupted by curl's alarm.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A redirect is not followed and counts as the answer.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardAnswer);
  // A configured proxy cannot reach this machine's own loopback.
  if (isLoopbackAddress(hostAndPort)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // An error status such as 404 is still CURLE_OK, because curl is not told to fail on it.
  return result == CURLE_OK;
}

}  // namespace platform
