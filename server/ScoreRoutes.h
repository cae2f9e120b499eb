#pragma once
// What each request path of the score server means: the submission the
// game sends, the page and JSON of the best scores (each difficulty's list
// kept a second, so the page stays cheap under load), the health check and
// the game's font. The handlers stay thin: parsing lives in Submission,
// storing in Storage, drawing the page in Pages.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Config.h"
#include "HttpTransport.h"
#include "RateLimiter.h"
#include "ReplayQueue.h"
#include "Storage.h"

namespace scores_server {

// The largest replay taken (the game's replays are a few kilobytes a minute of play).
inline constexpr size_t kMaxReplayBytes = 262144;

class ScoreRoutes final : public RequestHandler {
 public:
  // `font`: the bytes served as the page's font (empty: none). `seedKey`:
  // signs the seeds handed out (empty: none are). `checks`: where replays
  // are re-played. Notes that are no answer's (a replay on an expired seed)
  // go to `log`.
  ScoreRoutes(const ServerConfig& config, Storage& storage, std::string font, std::string seedKey,
              std::unique_ptr<ReplayQueue> checks, std::FILE* log = stderr);

  size_t bodyLimit(const std::string& method, const std::string& path) const override;
  Reply bodyTooLarge(size_t limit) const override;
  std::optional<Reply> handle(const HttpRequest& request, std::function<void(Reply)> later) override;
  // Ends the checks: every replay still waiting is answered.
  void drain() override;

 private:
  using Clock = std::chrono::steady_clock;

  struct CachedList {
    uint64_t generation = 0;
    Clock::time_point made;
    std::vector<StoredScore> scores;
    std::string page;
  };

  Reply route(const HttpRequest& request);
  Reply seed(const HttpRequest& request);
  std::optional<Reply> replay(const HttpRequest& request, std::function<void(Reply)>& later);
  // The answer to a checked replay, stored when it is a score.
  Reply checked(const CheckOutcome& outcome, const std::string& name, const std::string& bytes,
                const std::string& client, int64_t arrived);
  Reply store(const ReplayRecord& record, const char* status, int created);
  Reply download(const std::string& path);
  Reply submit(std::string_view query, const std::string& client);
  // The best scores of a difficulty and their page, made at most a second
  // ago and never before this server's last stored score (other servers on
  // the same database show up within that second). nullptr when the
  // database does not answer.
  std::shared_ptr<const CachedList> list(int32_t difficulty, ScoreList which);
  Reply page(std::string_view query);
  Reply json(std::string_view query);

  const ServerConfig config_;
  Storage& storage_;
  const std::string font_;
  RateLimiter limiter_;
  RateLimiter seedLimiter_;  // seeds have a budget of their own: a game asks for one each start
  const std::string seedKey_;
  std::FILE* const log_;

  std::mutex checksMutex_;  // guards checks_, which drain() ends
  std::unique_ptr<ReplayQueue> checks_;

  std::atomic<uint64_t> generation_{0};  // counts the scores this server stored
  std::mutex cacheMutex_;
  std::shared_ptr<const CachedList> cache_[2][kDifficulties];  // the verified, the unverified
};

}  // namespace scores_server
