// gcc 14 with the sanitizers finds a "maybe uninitialized" inside libstdc++'s
// own <regex> (std::function moved in its automaton), not in this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/ScoreServerAddress.h"
#include "scores/ScoreSubmission.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// The index of c in the alphabet. c must be in it, since strchr returns null for a foreign
// character and the subtraction would mean nothing; a zero byte finds the terminator and gives 71.
int32_t position(const char c) {
  return static_cast<int32_t>(std::strchr(ScoreSubmission::kAlphabet, c) - ScoreSubmission::kAlphabet);
}

// What the score server does: reverse the substitution with the shared alphabet and key.
std::string unscramble(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A foreign character stays as it is but still uses up a key position, because i counts every
    // character. The zero byte needs its own test, as strchr finds the terminator.
    if (!std::strchr(ScoreSubmission::kAlphabet, text[i]) || text[i] == '\0') continue;
    const int32_t q = position(ScoreSubmission::kKey[i % ScoreSubmission::kKeySize]);
    // Adding the alphabet size keeps the difference from going negative: position 3 less a key
    // position of 10 gives -7, and 71 more makes it 64.
    text[i] = ScoreSubmission::kAlphabet[(position(text[i]) - q + ScoreSubmission::kAlphabetSize) %
                                         ScoreSubmission::kAlphabetSize];
  }
  return text;
}

std::string scrambled(std::string text) {
  ScoreSubmission::scramble(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

double secondsSince(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A game folder whose data/scoreserver.txt points at `address`.
struct GameFolder {
  // dir is declared first, so the folder exists when cwd moves into it.
  explicit GameFolder(const std::string& address) : cwd(dir.path()) {
    std::filesystem::create_directory(dir.file("data"));
    writeFile(dir.file("data/scoreserver.txt"), address + "\n");
  }
  TempDir dir;
  ScopedWorkingDirectory cwd;
};

}  // namespace

TEST(ScoreScramble, AlphabetAndKeyStandRawInAQuery) {
  const std::string alphabet = ScoreSubmission::kAlphabet;
  ASSERT_EQ(alphabet.size(), 71u);
  for (const char c : alphabet) {
    // A repeated character would have two positions, and the server could not tell which one was
    // meant.
    EXPECT_EQ(alphabet.find(c), alphabet.rfind(c)) << "repeated " << c;
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~!*'()", c)) << c;
  }
  // position is defined only for characters of the alphabet, so a key character from outside would
  // break the shift.
  for (const char c : std::string(ScoreSubmission::kKey)) EXPECT_NE(alphabet.find(c), std::string::npos) << c;
}

TEST(ScoreScramble, KeepsLengthAndUnscramblesBack) {
  for (const std::string text :
       {"Marjory", "1234", "aaaaaaaaaaaaaaaaaaaa", "Zz09-._~!*'()", "a b&c#d+e=f%", "-2147483648"}) {
    const std::string out = scrambled(text);
    EXPECT_EQ(out.size(), text.size()) << text;
    EXPECT_NE(out, text) << text;
    EXPECT_EQ(unscramble(out), text) << text;
  }
}

TEST(ScoreScramble, KeyPositionAdvancesAndForeignCharactersPass) {
  const std::string same = scrambled("eeee");
  EXPECT_NE(same[0], same[1]);
  EXPECT_NE(same[1], same[2]);

  // Only the letters at 0 and 2 belong to the alphabet; the other seven characters must come
  // through unchanged at their places.
  const std::string mixed = scrambled("a b&\"/\\#\xe9");
  for (const size_t i : {1u, 3u, 4u, 5u, 6u, 7u, 8u}) EXPECT_EQ(mixed[i], std::string("a b&\"/\\#\xe9")[i]) << i;

  // The length bounds the scramble; a zero byte ends it early.
  char text[] = "abcdef";
  ScoreSubmission::scramble(text, 3);
  EXPECT_STREQ(text + 3, "def");
  char early[] = "ab\0cd";
  ScoreSubmission::scramble(early, 5);
  EXPECT_EQ(std::string(early + 3, 2), "cd");
}

// Worked out by hand from the alphabet and the key, position by position: the
// score server decodes exactly these, so a changed alphabet or key fails here.
TEST(ScoreScramble, KnownAnswers) {
  // The key position is the character's index: b turns into 4 at index 1 of the long row, but into
  // L at index 2 of "a b&c", where the space has used up a step.
  const std::pair<std::string, std::string> cases[] = {
      {"Marjory", "lyaM3wu"},
      {"eeee", "j(Uk"},
      {"abcdefghijklmnopq", "84Zp'.FhCI8bi)6x9"},  // from the fifteenth character on the key starts again
      {"a b&c", "8 L&a"},
      {"Zz09-._~!*'()", "XqVDRSY~s5Gr6"},
      {"9261", "!7'V"},
  };
  for (const auto& [plain, expected] : cases) EXPECT_EQ(scrambled(plain), expected) << plain;

  // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int. Names
  // are scrambled first and percent-encoded afterwards: "a b&c" becomes "8 L&a", then 8%20L%26a.
  const std::pair<std::string, std::string> targets[] = {
      {ScoreSubmission::requestTarget("Marjory", 9261, 2), "/dascoresbossdascores.php?name=lyaM3wu&score=!7'V&level=2"},
      {ScoreSubmission::requestTarget("AdA", -2147483647 - 1, 0),
       "/dascoresbossdascores.php?name=eV0&score=D7_dCmd3f)8&level=0"},  // the eleventh character stays plain
      {ScoreSubmission::requestTarget("a b&c", 0, 1), "/dascoresbossdascores.php?name=8%20L%26a&score=U&level=1"},
  };
  for (const auto& [target, expected] : targets) EXPECT_EQ(target, expected);
}

TEST(ScoreRequest, QueryCarriesScrambledValuesAndLevelLast) {
  struct Case {
    std::string name;
    int32_t score;
    int32_t difficulty;
    std::string scoreText;  // what the server reads back after unscrambling
  };
  const Case cases[] = {
      {"Marjory", 1234, 2, "1234"},
      {"a b&c#d+e", 51, 0, "51"},
      {"%?/=\"\\", 500000, 1, "500000"},
      {"x", -2147483647 - 1, 2, "-2147483648"},  // eleven characters: the last stays plain
  };
  // The anchored pattern fixes the order of the parameters, with level at the very end, and lets
  // through only alphabet characters and the percent signs of escapes.
  const std::regex shape(
      R"(^/dascoresbossdascores\.php\?name=([A-Za-z0-9\-._~!*'()%]*)&score=([A-Za-z0-9\-._~!*'()%]*)&level=([0-2])$)");
  for (const Case& c : cases) {
    const std::string target = ScoreSubmission::requestTarget(c.name, c.score, c.difficulty);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(target, parts, shape)) << target;
    const std::string name = percentDecode(parts[1]);
    const std::string score = percentDecode(parts[2]);
    EXPECT_EQ(name, scrambled(c.name)) << target;
    EXPECT_EQ(name.size(), c.name.size());
    EXPECT_EQ(unscramble(name), c.name);
    EXPECT_EQ(score.size(), c.scoreText.size());
    std::string expectedScore = c.scoreText;
    // The limit is 10 for each score, whatever its length. Shorter texts end at the string's own
    // terminating zero, while "-2147483648" has eleven characters and keeps its last one.
    ScoreSubmission::scramble(expectedScore.data(), 10);
    EXPECT_EQ(score, expectedScore);
    EXPECT_EQ(parts[3], std::to_string(c.difficulty));
  }
  EXPECT_EQ(percentDecode(queryValue(ScoreSubmission::requestTarget("x", 11, 0), "score")).back(),
            scrambled("11").back());
}

namespace {
// Bytes as a replay file may hold them: zeros, high bytes, CR LF, '&' and '%'.
std::string replayBytes(const size_t size) {
  // A fixed start value gives the same bytes on each run. The multiplication wraps at 32 bits, and
  // the top eight bits are taken because the low bits of such a generator repeat quickly; the
  // first byte is 0xd3.
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24u);
  }
  return bytes;
}

ScoreSubmission::Score hardScore(std::string replay) {
  return ScoreSubmission::Score{"Jun Bix", 734022, 2, std::move(replay)};
}
}  // namespace

TEST(ScoreSend, PostsTheReplayWithTheNameAndLogsTheAnswer) {
  HttpTestServer server;
  server.answer("/api/replays", 201, R"({"status": "verified", "score": 734022, "replay": "/replays/1.vexareplay"})");
  GameFolder folder(server.address());
  // The log is reset once the working directory is the test's own, since runtime.log is read from
  // there below.
  logResetForTests();
  // The largest size that is still posted; with one byte more the score goes out as a plain GET,
  // as a later test shows.
  const std::string replay = replayBytes(ScoreSubmission::kMaxReplayBytes);
  const ScoreSubmission::Sent sent = ScoreSubmission::send(server.address(), hardScore(replay));
  EXPECT_EQ(sent.replayStatus, 201);
  EXPECT_EQ(sent.verdict, "verified");
  EXPECT_EQ(sent.getStatus, 0) << "a server that knows replays gets no GET";

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/replays?name=Jun%20Bix");
  EXPECT_EQ(requests[0].userAgent, "Vexa Version 1.0");
  EXPECT_EQ(requests[0].contentType, "application/octet-stream");
  // Compared with == so that a mismatch prints two sizes and not the whole binary body.
  EXPECT_TRUE(requests[0].body == replay)
      << "the body is the replay's bytes exactly (" << requests[0].body.size() << " of " << replay.size() << ")";

  const std::string log = readFile("runtime.log");
  EXPECT_NE(log.find("answered 201 verified\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Jun"), std::string::npos) << "the name stays out of the log";
}

TEST(ScoreSend, ReplayNamesAreEncodedByteForByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ada", "/api/replays?name=Ada"},
      {"a b&c=d+e", "/api/replays?name=a%20b%26c%3Dd%2Be"},
      {"%?#/", "/api/replays?name=%25%3F%23%2F"},
      {"-._~09Zz", "/api/replays?name=-._~09Zz"},
      {"\xc3\xa9t\xc3\xa9", "/api/replays?name=%C3%A9t%C3%A9"},  // UTF-8 bytes each on their own
  };
  // This name is percent-encoded as it stands, without the scramble that the old GET applies.
  for (const auto& [name, target] : cases) EXPECT_EQ(ScoreSubmission::replayTarget(name), target) << name;
}

// Only a server that does not know the replay's endpoint (an older one) gets
// the old GET; any other answer is the server's word on this score.
TEST(ScoreSend, OnlyAnOlderServerGetsTheGetInstead) {
  const std::pair<int, bool> cases[] = {{404, true},  {405, true},  {201, false}, {202, false},
                                        {400, false}, {409, false}, {413, false}, {422, false},
                                        {429, false}, {500, false}, {503, false}, {301, false}};
  for (const auto& [status, fallsBack] : cases) {
    // A new server for each status starts with an empty record, so the counts of one or two hold
    // for that status alone.
    HttpTestServer server;
    server.answer("/api/replays", status, R"({"status": "refused", "reason": "x"})");
    GameFolder folder(server.address());
    const ScoreSubmission::Sent sent = ScoreSubmission::send(server.address(), hardScore(replayBytes(1000)));
    EXPECT_EQ(sent.replayStatus, status);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), fallsBack ? 2u : 1u) << status;
    EXPECT_EQ(requests[0].method, "POST") << status;
    if (!fallsBack) continue;
    EXPECT_EQ(sent.getStatus, 200) << status;
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].userAgent, "Vexa Version 1.0");
    EXPECT_EQ(requests[1].target, ScoreSubmission::requestTarget("Jun Bix", 734022, 2));
    EXPECT_EQ(unscramble(percentDecode(queryValue(requests[1].target, "score"))), "734022");
  }
}

TEST(ScoreSend, WithoutAReplayOrWithOneTooLargeTheGetGoesAlone) {
  // The two sizes that rule out a POST: nothing at all, and one byte over the limit. A
  // replayStatus of 0 means that no POST was made.
  for (const size_t size : {size_t{0}, ScoreSubmission::kMaxReplayBytes + 1}) {
    HttpTestServer server;
    GameFolder folder(server.address());
    const ScoreSubmission::Sent sent = ScoreSubmission::send(server.address(), hardScore(replayBytes(size)));
    EXPECT_EQ(sent.replayStatus, 0);
    EXPECT_EQ(sent.getStatus, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << size;
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, ScoreSubmission::requestTarget("Jun Bix", 734022, 2));
  }
}

TEST(ScoreSend, AServerThatNeverAnswersCostsTheGameNoFrame) {
  HttpTestServer silent(HttpTestServer::Mode::kSilent);
  GameFolder folder(silent.address());
  // The bound is the request time-out plus slack for a loaded machine.
  const double bound = platform::kHttpRequestTimeoutMs / 1000.0 + 1.5;
  // Held by pointer so that reset() can run the destructor at a chosen moment and its wait can be
  // timed.
  auto sender = std::make_unique<ScoreSubmission::Sender>();
  sender->submit(hardScore(replayBytes(5000)));
  // Back before any answer could have come: the send waits on its own thread.
  EXPECT_EQ(sender->sending(), 1);
  ASSERT_TRUE(silent.waitFor(1)) << "the send never reached the server";
  EXPECT_EQ(sender->sending(), 1) << "still waiting for the answer";
  const auto start = std::chrono::steady_clock::now();
  // The loop gives up at the bound, so a send that does not end fails the check below instead of
  // hanging the test.
  while (sender->sending() > 0 && secondsSince(start) < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sender->sending(), 0) << "the send gave up within the limits";

  // Shutting down with a send under way waits for it, within the limits.
  sender->submit(hardScore(replayBytes(5000)));
  // Waits until the second POST has arrived, so that the shutdown really meets a send under way.
  ASSERT_TRUE(silent.waitFor(2));
  const auto closing = std::chrono::steady_clock::now();
  sender.reset();
  EXPECT_LT(secondsSince(closing), bound);
  EXPECT_EQ(silent.requests().size(), 2u) << "a silent POST starts no GET: no answer is no older server";

  // The build's default address, which names no server, is not even tried.
  GameFolder nowhere("scores.vexa.invalid");
  ScoreSubmission::Sender idle;
  idle.submit(hardScore(""));
  EXPECT_EQ(idle.sending(), 0);
}

TEST(ScoreSubmit, SilentOrMissingServersCannotHoldTheRequest) {
  // The bound is the request time-out plus slack for a loaded machine.
  const double bound = platform::kHttpRequestTimeoutMs / 1000.0 + 1.5;
  {
    HttpTestServer silent(HttpTestServer::Mode::kSilent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::httpGet(silent.address(), "/x", "Vexa Version 1.0"));
    EXPECT_LT(secondsSince(start), bound);
    // The lower limit shows that the time-out ended the call; a refused connection would return at
    // once. The 0.2 s allows for imprecise timing.
    EXPECT_GE(secondsSince(start), platform::kHttpRequestTimeoutMs / 1000.0 - 0.2);  // it did wait for an answer
  }
  // The .invalid ending is reserved and names no real host, so a look-up cannot make this succeed;
  // a port after it changes nothing.
  for (const std::string address : {"scores.vexa.invalid", "scores.vexa.invalid:8080"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::httpGet(address, "/x", "Vexa Version 1.0"));
    EXPECT_LT(secondsSince(start), bound) << address;
    EXPECT_TRUE(platform::namesNoServer(address)) << address;
  }
  // Only the last label counts: invalid.example.org is an ordinary name.
  for (const std::string address : {"127.0.0.1:8080", "::1", "[::1]:80", "scores.example.org", "invalid.example.org"})
    EXPECT_FALSE(platform::namesNoServer(address)) << address;
  EXPECT_TRUE(platform::namesNoServer(""));
}

TEST(ScoreSubmit, LongAnswersAreCutWithTheirStatusKept) {
  HttpTestServer server;
  // The body is 64 times the limit, so the client has to cut it, and the status must survive the
  // cut.
  server.answer("/long", 418, std::string(platform::kHttpMaxAnswerBytes * 64, 'a'));
  platform::HttpRequest request;
  request.hostAndPort = server.address();
  request.target = "/long";
  const platform::HttpAnswer answer = platform::httpRequest(request);
  EXPECT_EQ(answer.status, 418);
  EXPECT_EQ(answer.body, std::string(platform::kHttpMaxAnswerBytes, 'a'));
}

TEST(ScoreSubmit, LoopbackServersAreReachedWithoutANetwork) {
  for (const std::string address : {"127.0.0.1:8080", "127.0.0.1", "127.8.9.10", "localhost:80", "[::1]:8080", "::1"}) {
    EXPECT_TRUE(platform::isLoopbackAddress(address)) << address;
    EXPECT_TRUE(platform::isConnected(address)) << address;
  }
  // Names that merely begin like a loopback address must fail, so comparing a prefix of the text
  // is not enough.
  for (const std::string address :
       {"scores.vexa.invalid", "127.example.com", "128.0.0.1:80", "[fe80::1]:80", "localhost.example.com", ""})
    EXPECT_FALSE(platform::isLoopbackAddress(address)) << address;
}

TEST(ScoreSubmit, AnOfflineMachineIsNotConnected) {
  // A child in a network namespace of its own has nothing but a loopback, brought
  // up so that it carries 127.0.0.1 and ::1: a machine with no network. The
  // test's own process keeps the real network.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child leaves with _exit, which skips the exit handlers and buffered output it copied
    // from the test process. Codes 77 and 78 mean that the set-up failed and lie clear of the
    // results 0 to 7.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (sock < 0 || ioctl(sock, SIOCGIFFLAGS, &request) != 0) _exit(78);
    // The flags were read first and are written back with IFF_UP added, so the others keep their
    // values.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(sock, SIOCSIFFLAGS, &request) != 0) _exit(78);
    close(sock);
    // Test macros in the child would record failures in its own copy of memory, so each wrong
    // answer sets a bit of the exit code: 5 means that the first and third checks failed.
    int wrong = 0;
    if (platform::isConnected("scores.vexa.invalid")) wrong |= 1;
    if (platform::isConnected("203.0.113.7:80")) wrong |= 2;
    if (!platform::isConnected("127.0.0.1:8080")) wrong |= 4;  // a local server needs no network
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
    GTEST_SKIP() << "no permission for a network namespace with its loopback up here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bit 1/2: an offline machine counted as connected; bit 4: loopback refused";
}
