#pragma once
// Where scores are sent and the web score pages live: host[:port], from the
// build's default (VEXA_SCORE_SERVER, under the reserved .invalid domain
// until a real server exists), overridden by the first line of
// data/scoreserver.txt when that file is present.
#include <string>

namespace platform {
std::string scoreServerAddress();
}
