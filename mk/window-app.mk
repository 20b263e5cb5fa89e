# SPDX-License-Identifier: GPL-2.0-or-later
# The window tests' window manager (fullscreen and frames need one under Xvfb) and the X tools
# they read window properties with (xprop, xwininfo).
WINDOW_APP_PKGS := openbox x11-utils
TEST_PKGS += $(WINDOW_APP_PKGS)
