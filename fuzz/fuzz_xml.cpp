// The XML reader on arbitrary bytes: never reads or writes out of bounds,
// and every lookup on whatever tree results stays safe.
#include "FuzzInput.h"
#include "xml/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::writeInput(data, size, "input.xml");
  XmlDocument document;
  document.load(path);
  const XmlNode& root = document.root();
  // Walk the tree the way the game's readers do.
  for (uint32_t i = 0; i < root.childCount() + 1; ++i) {
    const XmlNode& child = root.childAt(i);
    (void)child.toInt();
    (void)child.toFloat();
    (void)child.child(child.name()).child("x").value();
    for (uint32_t k = 0; k < child.childCount(); ++k) (void)child.childAt(k).attributes().size();
  }
  return 0;
}
