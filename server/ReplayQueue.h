#pragma once
// Where the server sends replays to be re-played: the checker processes
// (ReplayChecker), or a stand-in in the tests.
#include <functional>
#include <string>

#include "CheckerAnswer.h"

namespace scores_server {

class ReplayQueue {
 public:
  virtual ~ReplayQueue() = default;
  // Queues one replay; `done` is called once, from any thread. False (and
  // `done` never called) when the queue is full. Destroying the queue
  // answers every replay it holds.
  virtual bool check(std::string bytes, std::function<void(CheckOutcome)> done) = 0;
};

}  // namespace scores_server
