# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages each step needs, all in this one file (Debian 12 and later: `clang` and
# `libclang-rt-dev` are the release's default clang and its runtime, whatever its version).
# `make deps-X` installs a list's missing packages when run as root, and otherwise prints the
# command to run. Makefiles add to a list with +=.

# make run: the show.
RUN_PKGS := cmake ninja-build g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libxrandr-dev hershey-fonts-data \
            libpng-dev
# make check: the unit tests (libhersheyfont for the test that reads every font file with it and
# with our own reader), and the picture checks (ImageMagick compares docs/ with the cards).
CHECK_PKGS := $(RUN_PKGS) libgtest-dev libhersheyfont-dev imagemagick
# make test-fresh: a minimal Debian 12 to run make test in.
FRESH_PKGS := debootstrap
# make format-check.
FORMAT_PKGS := clang-format
# make bench (OpenCV, libopencv-dev, only for the raster comparison: used when installed, never
# installed here).
BENCH_PKGS := $(RUN_PKGS) libbenchmark-dev
# The fuzzers: clang with libFuzzer and the sanitizers' runtime.
FUZZ_PKGS := clang libclang-rt-dev
# The recorder: FFmpeg's libraries and zlib (and libwebp, and the ffmpeg command, for its tests).
RECORD_PKGS := libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libwebp-dev zlib1g-dev ffmpeg
# The recorder's tests: the players and readers its files are played and read with (GStreamer's
# playbin with the libav decoders, libvlc, pngcheck, ImageMagick), for python3 where they are
# driven from it.
RECORD_TEST_PKGS := $(RECORD_PKGS) libpng-dev python3 python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0 \
                    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav vlc-bin \
                    vlc-plugin-base python3-vlc pngcheck imagemagick util-linux
# Packaging: dpkg-buildflags (dpkg-dev) for every build of it; file for CPack (dpkg-shlibdeps is
# dpkg-dev's too); the rest for the tests (lintian the package test installs itself).
PACKAGE_BUILD_PKGS := dpkg-dev
PACKAGE_PKGS := $(PACKAGE_BUILD_PKGS) file desktop-file-utils appstream man-db python3
# The web page, with Debian's emscripten; its tests' browsers and the drivers for them (npm
# comes with some builds of nodejs, and is Debian's npm otherwise).
WEB_PKGS := emscripten g++ make hershey-fonts-data python3 python3-aiohttp
WEB_TEST_PKGS := $(WEB_PKGS) chromium chromium-driver python3-selenium firefox-esr webkit2gtk-driver xvfb xdotool \
                 python3-gi gir1.2-webkit2-4.1 nodejs imagemagick
# The window tests: Xvfb, the X tools they drive and read windows with, a window manager
# (fullscreen and frames need one), ImageMagick for screenshots, and the screensaver daemon the
# saver runs under; xrefresh, of x11-xserver-utils, exposes every window anew.
WINDOW_APP_PKGS := openbox x11-utils x11-xserver-utils xscreensaver
TEST_PKGS := $(CHECK_PKGS) libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick $(FUZZ_PKGS) \
             $(FORMAT_PKGS) python3 $(WINDOW_APP_PKGS)

# Windows (mk/windows.mk): the cross compiler (the posix thread model), GoogleTest's sources for
# it, the fonts a Windows program carries, wixl for the MSI, and Wine to run the tests under
# (about 1.1 GB with what they bring); the programs' tests drive them as the window tests do.
WINDOWS_PKGS := g++-mingw-w64-x86-64-posix wine wine64 googletest hershey-fonts-data cmake ninja-build make wixl
WINDOWS_TEST_PKGS := $(WINDOWS_PKGS) xvfb openbox x11-utils xdotool imagemagick python3

# apt-get waits up to ten minutes for another package manager to finish instead of failing.
APT_GET := apt-get -o DPkg::Lock::Timeout=600

# One dpkg-query for the whole list: the packages it does not report installed are missing.
define install_missing
	@installed=" $$(dpkg-query -W -f='$${Package} $${Status}\n' $(1) 2>/dev/null | \
	  awk '$$2 $$3 $$4 == "installokinstalled" { printf "%s ", $$1 }')"; \
	missing=$$(for p in $(1); do [[ "$$installed" == *" $$p "* ]] || echo $$p; done | tr '\n' ' '); \
	if [ -n "$${missing// }" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    $(APT_GET) update -q && DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -q --no-install-recommends $$missing; \
	  else \
	    missing=$${missing% }; \
	    echo "Missing Debian packages: $$missing. Install them as root: su -c 'apt-get install $$missing'" \
	      "(or with sudo: sudo apt-get install $$missing)"; exit 1; \
	  fi; \
	fi
endef

.PHONY: deps-run deps-check deps-test deps-bench deps-format deps-fuzz deps-record deps-package \
        deps-package-build deps-web

deps-run:
	$(call install_missing,$(RUN_PKGS))

deps-check:
	$(call install_missing,$(CHECK_PKGS))

# Every package any step of make test needs, in one go before the first configure, so that no
# tree has to be configured again to find one installed later.
deps-test:
	$(call install_missing,$(sort $(TEST_PKGS) $(RECORD_TEST_PKGS) $(PACKAGE_PKGS) $(WEB_TEST_PKGS) $(WINDOWS_TEST_PKGS)))

deps-bench:
	$(call install_missing,$(BENCH_PKGS))

deps-format:
	$(call install_missing,$(FORMAT_PKGS))

deps-fuzz:
	$(call install_missing,$(RUN_PKGS) $(FUZZ_PKGS))

deps-record:
	$(call install_missing,$(RECORD_PKGS))

deps-package-build:
	$(call install_missing,$(PACKAGE_BUILD_PKGS))

deps-package:
	$(call install_missing,$(PACKAGE_PKGS))

deps-web:
	$(call install_missing,$(WEB_PKGS))
