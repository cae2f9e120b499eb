/*
 * Keeps at most one server-issued seed token in memory, so that starting a game needs no network
 * wait. The owner calls request(), which runs the fetch function on a background thread; the reply
 * is parsed strictly and stored with its arrival time, and take() hands it over once. The mutex
 * covers the token and its time, while two atomics carry the busy and cancel states between the
 * threads. A failed or malformed reply leaves nothing ready until request() is called again.
 */
#include "scores/SeedSupply.h"

#include <chrono>
#include <memory>

#include "game/Replay.h"
#include "platform/HttpClient.h"
#include "platform/ScoreServerAddress.h"
#include "scores/ScoreSubmission.h"

namespace {

constexpr const char* kSeedPath = "/api/seed";
constexpr size_t kSeedHexDigits = 16;
constexpr size_t kMacHexDigits = 64;
constexpr size_t kMostIssuedDigits = 19;  // any unix time in 64 bits

bool lowercaseHex(const std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool decimal(const std::string_view text) {
  return !text.empty() && text.size() <= kMostIssuedDigits &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<SeedToken> readSeedToken(std::string_view text) {
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  if (text.size() > Replay::kMaxSeedTokenBytes || !text.starts_with("1.")) return std::nullopt;
  const std::string_view rest = text.substr(2);
  const size_t first = rest.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = rest.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view seed = rest.substr(0, first);
  const std::string_view issued = rest.substr(first + 1, second - first - 1);
  // A third dot would land in this part and fail the hex check below.
  const std::string_view mac = rest.substr(second + 1);
  if (seed.size() != kSeedHexDigits || !lowercaseHex(seed) || !decimal(issued) || mac.size() != kMacHexDigits ||
      !lowercaseHex(mac))
    return std::nullopt;
  SeedToken token;
  // Each digit shifts the earlier ones up four bits: "1f" gives 1, then 16 | 15 = 31. Sixteen
  // digits fill the 64 bits exactly, so none is lost.
  for (const char c : seed) token.seed = token.seed << 4u | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  token.text.assign(text);
  return token;
}

int64_t SeedSupply::steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SeedSupply::SeedSupply(Fetch fetch, Clock clock) : fetch_(std::move(fetch)), clock_(std::move(clock)) {}

SeedSupply::~SeedSupply() {
  // Set before the join, so a fetch that watches the flag can end early instead of running its
  // full course.
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<SeedSupply> SeedSupply::forServer(const std::string& address) {
  if (platform::namesNoServer(address)) return nullptr;
  // The address is captured by value because the function outlives this call.
  return std::make_unique<SeedSupply>([address](const std::atomic<bool>& cancel) -> std::string {
    if (!platform::isConnected(address)) return {};
    platform::HttpRequest request;
    request.hostAndPort = address;
    request.target = kSeedPath;
    request.userAgent = ScoreSubmission::kUserAgent;
    request.post = true;
    request.contentType = "text/plain";
    request.cancel = &cancel;
    platform::HttpAnswer answer = platform::httpRequest(request);
    // An empty string is no valid token, so readSeedToken turns every failure into "none".
    return answer.status == 200 ? std::move(answer.body) : std::string();
  });
}

void SeedSupply::request() {
  if (busy_ || cancel_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_ && clock_() - readySince_ < kFreshForMs) return;
    ready_.reset();
  }
  // The previous request has ended: its thread is only waiting to be joined.
  if (thread_.joinable()) thread_.join();
  // Set before the thread starts; set afterwards, it could overwrite the false of a fetch that had
  // already ended and block all later requests.
  busy_ = true;
  thread_ = std::thread([this] { fetchOne(); });
}

void SeedSupply::fetchOne() {
  std::optional<SeedToken> token = readSeedToken(fetch_(cancel_));
  if (token && !cancel_) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = std::move(token);
    readySince_ = clock_();
  }
  // Cleared last, so whoever sees false finds the token already stored.
  busy_ = false;
}

std::optional<SeedToken> SeedSupply::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<SeedToken> token;
  if (ready_ && clock_() - readySince_ < kFreshForMs) token = std::move(ready_);
  // Moving from the optional leaves it engaged, so this reset is what prevents a second handover;
  // it also drops a stale token.
  ready_.reset();
  return token;
}
