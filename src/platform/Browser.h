#pragma once
// Opening a web address in the user's browser, through xdg-open.
#include <sys/types.h>
#include <string>

namespace platform {

// Starts `xdg-open url` as a child process (found on PATH, given the address
// as one argument, never through a shell) and returns at once with its
// process id, or -1 when it could not be started, with the reason in `why`
// (xdg-open not installed, say). Finished openers are collected on later calls.
pid_t openInBrowser(const std::string& url, std::string& why);

}  // namespace platform
