// The server over HTTP, in this process on a scratch SQLite file: what is
// stored and answered for good and bad submissions, the rate limit, the
// pages, clients that send too much, too slowly or more than one request in
// one, clients behind a proxy, and what the log says of each.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScoreRoutes.h"
#include "ServerTestSupport.h"
#include "scores/ScoreSubmission.h"

using namespace scores_server;
using namespace server_testing;

namespace {

// Holds every replay until the test lets it go, so the answer comes from the
// test's thread as it would from a checker's. Ending it answers what it
// still holds, as the checker processes do when the server stops.
struct HeldReplays {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::function<void(CheckOutcome)>> waiting;

  bool waitFor(const size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return waiting.size() >= count; });
  }
  std::function<void(CheckOutcome)> take() {
    const std::lock_guard lock(mutex);
    auto done = std::move(waiting.front());
    waiting.erase(waiting.begin());
    return done;
  }
};

class HeldChecks final : public ReplayQueue {
 public:
  explicit HeldChecks(std::shared_ptr<HeldReplays> held) : held_(std::move(held)) {}
  ~HeldChecks() override {
    std::vector<std::function<void(CheckOutcome)>> left;
    {
      const std::lock_guard lock(held_->mutex);
      left.swap(held_->waiting);
    }
    CheckOutcome stopped;
    stopped.reason = "checker failed: the server is stopping";
    for (auto& done : left) done(stopped);
  }
  bool check(std::string, std::function<void(CheckOutcome)> done) override {
    const std::lock_guard lock(held_->mutex);
    held_->waiting.push_back(std::move(done));
    held_->arrived.notify_all();
    return true;
  }

 private:
  std::shared_ptr<HeldReplays> held_;
};

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    storage_ = openStorage((scratch_.path() / "scores.db").string(), 4, error);
    // A fatal failure in SetUp() keeps the test body from running, so no test goes on with a null
    // storage_.
    ASSERT_TRUE(storage_) << error;
  }

  void start(const ServerConfig& config = {}) {
    server_ = std::make_unique<RunningServer>(config, *storage_, "FONTBYTES");
  }
  // A server whose replays wait in held_ until the test answers them.
  void startHeld(ServerConfig config = {}) {
    config.rateLimit = 0;
    server_ = std::make_unique<RunningServer>(config, *storage_, "", nullptr, "", std::make_unique<HeldChecks>(held_));
  }
  int32_t port() const { return server_->port(); }

  // Adds up the lists of the three difficulties. Each is asked for at most 100 rows, so the sum is
  // the true count as long as a test keeps no more than that in one difficulty.
  size_t storedCount() {
    size_t count = 0;
    for (int32_t d = 0; d < 3; ++d) count += storage_->best(d, 100)->size();
    return count;
  }

  ScratchDir scratch_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<RunningServer> server_;
  std::shared_ptr<HeldReplays> held_ = std::make_shared<HeldReplays>();
};

TEST_F(ServerTest, TheGamesOldSubmissionIsStoredOnceAndShownOnlyAmongTheUnverified) {
  ServerConfig config;
  config.rateLimit = 0;
  start(config);
  // A page seen before the score arrives must not be shown again after it.
  EXPECT_NE(get(port(), "/scores.php?difficulty=2&list=unverified").body.find("No unverified scores"),
            std::string::npos);
  EXPECT_EQ(get(port(), "/api/scores?difficulty=2&list=unverified").body, "{\"difficulty\":2,\"scores\":[]}\n");
  const std::string target = ScoreSubmission::requestTarget("Jun Bix", 734022, 2);
  EXPECT_EQ(get(port(), target).status, 200);
  EXPECT_EQ(get(port(), target).status, 200);  // a double send: answered, not stored again
  EXPECT_EQ(get(port(), ScoreSubmission::requestTarget("a\"b&c'", 5, 2)).status, 200);
  const auto hard = storage_->best(2, 100);
  ASSERT_EQ(hard->size(), 2u);
  EXPECT_EQ(hard->front().name, "Jun Bix");
  EXPECT_EQ(hard->front().score, 734022);

  // A forged claim is never shown among the verified scores.
  EXPECT_EQ(get(port(), "/scores.php?difficulty=2").body.find("Jun Bix"), std::string::npos);
  EXPECT_EQ(get(port(), "/api/scores?difficulty=2").body, "{\"difficulty\":2,\"scores\":[]}\n");
  const HttpAnswer page = get(port(), "/scores.php?difficulty=2&list=unverified");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td class=\"name\">Jun Bix</td><td class=\"score\">734022</td>"), std::string::npos);
  EXPECT_NE(page.body.find("a&quot;b&amp;c&#39;"), std::string::npos);
  EXPECT_NE(page.body.find(">unverified</td>"), std::string::npos);
  EXPECT_EQ(get(port(), "/scores.php?list=unverified").body.find("Jun Bix"), std::string::npos);  // easy by default

  const HttpAnswer json = get(port(), "/api/scores?difficulty=2&list=unverified&limit=1");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.body.rfind("{\"difficulty\":2,\"scores\":[{\"rank\":1,\"name\":\"Jun Bix\",\"score\":734022,", 0), 0u)
      << json.body;
  EXPECT_EQ(json.body.find("a\\\"b"), std::string::npos);  // limit 1
  EXPECT_NE(get(port(), "/api/scores?difficulty=2&limit=500&list=unverified").body.find("a\\\"b"), std::string::npos);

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
    std::string target = "/api/scores?difficulty=1&list=unverified";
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
  // Name and score are both well-formed here, so a target built from them is refused for what it
  // lacks, repeats or adds, and not for its values.
  const std::string name = "name=" + encoded(scrambled("Ada"));
  const std::string score = "score=" + encoded(scrambled("42"));
  // 2147483648 is one more than a signed 32-bit number can hold, which makes it the closest case
  // among the long scores. The strings with a NUL are built with an explicit length, because a
  // plain C string would end at the NUL and the server would get a different, shorter value.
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
  // Asks the storage itself, so a submission that was answered with 400 and still written would be
  // caught here.
  EXPECT_EQ(storedCount(), 0u);
  // The server is unharmed, and the same values well-formed are taken.
  EXPECT_EQ(get(port(), submissionTarget("Ada", "42", "1")).status, 200);
  EXPECT_EQ(storedCount(), 1u);
}

TEST_F(ServerTest, PastTheRateLimitAnAddressIsToldToWait) {
  ServerConfig config;
  config.rateLimit = 5;
  start(config);
  // Twelve at once, even across a calendar minute's boundary: five are taken, the rest refused.
  int taken = 0, refused = 0;
  for (int i = 0; i < 12; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    const int status = get(port(), ScoreSubmission::requestTarget(name, i, 0)).status;
    taken += status == 200;
    refused += status == 429;
  }
  EXPECT_EQ(taken, 5);
  EXPECT_EQ(taken + refused, 12);
  EXPECT_EQ(storedCount(), static_cast<size_t>(taken));
  EXPECT_EQ(get(port(), "/scores.php").status, 200);  // pages are not limited
}

TEST_F(ServerTest, OversizedRequestsAreRefusedAndOthersStillServed) {
  start();
  // Apart from its size this is a valid submission, so a server that acted on it would leave a row
  // for storedCount() to find.
  const std::string huge = "GET " + ScoreSubmission::requestTarget("Ada", 1, 0) +
                           " HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n";
  const HttpAnswer answer = exchange(port(), huge);
  // Which status is given is left open here; the test of hostile requests below pins it down.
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
  config.ioTimeoutSeconds = 60;  // far off: only the request's deadline may cut it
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

// How many answers a byte stream from the server holds: each a head and the
// body its Content-Length gives; whatever follows that is no answer counts too.
size_t answerCount(const std::string& stream) {
  size_t count = 0;
  // The count goes up after each pass, when at has already moved to the start of the next answer.
  // The return inside the loop leaves before that step, which is why it adds the one itself.
  for (size_t at = 0; at < stream.size(); ++count) {
    const size_t headEnd = stream.find("\r\n\r\n", at);
    // Either a wrong start or a head without its empty line ends the scan, since there is no
    // telling where a further answer would begin.
    if (stream.compare(at, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return count + 1;
    std::string head = stream.substr(at, headEnd - at);
    // Header names may come in any case, so the search below needs one spelling. The parameter is
    // an unsigned char because tolower() is undefined for negative values.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t length = head.find("\r\ncontent-length:");
    // The 18 skips the 17 characters searched for and the blank after the colon. The next answer
    // starts behind the 4 bytes that end the head plus the body, or right behind the head if no
    // length is given.
    at = headEnd + 4 + (length == std::string::npos ? 0 : std::stoul(head.substr(length + 18)));
  }
  return count;
}

// Polls every 20 ms for up to 30 seconds, for effects that may show up only after a call has
// returned, such as a log line or a freed connection. The steady clock keeps a change of the
// system time from cutting the wait short, and the last check covers a condition that came true
// during the final sleep.
bool waitFor(const std::function<bool()>& check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

// Everything the server has written to its log file so far. Read beside
// the stream, never through it: the server writes each line at the
// stream's position, so a rewind for reading would put a line written
// meanwhile over earlier ones.
std::string readLog(std::FILE* const log) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = pread(fileno(log), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Sends one request on a connection kept open and reads its one answer
// (head and the body its Content-Length gives); status 0 when none came.
HttpAnswer requestOn(const int sock, const std::string& request) {
  HttpAnswer answer;
  if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return answer;
  std::string stream;
  char buffer[4096];
  for (;;) {
    const size_t headEnd = stream.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      std::string head = stream.substr(0, headEnd);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
      const size_t length = head.find("\r\ncontent-length:");
      const size_t bodySize = length == std::string::npos ? 0 : std::stoul(head.substr(length + 18));
      if (stream.size() >= headEnd + 4 + bodySize) {
        answer.status = std::atoi(stream.c_str() + 9);
        answer.body = stream.substr(headEnd + 4, bodySize);
        return answer;
      }
    }
    const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) return answer;
    stream.append(buffer, static_cast<size_t>(n));
  }
}

const std::string kKeepAliveHealth = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kClosingHealth = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// A connection from `from` answered once and kept open, so the server surely holds it; -1 if not.
int heldConnection(const int32_t port, const char* const from = nullptr) {
  const int sock = connectTo(port, from);
  if (sock >= 0 && requestOn(sock, kKeepAliveHealth).status == 200) return sock;
  if (sock >= 0) ::close(sock);
  return -1;
}

// Gives up reading `sock` after `seconds`, so a test of an answer that never comes fails instead of hanging.
void readTimeout(const int sock, const int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// A connection on which nothing moves is closed after the I/O time-out,
// long before the request deadline; one half-way through its request is
// logged so.
TEST_F(ServerTest, AConnectionThatStaysStillIsClosedAtTheIoTimeout) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ServerConfig config;
  config.requestTimeoutSeconds = 120;
  config.ioTimeoutSeconds = 1;
  server_ = std::make_unique<RunningServer>(config, *storage_, "", log);
  const int silent = connectTo(port());
  const int half = connectTo(port(), "127.0.0.4");
  ASSERT_GE(silent, 0);
  ASSERT_GE(half, 0);
  const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  send(half, head.data(), head.size(), MSG_NOSIGNAL);
  for (const int sock : {silent, half}) {
    readTimeout(sock, 60);  // far below the request deadline, far above the I/O time-out
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_EQ(readAll(sock), "");
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(60)) << "not closed";
    ::close(sock);
  }
  EXPECT_TRUE(waitFor([log] {
    return readLog(log).find("127.0.0.4 \"-\" - 0 \"\" \"no byte for 1 s; closed\"") != std::string::npos;
  })) << readLog(log);
  server_.reset();
  std::fclose(log);
}

// A request hidden inside another must never be taken for one: the outer
// request gets one answer, its connection closes, and nothing is stored.
// Requests that are too big, malformed or of the wrong method get the
// status that says why.
TEST_F(ServerTest, HostileRequestsGetOneClearAnswerAndStoreNothing) {
  ServerConfig config;
  config.rateLimit = 0;
  start(config);
  const std::string smuggled =
      "GET " + ScoreSubmission::requestTarget("Smuggled", 999, 1) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  char chunkSize[16];
  std::snprintf(chunkSize, sizeof chunkSize, "%zx", smuggled.size());
  const std::string chunked = std::string(chunkSize) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
  const std::string close = "Connection: close\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a GET with a length and a request for a body",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       400},
      {"a GET with a chunked request for a body",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, 400},
      {"length and chunks at once",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, 400},
      {"a submission with a request for a body",
       "GET " + ScoreSubmission::requestTarget("Outer", 5, 0) +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       400},
      {"POST of a submission",
       "POST " + ScoreSubmission::requestTarget("Ada", 5, 0) + " HTTP/1.1\r\nHost: x\r\n" + close +
           "Content-Length: 0\r\n\r\n",
       405},
      {"POST with a body",
       "POST /dascoresbossdascores.php HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) +
           "\r\n\r\n" + smuggled,
       405},
      {"DELETE of the page", "DELETE /scores.php HTTP/1.1\r\nHost: x\r\n" + close + "\r\n", 405},
      {"an unknown path", "GET /admin HTTP/1.1\r\nHost: x\r\n" + close + "\r\n", 404},
      {"a long request target", "GET /healthz?" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a huge request target", "GET /healthz?" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"large headers", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(10000, 'p') + "\r\n\r\n", 431},
      // The connection closes after it: the request behind it is never read.
      {"large headers and a request after them",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(10000, 'p') +
           "\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
       431},
      {"huge headers", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(100000, 'p') + "\r\n\r\n", 431},
      {"a blank in the request target", "GET /healthz x HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"a target that is no path", "GET healthz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"a header without a colon", "GET /healthz HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", 400},
      {"HTTP/1.1 without a host", "GET /healthz HTTP/1.1\r\n\r\n", 400},
      {"a name of blanks", "GET " + submissionTarget("   ", "42", "1") + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"a name of one blank", "GET " + submissionTarget(" ", "42", "1") + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
  };
  for (const auto& hostile : cases) {
    const std::string stream = rawExchange(port(), hostile.request);
    EXPECT_EQ(stream.rfind("HTTP/1.1 " + std::to_string(hostile.status) + " ", 0), 0u)
        << hostile.what << ": " << stream;
    EXPECT_EQ(answerCount(stream), 1u) << hostile.what << ": " << stream;
  }
  EXPECT_EQ(storedCount(), 0u);
  EXPECT_EQ(get(port(), submissionTarget("Ada", "42", "1")).status, 200);
  EXPECT_EQ(storedCount(), 1u);
  // An empty body announced is no body at all: served, and the connection kept.
  const int sock = connectTo(port());
  ASSERT_GE(sock, 0);
  EXPECT_EQ(requestOn(sock, "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n").status, 200);
  EXPECT_EQ(requestOn(sock, kKeepAliveHealth).status, 200);
  ::close(sock);
}

// Slow clients each hold a socket, not a thread: with two threads and two
// hundred of them half-way through their requests, others are answered
// while every slow one is still connected.
TEST_F(ServerTest, ManySlowClientsDoNotKeepOthersWaiting) {
  ServerConfig config;
  config.rateLimit = 0;
  config.threads = 2;
  // The slow clients share one address, so the limit per address has to lie well above 200, or the
  // server would turn some of them away for that reason.
  config.connectionsPerAddress = 1000;
  // Both time-outs have to outlast the test. Otherwise the server would drop the slow clients
  // itself, and the quick ones would no longer have to get past them.
  config.requestTimeoutSeconds = 120;
  config.ioTimeoutSeconds = 120;
  start(config);
  std::vector<int> slow;
  for (int i = 0; i < 200; ++i) {
    const int sock = connectTo(port());
    ASSERT_GE(sock, 0);
    // The header line is left unfinished and the empty line that ends a head is missing, so the
    // server has to go on waiting for the rest.
    const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    ASSERT_EQ(send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    slow.push_back(sock);
  }
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(get(port(), ScoreSubmission::requestTarget("Quick" + std::to_string(i), i, 0)).status, 200);
  EXPECT_EQ(storedCount(), 16u);
  size_t open = 0;
  // Looked at only after the quick requests: answers that came because the slow sockets had been
  // dropped would prove nothing.
  for (const int sock : slow) open += stillOpen(sock);
  EXPECT_EQ(open, slow.size()) << "slow clients were cut off before the others were answered";
  for (const int sock : slow) ::close(sock);
}

TEST_F(ServerTest, OneAddressMayHoldOnlySoManyConnections) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ServerConfig config;
  config.connectionsPerAddress = 3;
  config.ioTimeoutSeconds = 120;
  server_ = std::make_unique<RunningServer>(config, *storage_, "", log);
  // Three kept-alive connections, each answered once, so the server surely holds them.
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    const int sock = connectTo(port(), "127.0.0.2");
    ASSERT_GE(sock, 0);
    held.push_back(sock);
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[1024];
    while (answer.find("ok\n") == std::string::npos) {
      const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0);
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  // The fourth from the same address is closed unanswered; another address is served.
  const int extra = connectTo(port(), "127.0.0.2");
  ASSERT_GE(extra, 0);
  EXPECT_EQ(readAll(extra), "");
  ::close(extra);
  EXPECT_EQ(get(port(), "/healthz").status, 200);
  for (const int sock : held) EXPECT_TRUE(stillOpen(sock));
  // Even a single refusal is logged.
  EXPECT_TRUE(waitFor([log] {
    return readLog(log).find("127.0.0.2 \"-\" - 0 \"\" \"connection refused: 3 already open from 127.0.0.2\"") !=
           std::string::npos;
  })) << readLog(log);
  // One let go, the address is served again.
  ::close(held.back());
  held.pop_back();
  EXPECT_TRUE(waitFor([this] {
    const int sock = connectTo(port(), "127.0.0.2");
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    const bool served = readAll(sock).rfind("HTTP/1.1 200", 0) == 0;
    ::close(sock);
    return served;
  }));
  for (const int sock : held) ::close(sock);
  server_.reset();
  std::fclose(log);
}

// A proxy carries many clients on its connections: only --max-connections holds it.
TEST_F(ServerTest, ATrustedProxysOwnConnectionsAreNotHeldToThePerAddressLimit) {
  ServerConfig config;
  config.connectionsPerAddress = 2;
  config.ioTimeoutSeconds = 120;
  config.trustedProxies = {"127.0.0.6"};
  start(config);
  std::vector<int> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(heldConnection(port(), "127.0.0.6"));
    EXPECT_GE(held.back(), 0) << "connection " << i + 1 << " of the proxy";
  }
  // Another address is still held to it.
  const int first = heldConnection(port(), "127.0.0.7");
  const int second = heldConnection(port(), "127.0.0.7");
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  EXPECT_EQ(heldConnection(port(), "127.0.0.7"), -1);
  for (const int sock : held) ::close(sock);
  ::close(first);
  ::close(second);
}

// Past --max-connections a new connection is answered 503 at once and
// closed (never left waiting unseen), and counted in the log; one let go
// makes room again.
TEST_F(ServerTest, PastTheConnectionLimitANewClientIsAnswered503AtOnce) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ServerConfig config;
  config.maxConnections = 4;
  config.ioTimeoutSeconds = 120;
  config.requestTimeoutSeconds = 120;
  server_ = std::make_unique<RunningServer>(config, *storage_, "", log);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(heldConnection(port()));
    ASSERT_GE(held.back(), 0);
  }
  for (int i = 0; i < 3; ++i) {
    const int extra = connectTo(port(), "127.0.0.9");
    ASSERT_GE(extra, 0);
    readTimeout(extra, 30);  // without the answer the client would wait as long as the others stay
    send(extra, kClosingHealth.data(), kClosingHealth.size(), MSG_NOSIGNAL);
    const std::string answer = readAll(extra);
    ::close(extra);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("too many connections"), std::string::npos) << answer;
  }
  EXPECT_TRUE(waitFor([log] {
    return readLog(log).find("127.0.0.9 \"-\" 503 0 \"\" \"past the limit of 4 open connections") != std::string::npos;
  })) << readLog(log);
  for (const int sock : held) EXPECT_TRUE(stillOpen(sock));
  ::close(held.back());
  held.pop_back();
  size_t refused = 3;
  EXPECT_TRUE(waitFor([this, &refused] {
    const int status = get(port(), "/healthz").status;
    refused += status == 503;
    return status == 200;
  }));
  for (const int sock : held) ::close(sock);
  server_.reset();
  // Every refusal is in a line: the ones of the same second are summed into the next.
  const std::string text = readLog(log);
  size_t counted = 0;
  for (size_t at = text.find("past the limit of 4"); at != std::string::npos;
       at = text.find("past the limit of 4", at + 1)) {
    const size_t end = text.find('\n', at);
    const size_t like = text.find(" connections like it", at);
    counted += like != std::string::npos && like < end ? std::stoul(text.substr(text.rfind('(', like) + 1)) : 1;
  }
  EXPECT_EQ(counted, refused) << text;
  std::fclose(log);
}

// Only a request that was actually cut short is logged so: a plain keep-alive
// request and a client that sends and hangs up (as the game does) are not.
TEST_F(ServerTest, OnlyARequestCutShortIsLoggedAsOne) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ServerConfig config;
  config.connectionsPerAddress = 1;  // a new connection from the same address is let in once the last one is gone
  config.ioTimeoutSeconds = 1;       // the library may notice a client gone mid-request only then
  server_ = std::make_unique<RunningServer>(config, *storage_, "", log);
  // Each case from an address of its own: the connection that shows one gone holds it a while itself.
  const auto closedAndGone = [this](const int sock, const char* const from) {
    ::close(sock);
    return waitFor([this, from] {
      const int next = connectTo(port(), from);
      send(next, kClosingHealth.data(), kClosingHealth.size(), MSG_NOSIGNAL);
      const bool served = readAll(next).rfind("HTTP/1.1 200", 0) == 0;
      ::close(next);
      return served;
    });
  };
  const int kept = heldConnection(port(), "127.0.0.11");
  ASSERT_GE(kept, 0);
  ASSERT_TRUE(closedAndGone(kept, "127.0.0.11"));
  // The game's way: its submission, the answer read, the connection closed.
  const int game = connectTo(port(), "127.0.0.12");
  ASSERT_GE(game, 0);
  EXPECT_EQ(requestOn(game, "GET " + ScoreSubmission::requestTarget("Ada", 7, 0) +
                                " HTTP/1.1\r\nHost: x\r\nUser-Agent: Vexa Version 1.0\r\n\r\n")
                .status,
            200);
  ASSERT_TRUE(closedAndGone(game, "127.0.0.12"));
  EXPECT_EQ(readLog(log).find("closed before the request was whole"), std::string::npos) << readLog(log);

  const int cut = connectTo(port(), "127.0.0.13");
  const std::string half = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  send(cut, half.data(), half.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(closedAndGone(cut, "127.0.0.13"));
  EXPECT_EQ(occurrences(readLog(log), "127.0.0.13 \"-\" - 0 \"\" \"closed before the request was whole\""), 1u)
      << readLog(log);
  server_.reset();
  std::fclose(log);
}

// A double quote a client sends stays inside its field: the line still
// reads as exactly the fields the server wrote.
TEST_F(ServerTest, AClientsQuotesCannotForgeALogField) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  server_ = std::make_unique<RunningServer>(ServerConfig{}, *storage_, "", log);
  const std::string request =
      "GET /healthz?x=\"a\" HTTP/1.1\r\nHost: x\r\nConnection: close\r\nUser-Agent: ua\" 500 9 \"forged\r\n\r\n";
  EXPECT_EQ(exchange(port(), request).status, 200);
  EXPECT_TRUE(waitFor([log] { return readLog(log).find("/healthz?x=") != std::string::npos; }));
  const std::string text = readLog(log);
  const size_t at = text.find("/healthz?x=");
  const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const std::string line = text.substr(lineStart, text.find('\n', at) - lineStart);
  EXPECT_NE(line.find("127.0.0.1 \"GET /healthz?x=\\x22a\\x22\" 200 3 \"ua\\x22 500 9 \\x22forged\""),
            std::string::npos)
      << line;
  EXPECT_EQ(occurrences(line, "\""), 4u) << line;
  server_.reset();
  std::fclose(log);
}

// HEAD answers what GET would, headers and length, with no body.
TEST_F(ServerTest, HeadGetsThePagesHeadersAndNoBody) {
  start();
  const auto headers = [](const std::string& stream) {
    std::vector<std::string> lines;
    const std::string head = stream.substr(0, stream.find("\r\n\r\n"));
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      const size_t end = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
      if (line.rfind("Date:", 0) != 0) lines.push_back(line);
    }
    return lines;
  };
  for (const char* target : {"/scores.php?difficulty=1", "/api/scores", "/healthz", "/fonts/squareunique.ttf"}) {
    const std::string request = std::string(" ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string got = rawExchange(port(), "GET" + request);
    const std::string head = rawExchange(port(), "HEAD" + request);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << target << ": " << head;
    EXPECT_EQ(headers(head), headers(got)) << target;
    EXPECT_EQ(head.size(), head.find("\r\n\r\n") + 4) << target << ": a body came with HEAD";
    const size_t body = got.size() - got.find("\r\n\r\n") - 4;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body) + "\r\n"), std::string::npos) << target << head;
  }
}

TEST_F(ServerTest, ASecondServerOnTheSamePortIsRefused) {
  start();
  ServerConfig config;
  config.port = port();
  ScoreServer second(config, *storage_, "", nullptr);
  std::string error;
  // On Linux, sockets that set SO_REUSEPORT can share a port and would split the clients between
  // them. The bind must fail, so that a second start by mistake is noticed.
  EXPECT_FALSE(second.bind(error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_EQ(get(port(), "/healthz").status, 200);
}

// Every refusal is logged with its status, its reason and the client, also
// when the request could not be read as HTTP at all.
TEST_F(ServerTest, RefusalsAreLoggedWithReasonAndClient) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ServerConfig config;
  config.rateLimit = 2;  // the refused submission below is the first
  server_ = std::make_unique<RunningServer>(config, *storage_, "", log);
  const struct {
    std::string request;
    std::string line;                          // what the log line holds after the time stamp
    std::vector<std::string> alsoInLine = {};  // and further on in the same line
  } cases[] = {
      {"GARBAGE\r\n\r\n", "127.0.0.1 \"-\" "},  // not HTTP at all: what is logged is who sent it
      {"GET /healthz HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", "127.0.0.1 \"-\" 400 0 \"\" \"malformed request\""},
      // Newer libraries refuse this one before it reaches a handler.
      {"GET /healthz HTTP/1.1\r\n\r\n", "127.0.0.1 \"", {"\" 400 ", "\"HTTP/1.1 without Host\""}},
      {"GET /healthz?" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "127.0.0.1 \"-\" 414 0 \"\" \"request line too long\""},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(100000, 'p') + "\r\n\r\n",
       "127.0.0.1 \"-\" 431 0 \"\" \"request headers too large\""},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(10000, 'p') + "\r\n\r\n",
       "\"GET /healthz\" 431 26 \"\" \"request head of "},
      {"GET /healthz?" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "414 24 \"\" \"request target of 5009 bytes\""},
      {"POST /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\nUser-Agent: t\r\n\r\n",
       "127.0.0.1 \"POST /healthz\" 405 18 \"t\" \"method POST on /healthz\""},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
       "\"GET /healthz\" 400 22 \"\" \"body on a GET\""},
      {"GET " + submissionTarget("  ", "1", "0") + " HTTP/1.1\r\nHost: x\r\nUser-Agent: Vexa Version 1.0\r\n\r\n",
       "400 15 \"Vexa Version 1.0\" \"bad submission\""},
  };
  const auto logText = [log] { return readLog(log); };
  const auto logged = [](const std::string& text, const std::string& line, const std::vector<std::string>& alsoInLine) {
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      const std::string rest = text.substr(at, text.find('\n', at) - at);
      if (std::all_of(alsoInLine.begin(), alsoInLine.end(),
                      [&](const std::string& part) { return rest.find(part) != std::string::npos; }))
        return true;
    }
    return false;
  };
  for (const auto& refused : cases) {
    rawExchange(port(), refused.request);
    EXPECT_TRUE(waitFor([&] { return logged(logText(), refused.line, refused.alsoInLine); }))
        << refused.line << "\nlog:\n"
        << logText();
  }
  EXPECT_EQ(get(port(), ScoreSubmission::requestTarget("One", 1, 0)).status, 200);
  EXPECT_EQ(get(port(), ScoreSubmission::requestTarget("Two", 2, 0)).status, 429);
  EXPECT_NE(logText().find("429 21 \"\" \"rate limit of 2/min\""), std::string::npos) << logText();
  server_.reset();
  std::fclose(log);
}

// The same behind a proxy on either database: the client the proxy names
// reaches the rate limit and the stored row.
class ProxiedServerTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string location = (scratch_.path() / "scores.db").string();
    // The parameter chooses the database: true runs the test on PostgreSQL, false on a SQLite file
    // in the scratch folder.
    if (GetParam()) {
      const PostgresCluster& cluster = PostgresCluster::shared();
      if (cluster.url().empty()) {
        // On a developer's machine a missing PostgreSQL only skips this half. In CI it is a
        // failure, so that the tests cannot silently stop covering it.
        if (inCi()) FAIL() << "PostgreSQL did not start: " << cluster.why();
        GTEST_SKIP() << "PostgreSQL did not start: " << cluster.why();
      }
      // The cluster is shared, so rows that an earlier test left there have to go before the
      // stored addresses are compared.
      ASSERT_TRUE(cluster.clear());
      location = cluster.url();
    }
    std::string error;
    storage_ = openStorage(location, 4, error);
    ASSERT_TRUE(storage_) << error;
    location_ = location;
  }

  // Reads the column with the database's own client library, past Storage, so that the check does
  // not rely on the code under test. Sorting by id gives the rows in the order they were stored.
  std::vector<std::string> storedAddresses() {
    std::vector<std::string> addresses;
    const char* const query = "SELECT address FROM scores ORDER BY id";
    if (GetParam()) {
      PGconn* connection = PQconnectdb(location_.c_str());
      PGresult* result = PQexec(connection, query);
      // If the connection or the query failed, the result has no rows; the list then stays empty
      // and the comparison in the test fails.
      for (int row = 0; row < PQntuples(result); ++row) addresses.emplace_back(PQgetvalue(result, row, 0));
      PQclear(result);
      PQfinish(connection);
      return addresses;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(location_.c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
          addresses.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
      // sqlite3_finalize() accepts null, so a failed prepare needs no branch of its own. The
      // handle is closed after a failed open as well, because SQLite usually allocates one even
      // then.
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return addresses;
  }

  ScratchDir scratch_;
  std::string location_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<RunningServer> server_;
};

// Behind a trusted proxy the client is the last address it names; the
// limit counts per client (an IPv6 client by its /64) and the client's
// address is stored. From any other peer the header is ignored.
TEST_P(ProxiedServerTest, BehindATrustedProxyTheForwardedClientCounts) {
  ServerConfig config;
  config.rateLimit = 2;
  config.trustedProxies = {"127.0.0.1"};
  server_ = std::make_unique<RunningServer>(config, *storage_);
  // Goes into the name and the score, so that no submission repeats another. A repeat would be
  // answered with 200 without a row, and the stored addresses would no longer match the steps.
  int serial = 0;
  const auto submitVia = [this, &serial](const char* from, const std::string& forwarded) {
    const int sock = connectTo(server_->port(), from);
    const std::string request = "GET " + ScoreSubmission::requestTarget("F" + std::to_string(serial), serial, 0) +
                                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                (forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n") + "\r\n";
    ++serial;
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = readAll(sock);
    ::close(sock);
    // The status starts at offset 9, behind "HTTP/1.1 ", and atoi() stops at the blank after it.
    // An answer too short to hold a status gives 0, which no step expects.
    return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
  };
  const struct {
    const char* from;
    std::string forwarded;
    int status;
  } steps[] = {
      {"127.0.0.1", "198.51.100.7, 2001:db8:1:2::5", 200},
      {"127.0.0.1", "2001:db8:1:2::6", 200},
      {"127.0.0.1", "2001:db8:1:2:ffff::1, 127.0.0.1", 429},  // same /64; the trusted hop is skipped
      {"127.0.0.1", "2001:db8:1:3::1", 200},                  // another /64
      {"127.0.0.1", "203.0.113.9", 200},
      {"127.0.0.2", "203.0.113.9", 200},  // not a proxy: its own address counts
      {"127.0.0.2", "203.0.113.10", 200},
      {"127.0.0.2", "203.0.113.11", 429},
  };
  for (const auto& step : steps) EXPECT_EQ(submitVia(step.from, step.forwarded), step.status) << step.forwarded;
  // Six of the eight steps leave a row, the two answered with 429 none. The IPv6 address is stored
  // in full, although the limit counts it by its /64.
  EXPECT_EQ(storedAddresses(), (std::vector<std::string>{"2001:db8:1:2::5", "2001:db8:1:2::6", "2001:db8:1:3::1",
                                                         "203.0.113.9", "127.0.0.2", "127.0.0.2"}));
}

// The function names the two runs, which would otherwise appear in the test output as 0 and 1.
INSTANTIATE_TEST_SUITE_P(Databases, ProxiedServerTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& test) { return test.param ? "Postgres" : "Sqlite"; });

// A database that has gone away: every answer says so, none pretends.
class DownStorage final : public Storage {
 public:
  StoreResult submit(const Submission&, const std::string&, int64_t) override { return StoreResult::Failed; }
  std::optional<std::vector<StoredScore>> best(int32_t, int32_t, ScoreList) override { return std::nullopt; }
  bool healthy() override { return false; }
};

// A database that takes its whole deadline to fail each submission, as a
// PostgreSQL that has stopped answering does.
class StalledStorage final : public Storage {
 public:
  StoreResult submit(const Submission&, const std::string&, int64_t) override {
    stalled_ = true;
    std::this_thread::sleep_for(kDeadline);  // the stall itself, not a wait for the test
    return StoreResult::Failed;
  }
  std::optional<std::vector<StoredScore>> best(int32_t, int32_t, ScoreList) override {
    return std::vector<StoredScore>{};
  }
  bool healthy() override { return true; }
  std::string lastFailure() override { return "PostgreSQL gave no answer within 2500 ms while waiting for an answer"; }
  bool stalled() const { return stalled_; }

  static constexpr std::chrono::milliseconds kDeadline{2500};

 private:
  std::atomic<bool> stalled_{false};
};

// The call outlasts the I/O time-out, and a second request waits whole
// behind it past the request deadline: both still get their answers.
TEST(ServerWithAStalledDatabase, EveryRequestGetsItsAnswerWithTheReason) {
  std::FILE* const log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  StalledStorage storage;
  ServerConfig config;
  config.threads = 1;
  config.ioTimeoutSeconds = 1;
  config.requestTimeoutSeconds = 2;
  config.rateLimit = 0;
  auto server = std::make_unique<RunningServer>(config, storage, "", log);
  const int kept = heldConnection(server->port());
  ASSERT_GE(kept, 0);
  HttpAnswer submitted;
  std::thread submitter([&] { submitted = get(server->port(), ScoreSubmission::requestTarget("Ada", 5, 1)); });
  ASSERT_TRUE(waitFor([&storage] { return storage.stalled(); }));
  // On a connection the busy thread already holds, and on a new one.
  HttpAnswer again;
  std::thread keptAsking([&again, kept] { again = requestOn(kept, kKeepAliveHealth); });
  const HttpAnswer health = get(server->port(), "/healthz");
  keptAsking.join();
  submitter.join();
  ::close(kept);
  EXPECT_EQ(again.status, 200) << readLog(log);
  EXPECT_EQ(submitted.status, 503);
  EXPECT_EQ(submitted.body, "not stored, try later\n");
  EXPECT_EQ(health.status, 200) << readLog(log);
  server.reset();
  EXPECT_NE(readLog(log).find("503 22 \"\" \"database: PostgreSQL gave no answer within 2500 ms"), std::string::npos)
      << readLog(log);
  std::fclose(log);
}

TEST(ServerWithoutDatabase, AnswersUnavailableNeverOk) {
  DownStorage storage;
  const RunningServer server(ServerConfig{}, storage);
  EXPECT_EQ(get(server.port(), "/healthz").status, 503);
  EXPECT_EQ(get(server.port(), "/scores.php?difficulty=1").status, 503);
  EXPECT_EQ(get(server.port(), "/api/scores").status, 503);
  EXPECT_EQ(get(server.port(), ScoreSubmission::requestTarget("Ada", 5, 1)).status, 503);
  // A malformed submission gets 400 even now: it is refused for its content, so the state of the
  // database makes no difference to the answer.
  EXPECT_EQ(get(server.port(), submissionTarget("Ada", "-5", "1")).status, 400);
}

}  // namespace

namespace {

std::string replayRequest(const std::string& body) {
  return "POST /api/replays?name=Ann HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(ServerTest, AReplayBeingCheckedHoldsNoThreadAndIsAnsweredFromTheCheckersThread) {
  ServerConfig config;
  config.threads = 1;  // the one thread must stay free for others while the replay is checked
  startHeld(config);
  std::string answer;
  std::thread sender([&] { answer = rawExchange(port(), replayRequest("replay bytes")); });
  ASSERT_TRUE(held_->waitFor(1));
  EXPECT_EQ(get(port(), "/healthz").status, 200);
  EXPECT_EQ(get(port(), "/scores.php?difficulty=1").status, 200);

  CheckOutcome outcome;
  outcome.status = CheckStatus::kReproduced;
  outcome.facts.difficulty = 1;
  outcome.facts.claimedScore = outcome.score = 4321;
  outcome.facts.claimedLevel = outcome.level = 6;
  std::thread checker(held_->take(), outcome);
  checker.join();
  sender.join();
  EXPECT_EQ(answer.rfind("HTTP/1.1 201", 0), 0u) << answer;
  EXPECT_NE(answer.find("{\"status\":\"own-seed\",\"score\":4321,\"level\":6,\"replay\":\"/replays/1.vexareplay\"}"),
            std::string::npos)
      << answer;
  const auto verified = storage_->best(1, 10, ScoreList::kVerified);
  ASSERT_TRUE(verified && verified->size() == 1);
  EXPECT_EQ(verified->front().level, 6);
  // Shown at once, not a second later: the list of this server's own store is made again.
  EXPECT_NE(get(port(), "/scores.php?difficulty=1").body.find("4321"), std::string::npos);
  EXPECT_EQ(get(port(), "/replays/1.vexareplay").body, "replay bytes");
}

TEST_F(ServerTest, AServerStoppingAnswersTheReplaysStillBeingChecked) {
  startHeld();
  std::string answer;
  std::thread sender([&] { answer = rawExchange(port(), replayRequest("replay bytes")); });
  ASSERT_TRUE(held_->waitFor(1));
  server_.reset();
  sender.join();
  EXPECT_EQ(answer.rfind("HTTP/1.1 422", 0), 0u) << answer;
  EXPECT_NE(answer.find("the server is stopping"), std::string::npos) << answer;
  EXPECT_EQ(storedCount(), 0u);
}

TEST_F(ServerTest, ABodyPastTheLimitIsRefusedWhetherAnnouncedOrCountedAsItArrives) {
  startHeld();
  const std::string big(kMaxReplayBytes + 1, 'x');
  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"announced",
       "POST /api/replays?name=Ann HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n"},
      {"counted while it arrives",
       "POST /api/replays?name=Ann HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [&] {
             std::string chunks;
             for (size_t sent = 0; sent < big.size(); sent += 4096)
               chunks += "1000\r\n" + std::string(4096, 'x') + "\r\n";
             return chunks + "0\r\n\r\n";
           }()},
  };
  for (const Case& c : cases) {
    const std::string answer = rawExchange(port(), c.request);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << c.what << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("{\"status\":\"refused\",\"reason\":\"body over 262144 bytes\"}"), std::string::npos)
        << c.what;
  }
  EXPECT_TRUE(held_->waiting.empty());
}

}  // namespace
