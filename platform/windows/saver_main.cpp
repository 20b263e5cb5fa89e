// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow.scr: the show as a Windows screensaver. Windows runs it with "/s" to show it, "/p
// HWND" for the preview in Screen Saver Settings and "/c" (or nothing) for its settings
// (saver_command.h). The one setting, whole multiples only, is the user's, kept in the registry
// at HKEY_CURRENT_USER\Software\flagshow (IntegerScale, a DWORD: 1 on, 0 or missing off).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/windows/backend.h"
#include "platform/windows/console.h"
#include "platform/windows/resources.h"
#include "platform/windows/saver_command.h"
#include "show/ending.h"
#include "show/show.h"

namespace {

// Turns the command line into a usage message with status 2, the modal settings dialog, or a run
// of the show as saver or preview. The one setting passes between runs through the registry: the
// dialog reads it on opening and writes it on OK, and a run of the show reads it once, before the
// backend is built. That path has a fixed order: the options are filled in, the backend is built
// from them, the context around it is installed, and the show runs and is finished before the exit
// status is worked out.
constexpr wchar_t kKey[] = L"Software\\flagshow";
constexpr wchar_t kIntegerScale[] = L"IntegerScale";

bool integer_scale() {
  DWORD value = 0, size = sizeof value;
  // The type filter makes a value that is not a DWORD fail to read, so it counts as off, like a
  // missing one.
  return RegGetValueW(HKEY_CURRENT_USER, kKey, kIntegerScale, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
             ERROR_SUCCESS &&
         value != 0;
}

bool set_integer_scale(bool on) {
  HKEY key = nullptr;
  // Opens the key, or creates it on the first save.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const DWORD value = on ? 1 : 0;
  const bool ok = RegSetValueExW(key, kIntegerScale, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

INT_PTR CALLBACK settings_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      CheckDlgButton(dialog, FLAGSHOW_WHOLE_MULTIPLES, integer_scale() ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // A failed save leaves the dialog open, so the user can try again or cancel.
        if (!set_integer_scale(IsDlgButtonChecked(dialog, FLAGSHOW_WHOLE_MULTIPLES) == BST_CHECKED)) {
          MessageBoxW(dialog, L"The setting could not be saved.", L"flagshow", MB_OK | MB_ICONERROR);
          return TRUE;
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Escape and the title bar's close button arrive as IDCANCEL too.
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The settings dialog, owned by `owner` when it is a window.
int settings(std::uintptr_t owner) {
  HWND parent = reinterpret_cast<HWND>(owner);
  // The handle comes from the command line and may be 0 or name a window already gone; the dialog
  // then opens without an owner.
  if (!IsWindow(parent)) parent = nullptr;
  const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(FLAGSHOW_SETTINGS), parent,
                                    settings_proc, 0);
  // Only -1 is a failure here; OK and Cancel both end with status 0.
  if (r == -1) {
    std::fprintf(stderr, "flagshow: cannot show the settings dialog (error %lu)\n", GetLastError());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using flagshow::win::SaverCommand;
  flagshow::win::use_parent_console();
  const SaverCommand c = flagshow::win::parse_saver_command(std::vector<std::string>(argv + 1, argv + argc));
  switch (c.kind) {
    case SaverCommand::Kind::Mistake:
      std::fprintf(stderr,
                   "flagshow: %s\nUsage: flagshow.scr [/s | /p HWND | /c[:HWND]]: show the screensaver, its "
                   "preview in window HWND, or its settings\n",
                   c.error.c_str());
      return flagshow::exit_status(2);
    case SaverCommand::Kind::Settings:
      return flagshow::exit_status(settings(c.window));
    case SaverCommand::Kind::Show:
    case SaverCommand::Kind::Preview:
      break;
  }
  flagshow::win::WinOptions wo;
  wo.mode = c.kind == SaverCommand::Kind::Show ? flagshow::win::WinOptions::Mode::Saver
                                               : flagshow::win::WinOptions::Mode::Preview;
  // This is 0 for "/s", where the parser refuses a window, and never 0 for a preview.
  wo.parent = c.window;
  wo.integer_scale = integer_scale();
  flagshow::win::WinBackend saver(wo);
  flagshow::Context ctx(&saver);
  flagshow::install(ctx);
  flagshow::main();
  saver.finish();
  return flagshow::exit_status(0);
}
