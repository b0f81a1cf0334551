# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-sanitize fuzz bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	@cmake --build $(BUILD)

# Writes the demo recording and starts the program on it. Without a display
# the window is rendered offscreen to a picture whose path is printed. The
# settings stay in build/velmora.INI, apart from an installed program's.
run: build
	@VELMORA_INI=$(CURDIR)/$(BUILD)/velmora.INI $(BUILD)/bin/velmora-cli demo $(BUILD)/demo.vmr
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		VELMORA_INI=$(CURDIR)/$(BUILD)/velmora.INI $(BUILD)/bin/velmora $(BUILD)/demo.vmr; \
	else \
		echo "no display: rendering the main window offscreen"; \
		VELMORA_INI=$(CURDIR)/$(BUILD)/velmora.INI QT_QPA_PLATFORM=offscreen \
			$(BUILD)/bin/velmora $(BUILD)/demo.vmr --screenshot $(CURDIR)/$(BUILD)/velmora.png 2>/dev/null; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j2

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-sanitize \
		CMAKE_ARGS="-DVELMORA_SANITIZE=address,undefined -DVELMORA_BUILD_BENCH=OFF"

# The fuzzers (clang, libFuzzer, address and undefined-behaviour checks)
# over the parsing code: each runs FUZZ_SECONDS from the generated seeds.
FUZZ_SECONDS ?= 30
FUZZ_BUILD   ?= build-fuzz
fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=address,undefined \
		-DVELMORA_WITH_GUI=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
	@cmake --build $(FUZZ_BUILD) --target fuzz_lzss fuzz_native fuzz_abf fuzz_screen fuzz_tida fuzz_pulse fuzz_frames fuzz_settings make_seeds
	@$(FUZZ_BUILD)/fuzz/make_seeds $(FUZZ_BUILD)/seeds
	@for target in lzss native abf screen tida pulse frames settings; do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$target; \
		echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
		$(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/fuzz-$$target- $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/seeds/$$target \
			2>$(FUZZ_BUILD)/fuzz-$$target.log || { tail -50 $(FUZZ_BUILD)/fuzz-$$target.log; exit 1; }; \
		grep -E 'stat::number_of_executed_units|Done' $(FUZZ_BUILD)/fuzz-$$target.log | head -2; \
	done

bench: build
	@$(BUILD)/bench/bench_abf_read
	@$(BUILD)/bench/bench_lzss
	@$(BUILD)/bench/bench_native_read
	@$(BUILD)/bench/bench_nwb_write
	@$(BUILD)/bench/bench_boxer_paint
	@$(BUILD)/bench/bench_startup
	@$(BUILD)/bench/bench_long_open
	@$(BUILD)/bench/bench_measure
	@$(BUILD)/bench/bench_fit
	@$(BUILD)/bench/bench_events

clean:
	rm -rf $(BUILD)
