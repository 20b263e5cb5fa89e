# SPDX-License-Identifier: GPL-2.0-or-later
# Windows, cross-built with Debian's mingw-w64 (cmake/mingw-w64.cmake) into $(WINDOWS): the core,
# the flags and the show, and the unit test programs, which make test runs under Wine.
#
#   make windows-core    the cross tree's libraries and unit test programs   build-windows/

WINDOWS := build-windows
# -O2: at -O3, GCC 12 finds false overflows in std::string's inlined copies (-Wstringop-overflow).
WINDOWS_OPT := -O2 -DNDEBUG
WINDOWS_CMAKE_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
                       -DCMAKE_CXX_FLAGS_RELEASE="$(WINDOWS_OPT)" -DCMAKE_C_FLAGS_RELEASE="$(WINDOWS_OPT)" \
                       -DFLAGSHOW_WERROR=ON -DCMAKE_UNITY_BUILD=ON

.PHONY: deps-windows windows-core

deps-windows:
	$(call install_missing,$(WINDOWS_PKGS))

$(WINDOWS)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS) $(WINDOWS_CMAKE_FLAGS)

windows-core: deps-windows $(WINDOWS)/CMakeCache.txt
	cmake --build $(WINDOWS) -j $(JOBS)

clean: clean-windows
.PHONY: clean-windows
clean-windows:
	rm -rf $(WINDOWS)
