// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' resources (resources.rc): what the code and the resource script share.
#pragma once

#define FLAGSHOW_ICON 1               // the program's icon (India's flag as the show paints it)
#define FLAGSHOW_DESCRIPTION 1        // string 1: a screensaver's name in Screen Saver Settings
#define FLAGSHOW_SETTINGS 100         // the screensaver's settings dialog
#define FLAGSHOW_WHOLE_MULTIPLES 101  // its check box
