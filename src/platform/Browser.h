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

// How an opener that openInBrowser started has fared so far.
enum class OpenerOutcome { Running, Succeeded, Failed };
// Collects the opener if it has ended: Failed, with the reason in `why`,
// when it ended with a failure status (xdg-open found no browser, say) or
// by a signal. One that is no longer our child counts as Succeeded.
OpenerOutcome openerOutcome(pid_t pid, std::string& why);

}  // namespace platform
