#include "FuzzInput.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace fuzzing {
namespace {
std::string madeFolder;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Fork mode starts a process per job; each would otherwise leave its folder behind.
void removeScratchFolder() {
  if (!madeFolder.empty()) nftw(madeFolder.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}
}  // namespace

const std::string& scratchFolder() {
  static const std::string folder = [] {
    // Memory-backed when the machine has it: every input is written to a file and read back.
    char inMemory[] = "/dev/shm/vexa-fuzz-XXXXXX";
    char onDisk[] = "/tmp/vexa-fuzz-XXXXXX";
    const char* made = mkdtemp(inMemory);
    if (!made) made = mkdtemp(onDisk);
    std::string path = made ? made : "/tmp";
    if (made) {
      madeFolder = path;
      std::atexit(removeScratchFolder);
    }
    if (chdir(path.c_str()) != 0) std::perror("chdir");
    return path;
  }();
  return folder;
}

std::string writeInput(const uint8_t* data, size_t size, const char* name) {
  std::string path = scratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

}  // namespace fuzzing
