#include "ReplayChecker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace scores_server {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXA_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXA_SANITIZED_BUILD 1
#endif
#endif
#ifdef VEXA_SANITIZED_BUILD
// The sanitizers reserve terabytes of address space for their shadow memory,
// so a sanitized checker cannot start under a limit of its address space.
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

constexpr rlim_t kMaxOpenFiles = 16;
constexpr size_t kWriteChunk = 64u << 10;

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

bool makePipe(Pipe& pipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read = Fd(fds[0]);
  pipe.write = Fd(fds[1]);
  return true;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void limit(int resource, rlim_t soft, rlim_t hard) {
  const struct rlimit value = {soft, hard};
  setrlimit(resource, &value);
}

// The child between fork and exec: only calls that are safe after a fork of
// a process with threads (no allocation, no locks), then the checker.
[[noreturn]] void becomeChecker(char* const argv[], int in, int out, int err, int report,
                                const CheckerOptions& options) {
  // Its own process group, so that whatever it starts is killed with it.
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  // An ignored signal stays ignored across exec; the limits' signals must not be.
  for (const int signal : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &byDefault, nullptr);
  const auto cpu = static_cast<rlim_t>(options.cpuSeconds);
  limit(RLIMIT_CPU, cpu, cpu + 1);  // SIGXCPU at the limit, SIGKILL a second later
  if (kLimitAddressSpace && options.memoryBytes > 0)
    limit(RLIMIT_AS, static_cast<rlim_t>(options.memoryBytes), static_cast<rlim_t>(options.memoryBytes));
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_FSIZE, 0, 0);
  limit(RLIMIT_NOFILE, kMaxOpenFiles, kMaxOpenFiles);
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
  }
  // Nothing of the server's (sockets, the database) reaches the checker; the
  // report pipe stays open until exec succeeds.
  syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
  char* const environment[] = {nullptr};
  execve(argv[0], argv, environment);
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

CheckOutcome failure(const std::string& why) {
  CheckOutcome outcome;
  outcome.status = CheckStatus::kFailed;
  outcome.reason = "checker failed: " + why;
  return outcome;
}

// What happened to a run besides its answer.
struct RunEnd {
  bool timedOut = false;
  bool flooded = false;
  bool stopped = false;
  int status = 0;
  double cpuSeconds = 0.0;
};

std::string signalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

CheckOutcome judge(const RunEnd& end, const std::string& answer, const CheckerOptions& options) {
  if (end.stopped) return failure("the server is ending");
  if (end.flooded) return failure("an answer longer than " + std::to_string(kMaxCheckerAnswerBytes) + " bytes");
  if (end.timedOut) return failure("no answer within " + std::to_string(options.wallMs) + " ms");
  if (WIFSIGNALED(end.status)) {
    const int signal = WTERMSIG(end.status);
    if (signal == SIGXCPU || (signal == SIGKILL && end.cpuSeconds >= options.cpuSeconds))
      return failure("used up its " + std::to_string(options.cpuSeconds) + " s of CPU time");
    return failure("killed by " + signalName(signal));
  }
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kCheckerOutOfMemory) return failure("ran out of its memory");
  if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0)
    return failure("exit status " + std::to_string(WEXITSTATUS(end.status)));
  return parseCheckerAnswer(answer);
}

// Feeds stdin, drains stdout and watches the process until it has ended and
// said all, the wall limit passes, it says too much, or `stop` is readable.
void converse(pid_t pid, int pidfd, Fd& in, Fd& out, const std::string& bytes, int stop, const CheckerOptions& options,
              std::string& answer, RunEnd& end) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.wallMs);
  size_t written = 0;
  bool exited = false;
  if (bytes.empty()) in.reset();
  char buffer[4096];
  while (out.valid() || !exited) {
    pollfd fds[4];
    nfds_t count = 0;
    int inAt = -1, outAt = -1, pidAt = -1, stopAt = -1;
    if (in.valid()) fds[inAt = static_cast<int>(count++)] = {in.get(), POLLOUT, 0};
    if (out.valid()) fds[outAt = static_cast<int>(count++)] = {out.get(), POLLIN, 0};
    if (!exited && pidfd >= 0) fds[pidAt = static_cast<int>(count++)] = {pidfd, POLLIN, 0};
    if (stop >= 0) fds[stopAt = static_cast<int>(count++)] = {stop, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      end.timedOut = true;
      break;
    }
    // Without a pidfd (a kernel before 5.3) the exit is looked for every 10 ms.
    const int timeout = pidfd >= 0 || exited ? static_cast<int>(left) : std::min(static_cast<int>(left), 10);
    const int ready = poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) {
      end.timedOut = true;
      break;
    }
    if (stopAt >= 0 && fds[stopAt].revents != 0) {
      end.stopped = true;
      break;
    }
    if (inAt >= 0 && fds[inAt].revents != 0) {
      const size_t chunk = std::min(kWriteChunk, bytes.size() - written);
      const ssize_t n = write(in.get(), bytes.data() + written, chunk);
      if (n > 0) written += static_cast<size_t>(n);
      // A checker that stops reading early (or has gone) gets no more.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == bytes.size()) in.reset();
    }
    if (outAt >= 0 && fds[outAt].revents != 0) {
      const ssize_t n = read(out.get(), buffer, sizeof buffer);
      if (n > 0) {
        answer.append(buffer, static_cast<size_t>(n));
        if (answer.size() > kMaxCheckerAnswerBytes) {
          end.flooded = true;
          break;
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        out.reset();
      }
    }
    if (pidAt >= 0 && fds[pidAt].revents != 0) exited = true;
    if (pidfd < 0 && !exited) {
      siginfo_t info = {};
      exited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
  }
}

// A checker gone before it read all of its stdin must not end the server by
// SIGPIPE: while it runs, the signal is held back on this thread (the write
// says EPIPE instead) and one that came is taken before it is let through.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    if (sigismember(&before_, SIGPIPE)) return;
    const struct timespec now = {0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t before_;
};

}  // namespace

CheckOutcome runCheckerProcess(const std::string& checker, const std::string& bytes, const CheckerOptions& options,
                               int stop) {
  const PipeSignalHeld pipeSignalHeld;
  Pipe in, out, report;
  Fd devnull(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!makePipe(in) || !makePipe(out) || !makePipe(report) || !devnull.valid())
    return failure(std::string("cannot make its pipes: ") + std::strerror(errno));
  // Made before the fork: the child may not allocate.
  std::string path = checker;
  char* const argv[] = {path.data(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return failure(std::string("cannot start a process: ") + std::strerror(errno));
  if (pid == 0) becomeChecker(argv, in.read.get(), out.write.get(), devnull.get(), report.write.get(), options);

  in.read.reset();
  out.write.reset();
  report.write.reset();
  devnull.reset();
  // Closed by a successful exec; an errno when exec failed.
  int execError = 0;
  ssize_t got = 0;
  do {
    got = read(report.read.get(), &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  std::string answer;
  RunEnd end;
  if (got <= 0) {
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    setNonBlocking(in.write.get());
    setNonBlocking(out.read.get());
    converse(pid, pidfd.get(), in.write, out.read, bytes, stop, options, answer, end);
  }
  // The whole group goes, in case the checker left anything running; the
  // group's number cannot be anyone else's while its leader is unreaped.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  struct rusage usage = {};
  pid_t waited = -1;
  do {
    waited = wait4(pid, &end.status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (got > 0) return failure("cannot start " + checker + ": " + std::strerror(execError));
  // Only where SIGCHLD is ignored, which reaps children unasked.
  if (waited != pid) return failure("its end could not be waited for");
  end.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return judge(end, answer, options);
}

struct ReplayChecker::Impl {
  struct Job {
    std::string bytes;
    std::function<void(CheckOutcome)> done;
  };

  explicit Impl(CheckerOptions o) : options(std::move(o)) {}

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return ending || !jobs.empty(); });
        if (ending) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job.done(checkOne(job.bytes));
    }
  }

  // The default checker, then, for a replay of rules it does not know, the
  // checker of those rules when the checkers folder holds one.
  CheckOutcome checkOne(const std::string& bytes) const {
    CheckOutcome outcome = runCheckerProcess(options.checker, bytes, options, stopPipe.read.get());
    if (outcome.status != CheckStatus::kUnknownRules || options.checkersDir.empty()) return outcome;
    const std::string older = options.checkersDir + "/vexa-replay-check-r" + std::to_string(outcome.facts.rulesVersion);
    if (older == options.checker || access(older.c_str(), X_OK) != 0) return outcome;
    return runCheckerProcess(older, bytes, options, stopPipe.read.get());
  }

  CheckerOptions options;
  Pipe stopPipe;  // readable once the checker ends: every run stops at once
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool ending = false;
  std::vector<std::thread> workers;
};

ReplayChecker::ReplayChecker(CheckerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  makePipe(impl_->stopPipe);
  const int32_t workers = impl_->options.workers > 0 ? impl_->options.workers : 1;
  for (int32_t i = 0; i < workers; ++i) impl_->workers.emplace_back([this] { impl_->work(); });
}

ReplayChecker::~ReplayChecker() {
  std::deque<Impl::Job> waiting;
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->ending = true;
    waiting.swap(impl_->jobs);
  }
  impl_->wake.notify_all();
  const char byte = 0;
  (void)!write(impl_->stopPipe.write.get(), &byte, 1);
  for (Impl::Job& job : waiting) job.done(failure("the server is ending"));
  for (std::thread& worker : impl_->workers) worker.join();
}

bool ReplayChecker::check(std::string bytes, std::function<void(CheckOutcome)> done) {
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->ending || impl_->jobs.size() >= static_cast<size_t>(std::max(impl_->options.queue, 0))) return false;
    impl_->jobs.push_back({std::move(bytes), std::move(done)});
  }
  impl_->wake.notify_one();
  return true;
}

}  // namespace scores_server
