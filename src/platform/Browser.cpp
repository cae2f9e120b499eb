#include "platform/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Openers started earlier and not yet collected; xdg-open may outlive the
// call by a long time (some desktops keep it until the browser closes), so
// it is never waited for, only reaped once it has ended.
std::vector<pid_t>& runningOpeners() {
  static std::vector<pid_t> pids;
  return pids;
}

void reapFinishedOpeners() {
  std::vector<pid_t>& pids = runningOpeners();
  for (size_t i = 0; i < pids.size();) {
    int status = 0;
    const pid_t result = waitpid(pids[i], &status, WNOHANG);
    if (result == 0) {
      ++i;
    } else {
      // Ended, or no longer our child (someone else reaped it).
      pids[i] = pids.back();
      pids.pop_back();
    }
  }
}

}  // namespace

pid_t openInBrowser(const std::string& url, std::string& why) {
  reapFinishedOpeners();
  std::string program = "xdg-open";
  std::string argument = url;
  char* const argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error == ENOENT) {
    why = "xdg-open was not found on PATH (Debian's package xdg-utils installs it)";
    return -1;
  }
  if (error != 0) {
    why = "xdg-open could not be started: " + std::string(std::strerror(error));
    return -1;
  }
  runningOpeners().push_back(pid);
  return pid;
}

OpenerOutcome openerOutcome(pid_t pid, std::string& why) {
  std::vector<pid_t>& pids = runningOpeners();
  const auto known = std::find(pids.begin(), pids.end(), pid);
  if (known == pids.end()) return OpenerOutcome::Succeeded;
  int status = 0;
  const pid_t result = waitpid(pid, &status, WNOHANG);
  if (result == 0) return OpenerOutcome::Running;
  pids.erase(known);
  if (result < 0) return OpenerOutcome::Succeeded;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return OpenerOutcome::Succeeded;
  if (WIFEXITED(status)) {
    // xdg-open's own statuses: 3 a tool it needs (a browser) was not found, 4 the action failed.
    const int code = WEXITSTATUS(status);
    why = "xdg-open ended with status " + std::to_string(code) +
          (code == 3   ? " (it found no browser)"
           : code == 4 ? " (the browser could not open the page)"
                       : "");
  } else {
    why = "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return OpenerOutcome::Failed;
}

}  // namespace platform
