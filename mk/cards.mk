# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-cards: the README's pictures, and the font fuzzer.
#
# make docs            rewrites docs/*.png with the card tool and the clip docs/show.gif with the
#                      recorder (tests check they equal what the tools make); it builds those two
#                      programs alone, as make cards builds the card tool alone
# make fuzz-font       fuzzes font files for FUZZ_TIME seconds
# fuzz-font-smoke      (part of fuzz-smoke) runs the committed font seeds once, then fuzzes for
#                      FONT_SMOKE_TIME seconds from them and the system's three fonts

.PHONY: docs cards-build fuzz-font fuzz-font-smoke fuzz-font-corpus

FONT_SMOKE_TIME ?= 30
FONT_FUZZ_FLAGS := -timeout=10 -malloc_limit_mb=256 -max_len=16384 -close_fd_mask=2 \
                   -artifact_prefix=$(FUZZ)/font-
SYSTEM_FONTS := $(addprefix /usr/share/hershey-fonts/,futural.jhf timesr.jhf timesrb.jhf)

# The card tool alone, in the plain build folder.
cards-build: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target flagshow-cards

# The clip: the dots, the wave and title, India and its caption (tests/record/CMakeLists.txt
# checks it with the same arguments).
DOCS_CLIP_ARGS := --keys 10.001 --until 17.9 --fps 25

docs: cards-build record-build
	./$(BUILD)/flagshow-cards --docs docs
	./$(BUILD)/flagshow-record $(DOCS_CLIP_ARGS) docs/show.gif

fuzz-font-corpus:
	mkdir -p $(FUZZ)/font-corpus
	cp $(SYSTEM_FONTS) $(FUZZ)/font-corpus/

fuzz-font-smoke: fuzz-build fuzz-font-corpus
	./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) fuzz/font-corpus/* $(SYSTEM_FONTS)
	./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) -max_total_time=$(FONT_SMOKE_TIME) -print_final_stats=1 \
	  $(FUZZ)/font-corpus fuzz/font-corpus

fuzz-font: fuzz-build fuzz-font-corpus
	./$(FUZZ)/flagshow-font-fuzz $(FONT_FUZZ_FLAGS) -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	  $(FUZZ)/font-corpus fuzz/font-corpus
