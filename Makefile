# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-sanitize bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	@cmake --build $(BUILD)

# Writes the demo recording and shows what the program reads from it. The
# settings stay in build/velmora.INI, apart from an installed program's.
run: build
	@VELMORA_INI=$(CURDIR)/$(BUILD)/velmora.INI $(BUILD)/bin/velmora-cli demo $(BUILD)/demo.abf
	@VELMORA_INI=$(CURDIR)/$(BUILD)/velmora.INI $(BUILD)/bin/velmora-cli info $(BUILD)/demo.abf

test: build
	@cd $(BUILD) && ctest --output-on-failure -j2

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-sanitize \
		CMAKE_ARGS="-DVELMORA_SANITIZE=address,undefined -DVELMORA_BUILD_BENCH=OFF"

bench: build
	@$(BUILD)/bench/bench_abf_read

clean:
	rm -rf $(BUILD)
