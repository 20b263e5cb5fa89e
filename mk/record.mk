# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-record: the show as a video through FFmpeg's libraries.
#
#   make record         writes the whole show as flagshow.mp4 (RECORD_FILE=clip.webm for another
#                       name or format)
#   make deps-record    installs the FFmpeg libraries the recorder builds on
#   make record-setup   deps-record, then configures the sanitizer build again so that it finds
#                       them too (make test runs it first; its own line configures the plain build)
#   make bench-record   times the default video in each format (bench/record_bench.sh)

RECORD_PKGS := libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libwebp-dev zlib1g-dev ffmpeg
RECORD_FILE ?= flagshow.mp4

.PHONY: deps-record record-setup record-build record bench-record

deps-record:
	$(call install_missing,$(RECORD_PKGS))

record-setup: deps-record
	cmake -S . -B $(SAN) $(CMAKE_FLAGS) -DFLAGSHOW_SANITIZE=ON > /dev/null

# Configures again so that a build folder made before FFmpeg was installed picks it up.
record-build: deps-run deps-record
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target flagshow-record

record: record-build
	./$(BUILD)/flagshow-record $(RECORD_FILE)

bench-record: record-build
	bash bench/record_bench.sh ./$(BUILD)/flagshow-record
