# SPDX-License-Identifier: GPL-2.0-or-later
# What each command builds, and where (every folder is in the source folder; make clean removes
# them all):
#
#   make run             the show alone, then starts it                 build/
#   make check           the unit tests, then runs them                 build/
#   make test            every tree below, then every test              all of them; logs in test-logs/
#   make test-fresh      make test on a minimal Debian 12 made anew     build-fresh/ (root; mk/fresh.bash)
#   make cards           the card tool, then writes the 79 cards        build/ -> cards/
#   make record          the recorder, then writes the whole show       build/ -> flagshow.mp4
#   make docs            rewrites docs/*.png and the clip docs/show.gif  build/ -> docs/
#   make bench           the benchmarks, then runs them                 build/
#   make fuzz, fuzz-font the fuzzers, then fuzz for FUZZ_TIME seconds   build-fuzz/ (mk/fuzz.mk)
#   make web             the web page                                   build-web/, build-web-work/
#   make web-serve       serves it on 127.0.0.1 (PORT=N, else a free port)     (mk/web.mk)
#   make windows         flagshow.exe, flagshow.scr, their zip and MSI  build-windows/ (mk/windows.mk)
#   make install, deb    a Release build, installed or packaged         build-deb/ (mk/package.mk)
#   make uninstall       removes what make install put there (its record: install-record.txt)
#   make format-check    fails on any C or C++ file .clang-format would change
#
# make test's own trees: build-san/ (AddressSanitizer and UndefinedBehaviorSanitizer),
# build-tsan/ (ThreadSanitizer), build-windows/ (Windows, cross-built, its tests under Wine:
# mk/windows.mk). Every command installs the Debian packages it needs when they
# are missing (mk/packages.mk: with apt-get as root; otherwise it prints the command to run).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
SAN := build-san
TSAN := build-tsan
LOGS := test-logs
# Unity builds: a library's sources compiled a few at a time as one file, a tenth off a clone's
# make check, a third off the Release tree's CPU time (the sanitizer tree and the web build
# compile each file alone, so that a file missing an include of its own is still caught).
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAGSHOW_WERROR=ON -DCMAKE_UNITY_BUILD=ON
# New build folders use Ninja; a folder configured earlier keeps the generator it was made with.
export CMAKE_GENERATOR ?= Ninja
# The smaller trees build with half the jobs beside the two large ones.
HALF_JOBS := $(shell echo $$(( ($(JOBS) + 1) / 2 )))

include mk/packages.mk

.PHONY: run check test test-fresh deps-fresh build cards bench clean test-trees test-trees-timed test-trees-other test-untimed test-timed \
        test-untimed-plain test-untimed-other \
        test-web-server tree-plain tree-san \
        tree-tsan tree-fuzz tree-web tree-deb test-san test-plain test-unit-programs test-window test-tsan \
        format-check

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the show, built quietly: one line, then the window (the build's output is in
# $(BUILD)/run.log, and printed when the build fails).
run: deps-run
	@echo "Building flagshow (log in $(BUILD)/run.log)"
	@mkdir -p $(BUILD) && { [ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS); } \
	  >$(BUILD)/run.log 2>&1 && cmake --build $(BUILD) -j $(JOBS) --target flagshow >>$(BUILD)/run.log 2>&1 || \
	  { cat $(BUILD)/run.log; exit 1; }
	@./$(BUILD)/flagshow

# The unit tests and the picture checks (docs/ against what the card tool makes now), in the
# plain build: unit-tests builds every program they run. The recorder's are among them when
# FFmpeg's libraries are installed (make deps-record). The long run plays 100 passes here
# (FLAGSHOW_LONGRUN_PASSES=N for another number), 1000 in make test. A line for the build and
# one for the tests, then "N passed, N failed, N skipped"; their output is in $(CHECK_LOGS)/.
CHECK_LOGS := $(BUILD)/check-logs
check: deps-check
	@rm -rf $(CHECK_LOGS); \
	$(RUN_STEP) build $(CURDIR)/$(CHECK_LOGS) check-build bash -c 'cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && \
	  cmake --build $(BUILD) -j $(JOBS) --target unit-tests flagshow-cards' && \
	{ cd $(BUILD) && FLAGSHOW_LONGRUN_PASSES=$${FLAGSHOW_LONGRUN_PASSES:-100} $(RUN_STEP) ctest \
	  $(CURDIR)/$(CHECK_LOGS) check ctest --output-on-failure -j $(JOBS) -L '^(unit|pictures)$$'; cd ..; }; \
	$(RUN_STEP) summary $(CURDIR)/$(CHECK_LOGS)

# make test: the packages; the formatting; then the trees, the test steps that only check results
# (untimed) and the steps that also time the program (timed: the window tests, plain and under
# ThreadSanitizer, the Windows programs' under Wine, the web page's and its server's). Each step prints one line, with its time and
# the load average; its output is in $(LOGS)/STEP.log, whose end is printed when it fails. The
# run ends on "N passed, N failed, N skipped" and the total time. The test steps take the trees
# as built (-o: their build targets are not run again). Two shapes keep the load within twice the
# cores, which the timed steps' bounds hold at:
# - JOBS of 8 or more: every tree side by side, then the untimed steps side by side, then the
#   timed ones, four at a time (about five busy cores; five went past twice the cores).
# - Fewer: the trees the timed steps need; then the timed steps one after another (together
#   about two-thirds of a core busy, most of their time the show's pauses), and beside them, one
#   step at a time and at a lower priority (nice 10), so that they take the cores the timed steps
#   leave and little more, the other trees and their untimed steps, each with JOBS processes;
#   after the timed steps, the plain tree's untimed steps, beside what is left of those; last,
#   alone, Lighthouse's scores of the page (the steps beside it lowered them from 0.98 to 0.70).
TREES := tree-plain tree-san tree-tsan tree-fuzz tree-web tree-deb tree-windows fuzz-build web deb build cards-build \
         windows-core windows-wine tree-windows-programs windows-programs windows-configure
BUILT := $(addprefix -o ,$(TREES))
TIMED_JOBS := $(shell [ $(JOBS) -ge 8 ] && echo 4 || echo 1)
BESIDE := $(shell [ $(JOBS) -ge 8 ] || echo yes)
SCORES := test-web-devices-lighthouse
# Under ThreadSanitizer the window tests keep a core busy each, not only waiting on the show's
# pauses: twice the cores of them at once, at most eight.
TSAN_TEST_JOBS := $(shell n=$$(( 2 * $(JOBS) )); [ $$n -gt 8 ] && n=8; echo $$n)
RUN_STEP := bash $(CURDIR)/mk/testrun.bash
STEP_LOGS := $(CURDIR)/$(LOGS)
SUBMAKE := $(MAKE) --no-print-directory
test:
	+@$(RUN_STEP) start $(STEP_LOGS); \
	if $(RUN_STEP) build $(STEP_LOGS) packages $(SUBMAKE) deps-test; then \
	  $(RUN_STEP) build $(STEP_LOGS) format $(SUBMAKE) format-check; \
	  if [ -z "$(BESIDE)" ]; then \
	    $(RUN_STEP) stage $(STEP_LOGS) builds $(SUBMAKE) -k -j 6 test-trees; \
	    $(RUN_STEP) stage $(STEP_LOGS) "untimed tests" $(SUBMAKE) $(BUILT) -k -j 5 test-untimed; \
	    $(RUN_STEP) stage $(STEP_LOGS) "timed tests" $(SUBMAKE) $(BUILT) -k -j $(TIMED_JOBS) test-timed; \
	  else \
	    $(RUN_STEP) stage $(STEP_LOGS) "builds for the timed tests" $(SUBMAKE) -k -j 4 test-trees-timed; \
	    { nice -n 10 $(RUN_STEP) stage $(STEP_LOGS) "other builds" $(SUBMAKE) -k -j 1 test-trees-other; \
	      nice -n 10 $(RUN_STEP) stage $(STEP_LOGS) "untimed tests" $(SUBMAKE) $(BUILT) -k -j 1 \
	        test-untimed-other; } & \
	    $(RUN_STEP) stage $(STEP_LOGS) "timed tests" $(SUBMAKE) $(BUILT) -o $(SCORES) -k -j 1 test-timed; \
	    $(RUN_STEP) stage $(STEP_LOGS) "untimed tests, plain tree" $(SUBMAKE) $(BUILT) -k -j 1 test-untimed-plain; \
	    wait; \
	    $(RUN_STEP) stage $(STEP_LOGS) "the page's scores" $(SUBMAKE) $(BUILT) -k $(SCORES); \
	  fi; \
	fi; \
	$(RUN_STEP) summary $(STEP_LOGS)

test-trees: test-trees-timed test-trees-other
test-trees-timed: tree-plain tree-tsan tree-web tree-npm tree-windows-programs
test-trees-other: tree-san tree-fuzz tree-deb tree-windows
test-untimed: test-untimed-plain test-untimed-other
test-untimed-plain: test-plain test-unit-programs
test-untimed-other: test-san fuzz-smoke test-package test-windows-unit
# The longest first, so that make -j starts them before the short ones; then the rest of the
# page's (test-web, in mk/web.mk).
test-timed: test-web-webkit test-web-offline test-web-show test-tsan test-windows test-web-devices test-window \
            test-web test-web-server

# Each tree is configured again (quick), so a folder made by make run before GoogleTest or
# FFmpeg was installed finds them. Each builds what its tests run, and nothing more.
tree-plain:
	@$(RUN_STEP) build $(STEP_LOGS) tree-plain bash -c 'cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && \
	  cmake --build $(BUILD) -j $(JOBS) --target test-programs flagshow-icon'

# Each source alone here: under the sanitizers the recorder's batch would be the tree's longest job.
# Optimised less (-O1) and with line tables only (-g1), which is all a sanitizer's report reads:
# the tree compiles in 195 CPU seconds against 446 at -O2 -g, and its tests take the same time.
SAN_OPT := -O1 -g1 -DNDEBUG
tree-san:
	@$(RUN_STEP) build $(STEP_LOGS) tree-san bash -c 'cmake -S . -B $(SAN) $(CMAKE_FLAGS) -DFLAGSHOW_SANITIZE=ON \
	  -DCMAKE_UNITY_BUILD=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" && \
	  cmake --build $(SAN) -j $(JOBS) --target test-programs'

tree-tsan:
	@$(RUN_STEP) build $(STEP_LOGS) tree-tsan bash -c 'cmake -S . -B $(TSAN) $(CMAKE_FLAGS) -DFLAGSHOW_TSAN=ON && \
	  cmake --build $(TSAN) -j $(HALF_JOBS) --target tsan-tests'

# Everything but the window tests and the page server's; those time the program, so they run
# with the timed steps.
test-plain: tree-plain
	@cd $(BUILD) && $(RUN_STEP) ctest $(STEP_LOGS) test-plain ctest --output-on-failure -j $(JOBS) -LE 'window|web'

# The page server's test: a normal request answered within 50 ms while clients attack it.
test-web-server: tree-plain
	@cd $(BUILD) && $(RUN_STEP) ctest $(STEP_LOGS) web-server ctest --output-on-failure -L web

# The trees of the other makefiles, as make test's steps.
tree-fuzz:
	+@$(RUN_STEP) build $(STEP_LOGS) tree-fuzz $(SUBMAKE) fuzz-build

# The page's icon tool is the plain tree's, built just before, rather than a tree of its own.
tree-web: tree-plain
	+@$(RUN_STEP) build $(STEP_LOGS) tree-web $(SUBMAKE) web WEB_NATIVE=$(BUILD)

tree-deb:
	+@$(RUN_STEP) build $(STEP_LOGS) tree-deb $(SUBMAKE) deb

test-san: tree-san
	@cd $(SAN) && $(RUN_STEP) ctest $(STEP_LOGS) test-san ctest --output-on-failure -j $(JOBS)

# make check builds every program of a unit test (unit-tests), and no test lacks its program.
test-unit-programs: tree-plain
	@$(RUN_STEP) test $(STEP_LOGS) unit-programs bash tests/unit_programs.sh $(BUILD)

# The window tests each start their own X server, and wait on the show's pauses most of the time:
# all of them run at once, whatever the number of cores.
test-window: tree-plain
	@cd $(BUILD) && $(RUN_STEP) ctest $(STEP_LOGS) test-window ctest --output-on-failure -j 8 -L window

test-tsan: tree-tsan
	@cd $(TSAN) && $(RUN_STEP) ctest $(STEP_LOGS) test-tsan ctest --output-on-failure -j $(TSAN_TEST_JOBS) -L tsan

# Fails on any C, C++ or header file that the project's .clang-format would change (Debian's
# clang-format; the files git tracks, or every one outside the build folders without git).
format-check: deps-format
	@files=$$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null) || \
	  files=$$(find . -path './build*' -prune -o -path ./node_modules -prune -o \
	    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print); \
	clang-format --dry-run -Werror $$files && echo "format-check: $$(wc -w <<<"$$files") files formatted"

cards: cards-build
	mkdir -p cards && ./$(BUILD)/flagshow-cards cards

# The build's output goes to $(BUILD)/bench.log (printed when it fails), so that what the
# benchmark prints reads alone.
bench: deps-bench $(BUILD)/CMakeCache.txt
	@echo "Building flagshow-bench (log in $(BUILD)/bench.log)"
	@{ cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && cmake --build $(BUILD) -j $(JOBS) --target flagshow-bench; } \
	  >$(BUILD)/bench.log 2>&1 || { cat $(BUILD)/bench.log; exit 1; }
	./$(BUILD)/bench/flagshow-bench

include mk/fuzz.mk
include mk/cards.mk

# Every build folder and generated file; the record of what make install wrote stays, for make
# uninstall. The mk/*.mk files add their own folders.
# The whole make test on a minimal Debian 12 (debootstrap --variant=minbase) with only make and git
# added, in a fresh clone of the committed HEAD: what a new machine meets (mk/fresh.bash). It
# stays in build-fresh/ until the next run; make clean leaves it (remove it with
# rm -rf --one-file-system build-fresh, never while a run is under way).
test-fresh: deps-fresh
	@bash mk/fresh.bash build-fresh test

deps-fresh:
	$(call install_missing,$(FRESH_PKGS))

clean:
	rm -rf $(BUILD) $(SAN) $(TSAN) $(LOGS) cards

include mk/package.mk
include mk/web.mk
include mk/record.mk
include mk/windows.mk
