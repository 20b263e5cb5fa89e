# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-record: the show as a video through FFmpeg's libraries.
#
#   make record         builds the recorder alone and writes the whole show as ./flagshow.mp4
#                       (RECORD_FILE=clip.webm for another name or format)
#   make deps-record    installs the FFmpeg libraries the recorder builds on
#   make bench-record   times the default video in each format (bench/record_bench.sh)

RECORD_FILE ?= flagshow.mp4

.PHONY: record-build record bench-record clean-record

# Configures again so that a build folder made before FFmpeg was installed picks it up.
record-build: deps-run deps-record
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target flagshow-record

record: record-build
	./$(BUILD)/flagshow-record $(RECORD_FILE)

bench-record: record-build
	bash bench/record_bench.sh ./$(BUILD)/flagshow-record

# The default video is a generated file; one written under another name is the user's own.
clean-record:
	rm -f flagshow.mp4

clean: clean-record
