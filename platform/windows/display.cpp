// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows backend's display thread: the window, its messages and keys, fullscreen, and each
// published frame's changed tiles scaled into a DIB section and copied to the window.
#include <dwmapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/geometry.h"
#include "platform/windows/impl.h"
#include "platform/windows/keys.h"
#include "platform/windows/resources.h"

namespace flagshow::win {

namespace {

constexpr wchar_t kClass[] = L"flagshow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
// How far the pointer may move before it ends a screensaver (a table that shakes, a mouse that
// drifts by a pixel).
constexpr int kStillPixels = 4;

// The refresh period of the display the window is on: DWM's, else the monitor's mode's, else
// 60 Hz.
std::chrono::nanoseconds display_period(HWND hwnd) {
  long long num = 0, den = 1;
  DWM_TIMING_INFO timing{};
  timing.cbSize = sizeof timing;
  if (SUCCEEDED(DwmGetCompositionTimingInfo(nullptr, &timing)) && timing.rateRefresh.uiNumerator > 0 &&
      timing.rateRefresh.uiDenominator > 0) {
    num = timing.rateRefresh.uiNumerator;
    den = timing.rateRefresh.uiDenominator;
  } else {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor) &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
      num = mode.dmDisplayFrequency;  // 0 and 1 stand for the hardware's default
  }
  if (num <= 0) num = 60;
  // From 24 to 500 Hz.
  num = std::clamp(num, 24 * den, 500 * den);
  return std::chrono::nanoseconds{1'000'000'000LL * den / num};
}

bool composition_on() {
  BOOL on = FALSE;
  return SUCCEEDED(DwmIsCompositionEnabled(&on)) && on;
}

MONITORINFO monitor_of(HMONITOR m) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(m, &info);
  return info;
}

Area area_of(const RECT& r) {
  return Area{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Why the last call failed, in Windows' words.
std::string last_error(const char* what) {
  const DWORD code = GetLastError();
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string s = std::string(what) + ": " + text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

}  // namespace

void WinBackend::Impl::run() {
  const bool ok = create();
  answer(ok ? Start::Opened : Start::Failed);
  if (ok) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  release_image();
}

void WinBackend::Impl::answer(Start s) {
  {
    std::lock_guard lock(start_mu);
    start = s;
  }
  start_cv.notify_all();
}

// The window: at its opening size in the work area of the monitor under the pointer (or
// fullscreen there), over every monitor as a screensaver, or in the preview's window.
bool WinBackend::Impl::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  wc.hCursor = saver() ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(FLAGSHOW_ICON), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(FLAGSHOW_ICON), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    failure = last_error("no window class");
    return false;
  }
  composited = composition_on();

  HWND hwnd = nullptr;
  if (preview()) {
    const HWND parent = reinterpret_cast<HWND>(options.parent);
    RECT r{};
    if (!IsWindow(parent) || !GetClientRect(parent, &r)) {
      char id[32];
      std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(options.parent));
      failure = std::string("there is no window ") + id + " to draw the preview in";
      return false;
    }
    hwnd = CreateWindowExW(0, kClass, L"flagshow", WS_CHILD | WS_VISIBLE, 0, 0, r.right, r.bottom, parent,
                           nullptr, instance, this);
  } else if (saver()) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN), cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, L"flagshow", WS_POPUP, x, y, cx, cy,
                           nullptr, nullptr, instance, this);
  } else {
    // Made hidden on the monitor under the pointer, so that its frame is that monitor's, then
    // placed as the Linux window is: the opening size in the work area, fitted with the frame.
    POINT pointer{};
    GetCursorPos(&pointer);
    const Area usable = area_of(monitor_of(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST)).rcWork);
    hwnd = CreateWindowExW(0, kClass, L"flagshow", kWindowStyle, usable.x, usable.y, kWidth, kHeight, nullptr,
                           nullptr, instance, this);
    if (hwnd) {
      RECT outer{}, inner{};
      POINT origin{};
      GetWindowRect(hwnd, &outer);
      GetClientRect(hwnd, &inner);
      ClientToScreen(hwnd, &origin);
      const Borders frame{origin.x - outer.left, outer.right - origin.x - inner.right, origin.y - outer.top,
                          outer.bottom - origin.y - inner.bottom};
      const Area size = opening_size(options.scale, usable.w, usable.h);
      const Area at{usable.x + (usable.w - size.w) / 2, usable.y + (usable.h - size.h) / 2, size.w, size.h};
      const Area fit = fit_window(at, frame, usable, options.scale);
      SetWindowPos(hwnd, nullptr, fit.x - frame.left, fit.y - frame.top, fit.w + frame.left + frame.right,
                   fit.h + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (!hwnd) {
    failure = last_error("no window");
    return false;
  }
  window.store(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  resize(client.right, client.bottom);
  changes.track(display.frames().front());  // black until the show's first frame
  if (options.mode == WinOptions::Mode::Window && options.fullscreen) toggle_fullscreen();
  if (!preview()) {
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
  }
  UpdateWindow(hwnd);
  refresh_period = display_period(hwnd);
  return true;
}

LRESULT CALLBACK WinBackend::Impl::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* m = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m));
    m->window.store(hwnd);
  }
  auto* m = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return m ? m->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT WinBackend::Impl::handle(UINT msg, WPARAM wp, LPARAM lp) {
  const HWND hwnd = window.load();
  if (saver() && saver_input(msg, wp)) return 0;
  if (keys_reach_show() && key(msg, wp, lp)) return 0;
  switch (msg) {
    case kWakeMessage:
      display.took_wake();  // a frame published from now on wakes this thread again
      if (display.stopping()) {
        DestroyWindow(hwnd);
        return 0;
      }
      present();
      return 0;
    case WM_CLOSE:  // the close button, Alt+F4, the taskbar's Close
      end_now(0);
    case WM_DESTROY:
      // Destroyed by anyone but finish() (a preview's window that went, taking ours with it):
      // the program's work is done.
      if (!display.stopping()) end_now(0);
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED && (LOWORD(lp) != w || HIWORD(lp) != h)) resize(LOWORD(lp), HIWORD(lp));
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the image covers every pixel
    case WM_GETMINMAXINFO:
      if (options.mode == WinOptions::Mode::Window) {
        RECT r{0, 0, kWidth / 4, kHeight / 4};
        AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{r.right - r.left, r.bottom - r.top};
      }
      return 0;
    case WM_DPICHANGED:
      // Moved to a monitor of another scale: the size Windows suggests for it, or that monitor
      // whole when fullscreen.
      if (fullscreen) {
        fit_to_monitor();
      } else if (options.mode == WinOptions::Mode::Window) {
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_DISPLAYCHANGE:
      if (fullscreen) fit_to_monitor();
      if (saver())
        SetWindowPos(hwnd, nullptr, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    case WM_DWMCOMPOSITIONCHANGED:
      composited = composition_on();
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The window's key messages: the show's codes, fullscreen and closing. True when handled here;
// Alt released alone or F10 never reach DefWindowProc, which would enter the menu and take the
// next key, but Alt+Space still opens the window's menu.
bool WinBackend::Impl::key(UINT msg, WPARAM wp, LPARAM lp) {
  codes.clear();
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      Press p;
      p.vk = static_cast<unsigned>(wp);
      p.shift = GetKeyState(VK_SHIFT) < 0;
      p.ctrl = GetKeyState(VK_CONTROL) < 0;
      p.left_alt = GetKeyState(VK_LMENU) < 0;
      p.right_alt = GetKeyState(VK_RMENU) < 0;
      p.repeat = (lp & (1 << 30)) != 0;
      switch (press(p, codes)) {
        case WindowKey::ToggleFullscreen:
          toggle_fullscreen();
          return true;
        case WindowKey::Close:
          end_now(0);
        case WindowKey::None:
          break;
      }
      break;
    }
    case WM_CHAR:
      typed(static_cast<unsigned>(wp), codes);
      break;
    case WM_SYSCHAR:
      return wp != ' ';
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    default:
      return false;
  }
  if (codes.size() == 1) show_side->press(codes[0]);
  if (codes.size() == 2) show_side->press(codes[0], codes[1]);
  return true;
}

// A screensaver's input: a key, a click, the pointer moved more than a few pixels or another
// program in the foreground ends it. True when handled here.
bool WinBackend::Impl::saver_input(UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
      end_now(0);
    case WM_MOUSEMOVE: {
      // Measured from where the first move message found the pointer (Windows sends one as the
      // window appears under it).
      POINT p{};
      GetCursorPos(&p);
      if (!mouse_seen) {
        mouse_at = p;
        mouse_seen = true;
      }
      if (std::abs(p.x - mouse_at.x) > kStillPixels || std::abs(p.y - mouse_at.y) > kStillPixels) end_now(0);
      return true;
    }
    case WM_ACTIVATEAPP:
      if (!wp) end_now(0);
      return false;
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return true;
    case WM_SYSCOMMAND:
      return (wp & 0xFFF0) == SC_SCREENSAVE;  // already one
    default:
      return false;
  }
}

// A new image of the window's size, black, with the picture drawn whole where it goes; the
// whole window is painted again from it.
void WinBackend::Impl::resize(int width, int height) {
  release_image();
  w = std::max(1, width);
  h = std::max(1, height);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  memory = CreateCompatibleDC(nullptr);
  void* pixels = nullptr;
  image = memory ? CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
  if (!image) {
    release_image();  // no memory for this size: nothing is drawn until the next one
    return;
  }
  bits = static_cast<std::uint8_t*>(pixels);
  std::memset(bits, 0, static_cast<std::size_t>(w) * h * 4);
  old_bitmap = static_cast<HBITMAP>(SelectObject(memory, image));
  if (saver()) {
    // Over every monitor, the picture on the primary one, each pixel the picture's under its
    // centre, as the X screensaver draws it.
    const Area primary =
        area_of(monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)).rcMonitor);
    Area dst = place_picture(primary.w, primary.h, options.integer_scale).dst;
    dst.x += primary.x - GetSystemMetrics(SM_XVIRTUALSCREEN);
    dst.y += primary.y - GetSystemMetrics(SM_YVIRTUALSCREEN);
    picture.place(w, h, dst);
  } else {
    // Between whole multiples the window filters the picture as the Linux window does, so that
    // a one-pixel pattern (the caption's veil) stays an even texture.
    const Placement p = place_picture(w, h, options.integer_scale);
    if (p.smooth)
      picture.place_filtered(w, h, p.dst, p.whole);
    else
      picture.place(w, h, p.dst);
  }
  const Frame& f = display.frames().front();
  picture.draw(f.pixels.data(), f.palette, PixelMasks{}, Area{0, 0, kWidth, kHeight}, bits, w * 4);
  InvalidateRect(window.load(), nullptr, FALSE);
}

void WinBackend::Impl::release_image() {
  if (memory && old_bitmap) SelectObject(memory, old_bitmap);
  if (image) DeleteObject(image);
  if (memory) DeleteDC(memory);
  memory = nullptr;
  image = old_bitmap = nullptr;
  bits = nullptr;
}

// The newest frame the show published: its changed tiles, scaled, into the window.
void WinBackend::Impl::present() {
  FrameSlots& frames = display.frames();
  if (!frames.take()) return;
  changes.track(frames.front());
  if (changes.none() || !bits) return;
  put(changes.rects());
}

// Draws the picture's rectangles of the front frame into the image and copies them to the
// window; composited, waits for the composition that shows them.
void WinBackend::Impl::put(const std::vector<Area>& rects) {
  GdiFlush();  // GDI is done with the image before it is written
  const Frame& f = display.frames().front();
  out.clear();
  for (const Area& r : rects) {
    const Area a = picture.draw(f.pixels.data(), f.palette, PixelMasks{}, r, bits, w * 4);
    if (a.w > 0 && a.h > 0) out.push_back(a);
  }
  if (out.empty()) return;
  const HWND hwnd = window.load();
  const HDC dc = GetDC(hwnd);
  for (const Area& a : out) BitBlt(dc, a.x, a.y, a.w, a.h, memory, a.x, a.y, SRCCOPY);
  ReleaseDC(hwnd, dc);
  if (composited) DwmFlush();
}

void WinBackend::Impl::paint() {
  const HWND hwnd = window.load();
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  if (memory) {
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}

// F11 or Alt+Enter: borderless over the whole monitor the window is on, or back to the window as
// it was (maximised or not, where it was).
void WinBackend::Impl::toggle_fullscreen() {
  const HWND hwnd = window.load();
  if (!fullscreen) {
    windowed.length = sizeof windowed;
    GetWindowPlacement(hwnd, &windowed);
    if (!IsWindowVisible(hwnd)) windowed.showCmd = SW_SHOWNORMAL;  // going fullscreen as it opens
    windowed_style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, (windowed_style & ~static_cast<LONG_PTR>(kWindowStyle)) | WS_POPUP);
    fullscreen = true;
    fit_to_monitor();
    return;
  }
  fullscreen = false;
  SetWindowLongPtrW(hwnd, GWL_STYLE, windowed_style);
  SetWindowPlacement(hwnd, &windowed);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void WinBackend::Impl::fit_to_monitor() {
  const HWND hwnd = window.load();
  const Area screen = area_of(monitor_of(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)).rcMonitor);
  SetWindowPos(hwnd, HWND_TOP, screen.x, screen.y, screen.w, screen.h, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace flagshow::win
