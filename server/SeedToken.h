#pragma once
// The seeds the server hands out: a seed drawn from the system's random
// source and its issue time, signed with the server's key, as one line of
// text the game keeps in its replay and the server checks when the replay
// comes back. Also the replay's digest, which tells the same replay sent
// twice.
//
//   1.<seed: 16 lowercase hex>.<issued: unix seconds>.<mac: 64 lowercase hex>
//   mac = HMAC-SHA256(key, "vexa-seed.1.<seed hex>.<issued>")
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scores_server {

// The shortest key that signs seeds.
inline constexpr size_t kMinSeedKeyBytes = 32;
// The longest token the game keeps.
inline constexpr size_t kMaxSeedTokenBytes = 1024;

struct SeedToken {
  uint64_t seed = 0;
  int64_t issued = 0;  // seconds since 1970
};

// A seed from getrandom; nullopt when the system gives none.
std::optional<uint64_t> randomSeed();

std::string signSeed(std::string_view key, const SeedToken& token);

// The token's seed and issue time when it has exactly the form above and
// its mac is the key's (compared in constant time); nullopt otherwise.
std::optional<SeedToken> readSeed(std::string_view key, std::string_view text);

// SHA-256 of `bytes`, 64 lowercase hex digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace scores_server
