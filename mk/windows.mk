# SPDX-License-Identifier: GPL-2.0-or-later
# Windows, cross-built with Debian's mingw-w64 (cmake/mingw-w64.cmake) into $(WINDOWS): the core,
# the flags and the show, and the unit test programs, which run under Wine.
#
#   make windows-core    the cross tree's libraries and unit test programs    build-windows/
#   make test-windows-unit   every unit test program that does not need Linux, under Wine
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
WINDOWS_WINE := WINEPREFIX=$(CURDIR)/$(WINDOWS)/wine WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY=

.PHONY: deps-windows windows-core windows-wine tree-windows test-windows-unit clean-windows

deps-windows:
	$(call install_missing,$(WINDOWS_PKGS))

# Configured again each time (quick), as the other trees are.
windows-core: deps-windows
	cmake -S . -B $(WINDOWS) $(WINDOWS_CMAKE_FLAGS)
	cmake --build $(WINDOWS) -j $(JOBS) --target unit-tests

# The prefix, made before any test starts Wine (several Wines making one prefix at once collide).
windows-wine: $(WINDOWS)/wine/system.reg
$(WINDOWS)/wine/system.reg:
	@mkdir -p $(WINDOWS)
	$(WINDOWS_WINE) wineboot --init && $(WINDOWS_WINE) wineserver --wait

tree-windows:
	+@$(RUN_STEP) build $(STEP_LOGS) tree-windows $(SUBMAKE) windows-core windows-wine

test-windows-unit: tree-windows
	@cd $(WINDOWS) && $(RUN_STEP) ctest $(STEP_LOGS) windows-unit ctest --output-on-failure -j $(JOBS) -L wine

clean: clean-windows
clean-windows:
	rm -rf $(WINDOWS)
