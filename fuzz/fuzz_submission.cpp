// The score server reading a submission from arbitrary query bytes: it never
// crashes, whatever it accepts is a submission the game could have sent (the
// game's own request for it reads back the same), and every name and score
// the game can send reads back exactly.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Submission.h"
#include "game/PlayerName.h"
#include "scores/ScoreSubmission.h"

namespace {

std::string queryOf(const std::string& target) { return target.substr(target.find('?') + 1); }

bool same(const scores_server::Submission& a, const scores_server::Submission& b) {
  return a.name == b.name && a.score == b.score && a.difficulty == b.difficulty;
}

void expectRoundTrip(const scores_server::Submission& submission) {
  const std::string target = ScoreSubmission::requestTarget(submission.name, submission.score, submission.difficulty);
  const auto back = scores_server::parseSubmission(queryOf(target));
  if (!back || !same(*back, submission)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  const auto parsed = scores_server::parseSubmission(query);
  if (parsed) {
    if (!PlayerName::isValid(parsed->name) || parsed->score < 0 || parsed->difficulty < 0 || parsed->difficulty > 2)
      std::abort();
    expectRoundTrip(*parsed);
  }

  // The same bytes as what a player could type: the server must take it back unchanged.
  if (size >= 5) {
    scores_server::Submission typed;
    int32_t score = 0;
    std::memcpy(&score, data, sizeof score);
    typed.score = score & 0x7fffffff;
    typed.difficulty = data[4] % 3;
    for (size_t i = 5; i < size && typed.name.size() < static_cast<size_t>(PlayerName::kMaxLength); ++i)
      if (PlayerName::isTypeable(static_cast<char>(data[i]))) typed.name += static_cast<char>(data[i]);
    // A name of blanks is no name: the entry does not send it.
    if (PlayerName::hasVisibleCharacter(typed.name)) expectRoundTrip(typed);
  }
  return 0;
}
