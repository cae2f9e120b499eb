#include "SeedToken.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace scores_server;

namespace {

const std::string kKey(40, 'k');
// HMAC-SHA256 of "vexa-seed.1.00000000deadbeef.1800000000" under kKey, by Python's hmac module.
const std::string kToken =
    "1.00000000deadbeef.1800000000.4f2e01e2240b2524a3321501da6787ffd2ef4841ffd432c3c2ecf282f9c6d6f5";

TEST(SeedToken, TheServersTokenIsReadBackAndAnyOtherTextIsNot) {
  EXPECT_EQ(signSeed(kKey, {0xdeadbeef, 1800000000}), kToken);
  const auto read = readSeed(kKey, kToken);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->seed, 0xdeadbeefu);
  EXPECT_EQ(read->issued, 1800000000);

  std::string flipped = kToken;
  flipped.back() = flipped.back() == '5' ? '6' : '5';
  const std::string cases[] = {
      flipped,                                               // the mac of another seed or time
      "1.00000000deadbeee" + kToken.substr(18),              // another seed under the same mac
      "1.00000000deadbeef.1800000001" + kToken.substr(29),   // another time under the same mac
      "2" + kToken.substr(1),                                // another version
      "1.00000000DEADBEEF" + kToken.substr(18),              // upper-case hex
      "1.0000000deadbeef.1800000000" + kToken.substr(29),    // a digit short
      "1.00000000deadbeef.01800000000" + kToken.substr(29),  // a leading zero
      "1.00000000deadbeef.-1800000000" + kToken.substr(29),
      kToken + "0",
      kToken.substr(0, kToken.size() - 1),
      kToken + "\n",
      " " + kToken,
      "",
  };
  for (const std::string& text : cases) EXPECT_FALSE(readSeed(kKey, text)) << text;
  EXPECT_FALSE(readSeed(std::string(40, 'j'), kToken));                                  // another server's key
  EXPECT_FALSE(readSeed(std::string(31, 'k'), signSeed(std::string(31, 'k'), {1, 2})));  // a key too short
}

TEST(SeedToken, SeedsAreDrawnAfreshAndDigestsAreSha256) {
  std::set<uint64_t> seeds;
  for (int i = 0; i < 16; ++i) seeds.insert(randomSeed().value_or(0));
  EXPECT_EQ(seeds.size(), 16u);
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
