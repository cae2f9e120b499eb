#pragma once
// The side panel beside the play area (score, level, life bar, next-shape
// preview) and the queue of on-screen text, drawn once per frame.
#include <cstdint>

class Sidebar {
 public:
  static Sidebar& instance();
  static Sidebar* existing();
  static void destroy();

  Sidebar();
  ~Sidebar();
  Sidebar(const Sidebar&) = delete;
  Sidebar& operator=(const Sidebar&) = delete;

  // Panel lists and the bitmap font for a window of that size; after every video mode.
  void build(int32_t width, int32_t height);
  void draw(bool menuMode);
  // Queues a text at (x, y) of the 640 x 480 text space; at most 255 characters.
  void print(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Draws the queue, newest first, and empties it.
  void flushText();

  uint32_t flags = 0;  // bit 0: show the frame rate
};
