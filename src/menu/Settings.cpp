/*
 * Converts between the settings document and SettingsFile, the record through which Settings
 * exchanges its values. Reading and writing both walk kSettingsRows and skip rows without an
 * element, and the bindings follow under their own group. SettingsWriter opens and closes groups
 * as the path changes, so the rows of one group must stand together or the group is written twice.
 */
#include "menu/Settings.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "xml/Xml.h"

namespace {
std::vector<std::string> splitGroup(std::string_view group) {
  std::vector<std::string> names;
  while (!group.empty()) {
    const size_t slash = group.find('/');
    names.emplace_back(group.substr(0, slash));
    // Without the npos case, slash + 1 would wrap to 0 and the loop would never end.
    group = slash == std::string_view::npos ? std::string_view{} : group.substr(slash + 1);
  }
  return names;
}

const XmlNode& groupNode(const XmlNode& root, const char* group) {
  const XmlNode* node = &root;
  for (const std::string& name : splitGroup(group)) node = &node->child(name);
  return *node;
}

// Writes the file's lines, opening and closing the groups as the rows pass
// from one to the next.
class SettingsWriter {
 public:
  // Call once, last: it closes the groups still open and moves the text out.
  std::string finish() {
    enterGroup("");
    out_ += "</settings>\n";
    return std::move(out_);
  }
  void value(const char* group, const char* element, int32_t value) {
    enterGroup(group);
    indent(open_.size() + 1);
    char line[96];
    std::snprintf(line, sizeof line, "<%s>%d</%s>\n", element, value, element);
    out_ += line;
  }

 private:
  void enterGroup(const char* group) {
    const std::vector<std::string> wanted = splitGroup(group);
    size_t shared = 0;
    while (shared < open_.size() && shared < wanted.size() && open_[shared] == wanted[shared]) ++shared;
    // Going from "controls/mouse" to "controls/keys", shared is 1: only mouse is closed and only
    // keys opened.
    while (open_.size() > shared) {
      indent(open_.size());
      out_ += "</" + open_.back() + ">\n";
      open_.pop_back();
    }
    for (size_t i = shared; i < wanted.size(); ++i) {
      open_.push_back(wanted[i]);
      indent(open_.size());
      out_ += "<" + wanted[i] + ">\n";
    }
  }
  void indent(size_t depth) { out_.append(depth, '\t'); }

  std::string out_ = "<settings>\n";
  std::vector<std::string> open_;  // the groups open, outermost first
};
}  // namespace

SettingsFile readSettingsFile(const XmlNode& root) {
  SettingsFile file;
  for (const SettingsRow& row : kSettingsRows) {
    if (!row.element) continue;
    const XmlNode& node = groupNode(root, row.group).child(row.element);
    // An absent element keeps its default and leaves its present flag false.
    if (node.isBad()) continue;
    file[row.slot] = node.toInt();
    file.present[static_cast<size_t>(row.slot)] = true;
  }
  // At most sixteen bindings, whatever the file holds.
  const XmlNode& keys = groupNode(root, kKeysGroup);
  // Bindings are matched by position; the children's names are not checked.
  for (uint32_t i = 0; i < keys.childCount() && i < kActionCount; ++i) file.bindings[i] = keys.childAt(i).toInt();
  return file;
}

std::string settingsFileText(const SettingsFile& file) {
  SettingsWriter writer;
  for (const SettingsRow& row : kSettingsRows)
    if (row.element) writer.value(row.group, row.element, file[row.slot]);
  for (const int32_t binding : file.bindings) writer.value(kKeysGroup, kKeyElement, binding);
  return writer.finish();
}

void Settings::takeFrom(const SettingsFile& file) {
  // values_ ends before kSoundVolume and uses the same slot numbers as the file's array, so the
  // volume and mouse values are left alone.
  for (size_t i = 0; i < values_.size(); ++i)
    if (static_cast<int>(i) != scoreDifficulty) values_[i] = file.values[i];
}

void Settings::putInto(SettingsFile& file) const {
  for (size_t i = 0; i < values_.size(); ++i)
    if (static_cast<int>(i) != scoreDifficulty) file.values[i] = values_[i];
}
