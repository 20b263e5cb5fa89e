// SPDX-License-Identifier: GPL-2.0-or-later
// preview_host.exe: a stand-in for the preview in Windows' Screen Saver Settings, for the tests.
// Opens a window titled "preview host" whose inside is 152 x 112 pixels, as the dialog's preview,
// prints its handle in decimal (as Windows hands it to "flagshow.scr /p") and ends once the
// window is closed.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"preview host";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&wc);
  RECT r{0, 0, 152, 112};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  const HWND hwnd =
      CreateWindowW(L"preview host", L"preview host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 100,
                    100, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
