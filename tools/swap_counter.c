/* Preloaded into the game by tools/memcheck_binary.py. Under valgrind a frame
 * takes seconds, and the game reads held keys and buttons once per frame, so
 * the driver must know when frames pass: after each SDL_GL_SwapBuffers the
 * number of swaps so far is written, as decimal text, over the start of
 * $VEXA_SWAP_FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void SDL_GL_SwapBuffers(void) {
  static void (*real)(void) = NULL;
  static unsigned long swaps = 0;
  static int fd = -2;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
  if (real) real();
  if (fd == -2) {
    const char* path = getenv("VEXA_SWAP_FILE");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
  }
  if (fd < 0) return;
  char text[32];
  /* Fixed width, so a shorter number never leaves digits of a longer one. */
  const int length = snprintf(text, sizeof text, "%20lu\n", ++swaps);
  if (length > 0 && pwrite(fd, text, (size_t)length, 0) != length) {
    close(fd);
    fd = -1;
  }
}
