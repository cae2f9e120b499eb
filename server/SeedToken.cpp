/*
 * Draws, signs and reads back seed tokens, and hashes replays. signSeed() and readSeed() both get
 * their mac from macOf(), over the text of the seed and time, so a token is accepted only in the
 * exact spelling that was signed. readSeed() tests the form first and the mac last. Failures come
 * back as an empty optional or string.
 */
#include "SeedToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace scores_server {

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string hexOf(const unsigned char* const bytes, const size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

bool lowerHex(const std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string seedHex(const uint64_t seed) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(seed));
  return text;
}

std::string macOf(const std::string_view key, const std::string& seed, const std::string& issued) {
  // The fixed start ties the mac to seed tokens: a mac made with the same key over other text does
  // not fit here.
  const std::string message = "vexa-seed.1." + seed + "." + issued;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // On failure the text is empty, which readSeed() turns down by its length.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length))
    return {};
  return hexOf(mac, length);
}

}  // namespace

std::optional<uint64_t> randomSeed() {
  uint64_t seed = 0;
  auto* const out = reinterpret_cast<unsigned char*>(&seed);
  size_t got = 0;
  while (got < sizeof seed) {
    // May deliver fewer bytes than asked for or be interrupted by a signal, so it is repeated
    // until all eight are there.
    const ssize_t n = getrandom(out + got, sizeof seed - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return seed;
}

std::string signSeed(const std::string_view key, const SeedToken& token) {
  const std::string seed = seedHex(token.seed);
  const std::string issued = std::to_string(token.issued);
  return "1." + seed + "." + issued + "." + macOf(key, seed, issued);
}

std::optional<SeedToken> readSeed(const std::string_view key, const std::string_view text) {
  if (key.size() < kMinSeedKeyBytes || text.size() > kMaxSeedTokenBytes || text.substr(0, 2) != "1.")
    return std::nullopt;
  const std::string_view rest = text.substr(2);
  const size_t seedEnd = rest.find('.');
  // Covers a missing dot as well, since npos is not 16, and so guarantees the 17 characters
  // skipped below.
  if (seedEnd != 16) return std::nullopt;
  const std::string_view seed = rest.substr(0, 16);
  const std::string_view afterSeed = rest.substr(17);
  const size_t issuedEnd = afterSeed.find('.');
  // The largest 64-bit signed number has 19 digits; one of that length that is still too large
  // fails in from_chars.
  if (issuedEnd == std::string_view::npos || issuedEnd == 0 || issuedEnd > 19) return std::nullopt;
  const std::string_view issued = afterSeed.substr(0, issuedEnd);
  const std::string_view mac = afterSeed.substr(issuedEnd + 1);
  if (!lowerHex(seed) || mac.size() != 64 || !lowerHex(mac)) return std::nullopt;
  SeedToken token;
  // Written as the server writes it: digits only, no leading zero.
  if (issued.size() > 1 && issued[0] == '0') return std::nullopt;
  const auto [issuedStop, issuedError] = std::from_chars(issued.data(), issued.data() + issued.size(), token.issued);
  if (issuedError != std::errc() || issuedStop != issued.data() + issued.size() || token.issued < 0)
    return std::nullopt;
  // Needs no error check: sixteen hex digits, tested above, always fit 64 bits.
  std::from_chars(seed.data(), seed.data() + seed.size(), token.seed, 16);
  const std::string expected = macOf(key, std::string(seed), std::string(issued));
  // The lengths are compared first because CRYPTO_memcmp reads mac.size() bytes from both.
  if (expected.size() != mac.size() || CRYPTO_memcmp(expected.data(), mac.data(), mac.size()) != 0) return std::nullopt;
  return token;
}

std::string sha256Hex(const std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  return hexOf(digest, length);
}

}  // namespace scores_server
