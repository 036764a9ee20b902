# Entry points: `make run` runs the suite against the freshly built vyr, `make test` runs every test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
JOBS ?= $(shell nproc)
SUITE = $(BUILD)/tests/version_changelog/version_changelog

.PHONY: all deps configure build run test unit-tests reference format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVYR_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The suite resolves its reference file relative to the project root, so it runs from here.
run: build
	$(SUITE) $(ARGS)

unit-tests: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test: unit-tests

# Regenerates tests/fixtures/version_changelog_block_reference.txt from the block renderer.
reference: build
	@cmake --build $(BUILD) --target reference

format:
	@git ls-files '*.cpp' '*.hpp' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-*
