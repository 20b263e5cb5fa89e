# make run   builds and starts the show
# make test  builds everything and runs every test
#
# Both install the Debian packages they need when they are missing (with apt-get when run as
# root; otherwise they print the one command to run).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
SAN := build-san
TSAN := build-tsan
FUZZ := build-fuzz
FUZZ_TIME ?= 600
FUZZ_FLAGS := -timeout=10 -malloc_limit_mb=64 -max_len=1024 -artifact_prefix=$(FUZZ)/
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAGSHOW_WERROR=ON

RUN_PKGS := cmake g++ make pkg-config libsdl2-dev hershey-fonts-data libhersheyfont-dev libpng-dev
TEST_PKGS := $(RUN_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick \
             clang libclang-rt-14-dev python3

.PHONY: run test build deps-run deps-test deps-bench cards bench clean fuzz fuzz-build fuzz-smoke

define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done | tr '\n' ' '); \
	if [ -n "$${missing// }" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages. Run: sudo apt-get install $$missing"; exit 1; \
	  fi; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PKGS))

deps-test:
	$(call install_missing,$(TEST_PKGS))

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

test: deps-test $(BUILD)/CMakeCache.txt $(SAN)/CMakeCache.txt $(TSAN)/CMakeCache.txt
	$(MAKE) --no-print-directory record-setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)  # picks up GoogleTest if `make run` configured without it
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(SAN) -j $(JOBS)
	cmake --build $(TSAN) -j $(JOBS) --target flagshow clock_test displayclock_test
	cd $(SAN) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN) && ctest --output-on-failure -R '^(window_|PreciseClock|DisplayClock)'
	$(MAKE) --no-print-directory fuzz-smoke
	$(MAKE) --no-print-directory test-package
	$(MAKE) --no-print-directory test-web

cards: build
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
	cmake --build $(FUZZ) -j $(JOBS)

fuzz-smoke: fuzz-build
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) fuzz/corpus/*
	mkdir -p $(FUZZ)/corpus
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) -max_total_time=30 $(FUZZ)/corpus fuzz/corpus
	$(MAKE) --no-print-directory fuzz-font-smoke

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
