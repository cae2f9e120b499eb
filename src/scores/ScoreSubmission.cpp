/*
 * Sends one score as a single GET request and returns nothing, so the table cannot tell whether it
 * arrived.
 */
#include "scores/ScoreSubmission.h"

#include "platform/HttpClient.h"
#include "platform/ScoreServerAddress.h"

namespace ScoreSubmission {

void submit(const std::string& name, const int32_t score, const int32_t difficulty) {
  const std::string server = platform::scoreServerAddress();
  if (!platform::isConnected(server)) return;
  platform::httpGet(server, requestTarget(name, score, difficulty), kUserAgent);
}

}  // namespace ScoreSubmission
