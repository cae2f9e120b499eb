#pragma once
// Replacing a file so that a crash or a full disk never leaves it truncated:
// write a temporary file in the same folder, flush, fsync, rename over the
// target, fsync the folder. A failure at any step leaves the old file intact.
#include <string>

namespace platform {

// The file operations used by the replacement; tests swap them to inject faults.
struct FileOps {
  int (*open)(const char* path, int flags, int mode);
  long (*write)(int fd, const void* data, unsigned long size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

const FileOps& systemFileOps();
// The operations in force (the system's unless a test installed others).
const FileOps& fileOps();
void setFileOpsForTests(const FileOps* ops);  // null restores the system's

// True when `path` now holds exactly `contents`.
bool replaceFileAtomically(const std::string& path, const std::string& contents);

}  // namespace platform
