// SPDX-License-Identifier: GPL-2.0-or-later
#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

// Runs the whole show, from opening the graphics to the closing card. openscreen() fills these
// globals from the surface, so it has to run before anything is painted. main() then plays the
// opening and goes round the table until a key is found waiting after a flag. Only mx and my keep
// their meaning: start() already uses y as a loop counter.
std::int16_t mx, my, x, y;

// The size must match the number of rows: a missing row would leave an empty painter for main() to
// call.
const std::array<ShowEntry, 38> show_table = {{
    {showindia, 3, "INDIA"},
    {showitaly, 2, "ITALY"},
    {showkango, 2, "KANGO"},
    {showfran, 2, "FRANCE"},
    {showusa, 2, "USA"},
    {showbulgaria, 2, "BULGARIA"},
    {showyugoslavia, 2, "YUGOSLAVIA"},
    {showgreece, 2, "GREECE"},
    {showtogo, 2, "TOGO"},
    {showisrael, 2, "ISRAEL"},
    {showluxembaurg, 2, "LUXEMBAURG"},
    {showmald, 2, "MALDIVAS"},
    {showchad, 2, "CHAD"},
    {showgermany, 2, "GERMANY"},
    {showbangla, 2, "BANGLA"},
    {showgeorgia, 2, "GEORGIA"},
    {showtonga, 2, "TONGA"},
    {showmadag, 2, "MADAGASCAR"},
    {showice, 2, "ICELAND"},
    {showbahr, 2, "BAHRAIN"},
    {showpak, 2, "PAKISTAN"},
    {showarmenia, 2, "ARMENIA"},
    {showswiz, 2, "SWITZERLAND"},
    {showjapan, 2, "JAPAN"},
    {shownorway, 2, "NORWAY"},
    {showuk, 2, "U.K."},
    {showlithuania, 2, "LITHUANIA"},
    {showswed, 2, "SWEDEN"},
    {showaust, 2, "AUSTRIA"},
    {showjamica, 2, "JAMICA"},
    {showrussia, 2, "RUSSIA"},
    {showkuyt, 2, "KUWAIT"},
    {showden, 2, "DENMARK"},
    {showczick, 2, "CZICH REPUBLIC"},
    {showsudan, 2, "SUDAN"},
    {showbel, 2, "BELGIUM"},
    {showbahama, 2, "BAHAMAS"},
    {showseyche, 2, "SEYCHELLES"},
}};

void openscreen() {
  int driver = 0, mode;
  initgraph(&driver, &mode, " ");
  mx = static_cast<std::int16_t>(getmaxx());
  my = static_cast<std::int16_t>(getmaxy());
  x = static_cast<std::int16_t>(getmaxx() / 2);
  y = static_cast<std::int16_t>(getmaxy() / 2);
}

void main() {
  openscreen();
  start();
  sleep(2);
  for (;;) {
    for (const ShowEntry& e : show_table) {
      e.painter();
      sleep(static_cast<unsigned>(e.pause));
      // Keys are looked for only here, so one pressed during a caption card is not acted on until
      // the next flag has been painted and its pause is over.
      if (kbhit()) {
        end();
        return;
      }
      dimscr(e.caption);
      sleep(2);
    }
  }
}

}  // namespace flagshow
