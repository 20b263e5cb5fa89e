// SPDX-License-Identifier: GPL-2.0-or-later
// The 38 flag painters. Each paints one flag over the whole surface and returns; it is entered
// with drawing colour 4 (red) and one-pixel solid lines, and sets every other piece of drawing
// state it relies on before using it.
#pragma once

namespace flagshow {

// Horizontal tricolours.
void showgermany();
void showlithuania();
void showrussia();
void showyugoslavia();
void showluxembaurg();
void showbulgaria();
void showarmenia();
void showaust();

// Vertical tricolours and field flags.
void showitaly();
void showbel();
void showchad();
void showfran();
void showmadag();
void showtonga();
void showgeorgia();

// Cross flags.
void showswiz();
void showice();
void shownorway();
void showden();
void showswed();
void showuk();
void showgreece();

// Disc flags.
void showindia();
void showpak();
void showjapan();
void showbangla();
void showmald();

// Line-and-flood flags.
void showbahr();
void showczick();
void showsudan();
void showjamica();
void showkuyt();
void showbahama();
void showkango();
void showseyche();

// Polygon and stamped-image flags.
void showusa();
void showtogo();
void showisrael();

}  // namespace flagshow
