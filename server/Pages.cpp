/*
 * Turns a list of stored scores into a complete HTML page or one JSON object, built as a string in
 * memory with no I/O and no shared mutable state. Both builders walk the rows in the order given
 * and number them from 1, so the caller must pass them already ranked. Names go through the
 * escaper that matches the output format, and dates through one common formatter. A requested
 * difficulty should be reduced to a valid index by pageDifficulty before scoresPage uses it.
 */
#include "Pages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Submission.h"

namespace scores_server {

namespace {

// Indexed directly by difficulty, so the order must match the stored numbers, and a further
// difficulty needs its name here or its entry is a null pointer.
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
    "@media (max-width:30em){body{font-size:13px;padding:.6em .3em}main{padding:.4em}td,th{padding:.25em "
    ".25em}td.date,th.date{padding-left:.8em}}";

// For short fixed pieces with numbers only: output beyond 63 characters is cut. snprintf returns
// the length it wanted, not what it wrote, hence the min. The longest piece now, score and time in
// scoresJson, reaches 58 with both numbers at their widest.
void appendPrintf(std::string& out, const char* format, const auto... values) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  if (length > 0) out.append(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace

// Works in one pass over the input, so the ampersand of an entity just added is not escaped again:
// <b>& becomes &lt;b&gt;&amp;. Both quote characters are covered, so the result also fits inside a
// quoted attribute.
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
    // Where char is signed, a byte such as 0xe9 would be negative and print as ffffffe9; the cast
    // keeps it at four digits, 00e9.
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

std::string dateText(const int64_t time) {
  const auto seconds = static_cast<std::time_t>(time);
  std::tm utc{};
  // A time whose year does not fit in tm gives a dash instead of a date.
  if (!gmtime_r(&seconds, &utc)) return "-";
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
  return buffer;
}

// The size test comes first, so an empty value is never indexed. "2" gives 2, while "3", "02" and
// "" give 0.
int32_t pageDifficulty(const std::string_view value) {
  if (value.size() == 1 && value[0] >= '0' && value[0] < '0' + kDifficulties) return value[0] - '0';
  return 0;
}

// The difficulty is not checked here and indexes kDifficultyNames, so it must be from 0 to
// kDifficulties - 1.
std::string scoresPage(const int32_t difficulty, const std::vector<StoredScore>& scores) {
  std::string page;
  page.reserve(2048 + scores.size() * 120);
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Vexa high scores: ";
  page += kDifficultyNames[difficulty];
  page += "</title><style>";
  page += kStyle;
  page += "</style></head>\n<body><main><h1>VEXA HIGH SCORES</h1>\n<nav>";
  for (int32_t d = 0; d < kDifficulties; ++d) {
    if (d == difficulty) {
      page += "<strong>";
      page += kDifficultyNames[d];
      page += "</strong>";
    } else {
      appendPrintf(page, "<a href=\"/scores.php?difficulty=%d\">", static_cast<int>(d));
      page += kDifficultyNames[d];
      page += "</a>";
    }
  }
  page += "</nav>\n";
  if (scores.empty()) {
    page += "<p class=\"empty\">No scores yet.</p>\n";
  } else {
    page +=
        "<table id=\"scores\"><thead><tr><th>#</th><th>Name</th><th class=\"score\">Score</th>"
        "<th class=\"date\">Date</th></tr></thead>\n<tbody>\n";
    int rank = 0;
    for (const StoredScore& row : scores) {
      // Rank is the row's position, so equal scores still get different ranks.
      appendPrintf(page, "<tr><td class=\"rank\">%d</td><td class=\"name\">", ++rank);
      // Appended directly, since a long name would be cut by the buffer of appendPrintf.
      page += htmlEscape(row.name);
      appendPrintf(page, "</td><td class=\"score\">%d</td><td class=\"date\">", static_cast<int>(row.score));
      page += dateText(row.time);
      page += "</td></tr>\n";
    }
    page += "</tbody></table>\n";
  }
  page += "</main></body></html>\n";
  return page;
}

std::string scoresJson(const int32_t difficulty, const std::vector<StoredScore>& scores) {
  std::string json;
  json.reserve(64 + scores.size() * 80);
  appendPrintf(json, "{\"difficulty\":%d,\"scores\":[", static_cast<int>(difficulty));
  int rank = 0;
  for (const StoredScore& row : scores) {
    // Tested before rank is raised, so the first row gets no comma, and an empty list gives
    // "scores":[].
    if (rank > 0) json += ',';
    appendPrintf(json, "{\"rank\":%d,\"name\":\"", ++rank);
    json += jsonEscape(row.name);
    appendPrintf(json, "\",\"score\":%d,\"time\":%lld,\"date\":\"", static_cast<int>(row.score),
                 static_cast<long long>(row.time));
    json += dateText(row.time);
    json += "\"}";
  }
  json += "]}\n";
  return json;
}

}  // namespace scores_server
