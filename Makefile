# Front door of the project. See README.md.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup build run check format test bench chaos fuzz fuzz-build clean appimage

setup:
	@scripts/setup

# The shipped configuration: the host takes no arguments at all.
build: setup
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The shipped configuration packed as build/Zenlora-<version>-x86_64.AppImage.
appimage: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appimage

run: build
	@scripts/run

# Types, lint and formatting (scripts/check); `make test` runs them first.
check: setup
	@scripts/check

# Applies the formatters (Prettier, clang-format) to the whole tree.
format: setup
	@scripts/format

# Tests drive the real program through WebKitWebDriver, which needs the automation-enabled build;
# that build also turns C++ warnings into errors. The native tests and the sandbox are built a
# second time with AddressSanitizer and UndefinedBehaviorSanitizer, unoptimised (the sandbox's seed
# tables take minutes to compile with both sanitizers and -O2), and only those two targets: the
# client bundle is not needed there.
test: setup check
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake -S . -B $(BUILD_DIR)/asan -DCMAKE_BUILD_TYPE=Debug -DZENLORA_SANITIZE=ON -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/asan -j $(JOBS) --target zenlora-host-tests zenlora-sandbox
	@$(MAKE) --no-print-directory fuzz-build
	@tests/run-all $(BUILD_DIR)

bench: setup
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@bench/run $(BUILD_DIR)

# The chaos run at full length: 1,000 writes under faults (make test runs 100; CHAOS_SEED repeats one).
chaos: setup
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	BUILD_DIR=$(BUILD_DIR) CHAOS_WRITES=$${CHAOS_WRITES:-1000} npx vitest run --config tests/chaos/vitest.config.ts

# libFuzzer targets (clang, ASan + UBSan) in their own build directory; `make test` runs each briefly.
fuzz-build:
	cmake -S fuzz -B $(BUILD_DIR)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR)/fuzz -j $(JOBS)

fuzz: setup fuzz-build
	@fuzz/run $(BUILD_DIR) 60

clean:
	rm -rf $(BUILD_DIR) client/dist
