#include "FuzzInput.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace fuzzing {

const std::string& scratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/vexa-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    std::string path = made ? made : "/tmp";
    if (chdir(path.c_str()) != 0) std::perror("chdir");
    return path;
  }();
  return folder;
}

std::string writeInput(const uint8_t* data, size_t size, const char* name) {
  const std::string path = scratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

}  // namespace fuzzing
