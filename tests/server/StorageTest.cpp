// The same behaviour table on both databases: SQLite in a scratch file and
// a real PostgreSQL cluster this test starts itself; then the ways each
// database fails under a running server, and how the storage comes back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "ServerTestSupport.h"
#include "Storage.h"
#include "TcpRelay.h"

using namespace scores_server;
using namespace server_testing;

namespace {

enum class Backend { Sqlite, Postgres };

constexpr int64_t kNow = 1'800'000'000;

Submission entry(const std::string& name, const int32_t score, const int32_t difficulty) {
  Submission submission;
  submission.name = name;
  submission.score = score;
  submission.difficulty = difficulty;
  return submission;
}

class StorageTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Sqlite) {
      location_ = (scratch_.path() / "scores.db").string();
    } else {
      const PostgresCluster& cluster = PostgresCluster::shared();
      if (cluster.url().empty()) {
        if (inCi()) FAIL() << "PostgreSQL did not start: " << cluster.why();
        GTEST_SKIP() << "PostgreSQL did not start: " << cluster.why();
      }
      ASSERT_TRUE(cluster.clear());
      location_ = cluster.url();
    }
    reopen();
  }

  void reopen() {
    storage_.reset();
    std::string error;
    storage_ = openStorage(location_, 8, error);
    ASSERT_TRUE(storage_) << error;
  }

  std::vector<std::pair<std::string, int32_t>> best(const int32_t difficulty, const int32_t limit = 100) {
    std::vector<std::pair<std::string, int32_t>> rows;
    const auto scores = storage_->best(difficulty, limit);
    EXPECT_TRUE(scores.has_value());
    if (scores)
      for (const StoredScore& row : *scores) rows.emplace_back(row.name, row.score);
    return rows;
  }

  ScratchDir scratch_;
  std::string location_;
  std::unique_ptr<Storage> storage_;
};

using Rows = std::vector<std::pair<std::string, int32_t>>;

TEST_P(StorageTest, BestScoresComeHighestFirstPerDifficultyEqualOnesInArrivalOrder) {
  EXPECT_TRUE(storage_->healthy());
  EXPECT_EQ(best(0), Rows{});
  // Names that look like SQL or markup are data like any other.
  const std::vector<Submission> sent = {
      entry("Ada", 500, 0),       entry("Bo", 900, 0),     entry("Cy", 500, 0),
      entry("Di", 2147483647, 0), entry("Ed", 0, 0),       entry("Hard1", 7, 2),
      entry("x'); DROP", 600, 0), entry("a\"b&c", 500, 0), entry("Mid", 10, 1),
  };
  int64_t time = kNow;
  for (const Submission& submission : sent)
    EXPECT_EQ(storage_->submit(submission, "10.0.0.1", time++), StoreResult::Stored) << submission.name;

  EXPECT_EQ(
      best(0),
      (Rows{
          {"Di", 2147483647}, {"Bo", 900}, {"x'); DROP", 600}, {"Ada", 500}, {"Cy", 500}, {"a\"b&c", 500}, {"Ed", 0}}));
  EXPECT_EQ(best(0, 2), (Rows{{"Di", 2147483647}, {"Bo", 900}}));
  EXPECT_EQ(best(1), (Rows{{"Mid", 10}}));
  EXPECT_EQ(best(2), (Rows{{"Hard1", 7}}));
  const auto withTimes = storage_->best(1, 1);
  ASSERT_TRUE(withTimes && withTimes->size() == 1);
  EXPECT_EQ(withTimes->front().time, kNow + 8);

  // Everything is still there for the next process.
  reopen();
  EXPECT_EQ(best(0).size(), 7u);
  EXPECT_EQ(best(2), (Rows{{"Hard1", 7}}));
}

TEST_P(StorageTest, TheSameSubmissionFromTheSameAddressIsStoredOnceInTenMinutes) {
  const Submission first = entry("Jun Bix", 734022, 2);
  EXPECT_EQ(storage_->submit(first, "10.0.0.1", kNow), StoreResult::Stored);
  EXPECT_EQ(storage_->submit(first, "10.0.0.1", kNow), StoreResult::Duplicate);
  EXPECT_EQ(storage_->submit(first, "10.0.0.1", kNow + kDuplicateWindowSeconds - 1), StoreResult::Duplicate);
  // Any one thing different is another submission.
  EXPECT_EQ(storage_->submit(first, "10.0.0.2", kNow + 1), StoreResult::Stored);
  EXPECT_EQ(storage_->submit(entry("Jun Bix", 734023, 2), "10.0.0.1", kNow + 1), StoreResult::Stored);
  EXPECT_EQ(storage_->submit(entry("Jun Bix", 734022, 1), "10.0.0.1", kNow + 1), StoreResult::Stored);
  EXPECT_EQ(storage_->submit(entry("jun Bix", 734022, 2), "10.0.0.1", kNow + 1), StoreResult::Stored);
  EXPECT_EQ(best(2).size(), 4u);
  // Ten minutes after the first, the same again is a new game.
  EXPECT_EQ(storage_->submit(first, "10.0.0.1", kNow + kDuplicateWindowSeconds), StoreResult::Stored);
  EXPECT_EQ(best(2).size(), 5u);
}

TEST_P(StorageTest, CopiesSentAtOnceAreStoredOnceAndDifferentOnesAllAre) {
  constexpr int kThreads = 8;  // as many as the storage has connections
  constexpr int kRounds = 30;
  std::atomic<int> stored{0}, duplicates{0}, failed{0};
  std::barrier roundStart(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string own = "T";
      own += std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // In each round every thread sends the same copy at once, then one of its own.
        roundStart.arrive_and_wait();
        const StoreResult same = storage_->submit(entry("Same", 1000 + round, 1), "10.0.0.9", kNow);
        (same == StoreResult::Stored ? stored : same == StoreResult::Duplicate ? duplicates : failed)++;
        const StoreResult mine = storage_->submit(entry(own, round, 0), "10.0.0.9", kNow);
        (mine == StoreResult::Stored ? stored : failed)++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(stored, kRounds + kThreads * kRounds);
  EXPECT_EQ(duplicates, (kThreads - 1) * kRounds);
  EXPECT_EQ(best(1).size(), static_cast<size_t>(kRounds));
  EXPECT_EQ(best(0, 1000).size(), static_cast<size_t>(kThreads * kRounds));
}

ReplayRecord replayOf(const std::string& name, const int32_t score, const Proof proof, const std::string& bytes,
                      const uint64_t seed = 0, const int64_t issued = 0) {
  ReplayRecord record;
  record.name = name;
  record.difficulty = 1;
  record.score = score;
  record.level = 3;
  record.proof = proof;
  record.waitingReason = proof == Proof::kWaiting ? "rules version 9 unknown here" : "";
  record.bytes = bytes;
  // Any 64 hex digits that differ with the bytes do for the store.
  record.digest = std::string(64 - std::min<size_t>(64, bytes.size()), '0');
  for (size_t i = 0; record.digest.size() < 64; ++i) record.digest += "0123456789abcdef"[bytes[i] & 15];
  record.address = "10.0.0.1";
  record.now = kNow;
  record.seed = seed;
  record.issued = issued;
  return record;
}

TEST_P(StorageTest, AReplayIsStoredOnceOnASeedUsedOnceAndListedByItsProof) {
  ASSERT_TRUE(storage_->recordSeed(0xfeedface00000001, kNow - 60));
  ASSERT_TRUE(storage_->recordSeed(0xfeedface00000001, kNow - 60));  // a second record of the same is no failure
  // Bytes with a zero and every high value survive the round trip.
  std::string bytes("VXRP\0\x01\xff\x80 payload", 16);
  int64_t id = 0;
  EXPECT_EQ(storage_->storeReplay(replayOf("Ann", 5000, Proof::kVerified, bytes, 0xfeedface00000001, kNow - 60), id),
            ReplayStoreResult::Stored);
  EXPECT_GT(id, 0);
  std::string back;
  EXPECT_EQ(storage_->replayBytes(id, back), LookupResult::Found);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(storage_->replayBytes(id + 1000, back), LookupResult::Missing);

  struct Case {
    const char* what;
    ReplayRecord record;
    ReplayStoreResult expected;
  };
  const Case cases[] = {
      {"the same bytes again", replayOf("Ann", 5000, Proof::kOwnSeed, bytes), ReplayStoreResult::SameReplay},
      {"the seed once more", replayOf("Ann", 5000, Proof::kVerified, "other game", 0xfeedface00000001, kNow - 60),
       ReplayStoreResult::SeedUsed},
      {"a seed never issued", replayOf("Bob", 4, Proof::kVerified, "third game", 0xfeedface00000002, kNow - 60),
       ReplayStoreResult::SeedNotIssued},
      {"an issued seed at another time", replayOf("Bob", 4, Proof::kVerified, "fourth game", 0xfeedface00000001, kNow),
       ReplayStoreResult::SeedNotIssued},
  };
  for (const Case& c : cases) {
    int64_t unused = 0;
    EXPECT_EQ(storage_->storeReplay(c.record, unused), c.expected) << c.what;
  }
  EXPECT_EQ(storage_->storeReplay(replayOf("Cid", 700, Proof::kOwnSeed, "own seed game"), id),
            ReplayStoreResult::Stored);
  EXPECT_EQ(storage_->storeReplay(replayOf("Dee", 9000, Proof::kWaiting, "future rules game"), id),
            ReplayStoreResult::Stored);
  EXPECT_EQ(storage_->submit(entry("Eve", 99999, 1), "10.0.0.1", kNow), StoreResult::Stored);

  const auto verified = storage_->best(1, 100, ScoreList::kVerified);
  ASSERT_TRUE(verified);
  ASSERT_EQ(verified->size(), 2u);
  EXPECT_EQ(verified->at(0).name, "Ann");
  EXPECT_EQ(verified->at(0).proof, Proof::kVerified);
  EXPECT_EQ(verified->at(0).level, 3);
  EXPECT_GT(verified->at(0).replay, 0);
  EXPECT_EQ(verified->at(1).proof, Proof::kOwnSeed);
  const auto unverified = storage_->best(1, 100, ScoreList::kUnverified);
  ASSERT_TRUE(unverified);
  ASSERT_EQ(unverified->size(), 2u);
  EXPECT_EQ(unverified->at(0).name, "Eve");
  EXPECT_EQ(unverified->at(0).proof, Proof::kUnverified);
  EXPECT_EQ(unverified->at(0).replay, 0);
  EXPECT_EQ(unverified->at(1).proof, Proof::kWaiting);
  EXPECT_EQ(unverified->at(1).waitingReason, "rules version 9 unknown here");
  EXPECT_EQ(storage_->best(1, 100)->size(), 4u);
}

TEST_P(StorageTest, OldReplaysOutsideTheBestAreDroppedAndTheirScoresStay) {
  // A day and more ago: the best of them are kept, the one below them and
  // none of the waiting go.
  const int64_t old = kNow - kKeptReplaySeconds - 10;
  int64_t lowest = 0, waiting = 0, id = 0;
  for (int32_t i = 0; i <= kKeptReplaysPerDifficulty; ++i) {
    ReplayRecord record = replayOf("P" + std::to_string(i), 1000 - i, Proof::kOwnSeed, "game " + std::to_string(i));
    record.now = old;
    ASSERT_EQ(storage_->storeReplay(record, id), ReplayStoreResult::Stored) << i;
    if (i == kKeptReplaysPerDifficulty) lowest = id;
  }
  ReplayRecord held = replayOf("Wait", 1, Proof::kWaiting, "waiting game");
  held.now = old;
  ASSERT_EQ(storage_->storeReplay(held, waiting), ReplayStoreResult::Stored);
  // Today's store prunes; today's replay itself stays whatever its score.
  ASSERT_EQ(storage_->storeReplay(replayOf("New", 0, Proof::kOwnSeed, "today's game"), id), ReplayStoreResult::Stored);
  std::string bytes;
  EXPECT_EQ(storage_->replayBytes(lowest, bytes), LookupResult::Missing);
  EXPECT_EQ(storage_->replayBytes(lowest - 1, bytes), LookupResult::Found);
  EXPECT_EQ(storage_->replayBytes(waiting, bytes), LookupResult::Found);
  EXPECT_EQ(storage_->replayBytes(id, bytes), LookupResult::Found);
  const auto rows = storage_->best(1, 1000, ScoreList::kVerified);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), static_cast<size_t>(kKeptReplaysPerDifficulty + 2));
  EXPECT_EQ(rows->at(kKeptReplaysPerDifficulty).name, "P" + std::to_string(kKeptReplaysPerDifficulty));
  EXPECT_EQ(rows->at(kKeptReplaysPerDifficulty).replay, 0);
  EXPECT_NE(rows->at(kKeptReplaysPerDifficulty - 1).replay, 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& test) {
                           return test.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// What a server before replays wrote: its scores must all open as claims.
void expectScoresOfBeforeReplaysKept(Storage& storage) {
  const auto all = storage.best(0, 100);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(all->at(0).name, "Cy");
  EXPECT_EQ(all->at(0).score, 2147483647);
  EXPECT_EQ(all->at(1).name, "Ada");
  EXPECT_EQ(all->at(1).time, 1700000000);
  for (const StoredScore& row : *all) {
    EXPECT_EQ(row.proof, Proof::kUnverified) << row.name;
    EXPECT_EQ(row.replay, 0) << row.name;
  }
  EXPECT_EQ(storage.best(0, 100, ScoreList::kUnverified)->size(), 3u);
  EXPECT_TRUE(storage.best(0, 100, ScoreList::kVerified)->empty());
  EXPECT_EQ(storage.best(1, 100)->size(), 1u);
  EXPECT_EQ(storage.best(2, 100)->at(0).score, 9001);
  // And it takes what replays brought.
  ASSERT_TRUE(storage.recordSeed(42, kNow));
  int64_t id = 0;
  ReplayRecord record = replayOf("New", 6000, Proof::kVerified, "first replay", 42, kNow);
  record.difficulty = 0;
  EXPECT_EQ(storage.storeReplay(record, id), ReplayStoreResult::Stored);
  EXPECT_EQ(storage.best(0, 100, ScoreList::kVerified)->size(), 1u);
  EXPECT_EQ(storage.best(0, 100)->size(), 4u);
}

TEST(StorageMigration, ASqliteFileOfBeforeReplaysOpensWithEveryScore) {
  const ScratchDir scratch;
  const std::filesystem::path copy = scratch.path() / "scores.db";
  const char* const source = std::getenv("VEXA_SOURCE_DIR");
  ASSERT_TRUE(source);
  std::filesystem::copy_file(std::filesystem::path(source) / "tests/data/server/scores-before-replays.db", copy);
  std::string error;
  auto storage = openStorage(copy.string(), 4, error);
  ASSERT_TRUE(storage) << error;
  expectScoresOfBeforeReplaysKept(*storage);
  // A second opening finds the new layout and leaves it be.
  storage.reset();
  storage = openStorage(copy.string(), 4, error);
  ASSERT_TRUE(storage) << error;
  EXPECT_EQ(storage->best(0, 100)->size(), 4u);
}

TEST(StorageMigration, APostgresDatabaseOfBeforeReplaysOpensWithEveryScoreForTwoServersThatShareItsSeeds) {
  const PostgresCluster& cluster = PostgresCluster::shared();
  if (cluster.url().empty()) {
    if (inCi()) FAIL() << "PostgreSQL did not start: " << cluster.why();
    GTEST_SKIP() << "PostgreSQL did not start: " << cluster.why();
  }
  ASSERT_TRUE(cluster.clear());
  // The table exactly as the server before replays made it.
  ASSERT_TRUE(
      cluster.run("CREATE TABLE scores (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL,"
                  " difficulty INTEGER NOT NULL, created_at BIGINT NOT NULL, address TEXT NOT NULL);"
                  "CREATE INDEX scores_by_rank ON scores (difficulty, score DESC, id);"
                  "INSERT INTO scores (name, score, difficulty, created_at, address) VALUES"
                  " ('Ada', 5400, 0, 1700000000, '10.0.0.1'), ('Bo', 120, 0, 1700000100, '10.0.0.2'),"
                  " ('Cy', 2147483647, 0, 1700000200, '10.0.0.3'), ('Di', 77, 1, 1700000300, '10.0.0.4'),"
                  " ('Ed', 9001, 2, 1700000400, '2001:db8::1');"));
  // Two servers starting at once on it: the layout is changed once, under the lock.
  std::string firstError, secondError;
  auto second = std::async(std::launch::async, [&] { return openStorage(cluster.url(), 4, secondError); });
  auto first = openStorage(cluster.url(), 4, firstError);
  auto other = second.get();
  ASSERT_TRUE(first) << firstError;
  ASSERT_TRUE(other) << secondError;
  EXPECT_EQ(other->best(0, 100)->size(), 3u);
  expectScoresOfBeforeReplaysKept(*first);

  // A seed one server handed out is found, and used up, by the other.
  ASSERT_TRUE(first->recordSeed(77, kNow));
  int64_t id = 0;
  EXPECT_EQ(other->storeReplay(replayOf("Two", 10, Proof::kVerified, "on the first's seed", 77, kNow), id),
            ReplayStoreResult::Stored);
  EXPECT_EQ(first->storeReplay(replayOf("Two", 10, Proof::kVerified, "the seed again", 77, kNow), id),
            ReplayStoreResult::SeedUsed);
}

TEST(StorageOpen, ABadLocationIsAnErrorNotACrash) {
  std::string error;
  EXPECT_EQ(openStorage("/nonexistent-folder/scores.db", 4, error), nullptr);
  EXPECT_NE(error.find("/nonexistent-folder/scores.db"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(openStorage("postgresql://vexa@127.0.0.1:1/postgres?no_such_setting=1", 4, error), nullptr);
  EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
  EXPECT_TRUE(isPostgresLocation("postgres://h/db"));
  EXPECT_FALSE(isPostgresLocation("postgresql.db"));
}

// How long a test waits for what must come soon; a generous bound, not a measure.
constexpr auto kPatience = std::chrono::seconds(60);
// Long enough for a failing SQLite storage to try the file twice more (it does once a second).
constexpr auto kRetries = std::chrono::milliseconds(2200);

bool waitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Runs `call` on a thread of its own; nullopt when it has not answered
// within kPatience, after `release` has let it finish.
template <class Result>
std::optional<Result> answered(std::function<Result()> call, const std::function<void()>& release) {
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
  std::future<Result> future = task->get_future();
  std::thread thread([task] { (*task)(); });
  const bool ready = future.wait_for(kPatience) == std::future_status::ready;
  if (!ready) release();
  thread.join();
  if (!ready) return std::nullopt;
  return future.get();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> namesIn(Storage& storage, const int32_t difficulty) {
  std::vector<std::string> names;
  if (const auto rows = storage.best(difficulty, 1000))
    for (const StoredScore& row : *rows) names.push_back(row.name);
  return names;
}

// --- SQLite: the file under a running server ---------------------------

// The scratch folder, on a small file system of its own when this runs as
// root (so it can be filled, or made read-only for root as well).
class SqliteBench {
 public:
  SqliteBench() : folder_(scratch_.path() / "db"), path_((folder_ / "scores.db").string()) {
    std::filesystem::create_directory(folder_);
    if (geteuid() == 0) mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SqliteBench() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string file(const char* name) const { return (folder_ / name).string(); }

  bool readOnly(const bool on) {
    if (mounted_) return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    return chmod(path_.c_str(), on ? 0444 : 0644) == 0;
  }

  // Writes a filler until the file system has no room left.
  void fill() {
    std::FILE* filler = std::fopen(file("filler").c_str(), "w");
    ASSERT_TRUE(filler);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  // Makes `room` bytes free again by shortening the filler.
  void giveBack(const off_t room) {
    struct stat status {};
    ASSERT_EQ(stat(file("filler").c_str(), &status), 0);
    ASSERT_EQ(truncate(file("filler").c_str(), status.st_size - room), 0);
  }

 private:
  ScratchDir scratch_;
  std::filesystem::path folder_;
  std::string path_;
  bool mounted_ = false;
};

// The names of difficulty 0 in the file at `path`, read by a connection of
// its own as the next server would read them.
std::vector<std::string> namesInFile(const std::string& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM scores WHERE difficulty = 0", -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return names;
}

// A database of its own at `path` with one score, in the classic journal mode.
void writeOtherDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL,"
                         " difficulty INTEGER NOT NULL, created_at INTEGER NOT NULL, address TEXT NOT NULL);"
                         "INSERT INTO scores VALUES (1, 'Other', 1, 0, 1, 'x');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// SQLite's own file layer with one change: a test may have something happen
// at the next write to a write-ahead log, that is in the middle of a commit.
class LogWriteHook {
 public:
  static void install() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "vexa-log-write-hook";
    vfs_.xOpen = open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  static void uninstall() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  static void arm(std::function<void()> action) { action_ = std::move(action); }

 private:
  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, const int flags, int* outFlags) {
    const int result = real_->xOpen(real_, name, file, flags, outFlags);
    if (result == SQLITE_OK && file->pMethods && (flags & SQLITE_OPEN_WAL)) {
      realMethods_ = file->pMethods;
      methods_ = *file->pMethods;
      methods_.xWrite = write;
      file->pMethods = &methods_;
    }
    return result;
  }
  static int write(sqlite3_file* file, const void* data, const int size, const sqlite3_int64 offset) {
    if (action_) std::exchange(action_, nullptr)();
    return realMethods_->xWrite(file, data, size, offset);
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline const sqlite3_io_methods* realMethods_ = nullptr;
  static inline sqlite3_io_methods methods_{};
  static inline std::function<void()> action_;
};

enum class Page { Answers, Fails, Either };

struct SqliteFault {
  const char* name;
  bool atStart;      // in force before the storage opens the file
  bool needsRoot;    // only a file system of its own can be filled
  bool keepsScores;  // what was stored before is still in the file afterwards
  bool healthSees;   // the health check finds it before any submission fails
  Page page;         // what best() does while it lasts
  const char* reason;
  std::function<void(SqliteBench&)> apply;
  std::function<void(SqliteBench&)> undo;                    // ends it; none for a fault the storage ends itself
  std::function<void(SqliteBench&)> afterFailure = nullptr;  // changes it once a submission failed
};

void deleteDatabase(const SqliteBench& bench) {
  for (const char* name : {"scores.db", "scores.db-wal", "scores.db-shm"}) unlink(bench.file(name).c_str());
}

// Someone puts a database back: here an empty file, which SQLite takes as an empty database.
void putBackEmpty(const SqliteBench& bench) { std::ofstream(bench.path()).close(); }

const SqliteFault kSqliteFaults[] = {
    {"Deleted", false, false, false, true, Page::Fails, "deleted", deleteDatabase, putBackEmpty},
    // Gone after the storage last looked and before its commit ends: the row is in a file no one will read.
    {"DeletedDuringACommit", false, false, false, false, Page::Fails, "deleted",
     [](SqliteBench& bench) { LogWriteHook::arm([&bench] { deleteDatabase(bench); }); }, putBackEmpty},
    {"ReplacedByAnother", false, false, false, true, Page::Either, "replaced",
     [](SqliteBench& bench) {
       writeOtherDatabase(bench.file("other.db"));
       ASSERT_EQ(rename(bench.file("other.db").c_str(), bench.path().c_str()), 0);
     },
     nullptr},
    {"LogDeleted", false, false, true, true, Page::Either, "deleted",
     [](SqliteBench& bench) { ASSERT_EQ(unlink(bench.file("scores.db-wal").c_str()), 0); }, nullptr},
    // A copy put in the log's place: the same bytes, another file.
    {"LogReplaced", false, false, true, true, Page::Either, "replaced",
     [](SqliteBench& bench) {
       std::filesystem::copy_file(bench.file("scores.db-wal"), bench.file("copy-wal"));
       ASSERT_EQ(rename(bench.file("copy-wal").c_str(), bench.file("scores.db-wal").c_str()), 0);
     },
     nullptr},
    {"ReadOnlyAtStart", true, false, true, false, Page::Either, "read",
     [](SqliteBench& bench) { ASSERT_TRUE(bench.readOnly(true)); },
     [](SqliteBench& bench) { ASSERT_TRUE(bench.readOnly(false)); }},
    {"DiskFull", false, true, true, false, Page::Answers, "full", [](SqliteBench& bench) { bench.fill(); },
     [](SqliteBench& bench) { ASSERT_EQ(unlink(bench.file("filler").c_str()), 0); }},
    // Then room for two pages, not for a score: a write that small must not pass for one that works.
    {"DiskAlmostFull", false, true, true, false, Page::Answers, "full", [](SqliteBench& bench) { bench.fill(); },
     [](SqliteBench& bench) { ASSERT_EQ(unlink(bench.file("filler").c_str()), 0); },
     [](SqliteBench& bench) { bench.giveBack(8192); }},
};

void PrintTo(const SqliteFault& fault, std::ostream* out) { *out << fault.name; }

class SqliteFaultTest : public testing::TestWithParam<SqliteFault> {
 protected:
  static void SetUpTestSuite() { LogWriteHook::install(); }
  static void TearDownTestSuite() { LogWriteHook::uninstall(); }
  void TearDown() override { LogWriteHook::arm(nullptr); }
};

TEST_P(SqliteFaultTest, NothingIsStoredWhileItLastsAndTheStorageComesBackByItself) {
  const SqliteFault& fault = GetParam();
  SqliteBench bench;
  if (fault.needsRoot && !bench.mounted()) GTEST_SKIP() << "needs a tmpfs of its own: run as root to fill a disk";
  std::string error;
  {
    const auto first = openStorage(bench.path(), 4, error);
    ASSERT_TRUE(first) << error;
    ASSERT_EQ(first->submit(entry("Before", 1, 0), "10.0.0.1", kNow), StoreResult::Stored);
  }
  if (fault.atStart) fault.apply(bench);
  const std::unique_ptr<Storage> storage = openStorage(bench.path(), 4, error);
  ASSERT_TRUE(storage) << error;
  if (!fault.atStart) {
    ASSERT_TRUE(storage->healthy()) << storage->lastFailure();
    fault.apply(bench);
  }
  if (fault.healthSees) {
    EXPECT_FALSE(storage->healthy());
    EXPECT_NE(storage->lastFailure().find(fault.reason), std::string::npos) << storage->lastFailure();
  }

  // Until a submission fails every one answered Stored must be in the file;
  // a disk fills up only after what still fitted.
  std::vector<std::string> stored;
  StoreResult result = StoreResult::Stored;
  for (int i = 0; i < 500 && result == StoreResult::Stored; ++i) {
    const std::string name = "During" + std::to_string(i);
    result = storage->submit(entry(name, 2, 0), "10.0.0.1", kNow + i);
    if (result == StoreResult::Stored) stored.push_back(name);
  }
  EXPECT_EQ(result, StoreResult::Failed);
  EXPECT_NE(storage->lastFailure().find(fault.reason), std::string::npos) << storage->lastFailure();
  if (fault.afterFailure) fault.afterFailure(bench);
  if (fault.undo) {
    // For as long as it lasts, over several of the storage's tries to open
    // or write again (a window of time, as nothing may change in it), the
    // health check says what the submissions meet.
    const auto until = std::chrono::steady_clock::now() + kRetries;
    int round = 0;
    do {
      EXPECT_FALSE(storage->healthy()) << "round " << round;
      EXPECT_EQ(storage->submit(entry("StillFailing" + std::to_string(round), 3, 0), "10.0.0.1", kNow),
                StoreResult::Failed);
      ++round;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    if (fault.page != Page::Either) {
      EXPECT_EQ(storage->best(0, 10).has_value(), fault.page == Page::Answers);
    }
    // A database that is gone is put back by its owner, never made anew and empty.
    if (fault.page == Page::Fails) {
      EXPECT_FALSE(std::filesystem::exists(bench.path()));
    }
    fault.undo(bench);
  }

  EXPECT_TRUE(waitUntil([&] { return storage->healthy(); })) << storage->lastFailure();
  EXPECT_EQ(storage->lastFailure(), "");
  EXPECT_EQ(storage->submit(entry("After", 4, 0), "10.0.0.1", kNow), StoreResult::Stored);
  EXPECT_TRUE(contains(namesIn(*storage, 0), "After"));
  stored.emplace_back("After");

  const std::vector<std::string> inFile = namesInFile(bench.path());
  for (const std::string& name : stored) {
    EXPECT_TRUE(contains(inFile, name)) << name << " answered Stored, not in the file";
  }
  EXPECT_EQ(contains(inFile, "Before"), fault.keepsScores);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFaultTest, testing::ValuesIn(kSqliteFaults),
                         [](const testing::TestParamInfo<SqliteFault>& test) { return test.param.name; });

// --- PostgreSQL: a database that goes away or hangs ----------------------

class PostgresFaultBase {
 protected:
  // The shared cluster behind a relay of our own; empty `why` when ready.
  std::string prepare() {
    const PostgresCluster& cluster = PostgresCluster::shared();
    if (cluster.url().empty()) return "PostgreSQL did not start: " + cluster.why();
    if (!cluster.clear()) return "cannot clear the database";
    const std::string& url = cluster.url();
    const size_t colon = url.rfind(':');
    relay_ = std::make_unique<TcpRelay>(std::atoi(url.c_str() + colon + 1));
    url_ = url.substr(0, colon + 1) + std::to_string(relay_->port()) + url.substr(url.find('/', colon));
    return {};
  }

  std::unique_ptr<Storage> open() {
    std::string error;
    auto storage = openStorage(url_, 4, error);
    EXPECT_TRUE(storage) << error;
    return storage;
  }

  void release() { relay_->setMode(TcpRelay::Mode::Forward); }

  std::unique_ptr<TcpRelay> relay_;
  std::string url_;
};

struct PostgresFault {
  const char* name;
  bool atStart;
  TcpRelay::Mode mode;
};

void PrintTo(const PostgresFault& fault, std::ostream* out) { *out << fault.name; }

class PostgresFaultTest : public testing::TestWithParam<PostgresFault>, protected PostgresFaultBase {};

TEST_P(PostgresFaultTest, EveryCallAnswersFailedInTimeAndTheStorageComesBackByItself) {
  const PostgresFault& fault = GetParam();
  if (const std::string why = prepare(); !why.empty()) {
    if (inCi()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  std::unique_ptr<Storage> storage;
  if (fault.atStart) {
    relay_->setMode(fault.mode);
    const auto opened = answered<Storage*>([&] { return open().release(); }, [&] { release(); });
    ASSERT_TRUE(opened) << "opening waited on the database";
    ASSERT_TRUE(*opened) << "a database not up yet must not stop the server";
    storage.reset(*opened);
  } else {
    storage = open();
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->submit(entry("Before", 1, 0), "10.0.0.1", kNow), StoreResult::Stored);
    relay_->setMode(fault.mode);
  }

  Storage& s = *storage;
  const auto submitted =
      answered<StoreResult>([&] { return s.submit(entry("During", 2, 0), "10.0.0.1", kNow); }, [&] { release(); });
  ASSERT_TRUE(submitted) << "a submission waited on the database";
  EXPECT_EQ(*submitted, StoreResult::Failed);
  const auto health = answered<bool>([&] { return s.healthy(); }, [&] { release(); });
  ASSERT_TRUE(health) << "the health check waited on the database";
  EXPECT_FALSE(*health);
  const auto page = answered<bool>([&] { return s.best(0, 10).has_value(); }, [&] { release(); });
  ASSERT_TRUE(page) << "the list waited on the database";
  EXPECT_FALSE(*page);
  EXPECT_NE(s.lastFailure().find("PostgreSQL"), std::string::npos) << s.lastFailure();

  // What was held up on its way arrives now, late, and is finished by both
  // ends before anything is looked at.
  const std::vector<uint64_t> held = relay_->openLinks();
  release();
  EXPECT_TRUE(waitUntil([&] {
    const std::vector<uint64_t> open = relay_->openLinks();
    return std::none_of(held.begin(), held.end(),
                        [&](const uint64_t id) { return std::find(open.begin(), open.end(), id) != open.end(); });
  })) << "the storage kept a connection to the hung database";
  EXPECT_TRUE(waitUntil([&] { return s.healthy(); })) << s.lastFailure();
  EXPECT_EQ(s.lastFailure(), "");
  EXPECT_EQ(s.submit(entry("After", 3, 0), "10.0.0.1", kNow), StoreResult::Stored);
  const std::vector<std::string> names = namesIn(s, 0);
  EXPECT_TRUE(contains(names, "After"));
  EXPECT_FALSE(contains(names, "During")) << "stored after its submission was answered Failed";
  EXPECT_EQ(contains(names, "Before"), !fault.atStart);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresFaultTest,
                         testing::Values(PostgresFault{"DownWhileOpen", false, TcpRelay::Mode::Refuse},
                                         PostgresFault{"HangsWhileOpen", false, TcpRelay::Mode::Stall},
                                         PostgresFault{"DownAtStart", true, TcpRelay::Mode::Refuse},
                                         PostgresFault{"HangsAtStart", true, TcpRelay::Mode::Stall}),
                         [](const testing::TestParamInfo<PostgresFault>& test) { return test.param.name; });

class PostgresLinks : public testing::Test, protected PostgresFaultBase {
 protected:
  void SetUp() override {
    if (const std::string why = prepare(); !why.empty()) {
      if (inCi()) FAIL() << why;
      GTEST_SKIP() << why;
    }
  }
};

TEST_F(PostgresLinks, ConnectionsCutByARestartAreReplacedWithoutAFailedAnswer) {
  const auto storage = open();
  ASSERT_TRUE(storage);
  ASSERT_EQ(storage->submit(entry("Before", 1, 0), "10.0.0.1", kNow), StoreResult::Stored);
  relay_->cutAll();
  ASSERT_TRUE(waitUntil([&] { return relay_->openLinks().empty(); }));
  EXPECT_EQ(storage->submit(entry("After", 2, 0), "10.0.0.1", kNow), StoreResult::Stored) << storage->lastFailure();
  EXPECT_EQ(storage->lastFailure(), "");
}

TEST_F(PostgresLinks, TheRateLimitHoldsAcrossServersSharingTheDatabase) {
  const auto first = open();
  const auto second = open();
  ASSERT_TRUE(first && second);
  RateLimiter firstLocal(3), secondLocal(3);
  // Half a second before a calendar minute ends, and on into the next one.
  const int64_t boundary = (kNow / 60 + 1) * 60 * 1000;
  const std::string client = "10.7.0.1/" + std::to_string(boundary);  // unseen by earlier runs on this cluster
  int admitted = 0;
  for (int i = 0; i < 4; ++i) {
    admitted += first->admit(client, boundary - 500 + i, firstLocal);
    admitted += second->admit(client, boundary + 500 + i, secondLocal);
  }
  EXPECT_EQ(admitted, 3);
  // Another client starts afresh; the first one once a minute has passed since its first.
  EXPECT_TRUE(second->admit(client + "b", boundary, secondLocal));
  EXPECT_FALSE(first->admit(client, boundary - 500 + 60'000 - 1, firstLocal));
  EXPECT_TRUE(first->admit(client, boundary - 500 + 60'000, firstLocal));
  // No limit counts nothing.
  RateLimiter unlimited(0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(first->admit(client + "c", boundary, unlimited));
}

}  // namespace
