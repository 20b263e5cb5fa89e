# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-cards: the cards as pictures, and the README's pictures.
#
# make cards           builds the card tool alone and writes its 79 cards into ./cards/
# make docs            rewrites docs/*.png with the card tool and the clip docs/show.gif with the
#                      recorder (tests check they equal what the tools make); it builds those two
#                      programs alone

.PHONY: docs cards-build

# The card tool alone, in the plain build folder.
cards-build: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target flagshow-cards

# The clip: the dots, the wave and title, India and its caption (tests/record/CMakeLists.txt
# checks it with the same arguments).
DOCS_CLIP_ARGS := --keys 10.001 --until 17.9 --fps 25

docs: cards-build record-build
	./$(BUILD)/flagshow-cards --docs docs
	./$(BUILD)/flagshow-record $(DOCS_CLIP_ARGS) docs/show.gif
