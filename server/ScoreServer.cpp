#include "ScoreServer.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "HttpTransport.h"
#include "ReplayChecker.h"
#include "ScoreRoutes.h"

namespace scores_server {

namespace {

// The checker processes, a few at a time, from a bounded queue.
class CheckerQueue final : public ReplayQueue {
 public:
  explicit CheckerQueue(CheckerOptions options) : checker_(std::move(options)) {}
  bool check(std::string bytes, std::function<void(CheckOutcome)> done) override {
    return checker_.check(std::move(bytes), std::move(done));
  }

 private:
  ReplayChecker checker_;
};

// How much lower the checkers' CPU priority is than the server's (a nice value).
constexpr int kCheckerNice = 10;

// The cores this process may run on (a CPU affinity, say systemd's, counts), at least one.
int32_t usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

std::unique_ptr<ReplayQueue> checkerProcesses(const ServerConfig& config) {
  CheckerOptions options;
  options.checker = config.checker;
  if (options.checker.empty()) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    options.checker = (program.parent_path() / "vexa-replay-check").string();
  }
  options.checkersDir = config.checkersDir;
  options.workers = config.checkers > 0 ? config.checkers : usableCores();
  options.queue = config.checkQueue;
  // The checkers run below the serving threads' priority, so that replays
  // being re-played on every core leave the page as fast as before. A
  // thread's nice value passes to the threads it starts and the processes
  // they fork: the queue is made on a thread of its own that lowers its
  // priority first.
  std::unique_ptr<ReplayQueue> queue;
  std::thread maker([&] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kCheckerNice);
    queue = std::make_unique<CheckerQueue>(std::move(options));
  });
  maker.join();
  return queue;
}

}  // namespace

ScoreServer::ScoreServer(const ServerConfig& config, Storage& storage, std::string font, std::FILE* const accessLog,
                         std::string seedKey, std::unique_ptr<ReplayQueue> checks)
    : routes_(std::make_unique<ScoreRoutes>(config, storage, std::move(font), std::move(seedKey),
                                            checks ? std::move(checks) : checkerProcesses(config))),
      transport_(std::make_unique<HttpTransport>(config, *routes_, accessLog)) {}

ScoreServer::~ScoreServer() = default;

bool ScoreServer::bind(std::string& error) { return transport_->bind(error); }

int32_t ScoreServer::port() const { return transport_->port(); }

void ScoreServer::run() { transport_->run(); }

void ScoreServer::stop() { transport_->stop(); }

}  // namespace scores_server
