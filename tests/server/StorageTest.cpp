// The same behaviour table on both databases: SQLite in a scratch file and
// a real PostgreSQL cluster this test starts itself.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "Storage.h"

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

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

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

}  // namespace
