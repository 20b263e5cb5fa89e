# Installing and packaging.
#
# make install [PREFIX=/usr/local] [DESTDIR=...]   installs a Release build of the programs and
#                                                  their desktop files below DESTDIR/PREFIX
# make deb                                         builds $(DEB_BUILD)/flagshow_1.0.0_amd64.deb
# make test-package                                the install-tree and package tests
#
# Both build in a Release folder of their own, $(DEB_BUILD), without the tests and benchmarks.

PREFIX ?= /usr/local
DESTDIR ?=
DEB_BUILD := build-deb
DEB_FLAGS := -DCMAKE_BUILD_TYPE=Release -DFLAGSHOW_WERROR=ON \
             -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
# dpkg-shlibdeps (dpkg-dev) and file for CPack; the rest for the tests.
PACKAGE_PKGS := dpkg-dev file desktop-file-utils appstream man-db python3

.PHONY: install deb test-package deps-package package-build clean-package

deps-package:
	$(call install_missing,$(PACKAGE_PKGS))

$(DEB_BUILD)/CMakeCache.txt:
	cmake -S . -B $(DEB_BUILD) $(DEB_FLAGS)

package-build: deps-run $(DEB_BUILD)/CMakeCache.txt
	cmake --build $(DEB_BUILD) -j $(JOBS)

install: package-build
	DESTDIR="$(DESTDIR)" cmake --install $(DEB_BUILD) --prefix "$(PREFIX)"

deb: deps-package package-build
	cd $(DEB_BUILD) && cpack -G DEB

test-package: deb
	bash tests/package/install_tree.sh $(CURDIR)
	bash tests/package/deb.sh $(CURDIR)/$(DEB_BUILD)

clean-package:
	rm -rf $(DEB_BUILD)

clean: clean-package
