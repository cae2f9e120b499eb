#include "platform/SoundLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {
namespace {

// ALSA's snd_lib_error_handler_t and snd_lib_error_set_handler, declared
// here: the game does not link ALSA, it only reaches the copy SDL loads.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

std::atomic<SoundLibraryLineSink> lineSink{nullptr};

void passOn(const char* /*file*/, int /*line*/, const char* function, int err, const char* format, ...) {
  const SoundLibraryLineSink sink = lineSink.load();
  if (!sink || !format) return;
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const std::string line = std::string("ALSA: ") + (function ? function : "?") + ": " + message +
                           (err != 0 ? " (error " + std::to_string(err) + ")" : "");
  sink(line.c_str());
}

}  // namespace

bool routeSoundLibraryMessages(SoundLibraryLineSink sink) {
  // Kept loaded for the rest of the run: the handler is ALSA's state, and SDL
  // opening and closing its audio must not unload the library under it.
  static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  const auto setHandler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (!setHandler) return false;
  lineSink = sink;
  return setHandler(passOn) == 0;
}

}  // namespace platform
