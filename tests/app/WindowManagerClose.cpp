// The close a window manager sends, for MainLoopTest.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>

bool closeFromTheWindowManager() {
  SDL_SysWMinfo info;
  // SDL_GetWMInfo checks the version to learn which struct layout its caller was built with, so it
  // has to be filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return false;
  const Window window = info.info.x11.window;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  // XSendEvent only queues the request; closing this connection, separate from SDL's own, flushes
  // it to the server.
  XCloseDisplay(display);
  return sent != 0;
}
