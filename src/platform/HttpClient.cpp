/*
 * Sends one HTTP request through libcurl, blocking the calling thread until an answer, a limit or
 * a cancel ends it, and judges whether the machine has a network at all. Each request gets its own
 * curl handle, with one callback collecting the body and another watching the cancel flag.
 * Failures carry no error text: they show as status 0, even if part of a body had arrived. The
 * loopback test serves both sides, sparing the interface check and bypassing any proxy.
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
  // "[::1]:8080" gives "::1"; without a closing bracket the rest of the string is taken.
  if (!hostAndPort.empty() && hostAndPort.front() == '[') {
    const auto close = hostAndPort.find(']');
    return hostAndPort.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  // A bare IPv6 address holds several colons and no port.
  const auto colon = hostAndPort.find(':');
  if (colon != std::string::npos && hostAndPort.find(':', colon + 1) != std::string::npos) return hostAndPort;
  return hostAndPort.substr(0, colon);
}

// Keeps the first kHttpMaxAnswerBytes of the body; past them the transfer ends.
size_t keepAnswer(char* data, size_t size, size_t count, void* answer) {
  auto& body = *static_cast<std::string*>(answer);
  const size_t bytes = size * count;
  // The body never grows past the cap, so the subtraction cannot wrap. With 4000 bytes held and
  // 500 arriving, 96 are kept; returning 0 instead of 500 makes curl stop with CURLE_WRITE_ERROR.
  if (body.size() + bytes > kHttpMaxAnswerBytes) {
    body.append(data, kHttpMaxAnswerBytes - body.size());
    return 0;
  }
  body.append(data, bytes);
  return bytes;
}

int stopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes curl abort the transfer, which leaves the status at 0.
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

bool curlReady() {
  // The static runs curl's global set-up once, even if several threads arrive together, and a
  // failure is not retried.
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
    // An interface may be listed without an address.
    if (!i->ifa_addr) continue;
    const int family = i->ifa_addr->sa_family;
    // One interface that is up and has an IPv4 or IPv6 address is enough; whether the host can be
    // reached is not tested.
    connected = (family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(interfaces);
  return connected;
}

HttpAnswer httpRequest(const HttpRequest& request) {
  HttpAnswer answer;
  if (!curlReady()) return answer;
  CURL* const curl = curl_easy_init();
  if (!curl) return answer;
  const std::string url = "http://" + request.hostAndPort + request.target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kHttpConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kHttpRequestTimeoutMs);
  // No signals: curl's alarm must not interrupt the game's threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A redirect's own status is what the caller gets.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // A configured proxy cannot reach this machine's own loopback.
  if (isLoopbackAddress(request.hostAndPort)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_slist* headers = nullptr;
  std::string contentType;
  if (request.post) {
    contentType = "Content-Type: " + request.contentType;
    headers = curl_slist_append(headers, contentType.c_str());
    // The server answers at once; waiting for "100 Continue" would only cost a second.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps only the pointer, so request.body must stay unchanged until the transfer ends.
    // The explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (request.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    // curl calls the progress callback only when this option is off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode result = curl_easy_perform(curl);
  // An answer cut at the cap came back all the same, with its status.
  if (result == CURLE_OK || result == CURLE_WRITE_ERROR)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // The handle refers to the header list during the transfer, so the list is freed only after it.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

bool httpGet(const std::string& hostAndPort, const std::string& target, const std::string& userAgent) {
  HttpRequest request;
  request.hostAndPort = hostAndPort;
  request.target = target;
  request.userAgent = userAgent;
  // A 404 or a redirect counts as a response too.
  return httpRequest(request).status != 0;
}

}  // namespace platform
