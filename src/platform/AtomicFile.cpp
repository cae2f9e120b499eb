/*
 * Replaces a file's contents through a table of file operations kept in one shared pointer. The
 * replacement fetches that table once and makes its system calls through it, while a single flag
 * gathers failures and decides whether the temporary file is renamed or removed.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {
// open is variadic, so it needs a wrapper to fit the table's three-argument pointer.
int sysOpen(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
long sysWrite(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }
int sysFsync(int fd) { return ::fsync(fd); }
int sysClose(int fd) { return ::close(fd); }
int sysRename(const char* from, const char* to) { return std::rename(from, to); }
int sysUnlink(const char* path) { return ::unlink(path); }

const FileOps kSystemOps{sysOpen, sysWrite, sysFsync, sysClose, sysRename, sysUnlink};
const FileOps* activeOps = &kSystemOps;

// "a/b.xml" gives "a", "/b.xml" gives "/" and a bare "b.xml" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

const FileOps& systemFileOps() { return kSystemOps; }
const FileOps& fileOps() { return *activeOps; }
// Only the pointer is kept, so the table must outlive its use.
void setFileOpsForTests(const FileOps* ops) { activeOps = ops ? ops : &kSystemOps; }

bool replaceFileAtomically(const std::string& path, const std::string& contents) {
  const FileOps& ops = fileOps();
  const std::string temporary = path + ".tmp";
  const int fd = ops.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  const char* data = contents.data();
  unsigned long left = contents.size();
  while (ok && left > 0) {
    const long written = ops.write(fd, data, left);
    // An interrupted call wrote nothing, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    // A write may be short: 4 of 10 bytes taken leaves 6, starting at offset 4.
    data += written;
    left -= static_cast<unsigned long>(written);
  }
  // Must precede the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (ok && ops.fsync(fd) != 0) ok = false;
  // Runs after a failure too, so the descriptor is not leaked.
  if (ops.close(fd) != 0) ok = false;
  if (ok && ops.rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ops.unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the new file is in place either way.
  const int dirFd = ops.open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd >= 0) {
    ops.fsync(dirFd);
    ops.close(dirFd);
  }
  return true;
}

}  // namespace platform
