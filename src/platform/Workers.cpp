#include "platform/Workers.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {
// Beyond a handful the decoders' row buffers cost more memory than they save time.
constexpr unsigned kMaxThreads = 8;

// What the jobs decode (samples, a file's bytes) lives as long as the game.
// Left to itself malloc gives each new thread an arena of its own, and those
// blocks would keep a few pages of every helper's arena resident, beside the
// holes the decoders' scratch leaves there (about 6 MB with eight helpers).
// Asked before the first helper starts, they all share one arena instead.
// The setting is the process's: threads started later (the GL driver's)
// share it too; they allocate little, and the frame times are unchanged.
void shareOneArena() {
  static const bool asked = mallopt(M_ARENA_MAX, 1) != 0;
  (void)asked;
}
}  // namespace

void runJobs(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers = std::min<std::size_t>({count, cpus, kMaxThreads}) - 1;
  if (helpers > 0) shareOneArena();
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace platform
