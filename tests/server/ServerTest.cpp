// The server over HTTP, in this process on a scratch SQLite file: what is
// stored and answered for good and bad submissions, the rate limit, the
// pages, and clients that send too much or too slowly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "scores/ScoreSubmission.h"

using namespace scores_server;
using namespace server_testing;

namespace {

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    storage_ = openStorage((scratch_.path() / "scores.db").string(), 4, error);
    ASSERT_TRUE(storage_) << error;
  }

  void start(ServerConfig config = {}) { server_ = std::make_unique<RunningServer>(config, *storage_, "FONTBYTES"); }
  int32_t port() const { return server_->port(); }

  size_t storedCount() {
    size_t count = 0;
    for (int32_t d = 0; d < 3; ++d) count += storage_->best(d, 100)->size();
    return count;
  }

  ScratchDir scratch_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<RunningServer> server_;
};

TEST_F(ServerTest, TheGamesSubmissionIsStoredOnceAndShown) {
  ServerConfig config;
  config.rateLimit = 0;
  start(config);
  // A page seen before the score arrives must not be shown again after it.
  EXPECT_NE(get(port(), "/scores.php?difficulty=2").body.find("No scores yet"), std::string::npos);
  EXPECT_EQ(get(port(), "/api/scores?difficulty=2").body, "{\"difficulty\":2,\"scores\":[]}\n");
  const std::string target = ScoreSubmission::requestTarget("Jun Bix", 734022, 2);
  EXPECT_EQ(get(port(), target).status, 200);
  EXPECT_EQ(get(port(), target).status, 200);  // a double send: answered, not stored again
  EXPECT_EQ(get(port(), ScoreSubmission::requestTarget("a\"b&c'", 5, 2)).status, 200);
  const auto hard = storage_->best(2, 100);
  ASSERT_EQ(hard->size(), 2u);
  EXPECT_EQ(hard->front().name, "Jun Bix");
  EXPECT_EQ(hard->front().score, 734022);

  const HttpAnswer page = get(port(), "/scores.php?difficulty=2");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td class=\"name\">Jun Bix</td><td class=\"score\">734022</td>"), std::string::npos);
  EXPECT_NE(page.body.find("a&quot;b&amp;c&#39;"), std::string::npos);
  EXPECT_EQ(get(port(), "/scores.php").body.find("Jun Bix"), std::string::npos);  // easy by default

  const HttpAnswer json = get(port(), "/api/scores?difficulty=2&limit=1");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.body.rfind("{\"difficulty\":2,\"scores\":[{\"rank\":1,\"name\":\"Jun Bix\",\"score\":734022,", 0), 0u)
      << json.body;
  EXPECT_EQ(json.body.find("a\\\"b"), std::string::npos);  // limit 1
  EXPECT_NE(get(port(), "/api/scores?difficulty=2&limit=500").body.find("a\\\"b"), std::string::npos);

  EXPECT_EQ(get(port(), "/healthz").status, 200);
  const HttpAnswer font = get(port(), "/fonts/squareunique.ttf");
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(font.body, "FONTBYTES");
  EXPECT_EQ(get(port(), "/dascoresbossdascoresXphp?name=a&score=b&level=0").status, 404);
}

TEST_F(ServerTest, TheJsonListShowsAsManyScoresAsAskedFromOneToAHundred) {
  // More scores than the list may ever show.
  for (int32_t i = 0; i < 102; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    ASSERT_EQ(storage_->submit(Submission{name, 1000 - i, 1}, "10.0.0.1", 1797638400), StoreResult::Stored);
  }
  start();
  struct Case {
    const char* limit;  // null: none asked
    size_t shown;
  } cases[] = {
      {"1", 1},  {"7", 7},  {"100", 100}, {"101", 100}, {"5000000", 100}, {"99999999999", 100}, {"0", 1},
      {"-1", 1}, {"-7", 1}, {"abc", 100}, {"5x", 100},  {"", 100},        {"0x5", 100},         {nullptr, 100},
  };
  for (const Case& c : cases) {
    std::string target = "/api/scores?difficulty=1";
    if (c.limit) target += std::string("&limit=") + c.limit;
    const HttpAnswer answer = get(port(), target);
    ASSERT_EQ(answer.status, 200) << target;
    size_t shown = 0;
    for (size_t at = answer.body.find("\"rank\":"); at != std::string::npos; at = answer.body.find("\"rank\":", at + 1))
      ++shown;
    EXPECT_EQ(shown, c.shown) << target;
    // The best first, ranked from 1, and the last shown is the one of its rank.
    EXPECT_EQ(answer.body.find("{\"rank\":1,\"name\":\"P0\",\"score\":1000,"), answer.body.find("\"rank\":") - 1)
        << target;
    std::string last = "{\"rank\":";
    last += std::to_string(c.shown);
    last += ",\"name\":\"P";
    last += std::to_string(c.shown - 1);
    last += '"';
    EXPECT_NE(answer.body.find(last), std::string::npos) << target;
  }
}

TEST_F(ServerTest, MalformedSubmissionsAreRefusedAndNothingIsStored) {
  ServerConfig config;
  config.rateLimit = 0;
  start(config);
  const std::string path = ScoreSubmission::kScriptPath;
  const std::string name = "name=" + encoded(scrambled("Ada"));
  const std::string score = "score=" + encoded(scrambled("42"));
  const std::vector<std::string> targets = {
      // missing, repeated and extra parameters
      path,
      path + "?",
      path + "?" + name + "&" + score,
      path + "?" + score + "&level=1",
      path + "?" + name + "&level=1",
      path + "?" + name + "&" + name + "&" + score + "&level=1",
      path + "?" + name + "&" + score + "&level=1&level=1",
      path + "?" + name + "&" + score + "&level=1&x=1",
      path + "?" + name + "&" + score + "&level=1&",
      path + "?&" + name + "&" + score + "&level=1",
      path + "?" + name + "&" + score + "&level",
      path + "?NAME=" + encoded(scrambled("Ada")) + "&" + score + "&level=1",
      // bad percent-encoding
      path + "?name=%&" + score + "&level=1",
      path + "?name=%4&" + score + "&level=1",
      path + "?name=%G1&" + score + "&level=1",
      path + "?" + name + "&score=%&level=1",
      path + "?" + name + "&" + score + "&level=%",
      // over-long values
      submissionTarget("Abcdefghijk", "42", "1"),
      submissionTarget(std::string(3000, 'a'), "42", "1"),
      submissionTarget("Ada", "21474836470", "1"),
      submissionTarget("Ada", "2147483648", "1"),
      submissionTarget("Ada", "99999999999999999999", "1"),
      // signs, blanks, leading zeros, not a number
      submissionTarget("Ada", "-5", "1"),
      submissionTarget("Ada", "+5", "1"),
      submissionTarget("Ada", " 5", "1"),
      submissionTarget("Ada", "5 ", "1"),
      submissionTarget("Ada", "5 5", "1"),
      submissionTarget("Ada", "007", "1"),
      submissionTarget("Ada", "12a", "1"),
      submissionTarget("Ada", "", "1"),
      submissionTarget("Ada", "0x10", "1"),
      // NUL and control characters
      submissionTarget(std::string("A\0b", 3), "42", "1"),
      submissionTarget("Ada", std::string("4\0", 2), "1"),
      submissionTarget("A\tb", "42", "1"),
      submissionTarget("A\nb", "42", "1"),
      submissionTarget("A\x7f", "42", "1"),
      // markup and characters no key gives
      submissionTarget("<b>x</b>", "42", "1"),
      submissionTarget("a>b", "42", "1"),
      submissionTarget("<", "42", "1"),
      submissionTarget("ab~", "42", "1"),
      submissionTarget("{x}", "42", "1"),
      submissionTarget("50%", "42", "1"),
      submissionTarget("caf\xc3\xa9", "42", "1"),
      submissionTarget("", "42", "1"),
      // levels
      submissionTarget("Ada", "42", "3"),
      submissionTarget("Ada", "42", "-1"),
      submissionTarget("Ada", "42", ""),
      submissionTarget("Ada", "42", "01"),
      submissionTarget("Ada", "42", "1.0"),
      submissionTarget("Ada", "42", "%201"),
      submissionTarget("Ada", "42", "12"),
  };
  for (const std::string& target : targets) {
    const HttpAnswer answer = get(port(), target);
    EXPECT_EQ(answer.status, 400) << target;
  }
  EXPECT_EQ(storedCount(), 0u);
  // The server is unharmed, and the same values well-formed are taken.
  EXPECT_EQ(get(port(), submissionTarget("Ada", "42", "1")).status, 200);
  EXPECT_EQ(storedCount(), 1u);
}

TEST_F(ServerTest, PastTheRateLimitAnAddressIsToldToWait) {
  ServerConfig config;
  config.rateLimit = 5;
  start(config);
  // Twelve at once span at most two minute windows: five or ten are taken, the rest refused.
  int taken = 0, refused = 0;
  for (int i = 0; i < 12; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    const int status = get(port(), ScoreSubmission::requestTarget(name, i, 0)).status;
    taken += status == 200;
    refused += status == 429;
  }
  EXPECT_TRUE(taken == 5 || taken == 10) << taken;
  EXPECT_EQ(taken + refused, 12);
  EXPECT_EQ(storedCount(), static_cast<size_t>(taken));
  EXPECT_EQ(get(port(), "/scores.php").status, 200);  // pages are not limited
}

TEST_F(ServerTest, OversizedRequestsAreRefusedAndOthersStillServed) {
  start();
  const std::string huge = "GET " + ScoreSubmission::requestTarget("Ada", 1, 0) +
                           " HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n";
  const HttpAnswer answer = exchange(port(), huge);
  EXPECT_NE(answer.status, 200);
  std::string manyHeaders = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 2000; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
  EXPECT_NE(exchange(port(), manyHeaders + "\r\n").status, 200);
  EXPECT_EQ(storedCount(), 0u);
  EXPECT_EQ(get(port(), "/healthz").status, 200);
}

TEST_F(ServerTest, AClientThatDribblesIsCutOffWhileOthersAreServed) {
  ServerConfig config;
  config.threads = 2;
  config.requestTimeoutSeconds = 1;
  config.ioTimeoutSeconds = 1;
  start(config);
  // Each byte comes well inside the I/O time-out, so only the whole request's deadline can stop it.
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
  const int sock = connectTo(port());
  ASSERT_GE(sock, 0);
  bool cutOff = false;
  bool othersServed = true;
  for (size_t i = 0; i < request.size() && !cutOff; ++i) {
    if (send(sock, &request[i], 1, MSG_NOSIGNAL) != 1) cutOff = true;
    char byte = 0;
    if (recv(sock, &byte, 1, MSG_DONTWAIT) == 0) cutOff = true;  // the server closed its end
    if (i % 20 == 0 && get(port(), "/healthz").status != 200) othersServed = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  close(sock);
  EXPECT_TRUE(cutOff) << "the whole slow request was read";
  EXPECT_TRUE(othersServed);
  EXPECT_EQ(get(port(), "/healthz").status, 200);
}

// A database that has gone away: every answer says so, none pretends.
class DownStorage final : public Storage {
 public:
  StoreResult submit(const Submission&, const std::string&, int64_t) override { return StoreResult::Failed; }
  std::optional<std::vector<StoredScore>> best(int32_t, int32_t) override { return std::nullopt; }
  bool healthy() override { return false; }
};

TEST(ServerWithoutDatabase, AnswersUnavailableNeverOk) {
  DownStorage storage;
  const RunningServer server(ServerConfig{}, storage);
  EXPECT_EQ(get(server.port(), "/healthz").status, 503);
  EXPECT_EQ(get(server.port(), "/scores.php?difficulty=1").status, 503);
  EXPECT_EQ(get(server.port(), "/api/scores").status, 503);
  EXPECT_EQ(get(server.port(), ScoreSubmission::requestTarget("Ada", 5, 1)).status, 503);
  EXPECT_EQ(get(server.port(), submissionTarget("Ada", "-5", "1")).status, 400);
}

}  // namespace
