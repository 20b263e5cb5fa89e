# make run   builds and starts the show
# make test  builds everything and runs every test
#
# Both install the Debian packages they need when they are missing (with apt-get when run as
# root; otherwise they print the one command to run).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
SAN := build-san
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAGSHOW_WERROR=ON

RUN_PKGS := cmake g++ make pkg-config libsdl2-dev hershey-fonts-data libhersheyfont-dev libpng-dev
TEST_PKGS := $(RUN_PKGS) libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick \
             clang libclang-rt-14-dev

.PHONY: run test build deps-run deps-test cards bench clean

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

build: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/flagshow

test: deps-test $(BUILD)/CMakeCache.txt $(SAN)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(SAN) -j $(JOBS)
	cd $(SAN) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

cards: build
	mkdir -p cards && ./$(BUILD)/flagshow-cards cards

bench: build
	./$(BUILD)/bench/flagshow-bench

clean:
	rm -rf $(BUILD) $(SAN)
