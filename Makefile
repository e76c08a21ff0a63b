# Rytmora: the two commands that matter are `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: deps configure build run install test test-asan bench screenshot fuzz format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/rytmora

# The program, its desktop entry, icon, MIME types and metainfo under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRYTMORA_SANITIZE=ON -DRYTMORA_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The server benchmark runs inside private PulseAudio and PipeWire servers, three runs each.
bench: build
	@for b in $(BUILD)/bench/bench_*; do \
	  case $$b in *bench_server_timing) continue ;; esac; echo "== $$b"; $$b || exit 1; done
	@echo "== $(BUILD)/bench/bench_server_timing"; scripts/bench-servers $(BUILD)/bench/bench_server_timing 3

screenshot: build
	scripts/screenshot $(BUILD)/rytmora docs/screenshot.png

# libFuzzer targets for the file readers (clang); FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 600
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRYTMORA_GUI=OFF -DRYTMORA_BENCH=OFF -DRYTMORA_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
