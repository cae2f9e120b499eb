#pragma once
// The game's own small XML reader: nested elements, text, attribute text,
// comments and a leading processing instruction. No entities, no validation
// beyond tag nesting. Lookups never fail: a miss yields the document's
// "BAD NODE" placeholder, so callers chain lookups and convert the text.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class XmlNode {
 public:
  enum Kind : int32_t { kElement = 1, kPlaceholder = 2 };

  XmlNode(const XmlNode* placeholder, Kind kind, std::string name);
  ~XmlNode();
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // The last child of that name (exact, case-sensitive), or the placeholder.
  const XmlNode& child(const std::string& name) const;
  // The child at that position in document order, or the placeholder.
  const XmlNode& childAt(uint32_t index) const;
  uint32_t childCount() const { return static_cast<uint32_t>(children_.size()); }

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  bool isBad() const { return kind_ == kPlaceholder; }
  // The value as a decimal integer or float; "BAD NODE" and other text give 0.
  int32_t toInt() const;
  float toFloat() const;
  const std::map<std::string, std::string>& attributes() const { return attributes_; }

 private:
  friend class XmlDocument;
  const XmlNode* placeholder_;
  Kind kind_;
  std::string name_;
  std::string value_;
  std::map<std::string, const XmlNode*> childrenByName_;  // last child of each name; not owning
  std::map<std::string, std::string> attributes_;
  std::vector<std::unique_ptr<XmlNode>> children_;
};

class XmlDocument {
 public:
  // Results of load.
  enum Status : int32_t {
    kOk = 0,
    kCannotOpen = 1,
    kReadFailed = 2,
    kNoRoot = 4,      // no root element, or malformed/ended inside it: the root stays empty
    kSecondRoot = 6,  // a second top-level element; the first root stays usable
  };
  // Names, text runs and attribute texts are kept to this many bytes; longer
  // tokens are cut (the rest of the token is skipped), never overrun.
  static constexpr int kMaxToken = 99;
  // Deeper nesting fails the element rather than exhausting the stack.
  static constexpr int kMaxDepth = 200;

  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Reads the file (once per document). The tree hangs under root().
  Status load(const std::string& path);
  // The root element, or the placeholder when there is none.
  const XmlNode& root() const { return rootNode_ ? *rootNode_ : *badNode_; }

 private:
  class Reader;
  std::unique_ptr<XmlNode> rootNode_;
  std::unique_ptr<XmlNode> badNode_;
};
