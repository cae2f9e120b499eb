/*
 * Turns addresses from text, sockets and forwarding headers into one canonical spelling, so that
 * they can be compared as plain strings. forwardedClient depends on this: it normalises the
 * header's entries itself, but the peer and the trusted list must already be canonical, as
 * socketAddressText and normalAddress produce them. No state is kept between calls.
 */
#include "ClientAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace scores_server {

namespace {

std::string text6(const in6_addr& address) {
  char out[INET6_ADDRSTRLEN] = "";
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    std::memcpy(&v4, address.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, out, sizeof out);
  } else {
    inet_ntop(AF_INET6, &address, out, sizeof out);
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> normalAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  in_addr v4{};
  char out[INET6_ADDRSTRLEN] = "";
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return text6(v6);
  return std::nullopt;
}

std::string socketAddressText(const sockaddr* const address) {
  if (!address) return {};
  char out[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return inet_ntop(AF_INET, &v4->sin_addr, out, sizeof out);
  }
  if (address->sa_family == AF_INET6) return text6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return {};
}

std::string clientKey(const std::string& address) {
  in6_addr v6{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  // Clears the low 64 bits, so 2001:db8:1:2:3:4:5:6 is counted as 2001:db8:1:2::/64.
  std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
  return text6(v6) + "/64";
}

std::string forwardedClient(const std::string& peer, std::string_view forwardedFor,
                            const std::vector<std::string>& trusted) {
  const auto isTrusted = [&trusted](const std::string& address) {
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
  };
  if (!isTrusted(peer)) return peer;
  // Proxies append the address they saw, so the walk starts at the right: with P trusted, "A, B,
  // P" skips P and yields B. An empty entry, as after a trailing comma, does not parse and yields
  // the peer.
  while (!forwardedFor.empty()) {
    const size_t comma = forwardedFor.rfind(',');
    const std::string_view entry =
        trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    const std::optional<std::string> address = normalAddress(entry);
    if (!address) return peer;  // past a hop we cannot read, nothing further left is to be believed
    if (!isTrusted(*address)) return *address;
  }
  return peer;
}

}  // namespace scores_server
