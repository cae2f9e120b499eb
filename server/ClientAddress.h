#pragma once
// Who a request comes from: the peer's address in one canonical text, the
// client behind a trusted proxy, and the key a client is counted under.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace scores_server {

// The canonical numeric text of an IPv4 or IPv6 address (an IPv4-mapped
// IPv6 address as plain IPv4); nullopt when `text` is neither.
std::optional<std::string> normalAddress(std::string_view text);

// The canonical text of a socket address; empty for other families.
std::string socketAddressText(const sockaddr* address);

// What the limits count a client by: an IPv4 address whole, an IPv6 one by
// its /64, since one subscriber is commonly handed a whole /64.
std::string clientKey(const std::string& address);

// The client a request stands for. From a peer in `trusted` it is the
// right-most address of X-Forwarded-For that is not itself trusted (what
// the nearest trusted proxy saw); from any other peer, or when the header
// names nothing usable, it is the peer.
std::string forwardedClient(const std::string& peer, std::string_view forwardedFor,
                            const std::vector<std::string>& trusted);

}  // namespace scores_server
