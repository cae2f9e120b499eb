#pragma once
// Seeds signed by the score server, one kept ready: a game that starts takes
// the ready token (its seed and the token for its replay) without waiting on
// the network, and the next one is asked for in the background. A replay
// played on such a seed can be told from one whose seed the game chose.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// A token as the server issues it: "1.<seed: 16 hex>.<issued: unix s>.<mac: 64 hex>",
// lowercase hex, the whole at most Replay::kMaxSeedTokenBytes.
struct SeedToken {
  uint64_t seed = 0;
  std::string text;
};

// The token `text` holds (one trailing line end allowed), or none when it is
// anything but exactly that shape.
std::optional<SeedToken> readSeedToken(std::string_view text);

class SeedSupply {
 public:
  // Asks for one token's text; empty when none came. Runs on the supply's
  // thread and should give up soon once `cancel` is set.
  using Fetch = std::function<std::string(const std::atomic<bool>& cancel)>;
  // The game's clock in milliseconds.
  using Clock = std::function<int64_t()>;
  static constexpr int64_t kFreshForMs = int64_t{60} * 60 * 1000;  // an older token is dropped, not used

  explicit SeedSupply(Fetch fetch, Clock clock = steadyMilliseconds);
  // Gives up a request under way and waits for its thread.
  ~SeedSupply();
  SeedSupply(const SeedSupply&) = delete;
  SeedSupply& operator=(const SeedSupply&) = delete;

  // The supply of the score server at `address`: POST /api/seed within the
  // HTTP limits, skipped while the machine is offline. Null when the address
  // can name no server (the build's .invalid default).
  static std::unique_ptr<SeedSupply> forServer(const std::string& address);

  // Starts asking for a token in the background, unless a fresh one is ready
  // or a request is under way. Returns at once.
  void request();
  // The ready token, if it is fresh, handed over once; never waits.
  std::optional<SeedToken> take();
  // Gives up a request under way and starts no more; the thread is joined by the destructor.
  void stop() { cancel_ = true; }
  // True while a request is under way (for tests that wait on it).
  bool busy() const { return busy_; }

  static int64_t steadyMilliseconds();

 private:
  void fetchOne();

  Fetch fetch_;
  Clock clock_;
  std::mutex mutex_;
  std::optional<SeedToken> ready_;  // under mutex_
  int64_t readySince_ = 0;          // the clock when ready_ came
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  std::thread thread_;  // touched on the owner's thread only
};
