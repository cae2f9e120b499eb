// The shipped sounds, decoded with libvorbisfile (the decoder under the
// game's mixer): format, length, headroom and clean ends of every file, a
// seamless wrap for the looped magnet sample, and a load through SDL_mixer.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Decoded {
  bool opened = false;
  bool readError = false;
  long rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved

  std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
  double seconds() const { return rate > 0 ? double(frames()) / double(rate) : 0.0; }
  float at(std::size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

Decoded decodeFile(const std::string& path) {
  Decoded out;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) {
    return out;
  }
  out.opened = true;
  const vorbis_info* info = ov_info(&file, -1);
  out.rate = info->rate;
  out.channels = info->channels;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      out.readError = true;
      break;
    }
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < out.channels; ++c) {
        out.samples.push_back(pcm[c][i]);
      }
    }
  }
  ov_clear(&file);
  return out;
}

// Each file is decoded once for all the checks on it.
const Decoded& decoded(const char* path) {
  static std::map<std::string, Decoded> cache;
  auto it = cache.find(path);
  if (it == cache.end()) {
    it = cache.emplace(path, decodeFile(path)).first;
  }
  return it->second;
}

float maxAbs(const Decoded& d, std::size_t firstFrame, std::size_t endFrame) {
  float m = 0.0f;
  for (std::size_t f = firstFrame; f < endFrame && f < d.frames(); ++f) {
    for (int c = 0; c < d.channels; ++c) {
      m = std::max(m, std::fabs(d.at(f, c)));
    }
  }
  return m;
}

// How the game plays a file: a sample once, a sample looped, or a music stream.
enum class Kind { kOnce, kLoop, kMusic };

struct SoundCase {
  const char* label;
  const char* path;
  double minSeconds;
  double maxSeconds;
  Kind kind;
};

// The lower bounds of the short effects only catch an empty or truncated file.
const SoundCase kSounds[] = {
    {"click", "data/sounds/click.ogg", 0.02, 0.15, Kind::kOnce},
    {"hit", "data/sounds/hit.ogg", 0.1, 0.6, Kind::kOnce},
    {"miss", "data/sounds/miss.ogg", 0.1, 0.8, Kind::kOnce},
    {"aligned", "data/sounds/aligned.ogg", 0.1, 0.5, Kind::kOnce},
    {"drop", "data/sounds/drop.ogg", 0.5, 2.0, Kind::kLoop},
    {"levelup", "data/sounds/levelup.ogg", 1.0, 3.0, Kind::kOnce},
    {"gameoverman", "data/sounds/gameoverman.ogg", 1.0, 2.5, Kind::kOnce},
    {"multihit", "data/sounds/multihit.ogg", 0.1, 1.0, Kind::kOnce},
    {"clickmenu", "data/sounds/clickmenu.ogg", 0.02, 0.2, Kind::kOnce},
    {"changemenu", "data/sounds/changemenu.ogg", 0.1, 0.5, Kind::kOnce},
    {"highlightmenu", "data/sounds/highlightmenu.ogg", 0.02, 0.12, Kind::kOnce},
    {"menu", "data/sounds/menu.ogg", 60.0, 120.0, Kind::kMusic},
    {"artofastonishment", "data/sounds/music/_01 - artofastonishment.ogg", 90.0, 180.0, Kind::kMusic},
    {"twanged", "data/sounds/music/_02 - twanged.ogg", 90.0, 180.0, Kind::kMusic},
    {"gorilla", "data/sounds/music/_03 - gorilla.ogg", 90.0, 180.0, Kind::kMusic},
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.path; }

std::vector<SoundCase> playedOnce() {
  std::vector<SoundCase> out;
  for (const SoundCase& c : kSounds) {
    if (c.kind != Kind::kLoop) {
      out.push_back(c);
    }
  }
  return out;
}

const float kCeiling = std::pow(10.0f, -1.0f / 20.0f);  // -1 dBFS
const float kSilent = 0.01f;                            // -40 dBFS: no audible step

class SoundFile : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, DecodesAsStereo44100WithinItsLength) {
  const Decoded& d = decoded(GetParam().path);
  ASSERT_TRUE(d.opened) << GetParam().path;
  EXPECT_FALSE(d.readError);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 2);
  EXPECT_GE(d.seconds(), GetParam().minSeconds);
  EXPECT_LE(d.seconds(), GetParam().maxSeconds);
}

TEST_P(SoundFile, PeaksStayAtOrBelowMinusOneDbfs) {
  const Decoded& d = decoded(GetParam().path);
  ASSERT_TRUE(d.opened && d.frames() > 0) << GetParam().path;
  EXPECT_LE(maxAbs(d, 0, d.frames()), kCeiling);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundFile, ::testing::ValuesIn(kSounds),
                         [](const auto& test) { return std::string(test.param.label); });

// Samples played once and the tunes; the loop wraps instead (see DropLoop).
class PlayedOnce : public ::testing::TestWithParam<SoundCase> {};

TEST_P(PlayedOnce, StartsAndEndsInSilence) {
  const Decoded& d = decoded(GetParam().path);
  ASSERT_TRUE(d.opened && d.frames() > 1000) << GetParam().path;
  const std::size_t ms = std::size_t(d.rate / 1000);
  EXPECT_LE(maxAbs(d, 0, ms), kSilent) << "click at the start";
  EXPECT_LE(maxAbs(d, d.frames() - 10 * ms, d.frames()), kSilent) << "cut at the end";
}

INSTANTIATE_TEST_SUITE_P(Sounds, PlayedOnce, ::testing::ValuesIn(playedOnce()),
                         [](const auto& test) { return std::string(test.param.label); });

// The game's own loader: samples decode to exactly the frames libvorbisfile
// sees (the files are already in the mixer's format, so nothing is resampled),
// and every tune opens as a music stream.
TEST(Mixer, LoadsEverySampleAndTune) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096), 0) << Mix_GetError();
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.path);
    if (c.kind != Kind::kMusic) {
      Mix_Chunk* chunk = Mix_LoadWAV(c.path);
      EXPECT_NE(chunk, nullptr) << Mix_GetError();
      if (chunk != nullptr) {
        EXPECT_EQ(std::size_t(chunk->alen), decoded(c.path).frames() * 4);
        Mix_FreeChunk(chunk);
      }
    } else {
      Mix_Music* music = Mix_LoadMUS(c.path);
      EXPECT_NE(music, nullptr) << Mix_GetError();
      if (music != nullptr) {
        Mix_FreeMusic(music);
      }
    }
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The mixer loops drop.ogg end to start. Across the wrap the wave must move
// like it does anywhere else: its step and its bend (second difference, which
// a joined-up but kinked or cut wave shows at once) no bigger than the
// sound's own 99th percentile.
TEST(DropLoop, WrapsWithoutAStep) {
  const Decoded& d = decoded("data/sounds/drop.ogg");
  ASSERT_TRUE(d.opened && d.frames() > 1000);
  const std::size_t n = d.frames();
  const auto percentile99 = [](std::vector<float> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 99 / 100];
  };
  for (int c = 0; c < d.channels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const auto x = [&](std::size_t f) { return d.at(f % n, c); };  // the looped wave
    std::vector<float> steps;
    std::vector<float> bends;
    for (std::size_t f = 2; f < n; ++f) {
      steps.push_back(std::fabs(x(f) - x(f - 1)));
      bends.push_back(std::fabs(x(f) - 2.0f * x(f - 1) + x(f - 2)));
    }
    const float wrapStep = std::fabs(x(n) - x(n - 1));
    const float wrapBend =
        std::max(std::fabs(x(n) - 2.0f * x(n - 1) + x(n - 2)), std::fabs(x(n + 1) - 2.0f * x(n) + x(n - 1)));
    EXPECT_LE(wrapStep, 0.1f);
    EXPECT_LE(wrapStep, percentile99(steps));
    EXPECT_LE(wrapBend, percentile99(bends));
  }
}

}  // namespace
