# SPDX-License-Identifier: GPL-2.0-or-later
# make run    builds and starts the show
# make check  builds and runs the unit tests alone (plain build), in seconds after a change
# make test   builds everything and runs every test
#
# Both install the Debian packages they need when they are missing (with apt-get when run as
# root; otherwise they print the command to run, for root and with sudo).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
SAN := build-san
TSAN := build-tsan
FUZZ := build-fuzz
FUZZ_TIME ?= 600
FUZZ_FLAGS := -timeout=10 -malloc_limit_mb=64 -max_len=1024 -artifact_prefix=$(FUZZ)/
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAGSHOW_WERROR=ON
# New build folders use Ninja; a folder configured earlier keeps the generator it was made with.
export CMAKE_GENERATOR ?= Ninja
# The smaller trees build with half the jobs beside the two large ones.
HALF_JOBS := $(shell echo $$(( ($(JOBS) + 1) / 2 )))

RUN_PKGS := cmake ninja-build g++ make pkg-config libsdl2-dev libx11-dev libxext-dev hershey-fonts-data libhersheyfont-dev \
            libpng-dev
CHECK_PKGS := $(RUN_PKGS) libgtest-dev
TEST_PKGS := $(RUN_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick \
             clang libclang-rt-14-dev clang-format python3 xscreensaver

.PHONY: run check test build deps-run deps-check deps-test deps-bench cards bench clean fuzz fuzz-build fuzz-smoke \
        fuzz-graphics-smoke \
        deps-format format-check test-trees test-untimed test-timed tree-plain tree-san tree-tsan \
        test-san test-plain test-window test-tsan

# apt-get waits up to ten minutes for another package manager to finish instead of failing.
APT_GET := apt-get -o DPkg::Lock::Timeout=600

define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done | tr '\n' ' '); \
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

deps-run:
	$(call install_missing,$(RUN_PKGS))

deps-check:
	$(call install_missing,$(CHECK_PKGS))

# Every package any step of make test needs, in one go before the first configure, so that no
# tree has to be configured again to find one installed later.
deps-test:
	$(call install_missing,$(sort $(TEST_PKGS) $(RECORD_PKGS) $(PACKAGE_PKGS) $(WEB_TEST_PKGS)))

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

$(SAN)/CMakeCache.txt:
	cmake -S . -B $(SAN) $(CMAKE_FLAGS) -DFLAGSHOW_SANITIZE=ON

$(TSAN)/CMakeCache.txt:
	cmake -S . -B $(TSAN) $(CMAKE_FLAGS) -DFLAGSHOW_TSAN=ON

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

# The unit tests alone, in the plain build: only their programs are built.
check: deps-check
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target unit-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# make test: the packages; the formatting; every tree built side by side; then the test steps
# that only check results, side by side; after them the steps that also time the program (the
# window tests, plain and under ThreadSanitizer, and the web page). Those three together keep about
# four cores busy, so they run side by side only with JOBS of 8 or more, one after another below:
# their bounds hold at a load of twice the cores, not more. Each step prints its time and the load
# average. The test steps take the trees as built (-o: their build targets are not run again).
TREES := tree-plain tree-san tree-tsan fuzz-build web deb build
BUILT := $(addprefix -o ,$(TREES))
TIMED_JOBS := $(shell [ $(JOBS) -ge 8 ] && echo 3 || echo 1)
test: deps-test
	$(call step,format,$(MAKE) --no-print-directory format-check)
	$(call step,builds,$(MAKE) --no-print-directory -j 6 --output-sync=target test-trees)
	$(call step,untimed tests,$(MAKE) --no-print-directory $(BUILT) -k -j 5 --output-sync=target test-untimed)
	$(call step,timed tests,$(MAKE) --no-print-directory $(BUILT) -k -j $(TIMED_JOBS) --output-sync=target \
	  test-timed)

# Runs $(2) as step $(1) and prints how long it took, with the load average, and whether it failed.
define step
	@echo "== $(1)"; t0=$$(date +%s.%N); $(2); st=$$?; \
	  echo "== $(1): $$(awk -v a=$$t0 -v b=$$(date +%s.%N) 'BEGIN { printf "%.0f", b - a }') s," \
	    "load average $$(cut -d' ' -f1-3 /proc/loadavg)$$([ $$st = 0 ] || echo ', FAILED')"; exit $$st
endef

test-trees: tree-plain tree-san tree-tsan fuzz-build web deb
test-untimed: test-san test-plain fuzz-smoke test-package
test-timed: test-window test-tsan test-web

# Each tree is configured again (quick), so a folder made by make run before GoogleTest or
# FFmpeg was installed finds them.
tree-plain: deps-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

tree-san: deps-test
	cmake -S . -B $(SAN) $(CMAKE_FLAGS) -DFLAGSHOW_SANITIZE=ON
	cmake --build $(SAN) -j $(JOBS)

tree-tsan: deps-test
	cmake -S . -B $(TSAN) $(CMAKE_FLAGS) -DFLAGSHOW_TSAN=ON
	cmake --build $(TSAN) -j $(HALF_JOBS) --target flagshow clock_test displayclock_test pacer_test frames_test \
	  ffv1_test

# Everything but the window tests; those time the program, so they run with the timed steps.
test-plain: tree-plain
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE window

test-san: tree-san
	cd $(SAN) && ctest --output-on-failure -j $(JOBS)

# The window tests each start their own X server, and wait on the show's pauses most of the time:
# all of them run at once, whatever the number of cores.
test-window: tree-plain
	cd $(BUILD) && ctest --output-on-failure -j 8 -L window

test-tsan: tree-tsan
	cd $(TSAN) && ctest --output-on-failure -j 8 -L tsan

# Fails on any C, C++ or header file that the project's .clang-format would change (Debian's
# clang-format; the files git tracks, or every one outside the build folders without git).
deps-format:
	$(call install_missing,clang-format)

format-check: deps-format
	@files=$$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null) || \
	  files=$$(find . -path './build*' -prune -o -path ./node_modules -prune -o \
	    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print); \
	clang-format --dry-run -Werror $$files && echo "format-check: $$(wc -w <<<"$$files") files formatted"

cards: cards-build
	mkdir -p cards && ./$(BUILD)/flagshow-cards cards

# The benchmark needs Google Benchmark; OpenCV (libopencv-dev) only for the raster comparison, so
# it is used when installed and never installed here.
BENCH_PKGS := $(RUN_PKGS) libbenchmark-dev

deps-bench:
	$(call install_missing,$(BENCH_PKGS))

# The build's output goes to $(BUILD)/bench.log (printed when it fails), so that what the
# benchmark prints reads alone.
bench: deps-bench $(BUILD)/CMakeCache.txt
	@echo "Building flagshow-bench (log in $(BUILD)/bench.log)"
	@{ cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && cmake --build $(BUILD) -j $(JOBS) --target flagshow-bench; } \
	  >$(BUILD)/bench.log 2>&1 || { cat $(BUILD)/bench.log; exit 1; }
	./$(BUILD)/bench/flagshow-bench

# The graphics fuzzer (clang, libFuzzer, ASan, UBSan). fuzz-smoke runs every committed seed once,
# then fuzzes for half a minute, and the font fuzzer the same (mk/cards.mk); `make fuzz` fuzzes
# for FUZZ_TIME seconds. New inputs go to
# $(FUZZ)/corpus, crashing ones to $(FUZZ)/crash-*.
$(FUZZ)/CMakeCache.txt:
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz-build: deps-test $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(HALF_JOBS)

# The two fuzzers' smoke runs are independent: make test runs them side by side.
fuzz-smoke: fuzz-graphics-smoke fuzz-font-smoke

fuzz-graphics-smoke: fuzz-build
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) fuzz/corpus/*
	mkdir -p $(FUZZ)/corpus
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) -max_total_time=30 $(FUZZ)/corpus fuzz/corpus

fuzz: fuzz-build
	mkdir -p $(FUZZ)/corpus
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) -max_total_time=$(FUZZ_TIME) -print_final_stats=1 $(FUZZ)/corpus fuzz/corpus

include mk/cards.mk
include mk/window-app.mk

clean:
	rm -rf $(BUILD) $(SAN) $(TSAN) $(FUZZ)

include mk/package.mk
include mk/web.mk
include mk/record.mk
