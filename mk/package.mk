# SPDX-License-Identifier: GPL-2.0-or-later
# Installing and packaging.
#
# make install [PREFIX=/usr/local] [DESTDIR=...]   installs a Release build of the programs and
#                                                  their desktop files below DESTDIR/PREFIX
# make uninstall                                   removes what make install put there (every
#                                                  install since the last uninstall, recorded in
#                                                  $(INSTALL_RECORD), which make clean keeps)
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
# What make install wrote, for make uninstall: outside the build folder, so that make clean keeps it.
INSTALL_RECORD ?= install-record.txt
DEB_FLAGS := -DCMAKE_BUILD_TYPE=Release -DFLAGSHOW_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
             -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
.PHONY: install uninstall deb test-package test-install-tree test-deb test-licence package-build \
        clean-package check-licence

# Configured on every build, so that a folder made before gets the flags too (it takes a second).
# CMake's and the compiler's output go to $(DEB_BUILD)/build.log, printed when the build fails.
package-build: deps-run deps-package-build
	@echo "Building the Release programs in $(DEB_BUILD) (log in $(DEB_BUILD)/build.log)"
	@mkdir -p $(DEB_BUILD) && eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  { cmake -S . -B $(DEB_BUILD) $(DEB_FLAGS) -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" \
	    -DCMAKE_C_FLAGS="$$CPPFLAGS $$CFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" && \
	    cmake --build $(DEB_BUILD) -j $(JOBS); } >$(DEB_BUILD)/build.log 2>&1 || { cat $(DEB_BUILD)/build.log; exit 1; }

# The prefix is checked before anything is built.
install:
	@bash mk/install.sh check "$(DESTDIR)" "$(PREFIX)"
	@$(MAKE) --no-print-directory package-build
	@bash mk/install.sh install $(DEB_BUILD) "$(INSTALL_RECORD)" "$(DESTDIR)" "$(PREFIX)"

# An install made before the record moved out of $(DEB_BUILD) kept it there.
OLD_INSTALL_RECORD := $(DEB_BUILD)/installed.txt
uninstall:
	@record="$(INSTALL_RECORD)"; [ -e "$$record" ] || [ ! -e $(OLD_INSTALL_RECORD) ] || record=$(OLD_INSTALL_RECORD); \
	  bash mk/install.sh uninstall "$$record"

deb: deps-package deps-record package-build
	@cd $(DEB_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "Packages: $$(ls $(DEB_BUILD)/*.deb | tr '\n' ' ')"

check-licence:
	bash tests/package/licence.sh $(CURDIR)

# Three tests, side by side under make -j (make test), each one line with its log in $(LOGS)/.
test-package: test-install-tree test-deb test-licence

test-install-tree: deb
	@$(RUN_STEP) test $(STEP_LOGS) install-tree bash tests/package/install_tree.sh $(CURDIR)

test-deb: deb
	@$(RUN_STEP) test $(STEP_LOGS) package bash tests/package/deb.sh $(CURDIR)/$(DEB_BUILD)

test-licence:
	@$(RUN_STEP) test $(STEP_LOGS) licence bash tests/package/licence.sh $(CURDIR)

clean-package:
	rm -rf $(DEB_BUILD)

clean: clean-package
