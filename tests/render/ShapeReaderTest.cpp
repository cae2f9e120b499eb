/*
 * Checks how a text file of shape records becomes ShapeModel objects, and which input ends the
 * reading. All tests but the missing-file one go through load(), which writes data/objects.dat in
 * a temporary folder, reads it with a new ShapeLibrary and then holds readShapeData() on the same
 * bytes to the same shapes and the same refusal. Results are judged from library_ and from the
 * text of runtime.log, so a line logged for one case must not be left for a later case to find.
 * kMarked is the record with known values that expectMarked() recognises, which shows what was
 * kept beside good or bad neighbours.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/ShapeData.h"
#include "platform/Log.h"
#include "render/ShapeLibrary.h"
#include "render/ShapeStream.h"
#include "render/TextureStore.h"
#include "support/TestSupport.h"

using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A shape library read from a data/objects.dat of the test's own.
class ShapeReaderTest : public ::testing::Test {
 protected:
  // The library and the log use relative paths, so the working directory has to change before the
  // data folder is made or anything is read.
  void SetUp() override {
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    std::filesystem::create_directory("data");
    logResetForTests();
  }
  // Runs before the members are destroyed, so cwd_ is let go while dir_ still exists.
  void TearDown() override {
    TextureStore::destroy();  // the library registers its pictures there
    cwd_.reset();
  }
  // Also holds the rules' reader of the same bytes in memory (what the score
  // server's checker has compiled in) to the shapes the library kept.
  bool load(const std::string& contents) {
    // Replaces the file and the library on each call, so a test can load many cases in turn
    // without shapes carrying over. The result is only what loadShapes() returned: a mismatch
    // found by expectSameFromBytes() fails the test but does not change it.
    writeFile("data/objects.dat", contents);
    library_ = std::make_unique<ShapeLibrary>();
    const bool loaded = library_->loadShapes();
    expectSameFromBytes(contents);
    return loaded;
  }
  // Sizes are asserted before the loops index by them; a failed ASSERT leaves only this helper,
  // and the caller goes on. Coordinates are compared exactly, not within a tolerance, because both
  // readers must turn the same text into the same floats.
  void expectSameFromBytes(const std::string& contents) const {
    const ShapeDataRead read = readShapeData(contents);
    ASSERT_EQ(read.shapes.size(), static_cast<size_t>(library_->shapeCount));
    for (size_t i = 0; i < read.shapes.size(); ++i) {
      const ShapeModel& kept = library_->shapes[i];
      ASSERT_EQ(read.shapes[i].vertices.size(), kept.vertices.size()) << "shape " << i;
      ASSERT_EQ(read.shapes[i].faces.size(), kept.faces.size()) << "shape " << i;
      for (size_t v = 0; v < kept.vertices.size(); ++v) {
        EXPECT_EQ(read.shapes[i].vertices[v].x, kept.vertices[v].x);
        EXPECT_EQ(read.shapes[i].vertices[v].y, kept.vertices[v].y);
        EXPECT_EQ(read.shapes[i].vertices[v].z, kept.vertices[v].z);
      }
      for (size_t f = 0; f < kept.faces.size(); ++f) {
        EXPECT_EQ(read.shapes[i].faces[f].a, kept.faces[f].a);
        EXPECT_EQ(read.shapes[i].faces[f].b, kept.faces[f].b);
        EXPECT_EQ(read.shapes[i].faces[f].c, kept.faces[f].c);
      }
    }
    // A refusal is the library's logged line, word for word.
    if (!read.error.empty()) {
      EXPECT_NE(log().find("data/objects.dat " + read.error + "; the rest of the file is ignored"), std::string::npos)
          << read.error << " / " << log();
    }
  }
  // Tests that expect "" rely on a log file that was never written reading as empty text.
  std::string log() const { return readFile("runtime.log"); }

  // Declared before cwd_ because members are destroyed in reverse order: the folder must outlast
  // the object that works inside it.
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  std::unique_ptr<ShapeLibrary> library_;
};

// One red triangle, as in the file format's own example.
const std::string kTriangle = "3,1,[1,0,0][0,0,0][1,0,0][0,1,0][1,2,3]";
// A shape whose values tell where they came from.
const std::string kMarked = "4,2,[0.25,0.5,0.75][0,0,0][1,0,0][0,1,0][0,0,-2.5][1,2,3][4,2,1]";

// Corner numbers count from 1 in the file and from 0 in the model, so kMarked's second face
// [4,2,1] must arrive with a = 3 and c = 0. The sizes are asserted before an element is read,
// since a short vector would otherwise be indexed past its end.
void expectMarked(const ShapeModel& s, const std::string& label) {
  EXPECT_EQ(s.vertexCount, 4) << label;
  ASSERT_EQ(s.faceCount, 2) << label;
  EXPECT_FLOAT_EQ(s.colour[0], 0.25f) << label;
  EXPECT_FLOAT_EQ(s.colour[1], 0.5f) << label;
  EXPECT_FLOAT_EQ(s.colour[2], 0.75f) << label;
  ASSERT_EQ(s.vertices.size(), 4u) << label;
  EXPECT_FLOAT_EQ(s.vertices[3].z, -2.5f) << label;
  EXPECT_EQ(s.faces[0].a, 0) << label;  // stored from 0
  EXPECT_EQ(s.faces[0].c, 2) << label;
  EXPECT_EQ(s.faces[1].a, 3) << label;
  EXPECT_EQ(s.faces[1].c, 0) << label;
  ASSERT_EQ(s.vertexNormals.size(), 4u) << label;
  EXPECT_FLOAT_EQ(s.vertexNormals[0].x, 0.0f) << label;  // zero until the lists are built
}

TEST_F(ShapeReaderTest, RecordsAreReadWhateverStandsBetweenThem) {
  struct Case {
    const char* label;
    std::string contents;
    int records;
  } cases[] = {
      {"empty file", "", 0},
      {"only comments", "/ nothing here\n/ nor here", 0},
      {"comment lines and blank lines", "/ shapes\n\n" + kMarked + "\n/ " + kTriangle + "\n", 1},
      {"CR LF line ends", "/ a\r\n" + kMarked + "\r\n\r\n" + kTriangle + "\r\n", 2},
      {"record starting with a tab", "\t" + kMarked + "\n", 1},
      {"record starting with spaces and backspace", "  \x08" + kMarked, 1},
      {"line breaks and text between groups",
       "4,2,\n[0.25,0.5,0.75] colour\n[0,0,0]\r\n[1,0,0] [0,1,0]\n\n vertices [0,0,-2.5]\n[1,2,3]\n[4,2,1]\n", 1},
      {"the rest of the last line ignored", kMarked + " [9,9,9] trailing / text\n" + kTriangle, 2},
      {"a slash inside a record is no comment", "4,2,[0.25,0.5,0.75/2][0,0,0][1,0,0][0,1,0][0,0,-2.5][1,2,3][4,2,1]",
       1},
      {"a field of exactly 99 bytes",
       "4,2,[" + std::string(95, ' ') + "0.25,0.5,0.75][0,0,0][1,0,0][0,1,0][0,0,-2.5][1,2,3][4,2,1]", 1},
      {"spaces inside fields", "4 , 2 ,[ 0.25, 0.5 ,0.75 ][0,0,0][1,0,0][0,1,0][0,0,-2.5e0][ 1,2, 3][4,2,1]", 1},
  };
  // No reset is needed between these cases, as each must leave the log empty. A file with no
  // records still loads successfully, with a count of 0. In the slash case the field "0.75/2" has
  // to give 0.75: what follows the number is dropped and the record goes on.
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.contents)) << c.label;
    ASSERT_EQ(library_->shapeCount, c.records) << c.label;
    if (c.records > 0) expectMarked(library_->shapes[0], c.label);
    if (c.records > 1) {
      EXPECT_EQ(library_->shapes[1].faceCount, 1) << c.label;
    }
    EXPECT_EQ(log(), "") << c.label;
  }
}

TEST_F(ShapeReaderTest, BlockBoundariesAreInvisible) {
  // Taken from the reader itself, so the cases keep hitting the block edges if the size changes.
  const int block = ShapeStream::kBlockSize;
  // The padding is a comment line, so the record begins where the case puts it.
  auto padded = [](int start) {
    // The line takes up exactly start bytes, newline included, so the record's first byte is at
    // offset start. With block - 1, only the "4" of kMarked falls in the first block. start must
    // be at least 2, or the slash and the newline would share a byte.
    std::string line(static_cast<size_t>(start), 'x');
    line.front() = '/';
    line.back() = '\n';
    return line;
  };
  struct Case {
    const char* label;
    std::string contents;
  } cases[] = {
      {"record straddling the first boundary", padded(block - 20) + kMarked + "\n"},
      {"boundary right after the first byte", padded(block - 1) + kMarked + "\n"},
      {"record straddling the second boundary", padded(2 * block - 7) + kMarked},
      {"file of exactly one block",
       [&] {
         // The padding gives up as many bytes as the record needs, so the record's last bracket is
         // also the last byte of the block and the file ends right on the boundary.
         std::string s = padded(block - static_cast<int>(kMarked.size()));
         return s + kMarked;
       }()},
      {"file of exactly two blocks ending in spaces",
       [&] {
         std::string s = padded(block) + kMarked;
         // The subtraction is unsigned, so the record must fit within the second block; otherwise
         // the length would wrap to a huge value.
         return s + std::string(size_t{2} * block - s.size(), ' ');
       }()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.contents)) << c.label;
    ASSERT_EQ(library_->shapeCount, 1) << c.label;
    expectMarked(library_->shapes[0], c.label);
  }
  // Guards the cases themselves: if the padding were miscounted, the two files would still load
  // but no longer end on a boundary.
  EXPECT_EQ(cases[3].contents.size(), static_cast<size_t>(block));
  EXPECT_EQ(cases[4].contents.size(), static_cast<size_t>(2 * block));
}

TEST_F(ShapeReaderTest, PieceCentresSitBehindEachFace) {
  // Face normal by (A - B) x (B - C): for this triangle +z, so the centre moves to -z.
  ASSERT_TRUE(load("4,2,[1,1,1][0,0,0][1,0,0][0,1,0][0,0,3][1,2,3][1,4,2]"));
  // Each centre is the average of the three corners, moved 0.2 against the face normal. The first
  // face averages to (1/3, 1/3, 0), which gives z = -0.2.
  const ShapeModel& s = library_->shapes[0];
  ASSERT_EQ(s.pieceCentres.size(), 2u);
  EXPECT_NEAR(s.pieceCentres[0].x, 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(s.pieceCentres[0].y, 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(s.pieceCentres[0].z, -0.2f, 1e-6);
  // Second face (0,0,0), (0,0,3), (1,0,0): u = (0,0,-3), v = (-1,0,3), u x v = (0,3,0).
  EXPECT_NEAR(s.pieceCentres[1].x, 1.0f / 3.0f, 1e-6);
  // This normal has length 3, so it shows that the normal is scaled to length 1 first: without
  // that, y would be -0.6 instead of -0.2.
  EXPECT_NEAR(s.pieceCentres[1].y, -0.2f, 1e-6);
  EXPECT_NEAR(s.pieceCentres[1].z, 1.0f, 1e-6);
}

TEST_F(ShapeReaderTest, MalformedRecordsAreRefusedAndEndTheFile) {
  // The bracket takes the place of one space, leaving 97 spaces plus "1.5", which makes 100 bytes,
  // one over the limit. The accepted case above has 95 spaces plus "0.25", exactly 99; the bracket
  // is not counted.
  std::string longField(98, ' ');  // 100 bytes before the comma
  longField.front() = '[';
  longField += "1.5,0,0]";
  struct Case {
    const char* label;
    std::string bad;
    const char* reason;
    bool lastInFile = false;  // the file ends inside it
  } cases[] = {
      {"negative vertex count", "-3,1,[1,0,0][0,0,0][1,0,0][0,1,0][1,2,3]", "vertex count outside"},
      {"negative face count", "3,-1,[1,0,0][0,0,0][1,0,0][0,1,0][1,2,3]", "face count outside"},
      {"absurd count", "99999999,1,[1,0,0][0,0,0]", "vertex count outside"},
      {"count beyond 32 bits", "3,99999999999999999999,[1,0,0][0,0,0]", "face count outside"},
      {"vertex number 0", "3,1,[1,0,0][0,0,0][1,0,0][0,1,0][0,1,2]", "vertex number outside 1..3"},
      {"vertex number past V", "3,1,[1,0,0][0,0,0][1,0,0][0,1,0][1,2,4]", "vertex number outside 1..3"},
      {"negative vertex number", "3,1,[1,0,0][0,0,0][1,0,0][0,1,0][1,-2,3]", "vertex number outside"},
      {"field over 99 bytes", "3,1,[1,0,0]" + longField + "[1,0,0][0,1,0][1,2,3]", "longer than 99 bytes"},
      {"count field over 99 bytes", std::string(120, '1') + ",1,[1,0,0]", "longer than 99 bytes"},
      {"group with too few values", "3,1,[1,0][0,0,0][1,0,0][0,1,0][1,2,3]", "wrong number of values"},
      {"group with too many values", "3,1,[1,0,0,0][0,0,0][1,0,0][0,1,0][1,2,3]", "wrong number of values"},
      {"not a number", "3,1,[1,0,0][nan,0,0][1,0,0][0,1,0][1,2,3]", "not a finite number"},
      {"cut short inside a group", "3,1,[1,0,0][0,0,0][1,0,0][0,1", "ends inside the record", true},
      {"cut short between groups", "3,1,[1,0,0][0,0,0][1,0,0]\n", "ends inside the record", true},
      {"cut short in the counts", "3", "ends inside the record", true},
      {"cut short after the counts", "3,1,", "ends inside the record", true},
      {"cut short before a closing bracket", "3,1,[1,0,0][0,0,0][1,0,0][0,1,0][1,2,3", "ends inside the record", true},
  };
  for (const Case& c : cases) {
    logResetForTests();
    // A refused record does not make the load fail; it only ends the reading. The good triangle
    // after it shows that reading does not resume. Nothing may follow the cut-short cases, because
    // text between groups is skipped and the triangle's own groups would be taken as the missing
    // ones.
    ASSERT_TRUE(load(kMarked + "\n" + c.bad + (c.lastInFile ? "" : "\n" + kTriangle + "\n"))) << c.label;
    // The record before stays; the bad one and everything after it do not.
    ASSERT_EQ(library_->shapeCount, 1) << c.label;
    expectMarked(library_->shapes[0], c.label);
    // The slot after the last counted shape can be read and must be untouched, so no half-read
    // record is left in it.
    EXPECT_EQ(library_->shapes[1].vertexCount, 0) << c.label;
    EXPECT_TRUE(library_->shapes[1].vertices.empty()) << c.label;
    const std::string text = log();
    EXPECT_EQ(text.rfind("ERROR: ShapeLibrary::loadShapes - data/objects.dat record 2 (line 2): ", 0), 0u)
        << c.label << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.label << ": " << text;
    EXPECT_EQ(text.find("ERROR", 1), std::string::npos) << c.label << ": one line only";
  }
}

TEST_F(ShapeReaderTest, CountsUpToTheLargestAreReadAndTheNextIsRefused) {
  // A whole record of each size, so only its count can be the reason.
  const auto record = [](int32_t vertices, int32_t faces) {
    std::string text = std::to_string(vertices) + "," + std::to_string(faces) + ",[0.5,0.5,0.5]";
    // The faces all name vertices 1, 2 and 3, so a record with faces needs at least three
    // vertices; with fewer it would be refused for its vertex numbers instead of its count.
    for (int32_t i = 0; i < vertices; ++i) text += "[0,0,0]";
    for (int32_t i = 0; i < faces; ++i) text += "[1,2,3]";
    return text;
  };
  struct Case {
    int32_t vertices, faces;
    const char* refusal;  // null: read
  } cases[] = {
      {0, 0, nullptr},
      {65536, 0, nullptr},
      {65537, 0, "a vertex count outside 0..65536"},
      {3, 65536, nullptr},
      {3, 65537, "a face count outside 0..65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
    logResetForTests();
    // The case with 65536 faces follows a refused one and expects an empty log, so the earlier
    // refusal must be gone.
    std::filesystem::remove("runtime.log");
    ASSERT_TRUE(load(kMarked + "\n" + record(c.vertices, c.faces) + "\n"));
    expectMarked(library_->shapes[0], "first");
    if (c.refusal) {
      EXPECT_EQ(library_->shapeCount, 1);
      EXPECT_NE(log().find(c.refusal), std::string::npos) << log();
      continue;
    }
    ASSERT_EQ(library_->shapeCount, 2);
    const ShapeModel& s = library_->shapes[1];
    EXPECT_EQ(s.vertexCount, c.vertices);
    EXPECT_EQ(s.faceCount, c.faces);
    EXPECT_EQ(s.vertices.size(), static_cast<size_t>(c.vertices));
    ASSERT_EQ(s.faces.size(), static_cast<size_t>(c.faces));
    if (c.faces > 0) {
      // Looks at the last face to show that the list was filled to its end; the file's 3 is stored
      // as 2.
      EXPECT_EQ(s.faces.back().c, 2);
    }
    EXPECT_EQ(log(), "");
  }
}

TEST_F(ShapeReaderTest, TwentyShapesAreKeptAndTheTwentyFirstOnIsRefused) {
  for (const int records : {20, 21, 23}) {
    SCOPED_TRACE(testing::Message() << records << " records");
    logResetForTests();
    // Without this, the line logged for 21 records would also satisfy the check for 23.
    std::filesystem::remove("runtime.log");
    std::string contents;
    for (int i = 0; i < records; ++i) contents += kMarked + "\n";
    ASSERT_TRUE(load(contents));
    EXPECT_EQ(library_->shapeCount, 20);
    expectMarked(library_->shapes[19], "the twentieth");
    const bool refused = log().find("data/objects.dat record 21 (line 21): more than 20 shapes") != std::string::npos;
    EXPECT_EQ(refused, records > 20) << log();
  }
}

TEST_F(ShapeReaderTest, TheGamesShapesAreTheSameReadFromBytes) {
  const std::string objects = readFile(testing_support::sourceDir() + "/data/objects.dat");
  ASSERT_TRUE(load(objects));
  EXPECT_GE(library_->shapeCount, 6);
  EXPECT_TRUE(readShapeData(objects).error.empty());
  // load() has written these bytes into the test's folder, so the file hash is taken from that
  // copy and must agree with the hash of the bytes in memory.
  EXPECT_EQ(shapeDataHash(objects), shapeFileHash("data/objects.dat"));
  // FNV-1a's own check values.
  EXPECT_EQ(shapeDataHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(shapeDataHash("a"), 0xaf63dc4c8601ec8cull);
}

TEST_F(ShapeReaderTest, AMissingFileLogsTheFixedTextAndLeavesNoShapes) {
  // load() would create the file, so the library is used directly; SetUp() has made only the empty
  // data folder. Unlike a malformed record, a file that cannot be opened makes loadShapes() return
  // false.
  library_ = std::make_unique<ShapeLibrary>();
  EXPECT_FALSE(library_->loadShapes());
  EXPECT_EQ(library_->shapeCount, 0);
  EXPECT_EQ(log(), "ERROR: ShapeStream::open - cannot open file data/objects.dat for reading\r\n");
}

}  // namespace
