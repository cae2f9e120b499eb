// Loading scores.xml on arbitrary bytes: whatever the file holds, the table
// comes out with ten readable places per difficulty, and once the game has
// written it back, the next start reads the very same table (a table the
// game accepted must never turn into the defaults on the way through a save).
#include <cstdlib>

#include "FuzzInput.h"
#include "platform/Folders.h"
#include "scores/HighScoreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::writeInput(data, size, platform::ownFilePath(platform::OwnFile::Scores).c_str());
  const HighScoreTable loaded;
  for (int32_t d = 0; d < HighScoreTable::kDifficulties; ++d) {
    for (int32_t place = 0; place < HighScoreTable::kPlaces; ++place) {
      volatile size_t sink = loaded.entry(d, place).name.size();
      (void)sink;
    }
    (void)loaded.qualifies(d, 0);
  }
  const std::string saved = loaded.fileText();
  fuzzing::writeInput(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                      platform::ownFilePath(platform::OwnFile::Scores).c_str());
  const HighScoreTable reread;
  if (reread.fileText() != saved) std::abort();
  return 0;
}
