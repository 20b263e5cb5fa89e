# SPDX-License-Identifier: GPL-2.0-or-later
# The fuzzers (clang, libFuzzer, ASan, UBSan), in $(FUZZ): the graphics fuzzer (drawing calls
# with arbitrary arguments) and the font fuzzer (arbitrary bytes as a font file).
#
# make fuzz            fuzzes the graphics for FUZZ_TIME seconds
# make fuzz-font       fuzzes font files for FUZZ_TIME seconds
# make fuzz-smoke      (part of make test) runs each fuzzer's committed seeds once, then fuzzes
#                      for half a minute from them (the font fuzzer from the system's three fonts
#                      too)
#
# New inputs go to $(FUZZ)/corpus and $(FUZZ)/font-corpus, crashing ones to $(FUZZ)/crash-* and
# $(FUZZ)/font-crash-*.

FUZZ := build-fuzz
FUZZ_TIME ?= 600
FUZZ_SMOKE_TIME ?= 30
FONT_SMOKE_TIME ?= $(FUZZ_SMOKE_TIME)
FUZZ_FLAGS := -timeout=10 -malloc_limit_mb=64 -max_len=1024 -artifact_prefix=$(FUZZ)/
FONT_FUZZ_FLAGS := -timeout=10 -malloc_limit_mb=256 -max_len=16384 -close_fd_mask=2 \
                   -artifact_prefix=$(FUZZ)/font-
SYSTEM_FONTS := $(addprefix /usr/share/hershey-fonts/,futural.jhf timesr.jhf timesrb.jhf)

.PHONY: fuzz fuzz-build fuzz-smoke fuzz-graphics-smoke fuzz-font fuzz-font-smoke fuzz-font-corpus clean-fuzz

$(FUZZ)/CMakeCache.txt:
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz-build: deps-fuzz $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(HALF_JOBS)

# The two smoke runs are independent: make test runs them side by side, each with its output in
# a log of its own.
fuzz-smoke: fuzz-graphics-smoke fuzz-font-smoke

fuzz-graphics-smoke: fuzz-build
	@$(RUN_STEP) test $(STEP_LOGS) fuzz-graphics bash -c 'set -e; \
	  ./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) fuzz/corpus/*; mkdir -p $(FUZZ)/corpus; \
	  ./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SMOKE_TIME) $(FUZZ)/corpus fuzz/corpus'

fuzz: fuzz-build
	mkdir -p $(FUZZ)/corpus
	./$(FUZZ)/flagshow-fuzz $(FUZZ_FLAGS) -max_total_time=$(FUZZ_TIME) -print_final_stats=1 $(FUZZ)/corpus fuzz/corpus

fuzz-font-corpus:
	mkdir -p $(FUZZ)/font-corpus
	cp $(SYSTEM_FONTS) $(FUZZ)/font-corpus/

fuzz-font-smoke: fuzz-build
	@$(RUN_STEP) test $(STEP_LOGS) fuzz-font bash -c 'set -e; mkdir -p $(FUZZ)/font-corpus; cp $(SYSTEM_FONTS) $(FUZZ)/font-corpus/; \
	  ./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) fuzz/font-corpus/* $(SYSTEM_FONTS); \
	  ./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) -max_total_time=$(FONT_SMOKE_TIME) -print_final_stats=1 \
	    $(FUZZ)/font-corpus fuzz/font-corpus'

fuzz-font: fuzz-build fuzz-font-corpus
	./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	  $(FUZZ)/font-corpus fuzz/font-corpus

clean-fuzz:
	rm -rf $(FUZZ)

clean: clean-fuzz
