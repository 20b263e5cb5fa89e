#include "platform/window/x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace flagshow::x11 {

namespace {

// A libX11 function, from the library SDL is about to load (or has loaded) itself.
template <typename F>
F* function(const char* name) {
  static void* const lib = dlopen("libX11.so.6", RTLD_LAZY);
  return lib ? reinterpret_cast<F*>(dlsym(lib, name)) : nullptr;
}

int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

int on_display_lost(Display*) {
  static const char msg[] = "flagshow: lost the connection to the display\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, msg, sizeof msg - 1);
  _exit(1);
}

bool on_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// The window's X display and id; false when it has none.
bool x11_window(SDL_Window* w, Display** d, Window* id) {
  if (!on_x11()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *d = info.info.x11.display;
  *id = info.info.x11.window;
  return true;
}

}  // namespace

void quiet_errors() {
  if (auto set = function<decltype(XSetErrorHandler)>("XSetErrorHandler")) set(ignore_error);
}

void end_on_display_loss() {
  if (!on_x11()) return;
  if (auto set = function<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler")) set(on_display_lost);
}

bool direct_rendering(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id)) return true;
  auto query = function<decltype(XQueryExtension)>("XQueryExtension");
  if (!query) return true;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query(d, name, &opcode, &event, &error)) return true;
  }
  return false;
}

void watch_destruction() {
  if (on_x11()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool destroyed(const SDL_Event& ev, SDL_Window* w) {
  if (ev.type != SDL_SYSWMEVENT || !ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = ev.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  Display* d = nullptr;
  Window id = 0;
  return x11_window(w, &d, &id) && x.xdestroywindow.window == id;
}

}  // namespace flagshow::x11
