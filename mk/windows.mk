# SPDX-License-Identifier: GPL-2.0-or-later
# Windows, cross-built with Debian's mingw-w64 (cmake/mingw-w64.cmake) into $(WINDOWS): the core,
# the flags and the show, and the unit test programs, which run under Wine.
#
#   make windows         flagshow.exe, flagshow.scr, the zip and the MSI        build-windows/
#   make windows-core    the cross tree's libraries and unit test programs    build-windows/
#   make test-windows-unit   every unit test program that does not need Linux, under Wine
#   make test-windows    the programs, the zip and the MSI under Wine on private X servers
#
# The programs are in build-windows/flagshow-VERSION-windows-x64/ (the zip's folder), beside the
# zip and the MSI. Their icon is drawn by the native flagshow-icon, built in a native tree of the
# Windows build's own ($(WINDOWS_NATIVE)), so that make windows never builds in build/ while
# another step does; make test gives it its plain tree, which has the tool (and flagshow-cards,
# which the tests compare the windows with) built by then.
#
# The programs that need Linux are tests/linux_only.txt's, each with why. The tree's Wine prefix
# is its own ($(WINDOWS)/wine), made once; the unit tests need no display.
#
# make test builds the tree beside the others (tree-windows) and runs its unit tests with the
# untimed steps (test-windows-unit): only lower bounds on time are checked there.

WINDOWS := build-windows
# -O2: at -O3, GCC 12 finds false overflows in std::string's inlined copies (-Wstringop-overflow).
WINDOWS_OPT := -O2 -DNDEBUG
WINDOWS_CMAKE_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
                       -DCMAKE_CXX_FLAGS_RELEASE="$(WINDOWS_OPT)" -DCMAKE_C_FLAGS_RELEASE="$(WINDOWS_OPT)" \
                       -DFLAGSHOW_WERROR=ON -DCMAKE_UNITY_BUILD=ON
# (Wine's menu builder off: a prefix writes no menu entries or file types into the home.)
WINDOWS_WINE := WINEPREFIX=$(CURDIR)/$(WINDOWS)/wine WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY= \
                WINEDLLOVERRIDES=winemenubuilder.exe=d

.PHONY: deps-windows windows-core windows-wine tree-windows test-windows-unit clean-windows windows \
        windows-icon-tool windows-configure windows-libraries windows-programs tree-windows-programs test-windows

deps-windows:
	$(call install_missing,$(WINDOWS_PKGS))

# One configure or build of the tree at a time (make test builds its unit tests and its programs
# in two steps, which may run side by side), each under the tree's lock.
WINDOWS_LOCK = @mkdir -p $(WINDOWS) && flock $(WINDOWS)/.lock

# Configured again each time (quick), as the other trees are.
windows-core: deps-windows
	$(WINDOWS_LOCK) cmake -S . -B $(WINDOWS) $(WINDOWS_CMAKE_FLAGS)
	$(WINDOWS_LOCK) cmake --build $(WINDOWS) -j $(JOBS) --target unit-tests

# The prefix, made before any test starts Wine (several Wines making one prefix at once collide),
# under the tree's lock, and marked made once wineboot is done (the programs' tests copy it).
windows-wine: $(WINDOWS)/wine/.booted
$(WINDOWS)/wine/.booted:
	$(WINDOWS_LOCK) sh -c '[ -e $@ ] || { $(WINDOWS_WINE) wineboot --init && $(WINDOWS_WINE) wineserver --wait && touch $@; }'

tree-windows:
	+@$(RUN_STEP) build $(STEP_LOGS) tree-windows $(SUBMAKE) windows-core windows-wine

WINDOWS_NATIVE ?= $(WINDOWS)/native
WINDOWS_ICON_TOOL = $(abspath $(WINDOWS_NATIVE))/flagshow-icon

# The programs, the zip and the MSI; the native icon tool and the cross tree's libraries are built
# side by side.
windows: deps-windows deps-run
	@MAKEFLAGS= $(MAKE) --no-print-directory -j 2 windows-icon-tool windows-libraries
	@$(MAKE) --no-print-directory windows-programs

# (The plain tree, as make test gives it, has a rule of its own.)
ifneq ($(WINDOWS_NATIVE),$(BUILD))
$(WINDOWS_NATIVE)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_NATIVE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > /dev/null
endif

windows-icon-tool: $(WINDOWS_NATIVE)/CMakeCache.txt
	cmake --build $(WINDOWS_NATIVE) -j $(JOBS) --target flagshow-icon > /dev/null

windows-configure:
	$(WINDOWS_LOCK) cmake -S . -B $(WINDOWS) $(WINDOWS_CMAKE_FLAGS) -DFLAGSHOW_ICON_TOOL=$(WINDOWS_ICON_TOOL) > /dev/null

windows-libraries: windows-configure
	$(WINDOWS_LOCK) cmake --build $(WINDOWS) -j $(JOBS) --target flagshow_show flagshow_windows

windows-programs: windows-configure
	$(WINDOWS_LOCK) cmake --build $(WINDOWS) -j $(JOBS) --target flagshow flagshow-scr windows-packages preview_host
	@cd $(WINDOWS) && ls -l flagshow-*-windows-x64.zip flagshow-*-x64.msi flagshow-*-windows-x64/flagshow.exe \
	  flagshow-*-windows-x64/flagshow.scr | awk '{ print $$5, $$NF }'

# make test: with the trees the timed steps need, after the plain tree (its icon tool and card
# tool); the unit tests' build (tree-windows) may run beside it, each waiting for the lock.
tree-windows-programs: tree-plain
	+@$(RUN_STEP) build $(STEP_LOGS) tree-windows-programs $(SUBMAKE) windows-programs windows-wine \
	  WINDOWS_NATIVE=$(BUILD)

# Side by side, each on its own servers and prefix, a few at a time: each keeps about half a core
# busy (Wine, its X server and the probe reading the window).
WINDOWS_TEST_JOBS := $(shell [ $(JOBS) -ge 8 ] && echo 3 || echo 2)
test-windows: tree-windows-programs
	@cd $(WINDOWS) && $(RUN_STEP) ctest $(STEP_LOGS) windows ctest --output-on-failure -j $(WINDOWS_TEST_JOBS) -L windows

test-windows-unit: tree-windows
	@cd $(WINDOWS) && $(RUN_STEP) ctest $(STEP_LOGS) windows-unit ctest --output-on-failure -j $(JOBS) -L wine

clean: clean-windows
clean-windows:
	rm -rf $(WINDOWS)
