/*
 * Sends each score to the server on a thread of its own, so the game does not wait for the
 * network. A score with a replay is posted first, and the plain request serves as the fallback or
 * as the only request when there is no usable replay. The worker shares the closing flag and the
 * send counter with its Sender, whose destructor therefore joins every thread.
 */
#include "scores/ScoreSubmission.h"

#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/ScoreServerAddress.h"

namespace ScoreSubmission {

namespace {

constexpr size_t kLongestVerdict = 16;

// The word after "status": in the server's JSON answer; only lowercase letters
// and '-' are kept, so the log line carries nothing else of the answer.
std::string verdictOf(const std::string& body) {
  // A plain text search, not a JSON parser: {"status":"new-best"} gives "new-best". Without a
  // colon or an opening quote after the key the result is empty.
  const size_t key = body.find("\"status\"");
  if (key == std::string::npos) return {};
  const size_t open = body.find('"', body.find(':', key));
  if (open == std::string::npos) return {};
  std::string word;
  for (size_t i = open + 1; i < body.size() && body[i] != '"' && word.size() < kLongestVerdict; ++i)
    if ((body[i] >= 'a' && body[i] <= 'z') || body[i] == '-') word += body[i];
  return word;
}

platform::HttpRequest requestTo(const std::string& server, std::string target) {
  platform::HttpRequest request;
  request.hostAndPort = server;
  request.target = std::move(target);
  request.userAgent = kUserAgent;
  return request;
}

void logSent(const Sent& sent, const bool connected) {
  if (!connected) {
    logMessage(4, "Score not sent: the machine has no network");
  } else if (sent.getStatus != 0) {
    logMessage(4, "Score sent: the score server answered %ld", sent.getStatus);
  } else if (sent.replayStatus != 0) {
    logMessage(4, "Score sent with its replay: the score server answered %ld%s%s", sent.replayStatus,
               sent.verdict.empty() ? "" : " ", sent.verdict.c_str());
  } else {
    logMessage(4, "Score not sent: the score server did not answer");
  }
}

}  // namespace

std::string replayTarget(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string target = kReplaysPath;
  target += "?name=";
  for (const char c : name) {
    // Unsigned, so that bytes above 127 give a table index from 0 to 15: the UTF-8 bytes C3 A9
    // become "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      target += c;
    } else {
      target += '%';
      target += kHex[byte >> 4u];
      target += kHex[byte & 15u];
    }
  }
  return target;
}

Sent send(const std::string& server, const Score& score, const std::atomic<bool>* closing) {
  Sent sent;
  const bool connected = platform::isConnected(server);
  if (connected) {
    bool sendGet = true;
    // An empty or oversized replay is left out, and the score goes by the plain request alone.
    if (!score.replay.empty() && score.replay.size() <= kMaxReplayBytes) {
      platform::HttpRequest post = requestTo(server, replayTarget(score.name));
      post.post = true;
      post.body = score.replay;
      const platform::HttpAnswer answer = platform::httpRequest(post);
      sent.replayStatus = answer.status;
      sent.verdict = verdictOf(answer.body);
      // Only a server that does not know the replay's endpoint gets the old
      // request, and not once the game is closing: that would wait twice.
      sendGet = (answer.status == 404 || answer.status == 405) && !(closing && *closing);
    }
    if (sendGet)
      sent.getStatus =
          platform::httpRequest(requestTo(server, requestTarget(score.name, score.score, score.difficulty))).status;
  }
  logSent(sent, connected);
  return sent;
}

Sender::~Sender() {
  // Set before joining, so a worker still waiting for its post skips the fallback. A request
  // already under way is not cut short.
  closing_ = true;
  for (Running& running : running_) running.thread.join();
}

void Sender::submit(Score score) {
  const std::string server = platform::scoreServerAddress();
  if (platform::namesNoServer(server)) return;
  // Threads of sends that have ended are only waiting to be joined.
  std::erase_if(running_, [](Running& running) {
    if (!*running.done) return false;
    running.thread.join();
    return true;
  });
  // Shared by the thread and its Running entry, so the flag stays put when running_ moves its
  // entries.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread starts, so its decrement cannot come first.
  ++sending_;
  // Server and score are held by the thread itself, since submit returns while the send is still
  // running.
  std::thread thread([this, server, score = std::move(score), done] {
    send(server, score, &closing_);
    --sending_;
    *done = true;
  });
  running_.push_back(Running{std::move(thread), std::move(done)});
}

}  // namespace ScoreSubmission
