#include "platform/ScoreServer.h"

#include <fstream>

#ifndef VEXA_SCORE_SERVER
#define VEXA_SCORE_SERVER "scores.vexa.invalid"
#endif

namespace platform {

std::string scoreServerAddress() {
  std::ifstream file("data/scoreserver.txt");
  std::string line;
  if (file && std::getline(file, line)) {
    // Only a plain host[:port] is accepted, so the file cannot smuggle a path or query into the URL.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const bool plain = !line.empty() &&
                       line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
                           std::string::npos;
    if (plain) return line;
  }
  return VEXA_SCORE_SERVER;
}

}  // namespace platform
