/*
 * Turns rows read from storage into text for the client: an HTML page for one difficulty and list,
 * or JSON for one difficulty. A request's difficulty text goes through pageDifficulty first,
 * because scoresPage indexes an array with the result. Both builders append to a single string in
 * the order the rows arrive and number them as they go, so ranking rests on the caller's sort
 * order. Text from a row passes through the escaper of its format at the point of insertion; dates
 * and replay paths go in as they are. No state is kept between calls.
 */
#include "Pages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Submission.h"

namespace scores_server {

namespace {

// Indexed by difficulty without a check, so callers must stay within 0 to kDifficulties - 1.
// Raising kDifficulties without adding a name here leaves a null pointer at the end, which must
// not be appended to a string.
constexpr const char* kDifficultyNames[kDifficulties] = {"Easy", "Normal", "Hard"};

// The game's menu colours: gold frames and titles on deep blue, cyan links.
constexpr const char* kStyle =
    "@font-face{font-family:Vexa;src:url(/fonts/squareunique.ttf) format('truetype')}"
    // The gradient belongs to the whole page, at least the window's height: on
    // the body alone it ends at the body's height in a visible edge.
    "html{min-height:100%;background:#050914 linear-gradient(160deg,#0a1430,#050914 70%)}"
    "body{margin:0;padding:1.2em .6em;color:#fff;font:16px/1.4 Vexa,'DejaVu Sans Mono',monospace}"
    "main{max-width:34em;margin:0 auto;border:3px solid #f0b428;background:#0b1226;padding:.8em}"
    "h1{margin:.1em 0 .5em;text-align:center;color:#f0b428;font-size:2em;letter-spacing:.08em}"
    "nav{display:flex;gap:.5em;justify-content:center;margin-bottom:.8em}"
    "nav a,nav strong{flex:1;text-align:center;padding:.35em 0;border:2px solid #f0b428;text-decoration:none}"
    "nav a{color:#35c8ec}nav strong{background:#f0b428;color:#0b1226}"
    "table{width:100%;border-collapse:collapse;border:2px solid #f0b428}"
    "th{color:#f0b428;text-align:left;padding:.3em .4em;border-bottom:2px solid #f0b428}"
    "td{padding:.25em .4em;overflow-wrap:anywhere}"
    "tr:nth-child(even) td{background:#121d3a}"
    "td.rank{color:#f0b428;text-align:right;width:2.5em}"
    "td.score,th.score{text-align:right}"
    "td.date{color:#9fb3d9;white-space:nowrap}td.date,th.date{padding-left:1em}"
    "p.empty{text-align:center;color:#9fb3d9}"
    "td.mark{color:#9fb3d9;font-size:.85em}td.mark a{color:#35c8ec}"
    "p.about{color:#9fb3d9;font-size:.85em}p.about a{color:#35c8ec}"
    "@media (max-width:30em){body{font-size:13px;padding:.6em .3em}main{padding:.4em}td,th{padding:.25em "
    ".25em}td.date,th.date{padding-left:.8em}}";

// For short pieces around numbers only: one call adds at most 63 characters. Names and other text
// of unknown length are appended directly instead.
void appendPrintf(std::string& out, const char* format, const auto... values) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  // snprintf returns the length it wanted, not what it wrote. For a wanted 70 the buffer holds 63
  // characters and the terminator, so the length is capped before reading; a negative result, an
  // error, adds nothing.
  if (length > 0) out.append(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both kinds
// of quote are replaced, which makes the result usable inside attribute values as well as between
// tags.
std::string htmlEscape(const std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string jsonEscape(const std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and print as eight hex digits
    // instead of four.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&' || byte >= 0x7f) {
      // Also markup and anything outside ASCII: the JSON stays safe to embed and plain ASCII.
      appendPrintf(out, "\\u%04x", static_cast<unsigned>(byte));
    } else {
      out += c;
    }
  }
  return out;
}

// Uses gmtime_r, which fills a local struct, so concurrent calls share no buffer. A time whose
// year cannot be represented gives "-"; 86400 gives 1970-01-02.
std::string dateText(const int64_t time) {
  const auto seconds = static_cast<std::time_t>(time);
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return "-";
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
  return buffer;
}

int32_t pageDifficulty(const std::string_view value) {
  // Exactly one character is accepted, so "2" gives 2, while "02", "3" and an empty value all fall
  // through to 0.
  if (value.size() == 1 && value[0] >= '0' && value[0] < '0' + kDifficulties) return value[0] - '0';
  return 0;
}

std::string replayPath(const int64_t replay) { return "/replays/" + std::to_string(replay) + ".vexareplay"; }

// The waiting reason is returned unescaped, so whoever puts the mark into a page must escape it.
// There is no default case: a value outside the listed ones leaves the switch and reads as
// unverified.
std::string proofMark(const StoredScore& row) {
  switch (row.proof) {
    case Proof::kVerified:
      return "verified";
    case Proof::kOwnSeed:
      return "verified, own seed";
    case Proof::kWaiting:
      return "waiting: " + row.waitingReason;
    case Proof::kUnverified:
      break;
  }
  return "unverified";
}

namespace {

// The page of a difficulty in a list, as a link target.
std::string listTarget(const int32_t difficulty, const ScoreList list) {
  std::string target = "/scores.php?difficulty=" + std::to_string(difficulty);
  // The ampersand is already written for HTML, since the target goes straight into an href;
  // escaping it again would break the link.
  if (list == ScoreList::kUnverified) target += "&amp;list=unverified";
  return target;
}

void appendRows(std::string& page, const std::vector<StoredScore>& scores) {
  page +=
      "<table id=\"scores\"><thead><tr><th>#</th><th>Name</th><th class=\"score\">Score</th>"
      "<th class=\"score\">Level</th><th class=\"date\">Date</th><th>Replay</th></tr></thead>\n<tbody>\n";
  // Rank is simply the position in the vector: scores of 900, 900 and 500 get 1, 2 and 3, with no
  // shared places.
  int rank = 0;
  for (const StoredScore& row : scores) {
    appendPrintf(page, "<tr><td class=\"rank\">%d</td><td class=\"name\">", ++rank);
    page += htmlEscape(row.name);
    appendPrintf(page, "</td><td class=\"score\">%d</td><td class=\"score\">", static_cast<int>(row.score));
    // A level of 0, the column's default in the database, leaves the cell blank.
    if (row.level > 0) appendPrintf(page, "%d", static_cast<int>(row.level));
    page += "</td><td class=\"date\">";
    page += dateText(row.time);
    page += "</td><td class=\"mark\">";
    page += htmlEscape(proofMark(row));
    // A replay id of 0 means there is none to link; a score can outlive its replay.
    if (row.replay > 0) {
      page += " <a href=\"";
      page += replayPath(row.replay);
      page += "\">replay</a>";
    }
    page += "</td></tr>\n";
  }
  page += "</tbody></table>\n";
}

}  // namespace

std::string scoresPage(const int32_t difficulty, const std::vector<StoredScore>& scores, const ScoreList list) {
  const bool unverified = list == ScoreList::kUnverified;
  std::string page;
  // Only a size estimate to save reallocations; a longer page still grows as needed.
  page.reserve(2048 + scores.size() * 200);
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Vexa high scores: ";
  page += kDifficultyNames[difficulty];
  if (unverified) page += ", unverified";
  page += "</title><style>";
  page += kStyle;
  page += "</style></head>\n<body><main><h1>VEXA HIGH SCORES</h1>\n<nav>";
  for (int32_t d = 0; d < kDifficulties; ++d) {
    if (d == difficulty) {
      page += "<strong>";
      page += kDifficultyNames[d];
      page += "</strong>";
    } else {
      page += "<a href=\"";
      // Keeps the current list, so switching difficulty on the unverified page stays among
      // unverified scores.
      page += listTarget(d, list);
      page += "\">";
      page += kDifficultyNames[d];
      page += "</a>";
    }
  }
  page += "</nav>\n";
  if (scores.empty()) {
    page += unverified ? "<p class=\"empty\">No unverified scores.</p>\n" : "<p class=\"empty\">No scores yet.</p>\n";
  } else {
    appendRows(page, scores);
  }
  if (unverified) {
    page +=
        "<p class=\"about\">Claims the server could not re-play: scores of older games, sent without their "
        "replay, and replays of rules this server does not have yet (waiting). <a href=\"";
    page += listTarget(difficulty, ScoreList::kVerified);
    page += "\">Verified scores</a></p>\n";
  } else {
    page +=
        "<p class=\"about\">Verified: the server re-played the recorded game with the game's own rules and "
        "reached this score (own seed: on a seed of the game's own, not one this server handed out). It does "
        "not prove that a person, not a program, played it. Watch a replay with <code>vexa --replay FILE</code>. "
        "<a href=\"";
    page += listTarget(difficulty, ScoreList::kUnverified);
    page += "\">Unverified scores</a></p>\n";
  }
  page += "</main></body></html>\n";
  return page;
}

std::string scoresJson(const int32_t difficulty, const std::vector<StoredScore>& scores) {
  std::string json;
  json.reserve(64 + scores.size() * 140);
  appendPrintf(json, "{\"difficulty\":%d,\"scores\":[", static_cast<int>(difficulty));
  int rank = 0;
  for (const StoredScore& row : scores) {
    // Tested before the increment below, so rank is still 0 at the first row and no comma leads
    // the array.
    if (rank > 0) json += ',';
    appendPrintf(json, "{\"rank\":%d,\"name\":\"", ++rank);
    json += jsonEscape(row.name);
    appendPrintf(json, "\",\"score\":%d,\"level\":%d,\"time\":%lld,\"date\":\"", static_cast<int>(row.score),
                 static_cast<int>(row.level), static_cast<long long>(row.time));
    json += dateText(row.time);
    json += "\",\"verified\":";
    json += isVerified(row.proof) ? "true" : "false";
    json += ",\"seed\":";
    // Waiting and unverified rows both get null; the waiting key further down tells them apart.
    json += row.proof == Proof::kVerified ? "\"server\"" : row.proof == Proof::kOwnSeed ? "\"own\"" : "null";
    json += ",\"replay\":";
    if (row.replay > 0) {
      json += '"';
      json += replayPath(row.replay);
      json += '"';
    } else {
      json += "null";
    }
    // The key is present on waiting rows alone, so readers must treat it as optional.
    if (row.proof == Proof::kWaiting) {
      json += ",\"waiting\":\"";
      json += jsonEscape(row.waitingReason);
      json += '"';
    }
    json += '}';
  }
  json += "]}\n";
  return json;
}

}  // namespace scores_server
