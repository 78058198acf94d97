# Zevrin: the two commands of the README and the targets behind them.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CTEST_ARGS ?=
# Many tests run real-time capture and encoding: a few at a time keeps their timing honest.
CTEST_JOBS ?= 4

.PHONY: all deps build demo run test test-asan test-tsan fuzz bench screenshots images clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Starts the application with the simulated dongle plugged in.
demo: build
	./$(BUILD)/zevrin-demo

# Starts the application with a real dongle.
run: build
	./$(BUILD)/zevrin

# The whole suite, headless: own X server, own sound server, temporary home.
test: build
	bash scripts/with-test-env.sh ctest --test-dir $(BUILD) --output-on-failure -j $(CTEST_JOBS) $(CTEST_ARGS)

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEVRIN_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	# Mesa's driver is unloaded before the leak check, which then cannot name (or suppress) its
	# objects; keeping libraries loaded lets the suppressions see them.
	cc -shared -fPIC -o build-asan/libkeep-libraries-loaded.so scripts/keep-libraries-loaded.c
	LD_PRELOAD=$(CURDIR)/build-asan/libkeep-libraries-loaded.so \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:verify_asan_link_order=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	bash scripts/with-test-env.sh ctest --test-dir build-asan --output-on-failure -j $(CTEST_JOBS) $(CTEST_ARGS)

test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEVRIN_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	# The system's Qt is not instrumented: only races with both sides in our code are reported.
	TSAN_OPTIONS=suppressions=$(CURDIR)/scripts/tsan.supp:halt_on_error=0:ignore_noninstrumented_modules=1 \
	bash scripts/with-test-env.sh ctest --test-dir build-tsan --output-on-failure -j $(CTEST_JOBS) -L 'capture|recording|gallery' $(CTEST_ARGS)

# Each libFuzzer target for FUZZ_SECONDS (clang, ASan and UBSan; crashes in build-fuzz/fuzz-artifacts).
FUZZ_SECONDS ?= 25
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVRIN_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target zevrin_fuzzers
	bash scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	bash scripts/run-bench.sh $(BUILD)

screenshots: build
	bash scripts/with-test-env.sh bash scripts/screenshots.sh $(BUILD)

# Redraws the artwork in images/ (and images/images.qrc) with the project's drawing tool.
images: deps
	cmake -S scripts/draw-images -B build-draw -G Ninja
	cmake --build build-draw
	QT_QPA_PLATFORM=offscreen build-draw/draw-images images

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
