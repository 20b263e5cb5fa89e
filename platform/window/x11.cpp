// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xauth.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/held_stderr.h"
#include "platform/xlib/image.h"  // last: Xlib defines names such as None and Status as macros

namespace flagshow::x11 {

namespace {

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

// Where an X connection comes from, as the authority file names it: the family and address of
// the local machine or of the server, and the display number.
struct AuthAddress {
  unsigned short family = FamilyLocal;
  std::string address;
  std::string number;
};

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// connect_to's answers besides a socket.
constexpr int kNoServer = -1;   // nothing accepts connections there
constexpr int kCannotAsk = -2;  // a name of a form this does not handle, or no socket to ask with

// A socket connected to the X server of display `name` ("[host]:N[.S]").
int connect_to(const std::string& name, AuthAddress* auth) {
  const auto colon = name.rfind(':');
  if (colon == std::string::npos || colon + 1 >= name.size()) return kCannotAsk;
  std::string host = name.substr(0, colon);
  char* end = nullptr;
  const long n = std::strtol(name.c_str() + colon + 1, &end, 10);
  if (end == name.c_str() + colon + 1 || (*end && *end != '.') || n < 0 || n > 60000) return kCannotAsk;
  if (host.rfind("unix/", 0) == 0) host.erase(0, 5);
  if (host.rfind("tcp/", 0) == 0) host.erase(0, 4);
  auth->number = std::to_string(n);
  auth->address = host_name();  // local and loopback connections use the machine's own entry

  if (host.empty() || host == "unix") {
    // Local: the abstract socket Linux servers offer, then the one in the file system.
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    for (const bool abstract : {true, false}) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) return kCannotAsk;
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::memcpy(a.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
      const auto len =
          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
      if (connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0) return fd;
      close(fd);
    }
    return kNoServer;
  }
  // A numeric address only: a name lookup could itself wait on a stalled network.
  if (host == "localhost") host = "127.0.0.1";
  sockaddr_storage a{};
  socklen_t len = 0;
  const auto port = htons(static_cast<std::uint16_t>(6000 + n));
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&a); inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = port;
    len = sizeof *v4;
    if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) {
      auth->family = FamilyInternet;
      auth->address.assign(reinterpret_cast<const char*>(&v4->sin_addr), 4);
    }
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
             host.size() > 2 && host.front() == '[' && host.back() == ']' &&
             inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = port;
    len = sizeof *v6;
    if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
      auth->family = FamilyInternet6;
      auth->address.assign(reinterpret_cast<const char*>(&v6->sin6_addr), 16);
    }
  } else {
    return kCannotAsk;
  }
  const int fd = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kCannotAsk;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0 || errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (poll(&p, 1, 2000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      return fd;
  }
  close(fd);
  return kNoServer;
}

// The server's reason when its answer to a connection request on fd is a refusal (Failed or
// Authenticate, least significant byte first); empty when it accepted, or said nothing in time.
std::string refusal_of(int fd) {
  unsigned char head[8] = {};
  if (recv(fd, head, 1, MSG_PEEK) != 1 || (head[0] != 0 && head[0] != 2)) return "";
  std::vector<unsigned char> answer;
  std::size_t want = sizeof head;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (answer.size() < want) {
    unsigned char buf[1024];
    const ssize_t n = recv(fd, buf, std::min(sizeof buf, want - answer.size()), 0);
    if (n > 0) {
      answer.insert(answer.end(), buf, buf + n);
      if (answer.size() == sizeof head) want += 4u * (answer[6] | answer[7] << 8);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || n == 0 || left.count() <= 0 ||
        poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
  }
  if (answer.size() < sizeof head) return "no reason given";
  // Failed gives the reason's length in its second byte; Authenticate fills its part with it.
  std::string reason(answer.begin() + sizeof head, answer.end());
  if (answer[0] == 0) reason.resize(std::min<std::size_t>(reason.size(), answer[1]));
  while (!reason.empty() &&
         (reason.back() == '\0' || std::isspace(static_cast<unsigned char>(reason.back()))))
    reason.pop_back();
  for (char& c : reason)
    if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
  return reason.empty() ? "no reason given" : reason;
}

// The authority file Xlib reads: XAUTHORITY, or .Xauthority in the home folder.
std::string authority_file() {
  if (const char* file = std::getenv("XAUTHORITY"); file && *file) return file;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.Xauthority" : "";
}

}  // namespace

// A connection request (least significant byte first, protocol 11.0) with the user's cookie for
// this display from the authority file, as Xlib would send it, so that a server or a forwarding
// ssh that checks it accepts the request rather than reporting a stranger.
std::vector<unsigned char> connection_request(const AuthAddress& a) {
  std::string name, data;
  using Get = decltype(XauGetBestAuthByAddr);
  using Dispose = decltype(XauDisposeAuth);
  static void* const lib = dlopen("libXau.so.6", RTLD_LAZY);
  auto get = lib ? reinterpret_cast<Get*>(dlsym(lib, "XauGetBestAuthByAddr")) : nullptr;
  auto dispose = lib ? reinterpret_cast<Dispose*>(dlsym(lib, "XauDisposeAuth")) : nullptr;
  if (get && dispose) {
    char cookie[] = "MIT-MAGIC-COOKIE-1";
    char* types[] = {cookie};
    const int lengths[] = {static_cast<int>(sizeof cookie - 1)};
    if (Xauth* x = get(a.family, static_cast<unsigned short>(a.address.size()), a.address.data(),
                       static_cast<unsigned short>(a.number.size()), a.number.data(), 1, types, lengths)) {
      name.assign(x->name, x->name_length);
      data.assign(x->data, x->data_length);
      dispose(x);
    }
  }
  std::vector<unsigned char> r = {'l', 0, 11, 0, 0, 0};
  for (const std::size_t n : {name.size(), data.size()}) {
    r.push_back(static_cast<unsigned char>(n & 0xFF));
    r.push_back(static_cast<unsigned char>(n >> 8));
  }
  r.resize(12);
  for (const std::string* part : {&name, &data}) {
    r.insert(r.end(), part->begin(), part->end());
    r.resize((r.size() + 3) / 4 * 4);
  }
  return r;
}

ServerCheck::ServerCheck(std::chrono::milliseconds limit) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    problem_ = "DISPLAY is not set";
    return;
  }
  // A device or FIFO there would have Xlib read it for ever (or wait on it).
  struct stat st {};
  if (const std::string file = authority_file();
      !file.empty() && stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    problem_ = "the X authority file " + file + " is not a regular file";
    return;
  }
  AuthAddress auth;
  fd_ = connect_to(name, &auth);
  if (fd_ == kNoServer) problem_ = std::string("no X server is running at display ") + name;
  if (fd_ < 0) return;
  // Any server answers at once, if only to refuse. A request that cannot even be sent leaves
  // the verdict to SDL.
  const std::vector<unsigned char> request = connection_request(auth);
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return;
  pollfd p{fd_, POLLIN, 0};
  // Not data, a hang-up or an error.
  silent_ = poll(&p, 1, static_cast<int>(limit.count())) == 0;
  if (silent_) {
    problem_ = std::string("the display ") + name + " did not answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds";
    return;
  }
  const std::string refusal = refusal_of(fd_);
  if (refusal.empty()) return;
  const std::string file = authority_file();
  problem_ = std::string("the display ") + name + " refused the connection: " + refusal + " (" +
             (request.size() > 12 ? "the cookie sent was from " : "there is no cookie for it in ") +
             (file.empty() ? "no authority file" : file) + ")";
}

ServerCheck::~ServerCheck() {
  if (fd_ >= 0) close(fd_);
}

void quiet_errors() {
  xlib::note_errors();
}

void share_connection() {
  XInitThreads();
}

void end_on_display_loss() {
  if (on_x11()) xlib::end_on_display_loss();
}

bool direct_rendering(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id)) return true;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(d, name, &opcode, &event, &error)) return true;
  }
  return false;
}

namespace {

// Whether a window manager names itself on the root window of d's default screen.
bool names_a_window_manager(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, XDefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &n, &rest, &data) == Success &&
                     type == XA_WINDOW && n == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace

bool window_manager(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id)) return false;
  return names_a_window_manager(d);
}

int connection(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id)) return -1;
  return XConnectionNumber(d);
}

bool events_queued(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  return x11_window(w, &d, &id) && XEventsQueued(d, QueuedAlready) > 0;
}

bool unmanaged_screen() {
  if (!on_x11()) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool managed = names_a_window_manager(d);
  XCloseDisplay(d);
  return !managed;
}

SharedImage::SharedImage() = default;

SharedImage::~SharedImage() {
  release();
}

bool SharedImage::make(SDL_Window* win, int w, int h) {
  release();
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(win, &d, &id)) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, id, &a) || !a.visual || a.depth != 24 || a.visual->red_mask != 0xFF0000 ||
      a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF)
    return false;
  auto image = std::make_unique<xlib::Image>();
  if (!image->make(d, a.visual, a.depth, w, h, /*shared_only=*/true) || image->bits_per_pixel() != 32 ||
      !image->lsb_first() || image->stride() % 4 != 0)
    return false;
  GC gc = XCreateGC(d, id, 0, nullptr);
  if (!gc) return false;
  display_ = d;
  window_ = id;
  gc_ = gc;
  image_ = std::move(image);
  return true;
}

void SharedImage::release() {
  image_.reset();
  if (gc_) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
  display_ = nullptr;
  window_ = 0;
  gc_ = nullptr;
}

bool SharedImage::ready() const {
  return image_ != nullptr;
}

int SharedImage::width() const {
  return image_ ? image_->width() : 0;
}

int SharedImage::height() const {
  return image_ ? image_->height() : 0;
}

std::uint32_t* SharedImage::pixels() {
  return image_ ? reinterpret_cast<std::uint32_t*>(image_->data()) : nullptr;
}

int SharedImage::pitch() const {
  return image_ ? image_->stride() / 4 : 0;
}

void SharedImage::put(int left, int top, const SDL_Rect* rects, int count) {
  if (!image_) return;
  areas_.clear();
  for (int i = 0; i < count; ++i) areas_.push_back(Area{rects[i].x, rects[i].y, rects[i].w, rects[i].h});
  image_->put(window_, static_cast<GC>(gc_), areas_, left, top);
}

namespace {

struct Watch {
  SDL_Window* window;
  void (*on_destroyed)();
  void (*on_resized)(void*);
  void* context;
};
Watch watch{};

// Sees every event as SDL queues it: the raw X events are looked at here and never queued, so
// a flood of input does not queue each event twice.
int filter(void*, SDL_Event* ev) {
  if (ev->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* msg = ev->syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = msg->msg.x11.event;
  Display* d = nullptr;
  Window id = 0;
  if (x.type == DestroyNotify && x11_window(watch.window, &d, &id) && x.xdestroywindow.window == id)
    watch.on_destroyed();
  if (x.type == ConfigureNotify && watch.on_resized && x11_window(watch.window, &d, &id) &&
      x.xconfigure.window == XDefaultRootWindow(d))
    watch.on_resized(watch.context);
  return 0;
}

}  // namespace

void watch_destruction(SDL_Window* w, void (*on_destroyed)()) {
  if (!on_x11()) return;
  watch = Watch{w, on_destroyed, nullptr, nullptr};
  SDL_SetEventFilter(filter, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// The root window is resized with the screen. Its events are asked for beside any SDL asks for.
void watch_screen(SDL_Window* w, void (*on_resized)(void*), void* context) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id) || watch.window != w) return;
  watch.on_resized = on_resized;
  watch.context = context;
  const Window root = XDefaultRootWindow(d);
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, root, &a)) XSelectInput(d, root, a.your_event_mask | StructureNotifyMask);
}

Area screen_bounds(SDL_Window* w) {
  Display* d = nullptr;
  Window id = 0;
  if (!x11_window(w, &d, &id)) return Area{};
  const Window root = XDefaultRootWindow(d);
  XWindowAttributes screen{};
  if (!XGetWindowAttributes(d, root, &screen)) return Area{};
  Area best{0, 0, screen.width, screen.height};
  int x = 0, y = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &ww, &wh);
  int event = 0, error = 0, n = 0;
  if (!XRRQueryExtension(d, &event, &error)) return best;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
  long most = -1;
  for (int i = 0; i < n; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    const long across = std::max(0, std::min(x + ww, m.x + m.width) - std::max(x, m.x));
    const long down = std::max(0, std::min(y + wh, m.y + m.height) - std::max(y, m.y));
    if (across * down > most) {
      most = across * down;
      best = Area{m.x, m.y, m.width, m.height};
    }
  }
  if (monitors) XRRFreeMonitors(monitors);
  return best;
}

}  // namespace flagshow::x11
