// Reading user.xml on arbitrary bytes: whatever the file holds, the values
// come out without touching memory they should not.
#include "FuzzInput.h"
#include "menu/Settings.h"
#include "xml/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::writeInput(data, size, "user.xml");
  XmlDocument document;
  document.load(path);
  const SettingsFile values = readSettingsFile(document.root());
  volatile int32_t sink =
      values[kWindowWidth] + values.bindings[15] + static_cast<int32_t>(settingsFileText(values).size());
  (void)sink;
  return 0;
}
