#pragma once
// What the game needs of the operating system, implemented for Linux/X11.
// Callers never see platform conditionals.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Folder of the running executable (from /proc/self/exe, cut at the last '/'),
// of any length; empty when the system cannot give it.
std::string executableFolder();
// Makes the executable's folder the working directory; false when it could not.
bool enterExecutableFolder();

// The process-wide lock that guards the runtime log.
std::mutex& logLock();

void sleepMs(unsigned milliseconds);

// Picks SDL's X11 video driver unless the user chose one: the game needs GL,
// which SDL's text-mode fall-backs (caca, aalib) cannot give.
void preferX11Video();
// Starts SDL's video subsystem again after it was shut down. SDL 1.2 on X11
// often fails to reopen the display right after closing it; a few short
// retries always got through in our runs. False when it never came back.
bool restartVideo();

// Hands memory the process has freed back to the system. Called after a
// video mode change, when the old context's textures and lists (tens of MB)
// have just been released.
void releaseFreedMemory();

// Desktop size in pixels (the X screen the game window lives on); false when unknown.
bool desktopSize(int& width, int& height);
// Moves the game window (found through SDL's window-manager info) so that its
// outer frame sits at (x, y). False, with nothing done, without an X11 window.
bool moveGameWindow(int x, int y, int width, int height);
// Moves and sizes the X window `window` on SDL's display. A window id of 0,
// or one the server does not know, is refused (false) and never ends the
// process, as a refused X request otherwise would.
bool moveWindow(unsigned long window, int x, int y, int width, int height);

// Gives the game's window the title a window manager shows for it minimised
// (WM_ICON_NAME). SDL 1.2 sets it from SDL_WM_SetCaption; sdl12-compat keeps
// that title to itself, SDL2 having none.
void setIconTitle(const char* title);

// Where the pointer is on the screen the game window lives on; false
// without an X11 window to ask through.
bool pointerOnScreen(int& x, int& y);

// A key held down reaches the game as one press until it is let go. X
// repeats a held key as releases and presses; SDL takes a pair for a repeat
// only when both have arrived, and a pair split between two reads of the
// connection came through as a new press (a held F1 switched the mode again
// about once a second). Asked of the X connection of each new window.
void reportHeldKeysOnce();

// File names in `folder` that match the shell wildcard `pattern`, in name
// order; empty for a missing folder.
std::vector<std::string> listDirectory(const std::string& folder, const std::string& pattern);

}  // namespace platform
