# SPDX-License-Identifier: GPL-2.0-or-later
# The show as a web page: `make web` builds the static folder $(WEB) (the page, its style and
# script, flagshow.js, flagshow.wasm, flagshow-load.js, flagshow-present.js, the app manifest with
# its icons, the service worker sw.js, and NOTICE.txt: the licences, with the acknowledgements the
# embedded Hershey fonts must travel with) with Debian's emscripten, offline; `make web-serve`
# serves it on 127.0.0.1 (at PORT=N, else a free port); `make test-web` drives the page in
# headless Chromium and Firefox ESR, and in WebKitGTK (its MiniBrowser and a bare view) on private
# X servers; `make web-bench` times it in all three.
#
# Object files, the generated font tables and emscripten's cache live in $(WEB_WORK), so the build
# writes nothing outside the worktree and $(WEB) holds only what a server has to host.

WEB := build-web
WEB_WORK := build-web-work
WEB_FONT_DIR := /usr/share/hershey-fonts
WEB_FONTS := $(addprefix $(WEB_FONT_DIR)/,futural.jhf timesr.jhf timesrb.jhf)

# The core, the flags and the show compiled unchanged, with the web backend instead of a desktop one,
# and the POSIX pieces of the core that a page uses (its clock, its files; no signals, no stderr).
WEB_SOURCES := $(wildcard platform/*.cpp flags/*.cpp) $(filter-out show/main.cpp show/options.cpp,$(wildcard show/*.cpp)) \
               $(addprefix platform/posix/,clock.cpp files.cpp fonts.cpp) $(wildcard platform/web/*.cpp)
WEB_OBJECTS := $(patsubst %.cpp,$(WEB_WORK)/obj/%.o,$(WEB_SOURCES))

WEB_ENV := EM_CACHE=$(abspath $(WEB_WORK))/em-cache NODE_PATH=/usr/share/nodejs
WEB_CXXFLAGS := -std=c++20 -O2 -I. -Wall -Wextra -Wpedantic -Wshadow -Wconversion \
                -Wno-sign-conversion -Werror -MMD -MP
# The module is linked for size (-Os: 15 kB less than -O2, and the page stays within its 300 kB);
# the show's own work in the browser is a small share of a frame either way.
WEB_LDFLAGS := -Os -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384 \
               -sASYNCIFY_IMPORTS='["flagshow_web_refresh","flagshow_web_wait_key"]' \
               -sENVIRONMENT=web -sINITIAL_MEMORY=16MB -sEXIT_RUNTIME=0 \
               --js-library platform/web/web_library.js \
               $(foreach f,$(WEB_FONTS),--embed-file $(f)@/fonts/$(notdir $(f)))

.PHONY: web web-serve test-web test-web-page test-web-show test-web-input test-web-webkit test-web-devices \
        test-web-offline web-bench clean-web \
        deps-web-test deps-web-browsers deps-npm tree-npm

# The browsers (mk/packages.mk), and the npm packages that drive them (pinned in package.json
# and its lock file, installed into node_modules/).
deps-web-test: deps-web-browsers
	@$(MAKE) --no-print-directory -s node_modules/.package-lock.json

deps-web-browsers:
	$(call install_missing,$(WEB_TEST_PKGS))
	@command -v npm >/dev/null || $(MAKE) --no-print-directory deps-npm

deps-npm:
	$(call install_missing,npm)

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund --loglevel=error

# make test's packages include npm; the npm packages themselves (about 12 s of npm ci in a fresh
# clone) are installed beside the builds, as a step of their own.
deps-test: deps-web-browsers

tree-npm:
	+@$(RUN_STEP) build $(STEP_LOGS) npm-packages $(MAKE) --no-print-directory -s node_modules/.package-lock.json

# Every file of the page but the service worker, which lists them and is named from their content.
WEB_ICONS := icon-192.png icon-512.png icon-maskable-512.png
WEB_FILES := index.html page.js page.css flagshow.webmanifest flagshow.js flagshow.wasm flagshow-load.js \
             flagshow-present.js \
             $(WEB_ICONS)

# A make of its own, with JOBS jobs whatever make runs it (MAKEFLAGS= drops the calling make's
# jobserver, which a -j would otherwise override with a warning). One line, as make run has it:
# the build's output is in $(WEB_WORK)/web.log, printed when the build fails.
web: deps-web deps-run
	@mkdir -p $(WEB_WORK) && echo "Building the web page into $(WEB)/ (log in $(WEB_WORK)/web.log)" && \
	  MAKEFLAGS= $(MAKE) --no-print-directory -j $(JOBS) WEB=$(WEB) WEB_NATIVE=$(WEB_NATIVE) $(WEB)/sw.js \
	  $(WEB)/NOTICE.txt >$(WEB_WORK)/web.log 2>&1 || { cat $(WEB_WORK)/web.log; exit 1; }

# The icons are drawn by the program's own icon tool, from the flag the show paints. It is built
# in a native tree of the web build's own, so that `make web` never configures or builds in
# $(BUILD) while another step (make test builds its trees side by side) does. make test gives it
# its plain tree instead, which has the tool built by then.
WEB_NATIVE ?= $(WEB_WORK)/native

$(WEB_NATIVE)/CMakeCache.txt:
	cmake -S . -B $(WEB_NATIVE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > /dev/null

$(WEB_NATIVE)/flagshow-icon: $(WEB_NATIVE)/CMakeCache.txt FORCE
	cmake --build $(WEB_NATIVE) -j $(JOBS) --target flagshow-icon > /dev/null

$(WEB)/icon-%.png: $(WEB_NATIVE)/flagshow-icon
	@mkdir -p $(WEB)
	./$(WEB_NATIVE)/flagshow-icon --web $* $@

$(WEB)/icon-maskable-%.png: $(WEB_NATIVE)/flagshow-icon
	@mkdir -p $(WEB)
	./$(WEB_NATIVE)/flagshow-icon --web --maskable $* $@

# The worker checks each file against its size and SHA-256 before it keeps it; it goes out without
# its comment lines, as the scripts do.
$(WEB)/sw.js: web/sw.js $(addprefix $(WEB)/,$(filter-out flagshow.wasm,$(WEB_FILES)))
	cd $(WEB) && version=$$(cat $(WEB_FILES) | sha256sum | cut -c1-16) && \
	  files=$$(printf "'%s', " $(WEB_FILES) | sed 's/, $$//') && \
	  sizes=$$(stat -c %s $(WEB_FILES) | paste -sd, | sed 's/,/, /g') && \
	  sums=$$(sha256sum $(WEB_FILES) | cut -c1-64 | sed "s/.*/'&'/" | paste -sd, | sed 's/,/, /g') && \
	  sed -E -e "s/@VERSION@/$$version/" -e "s/@FILES@/$$files/" -e "s/@SIZES@/$$sizes/" -e "s/@SHA256@/$$sums/" \
	    -e '1!{/^[[:space:]]*\/\//d}' $(abspath $<) > sw.js.tmp && mv sw.js.tmp sw.js

# The page's scripts go out without their comment lines (the licence line on top stays): the
# page is weighed, and a visitor's browser has no use for them.
JS_SHIPPED = sed -E '1!{/^[[:space:]]*\/\//d}' $< > $@

$(WEB)/%.js: web/%.js
	@mkdir -p $(WEB)
	$(JS_SHIPPED)

$(WEB)/%: web/%
	@mkdir -p $(WEB)
	cp $< $@

.PHONY: FORCE
FORCE:

# Emscripten's prebuilt libraries, linked rather than copied: anything it builds or locks goes here.
$(WEB_WORK)/em-cache/sysroot_install.stamp:
	rm -rf $(WEB_WORK)/em-cache && mkdir -p $(WEB_WORK)/em-cache
	cp -rs /usr/share/emscripten/cache/sysroot $(WEB_WORK)/em-cache/
	cp /usr/share/emscripten/cache/sysroot_install.stamp $@

$(WEB_WORK)/obj/%.o: %.cpp $(WEB_WORK)/em-cache/sysroot_install.stamp
	@mkdir -p $(dir $@)
	@echo "em++ $<"
	@$(WEB_ENV) em++ $(WEB_CXXFLAGS) -c $< -o $@

$(WEB)/flagshow.js: $(WEB_OBJECTS) platform/web/web_library.js $(WEB_FONTS)
	@mkdir -p $(WEB)
	@echo "em++ -o $@ (and flagshow.wasm)"
	@$(WEB_ENV) em++ $(WEB_LDFLAGS) $(WEB_OBJECTS) -o $@

$(WEB)/flagshow-present.js: platform/web/present.js
	@mkdir -p $(WEB)
	$(JS_SHIPPED)

$(WEB)/flagshow-load.js: web/load.js
	@mkdir -p $(WEB)
	$(JS_SHIPPED)

# .txt, so that any static server sends it as text the browser shows.
$(WEB)/NOTICE.txt: data/NOTICE
	@mkdir -p $(WEB)
	cp $< $@

-include $(WEB_OBJECTS:.o=.d)

# Serves the folder on 127.0.0.1 at PORT, or at a free port when PORT is not given, and prints
# the address.
PORT ?=
web-serve: web
	/usr/bin/python3 web/serve.py $(WEB) $(PORT)

# The page's layout in Chromium; the show in Chromium, Firefox and WebKit side by side; its input
# and wake lock in Chromium and Firefox; the screen, page zoom and default settings of a bare
# WebKitGTK view; then phones, tablets and screens of every size, offline use and Lighthouse, in
# Chromium; the offline copy of a broken upload and of builds side by side, in Chromium.
# Six tests, each one line with its log in $(LOGS)/: one after another, or side by side under
# make -j (make test, with JOBS of 8 or more).
test-web: test-web-page test-web-show test-web-input test-web-webkit test-web-devices test-web-offline

test-web-page: deps-web-test web
	@$(RUN_STEP) test $(STEP_LOGS) web-page /usr/bin/python3 tests/web/page_test.py $(WEB)

test-web-show: deps-web-test web cards-build
	@$(RUN_STEP) test $(STEP_LOGS) web-show node tests/web/show_test.mjs $(WEB) $(BUILD)/flagshow-cards

test-web-input: deps-web-test web
	@$(RUN_STEP) test $(STEP_LOGS) web-input node tests/web/input_test.mjs $(WEB)

test-web-webkit: deps-web-test web cards-build
	@$(RUN_STEP) test $(STEP_LOGS) web-webkit /usr/bin/python3 tests/web/webkit_test.py $(WEB) \
	  $(BUILD)/flagshow-cards

# device_test.py's parts are independent (each its own server and browser): four steps, side by
# side under make -j.
WEB_DEVICE_PARTS := phones screens offline lighthouse
WEB_DEVICE_RUNS_screens := screens file
.PHONY: $(addprefix test-web-devices-,$(WEB_DEVICE_PARTS))
test-web-devices: $(addprefix test-web-devices-,$(WEB_DEVICE_PARTS))

$(addprefix test-web-devices-,$(WEB_DEVICE_PARTS)): test-web-devices-%: deps-web-test web cards-build
	@$(RUN_STEP) test $(STEP_LOGS) web-devices-$* /usr/bin/python3 tests/web/device_test.py $(WEB) \
	  $(BUILD)/flagshow-cards $(or $(WEB_DEVICE_RUNS_$*),$*)

test-web-offline: deps-web-test web
	@$(RUN_STEP) test $(STEP_LOGS) web-offline /usr/bin/python3 tests/web/offline_test.py $(WEB)

# The page's timing and cost in Chromium and Firefox, quiet and under load (bench/web_bench.mjs).
web-bench: deps-web-test web
	node bench/web_bench.mjs $(WEB)

clean-web:
	rm -rf $(WEB) $(WEB_WORK) node_modules

clean: clean-web
