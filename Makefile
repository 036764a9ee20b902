# Entry points: `make run` runs the suite against the freshly built vyr, `make test` runs every test,
# `make install` and `make package` install or package vyr and its manual page.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
SUITE = $(BUILD)/tests/version_changelog/version_changelog

.PHONY: all deps configure build run install package test unit-tests memcheck sanitize fuzz bench \
  reference format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVYR_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the suite and the vyr it runs. The suite resolves its reference file relative to the
# project root, so it runs from here.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target version_changelog
	$(SUITE) $(ARGS)

# Installs vyr and its manual page under PREFIX (DESTDIR is honoured).
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vyr vyr_man
	cmake --install $(BUILD) --prefix $(PREFIX)

# Builds $(BUILD)/vyr_<version>_<arch>.deb with /usr/bin/vyr and its manual page.
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vyr vyr_man
	cd $(BUILD) && cpack --config CPackConfig.cmake

unit-tests: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

MEMCHECK_BUILD ?= build-memcheck
MEMCHECK_LOGS = $(abspath $(MEMCHECK_BUILD))/valgrind-logs
VALGRIND = valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
ASAN_BUILD ?= build-asan
ASAN_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-logs

# The whole suite once with every vyr run under valgrind's memcheck. memcheck sees the heap only
# in a dynamically linked program, hence a vyr of its own. Each run also logs to a file: a case
# that expects a failing exit (the missing argument) would otherwise pass over a finding.
memcheck: build
	@cmake -S . -B $(MEMCHECK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVYR_WERROR=ON -DVYR_STATIC=OFF >/dev/null
	@cmake --build $(MEMCHECK_BUILD) -j $(JOBS) --target vyr
	@rm -rf $(MEMCHECK_LOGS) && mkdir -p $(MEMCHECK_LOGS)
	@VYR_BIN=$(abspath $(MEMCHECK_BUILD))/src/vyr \
	  VYR_RUNNER='$(VALGRIND) --log-file=$(MEMCHECK_LOGS)/vyr-%p.log' $(SUITE); status=$$?; \
	if [ -n "$$(find $(MEMCHECK_LOGS) -type f -size +0)" ]; then \
	  cat $(MEMCHECK_LOGS)/*; echo 'memcheck: findings above' >&2; exit 1; fi; exit $$status

# Unit tests, suite and self-tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Reports also go to files, for the same reason as memcheck's logs. Only real reports count: a
# process killed on purpose (the crash tests) may leave an empty log or a note that LeakSanitizer
# could not stop one of its threads.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVYR_WERROR=ON -DVYR_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_LOGS) && mkdir -p $(ASAN_LOGS)
	@ASAN_OPTIONS=detect_leaks=1:log_path=$(ASAN_LOGS)/asan \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(ASAN_LOGS)/ubsan \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	findings=$$(grep -l -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' $(ASAN_LOGS)/* 2>/dev/null); \
	if [ -n "$$findings" ]; then \
	  cat $$findings; echo 'sanitize: findings above' >&2; exit 1; fi; exit $$status

# Builds the libFuzzer targets with $(CLANG) in build-fuzz and fuzzes each parser for a bounded time.
CLANG ?= clang-14
fuzz: deps
	@CLANG='$(CLANG)' fuzz/run-bounded

test: unit-tests memcheck sanitize fuzz

# Times vyr hook-idle against a static no-op and a static SQLite floor (bench/README.md); builds
# what it times.
bench: configure
	@bench/hook_latency $(BUILD)

# Regenerates tests/fixtures/version_changelog_block_reference.txt from the block renderer.
reference: build
	@cmake --build $(BUILD) --target reference

format:
	@git ls-files '*.cpp' '*.hpp' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-*
