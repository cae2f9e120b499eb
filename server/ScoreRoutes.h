#pragma once
// What each request path of the score server means: the submission the
// game sends, the page and JSON of the best scores (each difficulty's list
// kept a second, so the page stays cheap under load), the health check and
// the game's font. The handlers stay thin: parsing lives in Submission,
// storing in Storage, drawing the page in Pages.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Config.h"
#include "HttpTransport.h"
#include "RateLimiter.h"
#include "Storage.h"

namespace scores_server {

class ScoreRoutes final : public RequestHandler {
 public:
  // `font`: the bytes served as the page's font (empty: none).
  ScoreRoutes(const ServerConfig& config, Storage& storage, std::string font);

  std::optional<Reply> handle(const HttpRequest& request, std::function<void(Reply)> later) override;

 private:
  using Clock = std::chrono::steady_clock;

  struct CachedList {
    uint64_t generation = 0;
    Clock::time_point made;
    std::vector<StoredScore> scores;
    std::string page;
  };

  Reply route(const HttpRequest& request);
  Reply submit(std::string_view query, const std::string& client);
  // The best scores of a difficulty and their page, made at most a second
  // ago and never before this server's last stored score (other servers on
  // the same database show up within that second). nullptr when the
  // database does not answer.
  std::shared_ptr<const CachedList> list(int32_t difficulty);
  Reply page(std::string_view query);
  Reply json(std::string_view query);

  const ServerConfig config_;
  Storage& storage_;
  const std::string font_;
  RateLimiter limiter_;

  std::atomic<uint64_t> generation_{0};  // counts the scores this server stored
  std::mutex cacheMutex_;
  std::shared_ptr<const CachedList> cache_[kDifficulties];
};

}  // namespace scores_server
