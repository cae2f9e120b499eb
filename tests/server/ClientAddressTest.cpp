#include "ClientAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scores_server;

namespace {

TEST(ClientAddress, AddressesReadInOneCanonicalText) {
  const struct {
    const char* text;
    const char* normal;  // nullptr: not an address
  } cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"2001:DB8:0:0::1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::1", "::1"},
      {"192.0.2.1:80", nullptr},
      {"192.0.2", nullptr},
      {"unknown", nullptr},
      {"", nullptr},
      {"2001:db8::1%eth0", nullptr},
  };
  for (const auto& c : cases) {
    const auto normal = normalAddress(c.text);
    // The ASSERT comes before the dereference, so a wrongly refused address ends the test instead
    // of reading an empty result.
    if (c.normal) {
      ASSERT_TRUE(normal) << c.text;
      EXPECT_EQ(*normal, c.normal) << c.text;
    } else {
      EXPECT_FALSE(normal) << c.text;
    }
  }
}

TEST(ClientAddress, IPv4CountsWholeAndIPv6ByItsSlash64) {
  EXPECT_EQ(clientKey("192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(clientKey("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  // Both begin with the groups 2001:db8:1:2 and differ only in the last 64 bits, so they share one
  // key.
  EXPECT_EQ(clientKey("2001:db8:1:2::ffff"), clientKey("2001:db8:1:2:aaaa::1"));
  EXPECT_NE(clientKey("2001:db8:1:2::1"), clientKey("2001:db8:1:3::1"));
  EXPECT_EQ(clientKey("::1"), "::/64");
}

TEST(ClientAddress, OnlyATrustedPeerNamesTheClient) {
  const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2"};
  const struct {
    const char* peer;
    const char* forwarded;
    const char* client;
  } cases[] = {
      {"198.51.100.4", "203.0.113.9", "198.51.100.4"},  // an untrusted peer cannot name anyone
      {"10.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"10.0.0.1", "6.6.6.6, 203.0.113.9", "203.0.113.9"},   // what the client wrote itself stays left
      {"10.0.0.1", "203.0.113.9, 10.0.0.2", "203.0.113.9"},  // a second trusted hop is passed over
      {"10.0.0.1", " 2001:DB8::7 ", "2001:db8::7"},
      {"10.0.0.1", "", "10.0.0.1"},
      {"10.0.0.1", "10.0.0.2", "10.0.0.1"},           // nothing but proxies
      {"10.0.0.1", "203.0.113.9, junk", "10.0.0.1"},  // an unreadable hop ends the trust
      {"10.0.0.1", "203.0.113.9,,", "10.0.0.1"},
      // Three hops and more: the right-most that is not a proxy, however many proxies follow it.
      {"10.0.0.1", "6.6.6.6, 7.7.7.7, 203.0.113.9", "203.0.113.9"},
      {"10.0.0.1", "6.6.6.6, 203.0.113.9, 10.0.0.2, 10.0.0.1", "203.0.113.9"},
      {"10.0.0.1", "6.6.6.6, 7.7.7.7, 203.0.113.9, 10.0.0.2", "203.0.113.9"},
      {"10.0.0.1", "junk, 7.7.7.7, 203.0.113.9, 10.0.0.2", "203.0.113.9"},  // what lies left of it is not read
  };
  for (const auto& c : cases)
    EXPECT_EQ(forwardedClient(c.peer, c.forwarded, trusted), c.client) << c.peer << " / " << c.forwarded;
}

}  // namespace
