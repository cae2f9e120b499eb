// test_record_replay: records one game with the rules library, as the game
// records it, and writes the replay file's bytes to stdout, for the tests
// that send real replays to a real server. Arguments, each KEY=VALUE:
//   seed=HEX (16 hex digits; default 1), token=TEXT (the server's seed token;
//   default none), difficulty=N, frame-ms=N (each frame's step; default 16),
//   game-ms=N (the game is cut off there unless it ended; default its end),
//   player=bot|idle (the cube bot, or no input: the game is lost soon).
// And what a forger would change before sending it: raise-claim=N (the
// claimed score N higher), turn-at=FRAME (a turn key held in that frame
// besides what was played), rules=N (the rules version it names).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "game/Game.h"
#include "game/ReplayFile.h"
#include "game/ShapeData.h"
#include "support/CubeBot.h"

int main(const int argc, char** const argv) {
  GameSetup setup;
  setup.seed = 1;
  std::string player = "bot";
  uint16_t frameMs = 16;
  uint64_t gameMs = ~uint64_t{0};
  int32_t raiseClaim = 0;
  int64_t turnAt = -1;
  int64_t rules = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string key(argument.substr(0, equals));
    const std::string value(equals == std::string_view::npos ? "" : argument.substr(equals + 1));
    if (key == "seed")
      setup.seed = std::strtoull(value.c_str(), nullptr, 16);
    else if (key == "token")
      setup.seedToken = value;
    else if (key == "difficulty")
      setup.difficulty = std::atoi(value.c_str());
    else if (key == "frame-ms")
      frameMs = static_cast<uint16_t>(std::atoi(value.c_str()));
    else if (key == "game-ms")
      gameMs = std::strtoull(value.c_str(), nullptr, 10);
    else if (key == "player")
      player = value;
    else if (key == "raise-claim")
      raiseClaim = std::atoi(value.c_str());
    else if (key == "turn-at")
      turnAt = std::atoll(value.c_str());
    else if (key == "rules")
      rules = std::atoll(value.c_str());
    else {
      std::fprintf(stderr, "test_record_replay: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const char* const source = std::getenv("VEXA_SOURCE_DIR");
  std::ifstream file(std::string(source ? source : ".") + "/data/objects.dat", std::ios::binary);
  const std::string objects((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ShapeDataRead shapes = readShapeData(objects);
  if (objects.empty() || !shapes.error.empty()) {
    std::fprintf(stderr, "test_record_replay: cannot read data/objects.dat: %s\n", shapes.error.c_str());
    return 1;
  }
  setup.shapes = std::make_shared<const std::vector<ShapeGeometry>>(std::move(shapes.shapes));
  setup.dataHash = shapeDataHash(objects);
  Game game(setup);
  while (game.phase() != GamePhase::kGameOver && game.clockMs() < gameMs)
    game.advance(frameMs, player == "idle" ? FrameInput{} : cube_bot::input(game));
  Replay record = game.finishedRecord();
  record.score += raiseClaim;
  if (turnAt >= 0 && static_cast<size_t>(turnAt) < record.frames.size())
    record.frames[static_cast<size_t>(turnAt)].input.held ^= kHeldTurnXPlus;
  if (rules >= 0) record.rulesVersion = static_cast<uint32_t>(rules);
  const std::string bytes = encodeReplay(record);
  if (bytes.empty()) {
    std::fprintf(stderr, "test_record_replay: the record breaks the file's rules\n");
    return 1;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fprintf(stderr, "score %d level %d game-ms %llu frames %zu\n", record.score, record.level,
               static_cast<unsigned long long>(game.clockMs()), record.frames.size());
  return 0;
}
