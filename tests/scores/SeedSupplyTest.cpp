/*
 * Pins down which text counts as a seed token and how a supply fetches, keeps and hands one out. A
 * test server or an injected fetch function plays the far end, so a test decides what comes back
 * and can count the requests. The supply tests follow one path: request() starts a fetch,
 * settled() waits for it to end, and take() hands out the token if there is one. That order
 * matters, since take() does not wait and comes back empty while the first fetch is still running.
 */
#include "scores/SeedSupply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HttpClient.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const std::string kMac(64, 'c');
// Four fields joined by dots: version, 16 hex digits of seed, decimal issue time, 64 hex digits of
// mac. kTokenSeed is the second field read as a number, so the two must be changed together.
const std::string kToken = "1.00c0ffee12345678.1798934400." + kMac;
constexpr uint64_t kTokenSeed = 0x00c0ffee12345678ull;

// Waits on the supply's state, not on the clock: a request ends by itself
// within the HTTP limits.
bool settled(const SeedSupply& supply) {
  // The thirty seconds only bound a supply that hangs: a false result then fails the calling test
  // instead of blocking the run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (supply.busy() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !supply.busy();
}

double secondsSince(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(SeedToken, OnlyTheExactShapeIsTaken) {
  const auto token = readSeedToken(kToken);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->seed, kTokenSeed);
  EXPECT_EQ(token->text, kToken);
  EXPECT_EQ(readSeedToken(kToken + "\n")->text, kToken) << "the answer's one line, without its end";
  EXPECT_EQ(readSeedToken(kToken + "\r\n")->text, kToken);
  // Extremes that still pass: sixteen digits f give the largest 64-bit seed, and an issue time of
  // 0 is accepted.
  EXPECT_EQ(readSeedToken("1.ffffffffffffffff.0." + kMac)->seed, ~0ull);

  // The last entry puts a zero byte over the seed digit at index 5. Its length stays at 94
  // characters, so the right length alone must not be enough.
  const std::string bad[] = {
      "",
      kToken + "\n\n",
      kToken + " ",
      " " + kToken,
      "2.00c0ffee12345678.1798934400." + kMac,   // another version
      "1.00C0FFEE12345678.1798934400." + kMac,   // uppercase
      "1.00c0ffee1234567.1798934400." + kMac,    // 15 digits of seed
      "1.00c0ffee123456789.1798934400." + kMac,  // 17
      "1.00c0ffee1234567g.1798934400." + kMac,
      "1.00c0ffee12345678.." + kMac,                      // no issue time
      "1.00c0ffee12345678.-1798934400." + kMac,           // signed
      "1.00c0ffee12345678.17989344001798934400." + kMac,  // 20 digits
      "1.00c0ffee12345678.1798934400." + kMac.substr(1),  // 63 digits of mac
      "1.00c0ffee12345678.1798934400." + kMac + "c",
      "1.00c0ffee12345678.1798934400." + kMac + ".x",
      "1.00c0ffee12345678.1798934400",
      std::string("1.00c0ffee12345678.1798934400.") + std::string(1024, 'c'),
      std::string(kToken).replace(5, 1, 1, '\0'),
  };
  for (const std::string& text : bad) EXPECT_FALSE(readSeedToken(text)) << text;
}

TEST(SeedSupply, AReadyTokenIsTakenOnceAndTheNextIsAskedFor) {
  HttpTestServer server;
  server.answer("/api/seed", 200, kToken + "\n");
  auto supply = SeedSupply::forServer(server.address());
  ASSERT_TRUE(supply);
  supply->request();
  ASSERT_TRUE(settled(*supply));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/seed");
  EXPECT_EQ(requests[0].body, "") << "an empty body";
  EXPECT_EQ(requests[0].userAgent, "Vexa Version 1.0");

  supply->request();  // a fresh token is ready: nothing is asked
  const auto token = supply->take();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->seed, kTokenSeed);
  EXPECT_EQ(token->text, kToken);
  EXPECT_FALSE(supply->take()) << "a token is handed out once";

  supply->request();
  ASSERT_TRUE(settled(*supply));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(supply->take());
}

TEST(SeedSupply, MalformedOrRefusedAnswersGiveNoToken) {
  const std::pair<int, std::string> answers[] = {
      {200, "1.00c0ffee12345678.1798934400.cc"},
      {200, "<html>captive portal</html>"},
      {200, ""},
      {404, kToken},  // an older server
      {429, kToken},
      {503, kToken},
  };
  // A new server for each answer starts the count at zero, so exactly one request shows that the
  // supply did ask and did not try again. The 404, 429 and 503 rows carry a well-formed token, so
  // the status must be checked as well as the body.
  for (const auto& [status, body] : answers) {
    HttpTestServer server;
    server.answer("/api/seed", status, body);
    auto supply = SeedSupply::forServer(server.address());
    supply->request();
    ASSERT_TRUE(settled(*supply));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(supply->take()) << status << " " << body;
  }
  EXPECT_FALSE(SeedSupply::forServer("scores.vexa.invalid")) << "the build's default asks nobody";
}

TEST(SeedSupply, AStalledServerNeverHoldsTheCaller) {
  HttpTestServer silent(HttpTestServer::Mode::kSilent);
  auto supply = SeedSupply::forServer(silent.address());
  supply->request();
  // Without this wait the supply could be destroyed before its request had gone out, and the test
  // would not cover a stalled one.
  ASSERT_TRUE(silent.waitFor(1)) << "the request never reached the server";
  EXPECT_TRUE(supply->busy());
  EXPECT_FALSE(supply->take()) << "nothing is ready, and nothing is waited for";
  supply->request();  // one request at a time
  // Giving up at shut-down takes at most the time curl looks at its cancel flag (once a second).
  const auto start = std::chrono::steady_clock::now();
  supply.reset();
  EXPECT_LT(secondsSince(start), platform::kHttpRequestTimeoutMs / 1000.0);
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(SeedSupply, ATokenOlderThanAnHourIsDropped) {
  // Declared before the supply because its two functions hold references to them, and atomic
  // because a fetch can run beside the test's own thread.
  std::atomic<int64_t> now{1000};
  std::atomic<int> fetched{0};
  SeedSupply supply([&](const std::atomic<bool>&) { return ++fetched, kToken; }, [&] { return now.load(); });
  supply.request();
  ASSERT_TRUE(settled(supply));
  now += SeedSupply::kFreshForMs - 1;
  supply.request();
  EXPECT_EQ(fetched, 1) << "still fresh: kept";
  // The token was fetched at 1000 and the clock now shows 1000 + kFreshForMs. An age equal to the
  // limit is already too old; one millisecond earlier the token was kept.
  now += 1;
  EXPECT_FALSE(supply.take()) << "an hour old";
  supply.request();
  ASSERT_TRUE(settled(supply));
  EXPECT_EQ(fetched, 2);
  EXPECT_TRUE(supply.take());
}
