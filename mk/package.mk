# SPDX-License-Identifier: GPL-2.0-or-later
# Installing and packaging.
#
# make install [PREFIX=/usr/local] [DESTDIR=...]   installs a Release build of the programs and
#                                                  their desktop files below DESTDIR/PREFIX
# make uninstall                                   removes what make install put there (every
#                                                  install since the last uninstall)
# make deb                                         builds $(DEB_BUILD)/flagshow_1.0.0_amd64.deb and
#                                                  flagshow-record_1.0.0_amd64.deb
# make test-package                                the licence check, the install-tree and
#                                                  package tests
#
# Both build in a Release folder of their own, $(DEB_BUILD), without the tests and benchmarks,
# with Debian's hardening flags (dpkg-buildflags).

PREFIX ?= /usr/local
DESTDIR ?=
DEB_BUILD := build-deb
# What make install wrote, for make uninstall.
INSTALL_RECORD ?= $(DEB_BUILD)/installed.txt
DEB_FLAGS := -DCMAKE_BUILD_TYPE=Release -DFLAGSHOW_WERROR=ON \
             -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
# dpkg-buildflags (dpkg-dev) for every build here; file for CPack (dpkg-shlibdeps is dpkg-dev's
# too); the rest for the tests (lintian the package test installs itself).
PACKAGE_BUILD_PKGS := dpkg-dev
PACKAGE_PKGS := $(PACKAGE_BUILD_PKGS) file desktop-file-utils appstream man-db python3

.PHONY: install uninstall deb test-package deps-package deps-package-build package-build clean-package \
        check-licence

deps-package-build:
	$(call install_missing,$(PACKAGE_BUILD_PKGS))

deps-package:
	$(call install_missing,$(PACKAGE_PKGS))

# Configured on every build, so that a folder made before gets the flags too (it takes a second).
package-build: deps-run deps-package-build
	@eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  cmake -S . -B $(DEB_BUILD) $(DEB_FLAGS) -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" \
	    -DCMAKE_C_FLAGS="$$CPPFLAGS $$CFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS"
	cmake --build $(DEB_BUILD) -j $(JOBS)

# The prefix is checked before anything is built.
install:
	@bash mk/install.sh check "$(DESTDIR)" "$(PREFIX)"
	@$(MAKE) --no-print-directory package-build
	@bash mk/install.sh install $(DEB_BUILD) "$(INSTALL_RECORD)" "$(DESTDIR)" "$(PREFIX)"

uninstall:
	@bash mk/install.sh uninstall "$(INSTALL_RECORD)"

deb: deps-package deps-record package-build
	cd $(DEB_BUILD) && cpack -G DEB

check-licence:
	bash tests/package/licence.sh $(CURDIR)

test-package: deb
	bash tests/package/install_tree.sh $(CURDIR)
	bash tests/package/deb.sh $(CURDIR)/$(DEB_BUILD)
	$(MAKE) --no-print-directory check-licence

clean-package:
	rm -rf $(DEB_BUILD)

clean: clean-package
