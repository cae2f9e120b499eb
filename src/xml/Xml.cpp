#include "xml/Xml.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

XmlNode::XmlNode(const XmlNode* placeholder, Kind kind, std::string name)
    : placeholder_(placeholder ? placeholder : this), kind_(kind), name_(std::move(name)) {}

XmlNode::~XmlNode() {
  // Last child first, as the tree was built.
  while (!children_.empty()) children_.pop_back();
}

const XmlNode& XmlNode::child(const std::string& name) const {
  const auto found = childrenByName_.find(name);
  return found == childrenByName_.end() ? *placeholder_ : *found->second;
}

const XmlNode& XmlNode::childAt(uint32_t index) const {
  return index < children_.size() ? *children_[index] : *placeholder_;
}

int32_t XmlNode::toInt() const {
  // atoi's behaviour without its undefined overflow: out-of-range values saturate.
  const long long parsed = std::strtoll(value_.c_str(), nullptr, 10);
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(parsed);
}

float XmlNode::toFloat() const { return std::strtof(value_.c_str(), nullptr); }

namespace {

// Pulls bytes from a file through a 512-byte buffer.
class FileSource {
 public:
  explicit FileSource(FILE* file) : file_(file) {}
  // -1 once the input is exhausted (or a read fails).
  int next() {
    if (position_ == filled_) {
      if (exhausted_) return -1;
      filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
      position_ = 0;
      if (filled_ == 0) {
        exhausted_ = true;
        failed_ = std::ferror(file_) != 0;
        return -1;
      }
    }
    return buffer_[position_++];
  }
  bool failed() const { return failed_; }

 private:
  FILE* file_;
  unsigned char buffer_[512];
  size_t position_ = 0;
  size_t filled_ = 0;
  bool exhausted_ = false;
  bool failed_ = false;
};

bool isBlank(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// A token area: keeps at most kMaxToken bytes and silently drops the rest.
class Token {
 public:
  void clear() { length_ = 0; }
  void push(int c) {
    if (length_ < XmlDocument::kMaxToken) bytes_[length_++] = static_cast<char>(c);
  }
  std::string str() const { return std::string(bytes_, length_); }
  bool equals(const std::string& other) const {
    return other.size() == length_ && other.compare(0, length_, bytes_, length_) == 0;
  }

 private:
  char bytes_[XmlDocument::kMaxToken + 1];
  size_t length_ = 0;
};

}  // namespace

class XmlDocument::Reader {
 public:
  Reader(FileSource& source, const XmlNode* placeholder) : source_(source), placeholder_(placeholder) {}

  // Reads the top level; fills root and returns the status.
  Status readDocument(std::unique_ptr<XmlNode>& root) {
    int c = source_.next();
    if (c < 0) return source_.failed() ? kReadFailed : kNoRoot;
    for (;;) {
      while (c >= 0 && c != '<') c = source_.next();
      if (c < 0) break;
      c = source_.next();
      if (c < 0) break;
      if (c == '!') {
        skipComment();
        c = source_.next();
        continue;
      }
      if (c == '?') {
        c = source_.next();
        continue;
      }
      if (root) return kSecondRoot;
      names_.clear();
      names_.push(c);
      while ((c = source_.next()) >= 0 && c != '/' && c != '>') names_.push(c);
      if (c < 0) return kNoRoot;
      root = readElement(names_.str(), 0);
      if (!root) return kNoRoot;
      c = source_.next();
    }
    return root ? kOk : kNoRoot;
  }

 private:
  // After "<!": a proper comment runs to "-->"; anything else consumes up to
  // and including the first byte that is not '-' (at most two bytes).
  void skipComment() {
    int c = source_.next();
    if (c != '-') return;
    c = source_.next();
    if (c != '-') return;
    int dashes = 0;
    while ((c = source_.next()) >= 0) {
      if (c == '>' && dashes >= 2) return;
      dashes = c == '-' ? dashes + 1 : 0;
    }
  }

  // Reads an element whose start tag has been consumed; null on failure.
  std::unique_ptr<XmlNode> readElement(const std::string& name, int depth) {
    if (depth > kMaxDepth) return nullptr;
    auto node = std::make_unique<XmlNode>(placeholder_, XmlNode::kElement, name);
    int c = source_.next();
    for (;;) {
      if (c < 0) return nullptr;
      if (isBlank(c)) {
        c = source_.next();
        continue;
      }
      if (c == '<') {
        c = source_.next();
        if (c < 0) return nullptr;
        if (c == '!') {
          skipComment();
          c = source_.next();
          continue;
        }
        if (c == '/') {
          names_.clear();
          while ((c = source_.next()) >= 0 && c != '>') names_.push(c);
          if (c < 0 || !names_.equals(node->name_)) return nullptr;
          return node;
        }
        if (!readChild(*node, c, depth)) return nullptr;
        c = source_.next();
        continue;
      }
      // A text run: this byte (even a '>') and the bytes up to the next '<' or
      // '>'; the last run wins and the terminator is dispatched next.
      texts_.clear();
      texts_.push(c);
      while ((c = source_.next()) >= 0 && c != '<' && c != '>') texts_.push(c);
      if (c < 0) return nullptr;
      node->value_ = texts_.str();
    }
  }

  // A child's start tag beginning with byte `first`; false fails the parent.
  bool readChild(XmlNode& parent, int first, int depth) {
    names_.clear();
    names_.push(first);
    int c;
    while ((c = source_.next()) >= 0 && c != ' ' && c != '/' && c != '>') names_.push(c);
    if (c < 0) return false;
    const std::string childName = names_.str();
    attributeText_.clear();
    if (c == ' ') {
      while ((c = source_.next()) >= 0 && c != '/' && c != '>') attributeText_.push(c);
      if (c < 0) return false;
    }
    const std::string attributes = attributeText_.str();
    std::unique_ptr<XmlNode> child;
    if (c == '/') {
      if (source_.next() != '>') return false;
      child = std::make_unique<XmlNode>(placeholder_, XmlNode::kElement, childName);
    } else {
      child = readElement(childName, depth + 1);
      if (!child) return false;
    }
    splitAttributes(attributes, *child);
    parent.childrenByName_[child->name_] = child.get();
    parent.children_.push_back(std::move(child));
    return true;
  }

  void splitAttributes(const std::string& text, XmlNode& node) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
      while (i < n && isBlank(static_cast<unsigned char>(text[i]))) ++i;
      if (i == n) return;
      std::string name;
      while (i < n && text[i] != '=' && !isBlank(static_cast<unsigned char>(text[i]))) name += text[i++];
      while (i < n && text[i] != '=') ++i;  // after a blank, bytes up to '=' are ignored
      if (i == n) return;                   // a name without '=' is dropped
      ++i;
      while (i < n && isBlank(static_cast<unsigned char>(text[i]))) ++i;
      std::string value;
      while (i < n && !isBlank(static_cast<unsigned char>(text[i]))) value += text[i++];
      values_.clear();
      for (const char ch : value) values_.push(static_cast<unsigned char>(ch));
      node.attributes_[name] = values_.str();
    }
  }

  FileSource& source_;
  const XmlNode* placeholder_;
  Token names_;          // element, end-tag and attribute names
  Token texts_;          // text runs
  Token values_;         // attribute values
  Token attributeText_;  // the attribute text of one start tag
};

XmlDocument::XmlDocument() : badNode_(std::make_unique<XmlNode>(nullptr, XmlNode::kPlaceholder, "BAD NODE")) {
  badNode_->value_ = "BAD NODE";
}

XmlDocument::~XmlDocument() = default;

XmlDocument::Status XmlDocument::load(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return kCannotOpen;
  FileSource source(file);
  Reader reader(source, badNode_.get());
  std::unique_ptr<XmlNode> root;
  const Status status = reader.readDocument(root);
  std::fclose(file);
  rootNode_ = std::move(root);
  return status;
}
