# Front door of the project. See README.md.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench clean appimage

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

# Tests drive the real program through WebKitWebDriver, which needs the automation-enabled build.
test: setup
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@tests/run-all $(BUILD_DIR)

bench: setup
	cmake -S . -B $(BUILD_DIR) -DZENLORA_TEST_AUTOMATION=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@bench/run $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) client/dist
