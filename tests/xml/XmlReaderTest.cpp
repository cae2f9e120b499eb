/*
 * Checks how XmlDocument turns a file into a tree of XmlNode and which status it gives for bad
 * input. Most tests pass a text to loadText, which writes it to a temporary file, loads it and
 * hands back the document with its status; two tests call load directly, on a missing path and on
 * a folder. The tree is then read from root() by child name or by index. A lookup that fails gives
 * a placeholder node, recognised by isBad(), instead of an error.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "xml/Xml.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

struct Loaded {
  XmlDocument document;
  XmlDocument::Status status;
};

// The tree is read after dir has gone out of scope, so the document must not need the file once
// load has returned. Nodes taken by reference from root() stay usable only while the caller holds
// the returned pointer.
std::unique_ptr<Loaded> loadText(const std::string& text) {
  TempDir dir;
  writeFile(dir.file("f.xml"), text);
  auto loaded = std::make_unique<Loaded>();
  loaded->status = loaded->document.load(dir.file("f.xml"));
  return loaded;
}

// The label becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct StatusCase {
  const char* label;
  std::string text;
  XmlDocument::Status status;
};

class XmlStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(XmlStatus, LoadGivesExpectedStatus) {
  const auto loaded = loadText(GetParam().text);
  EXPECT_EQ(loaded->status, GetParam().status);
  // kSecondRoot is left out here because that status keeps the first tree.
  if (GetParam().status == XmlDocument::kNoRoot) {
    EXPECT_TRUE(loaded->document.root().isBad());
  }
}

// Several refusals are stricter than XML itself: a blank before the > of an end tag, an attribute
// on the root and a self-closed root each give kNoRoot.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlStatus,
    ::testing::Values(StatusCase{"empty", "", XmlDocument::kNoRoot},
                      StatusCase{"blanks", "  \n\t ", XmlDocument::kNoRoot},
                      StatusCase{"simple", "<a><b>1</b></a>", XmlDocument::kOk},
                      StatusCase{"endTagBlank", "<a><b>1</b ></a>", XmlDocument::kNoRoot},
                      StatusCase{"rootAttribute", "<a x=1><b>1</b></a>", XmlDocument::kNoRoot},
                      StatusCase{"slashNotClosing", "<a><b x=1/y></b></a>", XmlDocument::kNoRoot},
                      StatusCase{"unterminated", "<a><b>1</b>", XmlDocument::kNoRoot},
                      StatusCase{"mismatched", "<a><b>1</c></a>", XmlDocument::kNoRoot},
                      StatusCase{"emptyRootTag", "<a/>", XmlDocument::kNoRoot},
                      StatusCase{"secondRoot", "<a><b>1</b></a><c></c>", XmlDocument::kSecondRoot},
                      StatusCase{"commentRunsToEnd", "<a><!-- never closed </a>", XmlDocument::kNoRoot},
                      StatusCase{"piAndComments", "<?xml version=1?><!-- c --><a><!--x--><b>2</b></a><!-- d -->",
                                 XmlDocument::kOk}),
    [](const auto& test) { return std::string(test.param.label); });

// child() on a placeholder gives a placeholder again, so a chain of lookups needs no check at each
// step.
TEST(XmlReader, MissingFileIsStatusOneAndPlaceholder) {
  XmlDocument document;
  EXPECT_EQ(document.load("/nonexistent/vexa.xml"), XmlDocument::kCannotOpen);
  EXPECT_TRUE(document.root().isBad());
  EXPECT_EQ(document.root().child("x").child("y").value(), "BAD NODE");
  EXPECT_EQ(document.root().child("x").child("y").toInt(), 0);
}

// On Linux a folder can be opened for reading and only the read fails, hence a different status
// from a missing file.
TEST(XmlReader, FolderInsteadOfFileIsAFailedRead) {
  TempDir dir;
  XmlDocument document;
  EXPECT_EQ(document.load(dir.path()), XmlDocument::kReadFailed);
}

// Lookup by name gives 7, the later b, while index 0 still gives 5. Index 2 is one past the end
// and yields the placeholder.
TEST(XmlReader, RepeatedNamesLookUpTheLastAndKeepOrder) {
  const auto loaded = loadText("<r><b>5</b><b>7</b></r>");
  const XmlNode& root = loaded->document.root();
  EXPECT_EQ(root.child("b").toInt(), 7);
  EXPECT_EQ(root.childCount(), 2u);
  EXPECT_EQ(root.childAt(0).toInt(), 5);
  EXPECT_TRUE(root.childAt(2).isBad());
  EXPECT_TRUE(root.child("B").isBad());  // case-sensitive
}

TEST(XmlReader, TextKeepsInnerAndTrailingBlanksOnly) {
  const auto loaded = loadText("<r><t>  x y  </t></r>");
  EXPECT_EQ(loaded->document.root().child("t").value(), "x y  ");
}

// Text after a child replaces the text before it; the two runs are not joined.
TEST(XmlReader, LastTextRunWinsAroundChildren) {
  const auto loaded = loadText("<r>first<c>1</c>second</r>");
  EXPECT_EQ(loaded->document.root().value(), "second");
  EXPECT_EQ(loaded->document.root().child("c").toInt(), 1);
}

TEST(XmlReader, EmptyChildWithAttributePairs) {
  const auto loaded = loadText("<r><item a=\"1\" b=2/></r>");
  ASSERT_EQ(loaded->status, XmlDocument::kOk);
  const auto& attributes = loaded->document.root().child("item").attributes();
  ASSERT_EQ(attributes.size(), 2u);
  // Quotes stay part of the value: a="1" is stored as three characters, b=2 as one.
  EXPECT_EQ(attributes.at("a"), "\"1\"");
  EXPECT_EQ(attributes.at("b"), "2");
  EXPECT_EQ(loaded->document.root().child("item").value(), "");
}

TEST(XmlReader, SecondRootLeavesFirstUsable) {
  const auto loaded = loadText("<a><b>3</b></a><c><d>4</d></c>");
  EXPECT_EQ(loaded->status, XmlDocument::kSecondRoot);
  EXPECT_EQ(loaded->document.root().name(), "a");
  EXPECT_EQ(loaded->document.root().child("b").toInt(), 3);
}

// Conversion stops at the first character that doesn't fit, so -12abc gives -12 and abc gives 0.
// Too large a number is clamped: merely cutting 99999999999 to 32 bits would give 1215752191.
TEST(XmlReader, NumbersConvertLikeTheStandardConversions) {
  const auto loaded = loadText("<r><i>-12abc</i><f>2.5e1</f><n>abc</n><big>99999999999</big></r>");
  const XmlNode& root = loaded->document.root();
  EXPECT_EQ(root.child("i").toInt(), -12);
  EXPECT_FLOAT_EQ(root.child("f").toFloat(), 25.0f);
  EXPECT_EQ(root.child("n").toInt(), 0);
  EXPECT_EQ(root.child("big").toInt(), INT32_MAX);
}

// The reader pulls the file through a 512-byte buffer: files of exactly that
// size and files whose tokens straddle a refill must read the same.
TEST(XmlReader, BufferBoundariesDoNotChangeTheTree) {
  for (const size_t targetSize : {511u, 512u, 513u, 1024u, 1500u}) {
    const std::string head = "<root><value>";
    const std::string tail = "</value><last>42</last></root>";
    // Head and tail take 13 and 30 characters, so 512 leaves a body of 469. A target below 43
    // would wrap the unsigned subtraction.
    std::string body(targetSize - head.size() - tail.size(), 'x');
    const std::string text = head + body + tail;
    ASSERT_EQ(text.size(), targetSize);
    const auto loaded = loadText(text);
    ASSERT_EQ(loaded->status, XmlDocument::kOk) << targetSize;
    EXPECT_EQ(loaded->document.root().child("last").toInt(), 42) << targetSize;
    // substr returns the whole body when it is shorter than kMaxToken, so the line holds for cut
    // and uncut values alike.
    EXPECT_EQ(loaded->document.root().child("value").value(), body.substr(0, XmlDocument::kMaxToken)) << targetSize;
  }
}

// The end tag repeats all 300 characters and must still match the shortened name. Finding ok
// afterwards shows that the excess was consumed and not read as markup.
TEST(XmlReader, OverlongTokensAreCutNeverOverrun) {
  const std::string longName(300, 'n');
  const std::string longText(5000, 't');
  const std::string longAttributes(400, 'a');
  const auto loaded =
      loadText("<r><" + longName + " " + longAttributes + "=1>" + longText + "</" + longName + "><ok>1</ok></r>");
  ASSERT_EQ(loaded->status, XmlDocument::kOk);
  const XmlNode& cut = loaded->document.root().childAt(0);
  EXPECT_EQ(cut.name().size(), static_cast<size_t>(XmlDocument::kMaxToken));
  EXPECT_EQ(cut.value().size(), static_cast<size_t>(XmlDocument::kMaxToken));
  EXPECT_EQ(loaded->document.root().child("ok").toInt(), 1);
}

// The tags balance, so the depth alone is what makes this load fail.
TEST(XmlReader, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "<a>";
  for (int i = 0; i < 5000; ++i) text += "</a>";
  const auto loaded = loadText(text);
  EXPECT_EQ(loaded->status, XmlDocument::kNoRoot);
}

// In the second case the opener's own dashes must not count towards the end, or "<!-->" would
// close at once. The last case puts comments before, inside and after the root, one ending in an
// extra dash.
TEST(XmlReader, CommentRunsOnToItsOwnEndPastArrowsAndDashes) {
  // Whatever a comment holds before its "-->" is skipped, an element written in it too.
  struct Case {
    const char* text;
  } cases[] = {
      {"<r><!-- a -> <d>9</d> --><c>5</c></r>"},
      {"<r><!--> <d>9</d> --><c>5</c></r>"},
      {"<r><!-- a - > b -- <d>9</d> --><c>5</c></r>"},
      {"<!-- -> <d>9</d> --><r><c>5</c><!-- -> <d>9</d> ---></r><!-- -> <x>1</x> -->"},
  };
  for (const Case& c : cases) {
    const auto loaded = loadText(c.text);
    ASSERT_EQ(loaded->status, XmlDocument::kOk) << c.text;
    const XmlNode& root = loaded->document.root();
    // A comment ended too early would let d in as a second child.
    EXPECT_EQ(root.childCount(), 1u) << c.text;
    EXPECT_EQ(root.child("c").toInt(), 5) << c.text;
    EXPECT_TRUE(root.child("d").isBad()) << c.text;
  }
}

// Skipping to the next > instead would swallow "<c>" and leave "</c>" without a partner.
TEST(XmlReader, NonDashCommentOpenerIsSkippedBriefly) {
  // "<!x" consumes only the x; the element goes on.
  const auto loaded = loadText("<r><!x<c>5</c></r>");
  ASSERT_EQ(loaded->status, XmlDocument::kOk);
  EXPECT_EQ(loaded->document.root().child("c").toInt(), 5);
}

}  // namespace
