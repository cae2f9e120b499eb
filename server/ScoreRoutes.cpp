/*
 * Turns each request into a Reply. handle() picks out the POST of a replay, whose answer usually
 * comes later, and leaves everything else to route(), which answers at once. A replay passes
 * through replay(), the checking queue, checked() and store(); a plain submission goes through
 * submit(). Both ways raise generation_ once a score is stored, and list() compares that number to
 * tell whether a cached list may still be shown. Seeds signed in seed() come back inside replays,
 * where checked() holds them against the time played.
 */
#include "ScoreRoutes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "ClientAddress.h"
#include "Pages.h"
#include "SeedToken.h"
#include "Submission.h"
#include "game/PlayerName.h"
#include "scores/ScoreSubmission.h"

namespace scores_server {

namespace {

using Milliseconds = std::chrono::milliseconds;

// The request paths read with GET and HEAD; any other is 404 (but the
// two taken by POST and the replays' downloads), any other method on these 405.
const std::vector<std::string>& knownPaths() {
  static const std::vector<std::string> paths = {
      ScoreSubmission::kScriptPath, "/scores.php", "/api/scores", "/healthz", kFontPath, "/"};
  return paths;
}

constexpr const char* kSeedPath = "/api/seed";
constexpr const char* kReplaysPath = "/api/replays";
// route() tests a path for both ends and download() cuts them off again, leaving "17" of
// "/replays/17.vexareplay".
constexpr std::string_view kDownloadPrefix = "/replays/";
constexpr std::string_view kDownloadSuffix = ".vexareplay";

// Clocks of several servers on one database may differ by this much.
constexpr int64_t kClockSlackSeconds = 2;

// Wall-clock time, not the steady clock: issue times are signed, stored and compared later,
// possibly by another server on the same database.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A replay's answer: one JSON object with its status and, unless stored, why.
Reply replayAnswer(const int status, const std::string& state, const std::string& reason) {
  Reply reply;
  reply.status = status;
  reply.type = "application/json";
  reply.reason = reason;
  // `state` goes in unescaped, so it must stay one of the fixed words the callers pass; only
  // `reason` may hold arbitrary text.
  reply.body = "{\"status\":\"" + state + "\"";
  if (!reason.empty()) reply.body += ",\"reason\":\"" + jsonEscape(reason) + "\"";
  // store() cuts exactly these two characters off again to append its own fields, so the ending
  // must change in both places.
  reply.body += "}\n";
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

Reply refused(const int status, const std::string& reason) { return replayAnswer(status, "refused", reason); }

// For failures that may pass by themselves, a full queue or a failing database; the client is told
// to come back in 5 seconds.
Reply busy(const std::string& reason) {
  Reply reply = replayAnswer(503, "busy", reason);
  reply.headers.emplace_back("Retry-After", "5");
  return reply;
}

std::string hex16(const uint64_t value) {
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Text that is not wholly a number, or overflows, gives the full kPageScores; a number out of
// range is clamped. So "12x" gives kPageScores, while "0" and "-5" give 1.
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
    // Without a '=' the position is npos and the whole pair is compared, so a bare "limit" counts
    // as present with an empty value. The key is compared as sent, undecoded.
    if (pair.substr(0, equals) == key) {
      std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      // Must come before the percent-decoding, or a plus sent as %2B would turn into a blank too:
      // "a+b%2Bc" has to become "a b+c".
      std::replace(value.begin(), value.end(), '+', ' ');
      return percentDecode(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

// How old a list of best scores may be when it is shown again.
constexpr Milliseconds kListAge{1000};

// The list a page asks for: the verified scores unless it says list=unverified.
ScoreList listAsked(const std::string_view query) {
  return queryValue(query, "list").value_or("") == "unverified" ? ScoreList::kUnverified : ScoreList::kVerified;
}

}  // namespace

// Seeds get four times the submission rate: a rateLimit of 10 allows 40 seeds a minute, and zero
// or less gives 0. A null `checks` is tolerated, replay() then answers busy.
ScoreRoutes::ScoreRoutes(const ServerConfig& config, Storage& storage, std::string font, std::string seedKey,
                         std::unique_ptr<ReplayQueue> checks, std::FILE* const log)
    : config_(config),
      storage_(storage),
      font_(std::move(font)),
      limiter_(config.rateLimit),
      seedLimiter_(config.rateLimit > 0 ? config.rateLimit * 4 : 0),
      seedKey_(std::move(seedKey)),
      log_(log),
      checks_(std::move(checks)) {}

// The condition is the one handle() uses to pick out a replay; the two must stay alike, or replays
// would arrive where no body is allowed.
size_t ScoreRoutes::bodyLimit(const std::string& method, const std::string& path) const {
  return method == "POST" && path == kReplaysPath ? kMaxReplayBytes : 0;
}

// Answers in the JSON form of the replays, the only path bodyLimit() grants a body.
Reply ScoreRoutes::bodyTooLarge(const size_t limit) const {
  return refused(413, "body over " + std::to_string(limit) + " bytes");
}

// Either a Reply is returned and `later` is not called, or nullopt is returned and the answer
// comes through `later` when the check has ended.
std::optional<Reply> ScoreRoutes::handle(const HttpRequest& request, std::function<void(Reply)> later) {
  if (request.path == kReplaysPath && request.method == "POST") return replay(request, later);
  return route(request);
}

void ScoreRoutes::drain() {
  std::unique_ptr<ReplayQueue> ending;
  {
    // Only the swap happens under the lock. Ending the queue runs the callbacks of the replays it
    // holds, which may take long; meanwhile replay() finds checks_ null and answers busy instead
    // of waiting. A second call finds nothing to end.
    const std::lock_guard lock(checksMutex_);
    ending.swap(checks_);
  }
  ending.reset();  // answers every replay it holds
}

Reply ScoreRoutes::seed(const HttpRequest& request) {
  if (seedKey_.empty()) return plain(404, "not found\n", "no seed key");
  if (request.announcesBody) return plain(400, "a seed request carries no body\n", "body on a seed request");
  // The prefix keeps a client's seed requests under another key than its submissions, so starting
  // games does not use up its budget for scores.
  if (!storage_.admit("seed " + clientKey(request.client), nowMilliseconds(), seedLimiter_))
    return plain(429, "too many seeds\n", "seed rate limit of " + std::to_string(seedLimiter_.perMinute()) + "/min");
  const std::optional<uint64_t> drawn = randomSeed();
  if (!drawn) return plain(503, "no seed, try later\n", "no random bytes from the system");
  const SeedToken token{*drawn, nowSeconds()};
  // Recorded before it is handed out, with the same time that is signed: storeReplay() later looks
  // for the row by seed and issue time, and without it would refuse the replay as never issued.
  if (!storage_.recordSeed(token.seed, token.issued))
    return plain(503, "no seed, try later\n", "database: " + storage_.lastFailure());
  Reply reply = plain(200, signSeed(seedKey_, token), "");
  // A cached answer would give one seed to several games, of which only the first could be stored
  // as verified.
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

std::optional<Reply> ScoreRoutes::replay(const HttpRequest& request, std::function<void(Reply)>& later) {
  // Same key and limiter as submit(), so replays and plain submissions draw on one budget. Counted
  // before any other test, so refused replays cost as well.
  if (!storage_.admit(clientKey(request.client), nowMilliseconds(), limiter_))
    return refused(429, "rate limit of " + std::to_string(config_.rateLimit) + "/min");
  const std::optional<std::string> name = queryValue(request.query, "name");
  if (!name || name->find('\0') != std::string::npos || !PlayerName::isValid(*name))
    return refused(400, "no valid player name");
  if (request.body.empty()) return refused(400, "no replay in the body");
  // Taken before the queue, so the time a replay waits for its check does not add to the age of
  // its seed.
  const int64_t arrived = nowSeconds();
  // The callback handed to the queue is a std::function, which may be copied; all its copies share
  // this one answer function.
  auto answer = std::make_shared<std::function<void(Reply)>>(std::move(later));
  // The callback may run after this method has returned, so it owns its copies of the bytes, name
  // and client and refers to nothing in `request`.
  std::string bytes = request.body;
  const bool queued = [&] {
    // Held through the call to check(), so that drain() cannot end the queue in the middle of it.
    const std::lock_guard lock(checksMutex_);
    if (!checks_) return false;
    return checks_->check(
        request.body, [this, answer, name = *name, bytes = std::move(bytes), client = request.client, arrived](
                          const CheckOutcome& outcome) { (*answer)(checked(outcome, name, bytes, client, arrived)); });
  }();
  // Reached as well once drain() has taken the queue away.
  if (!queued) return busy("the checking queue is full");
  return std::nullopt;
}

// Runs when the queue has finished with a replay and decides how much its score is worth: waiting
// (202) when no checker knows its rules, own-seed or verified (201) when the re-play agrees,
// otherwise a refusal that stores nothing.
Reply ScoreRoutes::checked(const CheckOutcome& outcome, const std::string& name, const std::string& bytes,
                           const std::string& client, const int64_t arrived) {
  const ReplayFacts& facts = outcome.facts;
  switch (outcome.status) {
    case CheckStatus::kUnreadable:
      return refused(400, "unreadable replay: " + outcome.reason);
    case CheckStatus::kTutorial:
      return refused(400, "a tutorial game is no score");
    case CheckStatus::kFailed:
      return refused(422, outcome.reason.empty() ? "checker failed" : outcome.reason);
    case CheckStatus::kNotReproduced:
      return refused(422, "not reproduced: " + outcome.reason);
    case CheckStatus::kUnknownRules:
    case CheckStatus::kReproduced:
      break;
  }
  // The difficulty is read from the replay itself, so its range is tested before a record is made
  // of it.
  if (facts.difficulty < 0 || facts.difficulty >= kDifficulties) return refused(400, "no such difficulty");
  ReplayRecord record;
  record.name = name;
  record.difficulty = facts.difficulty;
  record.bytes = bytes;
  // Taken over the bytes as they arrived; storage refuses a second replay with the same digest.
  record.digest = sha256Hex(bytes);
  record.address = client;
  record.now = arrived;
  if (outcome.status == CheckStatus::kUnknownRules) {
    // Kept as it claims, for a checker of its rules to re-play later.
    record.score = facts.claimedScore;
    record.level = facts.claimedLevel;
    record.proof = Proof::kWaiting;
    // Reads, for rules 7 and a data hash of 255, "rules 7, data 00000000000000ff: no checker
    // here", with the checker's own reason in brackets if it gave one.
    record.waitingReason = "rules " + std::to_string(facts.rulesVersion) + ", data " + hex16(facts.dataHash) +
                           ": no checker here" + (outcome.reason.empty() ? "" : " (" + outcome.reason + ")");
    return store(record, "waiting", 202);
  }
  // Score and level must both agree with the re-play; the right score at another level is refused
  // too.
  if (outcome.score != facts.claimedScore || outcome.level != facts.claimedLevel)
    return refused(422, "not reproduced: the claim of " + std::to_string(facts.claimedScore) + " differs from the " +
                            std::to_string(outcome.score) + " reached");
  record.score = outcome.score;
  record.level = outcome.level;
  // The lesser proof holds until every test of the token below has passed. A replay without a
  // token, or a server without a key to check it, stays at this.
  record.proof = Proof::kOwnSeed;
  if (facts.seedToken.empty() || seedKey_.empty()) return store(record, "own-seed", 201);
  const std::optional<SeedToken> token = readSeed(seedKey_, facts.seedToken);
  if (!token) return refused(422, "seed token not signed by this server");
  // The signature only shows that the token is genuine, not that it belongs to this game; without
  // this test one token could vouch for a replay played on any other seed.
  if (token->seed != facts.seed) return refused(422, "the token's seed is not the replay's");
  const int64_t playedSeconds = static_cast<int64_t>(facts.playedMs / 1000);
  const int64_t age = arrived - token->issued;
  // A game cannot end sooner after its seed was issued than it took to play, less the clock slack.
  // With 600 s of play, an age of 597 s is refused and 598 s passes.
  if (age < playedSeconds - kClockSlackSeconds)
    return refused(422, "arrived faster than its game could be played (" + std::to_string(age) + " s after its seed, " +
                            std::to_string(playedSeconds) + " s of play)");
  // Too old is no refusal: with a lifetime of 3600 s and 600 s of play, an age of 4201 s only
  // loses the verified mark. The proof is still kOwnSeed here, so storage does not mark the seed
  // as used.
  if (age > playedSeconds + config_.seedLifetimeSeconds) {
    if (log_)
      std::fprintf(log_, "vexa-scores: replay from %s on a seed issued %lld s before it: stored as on its own seed\n",
                   client.c_str(), static_cast<long long>(age));
    return store(record, "own-seed", 201);
  }
  record.proof = Proof::kVerified;
  // Storage reads the seed and issue time only for verified records, to mark that seed as used in
  // the same transaction.
  record.seed = token->seed;
  record.issued = token->issued;
  return store(record, "verified", 201);
}

// Stores the record and words the outcome. `id` means something only after Stored; every other
// result returns before it is used.
Reply ScoreRoutes::store(const ReplayRecord& record, const char* const status, const int created) {
  int64_t id = 0;
  switch (storage_.storeReplay(record, id)) {
    case ReplayStoreResult::Stored:
      break;
    case ReplayStoreResult::SameReplay:
      return refused(409, "the same replay is stored already");
    case ReplayStoreResult::SeedUsed:
      return refused(409, "seed already used");
    case ReplayStoreResult::SeedNotIssued:
      return refused(422, "seed never issued by this server");
    case ReplayStoreResult::Failed:
      return busy("database: " + storage_.lastFailure());
  }
  // Raised only after the row is stored, so that the next list() finds its cached entry outdated
  // and reads the database again.
  ++generation_;
  Reply reply = replayAnswer(created, status, record.proof == Proof::kWaiting ? record.waitingReason : "");
  // The finished object is reopened to add fields: {"status":"verified"} loses its brace and goes
  // on with ,"score":1200,"level":3 and the replay's path.
  reply.body.pop_back();  // the line feed
  reply.body.pop_back();  // the closing brace
  reply.body += ",\"score\":" + std::to_string(record.score) + ",\"level\":" + std::to_string(record.level) +
                ",\"replay\":\"" + replayPath(id) + "\"}\n";
  // Set by replayAnswer() for a waiting replay; the body keeps the text, only this field is
  // emptied.
  reply.reason.clear();
  return reply;
}

// Expects a path route() has matched at both ends; with a shorter one the length computed here
// would wrap around.
Reply ScoreRoutes::download(const std::string& path) {
  const std::string_view digits = std::string_view(path).substr(
      kDownloadPrefix.size(), path.size() - kDownloadPrefix.size() - kDownloadSuffix.size());
  int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // "007" is refused rather than read as 7, so that replay 7 has a single path. A number too large
  // for 64 bits sets `error` and ends here too.
  if (digits.empty() || digits[0] == '0' || error != std::errc() || end != digits.data() + digits.size())
    return plain(404, "not found\n", "no such replay");
  std::string bytes;
  switch (storage_.replayBytes(id, bytes)) {
    case LookupResult::Found:
      break;
    case LookupResult::Missing:
      return plain(404, "not found\n", "no such replay");
    case LookupResult::Failed:
      return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  }
  Reply reply;
  reply.body = std::move(bytes);
  reply.type = "application/octet-stream";
  reply.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"vexa-" + std::to_string(id) + ".vexareplay\"");
  // One day; a cache may therefore still serve a replay that storage has pruned since.
  reply.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return reply;
}

// The tests run from path to method to body: an unknown path is 404 whatever its method, and 405
// is kept for paths that exist.
Reply ScoreRoutes::route(const HttpRequest& request) {
  const std::string& path = request.path;
  const std::string& method = request.method;
  const std::string_view query = request.query;
  if (path == kSeedPath || path == kReplaysPath) {
    if (method != "POST") {
      Reply reply = plain(405, "only POST\n", "method " + method + " on " + path);
      // HTTP requires a 405 to name the methods that are allowed.
      reply.headers.emplace_back("Allow", "POST");
      return reply;
    }
    return seed(request);  // a replay's POST was taken by handle()
  }
  // The size must exceed both ends together, 9 and 11 characters, which leaves at least one for
  // the id and keeps the comparisons from overlapping: "/replays/7.vexareplay" has 21.
  const bool download =
      path.size() > kDownloadPrefix.size() + kDownloadSuffix.size() &&
      path.compare(0, kDownloadPrefix.size(), kDownloadPrefix) == 0 &&
      path.compare(path.size() - kDownloadSuffix.size(), kDownloadSuffix.size(), kDownloadSuffix) == 0;
  const auto& paths = knownPaths();
  if (!download && std::find(paths.begin(), paths.end(), path) == paths.end())
    return plain(404, "not found\n", "no such path");
  if (method != "GET" && method != "HEAD") {
    Reply reply = plain(405, "only GET and HEAD\n", "method " + method + " on " + path);
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  if (request.announcesBody) return plain(400, "a GET carries no body\n", "body on a GET");

  // `this->` is needed, as the local flag hides the method of the same name.
  if (download) return this->download(path);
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
  // Only "/" is left by now. A path added to knownPaths() without a branch above would end in this
  // redirect.
  Reply reply = plain(302, "", "");
  reply.headers.emplace_back("Location", "/scores.php");
  return reply;
}

Reply ScoreRoutes::submit(const std::string_view query, const std::string& client) {
  // Read once, so that the seconds stored and the milliseconds given to the limiter belong to the
  // same moment.
  const auto wallClock = std::chrono::system_clock::now().time_since_epoch();
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(wallClock).count();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(wallClock).count();
  if (!storage_.admit(clientKey(client), nowMs, limiter_))
    return plain(429, "too many submissions\n", "rate limit of " + std::to_string(config_.rateLimit) + "/min");
  const std::optional<Submission> submission = parseSubmission(query);
  if (!submission) return plain(400, "bad submission\n", "bad submission");
  switch (storage_.submit(*submission, client, now)) {
    case StoreResult::Stored:
      // A duplicate changes no row, so only this case makes the cached lists outdated.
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
std::shared_ptr<const ScoreRoutes::CachedList> ScoreRoutes::list(const int32_t difficulty, const ScoreList which) {
  // Read before the query: a score stored while it runs raises the counter, the result carries the
  // older number, and the next call reads again. Read afterwards, a list lacking that score could
  // pass as current.
  const uint64_t generation = generation_.load();
  const size_t slot = which == ScoreList::kUnverified ? 1 : 0;
  {
    const std::lock_guard lock(cacheMutex_);
    // `difficulty` is used as an index unchecked; both callers pass what pageDifficulty()
    // returned.
    const auto& cached = cache_[slot][difficulty];
    if (cached && cached->generation == generation && Clock::now() - cached->made < kListAge) return cached;
  }
  // The cache is not locked during the query, so a slow database does not hold up lists that are
  // still fresh. Two threads may then read the same list at once, and the later one's entry stays.
  const auto scores = storage_.best(difficulty, kPageScores, which);
  // A failure is not cached, so the next request tries the database again.
  if (!scores) return nullptr;
  auto made = std::make_shared<CachedList>();
  made->generation = generation;
  made->made = Clock::now();
  made->scores = *scores;
  made->page = scoresPage(difficulty, *scores, which);
  const std::lock_guard lock(cacheMutex_);
  cache_[slot][difficulty] = made;
  return made;
}

Reply ScoreRoutes::page(const std::string_view query) {
  const auto cached = list(pageDifficulty(queryValue(query, "difficulty").value_or("")), listAsked(query));
  if (!cached) return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  Reply reply;
  reply.body = cached->page;
  reply.type = "text/html; charset=utf-8";
  // A browser may keep the page but has to ask again before showing it, so new scores are not
  // hidden behind its copy.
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
  const auto cached = list(difficulty, listAsked(query));
  if (!cached) return plain(503, "database not answering\n", "database: " + storage_.lastFailure());
  // The cached list is the same for every limit, which only shortens this copy: 3 scores with a
  // limit of 10 give 3.
  const size_t count = std::min(cached->scores.size(), static_cast<size_t>(limit));
  const std::vector<StoredScore> scores(cached->scores.begin(), cached->scores.begin() + static_cast<ptrdiff_t>(count));
  Reply reply;
  reply.body = scoresJson(difficulty, scores);
  reply.type = "application/json";
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

}  // namespace scores_server
