#pragma once
// Re-plays uploaded replays outside the server's process: one
// vexa-replay-check process a replay, started with limits of CPU time,
// memory, files and core dumps and a wall-clock limit after which it is
// killed, a few at a time on worker threads, from a bounded queue. A replay
// built to crash, hang or exhaust the checker costs that one process; its
// answer is then kFailed with why, and the server goes on answering others.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CheckerAnswer.h"

namespace scores_server {

struct CheckerOptions {
  std::string checker;      // the vexa-replay-check to run
  std::string checkersDir;  // where vexa-replay-check-r<N> of older rules are; empty: none
  int32_t workers = 1;      // checkers at once
  int32_t queue = 64;       // replays waiting for a worker, at most
  int32_t cpuSeconds = 1;
  int64_t memoryBytes = 256 << 20;  // the address space; 0: no limit
  int32_t wallMs = 3000;
};

class ReplayChecker {
 public:
  explicit ReplayChecker(CheckerOptions options);
  // Kills what runs (its callbacks get kFailed) and answers every replay
  // still waiting with kFailed on the calling thread, then ends the workers:
  // every callback has been called once it returns.
  ~ReplayChecker();
  ReplayChecker(const ReplayChecker&) = delete;
  ReplayChecker& operator=(const ReplayChecker&) = delete;

  // Queues one replay; `done` is called once, on a checker thread. False
  // (and `done` never called) when the queue is full or the checker is ending.
  bool check(std::string bytes, std::function<void(CheckOutcome)> done);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// One replay through one checker binary, on the calling thread, under the
// options' limits: what a worker does with a replay (the fallback to an
// older rules version aside). `stop` is a file descriptor that becomes
// readable when the run must end at once; -1 for none.
CheckOutcome runCheckerProcess(const std::string& checker, const std::string& bytes, const CheckerOptions& options,
                               int stop = -1);

}  // namespace scores_server
