#pragma once
// Sending a score that entered the local table to the score server. With the
// game's replay: one POST of the replay's bytes, which the server plays again
// to check the score; a server too old to know it (404, 405) gets the plain
// GET instead, with the name and score scrambled by the game's own
// substitution (the server reverses it with the same alphabet and key). Sends
// run on threads of their own, so the frame loop never waits on the network;
// no retry.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ScoreSubmission {

// 71 distinct characters, all allowed raw in a URL query, and the key: 14 of
// them. Shared with the score server; changing either breaks its decoding.
inline constexpr char kAlphabet[] = "FgP3qnRHe~K*cVbWm.O6A2Dr!uy1pGtoXz-C9h)NUld8ZvLTSI('0Mwa4fY_QJs75kEjiBx";
inline constexpr char kKey[] = "_dXf8oxF)MIZ0z";
inline constexpr int32_t kAlphabetSize = sizeof kAlphabet - 1;
inline constexpr int32_t kKeySize = sizeof kKey - 1;
static_assert(kAlphabetSize == 71 && kKeySize == 14);

inline constexpr const char* kUserAgent = "Vexa Version 1.0";
inline constexpr const char* kScriptPath = "/dascoresbossdascores.php";
inline constexpr const char* kReplaysPath = "/api/replays";
// The server takes no larger replay; a larger one goes as the plain GET.
inline constexpr size_t kMaxReplayBytes = 262144;
// Only this many leading characters of the score text are scrambled.
inline constexpr int32_t kMaxScoreCharacters = 10;

// Scrambles text[0 … length) in place, stopping early at a zero byte.
// Characters outside the alphabet stay as they are; the length never changes.
void scramble(char* text, int32_t length);
// The inverse, as the score server applies it: unscramble(scramble(t)) == t.
void unscramble(char* text, int32_t length);

// The request target: path and query, with the scrambled name and score
// (at most its first 10 characters scrambled) and the plain difficulty.
// Characters outside the alphabet are percent-encoded.
std::string requestTarget(const std::string& name, int32_t score, int32_t difficulty);

// The replay's POST target: "/api/replays?name=" and the name's bytes,
// percent-encoded but for letters, digits and "-._~".
std::string replayTarget(const std::string& name);

// One score to send. `replay` is the finished game's file (encodeReplay);
// empty, or over kMaxReplayBytes, sends the plain GET alone.
struct Score {
  std::string name;
  int32_t score = 0;
  int32_t difficulty = 0;
  std::string replay;
};

// How one send went: the status code of each request made (0: none made, or no answer).
struct Sent {
  long replayStatus = 0;
  long getStatus = 0;
  std::string verdict;  // the "status" word of the replay's answer ("verified", "refused" …), if any
};

// Sends `score` to `server` on the calling thread, within the HTTP client's
// limits per request, when the machine is connected; logs one line with the
// server's answer. `closing` set: no fallback GET is started.
Sent send(const std::string& server, const Score& score, const std::atomic<bool>* closing = nullptr);

// Sends on threads of their own, one a score.
class Sender {
 public:
  Sender() = default;
  // Waits for the sends under way, each within the HTTP limits; none starts
  // its fallback GET after this has begun.
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Sends `score` to platform::scoreServerAddress() (read here, on the
  // caller's thread) and returns at once. An address that can name no server
  // (the .invalid default) sends nothing.
  void submit(Score score);
  // Sends under way.
  int32_t sending() const { return sending_; }

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::atomic<bool> closing_{false};
  std::atomic<int32_t> sending_{0};
  std::vector<Running> running_;  // touched on the owner's thread only
};

}  // namespace ScoreSubmission
