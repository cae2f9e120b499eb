#include "ScoreRoutes.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "ClientAddress.h"
#include "Pages.h"
#include "Submission.h"
#include "scores/ScoreSubmission.h"

namespace scores_server {

namespace {

using Milliseconds = std::chrono::milliseconds;

// The request paths served; any other is 404, any method but GET and HEAD on these 405.
const std::vector<std::string>& knownPaths() {
  static const std::vector<std::string> paths = {
      ScoreSubmission::kScriptPath, "/scores.php", "/api/scores", "/healthz", kFontPath, "/"};
  return paths;
}

int32_t limitValue(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kPageScores;
  return std::clamp(value, 1, kPageScores);
}

// The first value of `key` in a raw query, percent-decoded ('+' as a blank, as forms send it).
std::optional<std::string> queryValue(const std::string_view query, const std::string_view key) {
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key) {
      std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      std::replace(value.begin(), value.end(), '+', ' ');
      return percentDecode(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

// How old a list of best scores may be when it is shown again.
constexpr Milliseconds kListAge{1000};

}  // namespace

ScoreRoutes::ScoreRoutes(const ServerConfig& config, Storage& storage, std::string font)
    : config_(config), storage_(storage), font_(std::move(font)), limiter_(config.rateLimit) {}

std::optional<Reply> ScoreRoutes::handle(const HttpRequest& request, std::function<void(Reply)>) {
  return route(request);
}

Reply ScoreRoutes::route(const HttpRequest& request) {
  const std::string& path = request.path;
  const std::string& method = request.method;
  const std::string_view query = request.query;
  const auto& paths = knownPaths();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) return plain(404, "not found\n", "no such path");
  if (method != "GET" && method != "HEAD") {
    Reply reply = plain(405, "only GET and HEAD\n", "method " + method + " on " + path);
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  if (request.announcesBody) return plain(400, "a GET carries no body\n", "body on a GET");

  if (path == ScoreSubmission::kScriptPath) return submit(query, request.client);
  if (path == "/scores.php") return page(query);
  if (path == "/api/scores") return json(query);
  if (path == "/healthz") {
    if (storage_.healthy()) return plain(200, "ok\n", "");
    return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  }
  if (path == kFontPath) {
    if (font_.empty()) return plain(404, "not found\n", "no font");
    Reply reply;
    reply.type = "font/ttf";
    reply.persistentBody = true;
    reply.persistent = font_;
    reply.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return reply;
  }
  Reply reply = plain(302, "", "");
  reply.headers.emplace_back("Location", "/scores.php");
  return reply;
}

Reply ScoreRoutes::submit(const std::string_view query, const std::string& client) {
  const auto wallClock = std::chrono::system_clock::now().time_since_epoch();
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(wallClock).count();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(wallClock).count();
  if (!storage_.admit(clientKey(client), nowMs, limiter_))
    return plain(429, "too many submissions\n", "rate limit of " + std::to_string(config_.rateLimit) + "/min");
  const std::optional<Submission> submission = parseSubmission(query);
  if (!submission) return plain(400, "bad submission\n", "bad submission");
  switch (storage_.submit(*submission, client, now)) {
    case StoreResult::Stored:
      ++generation_;
      return plain(200, "stored\n", "");
    case StoreResult::Duplicate:
      return plain(200, "already stored\n", "");
    case StoreResult::Failed:
      break;
  }
  return plain(503, "not stored, try later\n", "database: " + storage_.lastFailure());
}

// The best scores of a difficulty and their page, made at most kListAge
// ago and never before this server's last stored score (other servers on
// the same database show up within kListAge). nullptr when the database
// does not answer.
std::shared_ptr<const ScoreRoutes::CachedList> ScoreRoutes::list(const int32_t difficulty) {
  const uint64_t generation = generation_.load();
  {
    const std::lock_guard lock(cacheMutex_);
    const auto& cached = cache_[difficulty];
    if (cached && cached->generation == generation && Clock::now() - cached->made < kListAge) return cached;
  }
  const auto scores = storage_.best(difficulty, kPageScores);
  if (!scores) return nullptr;
  auto made = std::make_shared<CachedList>();
  made->generation = generation;
  made->made = Clock::now();
  made->scores = *scores;
  made->page = scoresPage(difficulty, *scores);
  const std::lock_guard lock(cacheMutex_);
  cache_[difficulty] = made;
  return made;
}

Reply ScoreRoutes::page(const std::string_view query) {
  const auto cached = list(pageDifficulty(queryValue(query, "difficulty").value_or("")));
  if (!cached) return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  Reply reply;
  reply.body = cached->page;
  reply.type = "text/html; charset=utf-8";
  reply.headers.emplace_back("Cache-Control", "no-cache");
  // The page needs no script; should a name ever slip through unescaped, none may run.
  reply.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; font-src 'self'; img-src 'self'");
  return reply;
}

Reply ScoreRoutes::json(const std::string_view query) {
  const int32_t difficulty = pageDifficulty(queryValue(query, "difficulty").value_or(""));
  const std::optional<std::string> limitText = queryValue(query, "limit");
  const int32_t limit = limitText ? limitValue(*limitText) : kPageScores;
  const auto cached = list(difficulty);
  if (!cached) return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  const size_t count = std::min(cached->scores.size(), static_cast<size_t>(limit));
  const std::vector<StoredScore> scores(cached->scores.begin(), cached->scores.begin() + static_cast<ptrdiff_t>(count));
  Reply reply;
  reply.body = scoresJson(difficulty, scores);
  reply.type = "application/json";
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

}  // namespace scores_server
