/*
 * Carries a replay check's outcome across a process boundary as text: one `key value` line per
 * fact, the status first. The writer and the parser share the same predicates on the status, so
 * both agree on which lines follow it and in what order. The parser cuts the text into lines,
 * settles the status, then holds each line to the key expected at its place and has its value read
 * by a small cursor that refuses spellings the writer does not produce. A refusal at any step
 * comes back as a failed outcome whose reason says why.
 */
#include "CheckerAnswer.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

#include "game/Replay.h"

namespace scores_server {

namespace {

// Indexed by the numeric value of CheckStatus, and the parser casts an index back to the enum, so
// the order here must follow the enum's.
constexpr std::array<const char*, 5> kStatusNames = {"reproduced", "not-reproduced", "unreadable", "unknown-rules",
                                                     "tutorial"};
// The writer cuts a reason to this length and the reader refuses a longer one, so both must use
// the same limit.
constexpr size_t kMaxReasonBytes = 512;

// Which lines a status carries after its `status` line.
bool hasFacts(CheckStatus status) { return status != CheckStatus::kUnreadable; }
bool hasResult(CheckStatus status) {
  return status == CheckStatus::kReproduced || status == CheckStatus::kNotReproduced;
}
bool hasReason(CheckStatus status) { return status != CheckStatus::kReproduced; }

// Space is left out, so a token that contains one is escaped and its line stays a single word.
bool printable(char c) { return c > ' ' && c <= '~'; }

std::string hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// An empty token is written as `-`, since a line needs a value. For example `a b%` becomes
// `a%20b%25`.
std::string escapedToken(std::string_view token) {
  if (token.empty()) return "-";
  std::string out;
  for (const char c : token) {
    if (printable(c) && c != '%') {
      out.push_back(c);
    } else {
      // Room for `%`, two digits and the terminator. Without the unsigned cast a byte above 0x7f
      // could be sign-extended and print more than two digits.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      out += escape;
    }
  }
  // A token of one '-' would read as none.
  return out == "-" ? "%2D" : out;
}

// One line's value, held to its grammar; false when it breaks it.
class Values {
 public:
  explicit Values(std::string_view text) : text_(text) {}

  // Takes the next word and moves past it: `12 3` gives 12 and leaves `3`. Leading zeros, `-0` and
  // words over 20 characters are refused here; from_chars refuses a plus sign and values that do
  // not fit T.
  template <typename T>
  bool number(T& out) {
    const size_t end = text_.find(' ');
    const std::string_view word = text_.substr(0, end);
    // A space promises another value.
    separated_ = end != std::string_view::npos;
    text_ = separated_ ? text_.substr(end + 1) : std::string_view();
    if (word.empty() || word.size() > 20 || (word.size() > 1 && (word[0] == '0' || word.substr(0, 2) == "-0")))
      return false;
    const auto [ptr, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && ptr == word.data() + word.size();
  }
  // Exactly the 16 lower-case digits hex16 writes, so the conversion below can neither overflow
  // nor stop early.
  bool hex(uint64_t& out) {
    if (text_.size() != 16) return false;
    for (const char c : text_)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::from_chars(text_.data(), text_.data() + 16, out, 16);
    text_ = {};
    return true;
  }
  bool token(std::string& out) {
    out.clear();
    if (text_ == "-") {
      text_ = {};
      return true;
    }
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (!printable(c)) return false;
      if (c != '%') {
        out.push_back(c);
        continue;
      }
      uint8_t byte = 0;
      const char* digits = text_.data() + i + 1;
      // Both digits must lie inside the view before they are read: `%4` at the end has i + 3 one
      // past the size and is refused.
      if (i + 3 > text_.size()) return false;
      for (int k = 0; k < 2; ++k)
        if (!((digits[k] >= '0' && digits[k] <= '9') || (digits[k] >= 'A' && digits[k] <= 'F'))) return false;
      std::from_chars(digits, digits + 2, byte, 16);
      // Only what the checker escapes may stand escaped: one spelling per token.
      if (printable(static_cast<char>(byte)) && byte != '%' && !(byte == '-' && text_ == "%2D")) return false;
      out.push_back(static_cast<char>(byte));
      i += 2;
    }
    text_ = {};
    // The limit applies to the decoded bytes, not to the longer escaped text. An empty value is
    // refused because no token is spelled `-`.
    return !out.empty() && out.size() <= Replay::kMaxSeedTokenBytes;
  }
  bool reason(std::string& out) {
    if (text_.empty() || text_.size() > kMaxReasonBytes) return false;
    for (const char c : text_)
      if (c < ' ' || c > '~') return false;
    out.assign(text_);
    text_ = {};
    return true;
  }
  // Every value of the line was taken.
  bool done() const { return text_.empty() && !separated_; }

 private:
  std::string_view text_;
  // Set while the last number ended in a space, so `12 ` is not taken as finished although no text
  // remains.
  bool separated_ = false;
};

// Starts from a fresh outcome, so values read before the fault do not reach the caller.
CheckOutcome failed(const std::string& why) {
  CheckOutcome outcome;
  outcome.status = CheckStatus::kFailed;
  outcome.reason = "checker failed: " + why;
  return outcome;
}

// An unknown key leaves `ok` false. On failure `out` may be partly filled, and the caller drops
// it.
bool readLine(const std::string& key, std::string_view value, CheckOutcome& out) {
  Values v(value);
  ReplayFacts& f = out.facts;
  bool ok = false;
  if (key == "rules") {
    ok = v.number(f.rulesVersion);
  } else if (key == "data") {
    ok = v.hex(f.dataHash);
  } else if (key == "seed") {
    ok = v.hex(f.seed);
  } else if (key == "token") {
    ok = v.token(f.seedToken);
  } else if (key == "difficulty") {
    ok = v.number(f.difficulty) && f.difficulty >= 0 && f.difficulty <= 2;
  } else if (key == "claim") {
    ok = v.number(f.claimedScore) && v.number(f.claimedLevel) && v.number(f.claimedTicks);
  } else if (key == "played-ms") {
    ok = v.number(f.playedMs);
  } else if (key == "result") {
    ok = v.number(out.score) && v.number(out.level) && v.number(out.ticks);
  } else if (key == "reason") {
    ok = v.reason(out.reason);
  }
  // Refuses leftovers too: `rules 1 2` reads 1 but leaves `2`.
  return ok && v.done();
}

}  // namespace

const char* checkStatusName(CheckStatus status) {
  const auto index = static_cast<size_t>(status);
  return index < kStatusNames.size() ? kStatusNames[index] : "failed";
}

std::string formatCheckerAnswer(const CheckOutcome& outcome) {
  // A failed check has no text form; the parser reports empty text as a failure in turn.
  if (outcome.status == CheckStatus::kFailed) return {};
  std::string out = std::string("status ") + checkStatusName(outcome.status) + "\n";
  const ReplayFacts& f = outcome.facts;
  if (hasFacts(outcome.status)) {
    out += "rules " + std::to_string(f.rulesVersion) + "\n";
    out += "data " + hex16(f.dataHash) + "\n";
    out += "seed " + hex16(f.seed) + "\n";
    out += "token " + escapedToken(f.seedToken) + "\n";
    out += "difficulty " + std::to_string(f.difficulty) + "\n";
    out += "claim " + std::to_string(f.claimedScore) + " " + std::to_string(f.claimedLevel) + " " +
           std::to_string(f.claimedTicks) + "\n";
    out += "played-ms " + std::to_string(f.playedMs) + "\n";
  }
  if (hasResult(outcome.status))
    out += "result " + std::to_string(outcome.score) + " " + std::to_string(outcome.level) + " " +
           std::to_string(outcome.ticks) + "\n";
  if (hasReason(outcome.status)) {
    // One printable line, whatever the reason held.
    std::string reason;
    // Replaced byte by byte, so the length stays within the limit and a newline cannot start
    // another line.
    for (const char c : outcome.reason.substr(0, kMaxReasonBytes)) reason.push_back(c >= ' ' && c <= '~' ? c : '?');
    out += "reason " + (reason.empty() ? std::string("-") : reason) + "\n";
  }
  return out;
}

CheckOutcome parseCheckerAnswer(std::string_view text) {
  if (text.empty()) return failed("no answer");
  if (text.size() > kMaxCheckerAnswerBytes) return failed("an answer longer than its limit");
  // With a newline at the end, the search in the loop below always finds one, and there is at
  // least one line to take the status from.
  if (text.back() != '\n') return failed("an answer cut off");
  std::vector<std::pair<std::string, std::string_view>> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0) return failed("a line that is not `key value`");
    lines.emplace_back(std::string(line.substr(0, space)), line.substr(space + 1));
    start = end + 1;
  }
  CheckOutcome out;
  if (lines[0].first != "status") return failed("no status first");
  size_t status = 0;
  while (status < kStatusNames.size() && lines[0].second != kStatusNames[status]) ++status;
  if (status == kStatusNames.size()) return failed("an unknown status");
  out.status = static_cast<CheckStatus>(status);

  std::vector<std::string> expected;
  if (hasFacts(out.status)) expected = {"rules", "data", "seed", "token", "difficulty", "claim", "played-ms"};
  if (hasResult(out.status)) expected.emplace_back("result");
  if (hasReason(out.status)) expected.emplace_back("reason");
  // Checked before the loop, which indexes lines[i + 1]. A not-reproduced answer has ten lines:
  // status, seven facts, result and reason.
  if (lines.size() != expected.size() + 1) return failed("an answer of other lines than its status has");
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [key, value] = lines[i + 1];
    // Matching by position also refuses repeated and swapped keys.
    if (key != expected[i]) return failed("`" + expected[i] + "` missing or out of place");
    if (!readLine(key, value, out)) return failed("a `" + key + "` line out of range");
  }
  return out;
}

}  // namespace scores_server
