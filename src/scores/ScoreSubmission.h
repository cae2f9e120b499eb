#pragma once
// Sending a score that entered the local table to the score server: one HTTP
// GET with the name and score scrambled by the game's own substitution (the
// server reverses it with the same alphabet and key), the answer unread, no
// retry. Blocks the caller for at most the HTTP client's time-outs.
#include <cstdint>
#include <string>

namespace ScoreSubmission {

// 71 distinct characters, all allowed raw in a URL query, and the key: 14 of
// them. Shared with the score server; changing either breaks its decoding.
inline constexpr char kAlphabet[] = "FgP3qnRHe~K*cVbWm.O6A2Dr!uy1pGtoXz-C9h)NUld8ZvLTSI('0Mwa4fY_QJs75kEjiBx";
inline constexpr char kKey[] = "_dXf8oxF)MIZ0z";
inline constexpr int32_t kAlphabetSize = sizeof kAlphabet - 1;
inline constexpr int32_t kKeySize = sizeof kKey - 1;
static_assert(kAlphabetSize == 71 && kKeySize == 14);

inline constexpr const char* kUserAgent = "Vexa Version 1.0";
inline constexpr const char* kScriptPath = "/dascoresbossdascores.php";
// Only this many leading characters of the score text are scrambled.
inline constexpr int32_t kMaxScoreCharacters = 10;

// Scrambles text[0 … length) in place, stopping early at a zero byte.
// Characters outside the alphabet stay as they are; the length never changes.
void scramble(char* text, int32_t length);
// The inverse, as the score server applies it: unscramble(scramble(t)) == t.
void unscramble(char* text, int32_t length);

// The request target: path and query, with the scrambled name and score
// (at most its first 10 characters scrambled) and the plain difficulty.
// Characters outside the alphabet are percent-encoded.
std::string requestTarget(const std::string& name, int32_t score, int32_t difficulty);

// Sends the request to platform::scoreServerAddress() when the machine is
// connected; every failure is silent.
void submit(const std::string& name, int32_t score, int32_t difficulty);

}  // namespace ScoreSubmission
