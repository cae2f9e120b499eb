/*
 * Runs the high score table against real files in a temporary working directory: how scores.xml is
 * read, rejected and written, where a score is inserted, and what is left when saving fails. The
 * cases write or save a file, construct tables that load it, and compare their entries with
 * expected lists. Constructing a second table afterwards acts as a restart of the game and shows
 * what reached the disk. Submissions go to a local HTTP server, whose record is read once the
 * tables are destroyed, because their sends run on other threads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "scores/HighScoreTable.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

using List = std::vector<std::pair<std::string, int>>;

// The ten entries every difficulty starts with. The lowest is 50 and ties do not enter, so 51 is
// the smallest score that gets into an untouched table.
List defaultList() {
  return {{"Tessel", 500000}, {"Tessel", 250000}, {"Tessel", 100000}, {"Tessel", 50000}, {"Tessel", 3000},
          {"Tessel", 2000},   {"Tessel", 1000},   {"Tessel", 500},    {"Tessel", 200},   {"Tessel", 50}};
}

// Builds the same tabs and line breaks that the game saves, since SavedFileHasTheExactLines
// compares the whole text. Names go in unescaped, so callers must pass none that contain markup
// characters.
std::string scoresXml(const std::vector<List>& lists) {
  std::string text = "<scores>\n";
  for (const List& list : lists) {
    text += "\t<group>\n";
    for (const auto& [name, score] : list)
      text += "\t\t<block>\n\t\t\t<name>" + name + "</name>\n\t\t\t<score>" + std::to_string(score) +
              "</score>\n\t\t</block>\n";
    text += "\t</group>\n";
  }
  return text + "</scores>\n";
}

List listOf(const HighScoreTable& table, const int difficulty) {
  List list;
  for (int place = 0; place < HighScoreTable::kPlaces; ++place)
    list.emplace_back(table.entry(difficulty, place).name, table.entry(difficulty, place).score);
  return list;
}

// A game folder: the working directory, with the score server pointed at a
// test server so every submission is seen.
class ScoresFolder : public ::testing::Test {
 protected:
  ScoresFolder() : cwd_(dir_.path()) {
    std::filesystem::create_directory(dir_.file("data"));
    writeFile(dir_.file("data/scoreserver.txt"), server_.address() + "\n");
  }
  std::string scoresFile() const { return dir_.file("scores.xml"); }

  // The order of the members matters: the folder must exist before cwd_ enters it, and as
  // destruction runs in reverse, server_ and cwd_ end before dir_ does.
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
  HttpTestServer server_;
};

}  // namespace

TEST_F(ScoresFolder, FilesOfTheWrongShapeGiveTheDefaults) {
  const List unsorted = {{"a", 5},   {"b", 700}, {"c", 20}, {"d", 20}, {"e", 1},
                         {"f", 900}, {"g", 3},   {"h", 2},  {"i", 0},  {"j", 10}};
  List eleven = unsorted;
  eleven.emplace_back("k", 1);
  List nine = unsorted;
  nine.pop_back();
  // A single bad list rejects the whole file: with eleven entries in the middle list, the two good
  // ones are dropped as well. The 300 characters of the last case end inside the fifth entry of
  // the first list.
  const std::string cases[] = {
      "",                                                        // empty file
      "not xml at all",                                          //
      scoresXml({unsorted, unsorted}),                           // two lists
      scoresXml({unsorted, unsorted, unsorted, unsorted}),       // four lists
      scoresXml({unsorted, eleven, unsorted}),                   // an eleventh entry
      scoresXml({unsorted, unsorted, nine}),                     // a list of nine
      scoresXml({unsorted, unsorted, unsorted}).substr(0, 300),  // cut short
  };
  for (const std::string& text : cases) {
    writeFile(scoresFile(), text);
    const HighScoreTable table;
    for (int d = 0; d < 3; ++d) EXPECT_EQ(listOf(table, d), defaultList()) << text;
  }
  std::filesystem::remove(scoresFile());
  EXPECT_EQ(listOf(HighScoreTable(), 1), defaultList());
}

TEST_F(ScoresFolder, UnsortedFileStaysInFileOrderAndInsertsBeforeFirstLower) {
  const List unsorted = {{"a", 50},  {"b", 700}, {"c", 20}, {"d", 20}, {"e", 1},
                         {"f", 900}, {"g", 3},   {"h", 2},  {"i", 0},  {"j", 10}};
  writeFile(scoresFile(), scoresXml({defaultList(), unsorted, defaultList()}));
  HighScoreTable table;
  EXPECT_EQ(listOf(table, 1), unsorted);
  // 20 goes before the first score strictly lower than 20 in file order: "e" (1) at place 4.
  EXPECT_EQ(table.addScore(1, "new", 20), 4);
  // The new entry takes index 4 and the eleventh entry falls off the end. That is "j" with 10,
  // although "i" with 0 is lower: position decides, not score.
  List expected = unsorted;
  expected.insert(expected.begin() + 4, {"new", 20});
  expected.pop_back();
  EXPECT_EQ(listOf(table, 1), expected);
  EXPECT_EQ(listOf(HighScoreTable(), 1), expected) << "saved and read back";
  EXPECT_EQ(listOf(HighScoreTable(), 0), defaultList());
}

TEST_F(ScoresFolder, QualifyingAndPlacesAgainstTheDefaults) {
  {
    HighScoreTable table;
    // 50 only equals the last default, and a tie does not qualify. Difficulty 3 is out of range,
    // as the valid ones are 0 to 2, so even a huge score is refused there.
    EXPECT_FALSE(table.qualifies(0, 50));
    EXPECT_TRUE(table.qualifies(0, 51));
    EXPECT_FALSE(table.qualifies(3, 1000000));
    EXPECT_EQ(table.addScore(0, "fifty", 50), -1);
    EXPECT_FALSE(fileExists(scoresFile())) << "a score that does not enter the table writes nothing";

    EXPECT_EQ(table.addScore(0, "Ada", 51), 9);
    EXPECT_EQ(table.entry(0, 9).name, "Ada");
    EXPECT_EQ(table.entry(0, 8).score, 200);
    EXPECT_FALSE(table.qualifies(0, 51));

    EXPECT_EQ(table.addScore(2, "Bea", 250000), 2);  // behind the existing 250000
    EXPECT_EQ(table.entry(2, 1).name, "Tessel");
    EXPECT_EQ(table.entry(2, 1).score, 250000);
    EXPECT_EQ(table.entry(2, 2).name, "Bea");
    EXPECT_EQ(table.entry(2, 9).score, 200) << "the old 50 dropped out of view";
    EXPECT_EQ(listOf(table, 1), defaultList());

    // Out-of-range look-ups are harmless.
    EXPECT_EQ(table.entry(-1, 0).name, "");
    EXPECT_EQ(table.entry(0, 10).score, 0);
  }
  // The table is gone, so its sends have ended: the 50 that did not enter sent nothing.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u) << "one request per score that entered";
  std::vector<std::string> levels;
  levels.reserve(requests.size());
  for (const RecordedRequest& request : requests) levels.push_back(request.target.substr(request.target.size() - 8));
  std::sort(levels.begin(), levels.end());  // each send has a thread of its own: they may arrive in either order
  EXPECT_EQ(levels, (std::vector<std::string>{"&level=0", "&level=2"}));
}

TEST_F(ScoresFolder, AScoreWithItsReplayIsPostedAfterTheTableIsSaved) {
  // An answer of 201 settles the score with the POST; a 404 or 405 would add a GET and make the
  // request count two.
  server_.answer("/api/replays", 201, R"({"status":"own-seed"})");
  {
    HighScoreTable table;
    EXPECT_EQ(table.addScore(1, "Ada<", 60000, "replay bytes"), 3);
    EXPECT_TRUE(fileExists(scoresFile())) << "saved before anything is sent, and whatever the network does";
  }
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/replays?name=Ada") << "the name as the table stored it";
  EXPECT_EQ(requests[0].body, "replay bytes");
}

TEST_F(ScoresFolder, SavedFileHasTheExactLines) {
  HighScoreTable table;
  table.addScore(1, "Ada", 60000);
  const std::string text = readFile(scoresFile());
  List second = defaultList();
  second.insert(second.begin() + 3, {"Ada", 60000});
  second.pop_back();
  EXPECT_EQ(text, scoresXml({defaultList(), second, defaultList()}));
  EXPECT_FALSE(fileExists(scoresFile() + ".tmp"));
}

TEST_F(ScoresFolder, MissingFieldsReadAsBadNodeAndZero) {
  std::string text = scoresXml({defaultList(), defaultList(), defaultList()});
  // The lengths 19 and 21 are those of the searched texts, and find hits the first list, at places
  // 0 and 1. Each list still has ten blocks, so the file passes the shape check and only the
  // damaged fields get substitutes.
  text.replace(text.find("<name>Tessel</name>"), 19, "");
  text.replace(text.find("<score>250000</score>"), 21, "<score>lots</score>");
  writeFile(scoresFile(), text);
  const HighScoreTable table;
  EXPECT_EQ(table.entry(0, 0).name, "BAD NODE");
  EXPECT_EQ(table.entry(0, 0).score, 500000);
  EXPECT_EQ(table.entry(0, 1).score, 0);
}

TEST_F(ScoresFolder, TypedNamesReadBackAfterARestart) {
  struct Case {
    std::string typed, readBack;
  };
  const Case cases[] = {
      {"&amp;\"'/", "&amp;\"'/"},
      {"  Lead", "Lead"},  // the reader drops leading blanks
      {"   ", ""},
      {"Trail  ", "Trail  "},
      {"!#$%()*+,-", "!#$%()*+,-"},
      {".:;=?@[\\]^", ".:;=?@[\\]^"},
      {"_`{|}~09AZ", "_`{|}~09AZ"},
      {"a<b>c", "abc"},  // never stored, so the file cannot break
  };
  int score = 100;
  for (const Case& c : cases) {
    HighScoreTable table;
    // Every case scores one point more than the one before, 600100 then 600101, because the file
    // carries over and a tie would land at place 1 instead of 0.
    ASSERT_EQ(table.addScore(0, c.typed, 600000 + score), 0) << c.typed;
    const HighScoreTable restarted;
    EXPECT_EQ(restarted.entry(0, 0).name, c.readBack) << c.typed;
    EXPECT_EQ(restarted.entry(0, 0).score, 600000 + score);
    score += 1;
  }
}

namespace {
long failingWrite(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}
int failingFsync(int) {
  errno = EIO;
  return -1;
}
int failingRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}
}  // namespace

TEST_F(ScoresFolder, FailedSaveKeepsTheOldFileAndTheEntryInMemory) {
  // Each set copies the system's operations and replaces one, so the save breaks at a different
  // step: writing, syncing or renaming. The null entry uses the real operations and blocks the
  // temporary's name instead.
  platform::FileOps fullDisk = platform::systemFileOps();
  fullDisk.write = failingWrite;
  platform::FileOps badSync = platform::systemFileOps();
  badSync.fsync = failingFsync;
  platform::FileOps noRename = platform::systemFileOps();
  noRename.rename = failingRename;
  const platform::FileOps* faults[] = {&fullDisk, &badSync, &noRename, nullptr};

  int score = 600000;
  for (const platform::FileOps* fault : faults) {
    HighScoreTable table;
    // Saves before the fault is in place, so there is an old file to compare with. Later passes
    // load the defaults again, since no "Lost" entry reached the disk.
    table.save();
    const std::string before = readFile(scoresFile());
    if (fault) {
      platform::setFileOpsForTests(fault);
    } else {
      // A folder the game cannot write into (even as root): the temporary's name is taken by a folder.
      std::filesystem::create_directory(scoresFile() + ".tmp");
    }
    EXPECT_EQ(table.addScore(1, "Lost", ++score), 0);
    platform::setFileOpsForTests(nullptr);
    std::filesystem::remove(scoresFile() + ".tmp");

    EXPECT_EQ(readFile(scoresFile()), before);
    EXPECT_EQ(table.entry(1, 0).name, "Lost") << "the entry lives on for this run";
    EXPECT_EQ(table.entry(1, 0).score, score);
    EXPECT_FALSE(fileExists(scoresFile() + ".tmp"));
  }
  // Each pass destroys its table and so waits for its send, which makes the count final here.
  EXPECT_EQ(server_.requests().size(), 4u) << "the score is still sent";
}
