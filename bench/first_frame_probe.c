/* Preloaded into the real vexa binary by the frame benchmark to time its
 * start-up. The splash draws with SDL_Flip, so the first SDL_GL_SwapBuffers is
 * the first menu frame: once the X server has it (XSync) the probe writes
 * "<CLOCK_MONOTONIC ns> <VmHWM kB>" to $VEXA_FIRST_FRAME_FILE and ends the
 * process at once. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): glibc's switch for RTLD_NEXT */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long peakResidentKb(void) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmHWM:", 6) == 0) {
      kb = strtol(line + 6, NULL, 10);
      break;
    }
  }
  fclose(status);
  return kb;
}

void SDL_GL_SwapBuffers(void) {
  static void (*real)(void) = NULL;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
  if (real) real();
  /* Looked up at run time so the probe links nothing of its own. */
  void* (*currentDisplay)(void) = NULL;
  int (*sync)(void*, int) = NULL;
  *(void**)&currentDisplay = dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay");
  *(void**)&sync = dlsym(RTLD_DEFAULT, "XSync");
  void* display = currentDisplay ? currentDisplay() : NULL;
  if (display && sync) sync(display, 0);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = getenv("VEXA_FIRST_FRAME_FILE");
  FILE* out = path ? fopen(path, "w") : NULL;
  if (out) {
    fprintf(out, "%lld %ld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, peakResidentKb());
    fclose(out);
  }
  _exit(0);
}
