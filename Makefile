# Entry points: `make run` runs the suite against the freshly built vyr, `make test` runs every test,
# `make install`/`make uninstall` install or remove vyr, and `make package` builds its Debian
# package. Installing builds in the main build once that is configured, else in $(INSTALL_BUILD)
# without the tests; packaging builds with debhelper in a copy of the sources under
# $(INSTALL_BUILD)/deb. Neither needs the test toolchain.
# Each build tree is configured by a preset of CMakePresets.json, which `cmake --preset` and editors
# read too: dev ($(BUILD)), sanitize ($(ASAN_BUILD)), fuzz (build-fuzz) and install
# ($(INSTALL_BUILD)).
BUILD ?= build
INSTALL_BUILD ?= build-install
# The preset's (RelWithDebInfo) unless given.
BUILD_TYPE ?=
ARGS ?=
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# The presets build with -Werror; a distribution building with a newer compiler may turn it off.
VYR_WERROR ?=
# More CMake options for one configuration, e.g. CMAKE_OPTIONS=-DVYR_STATIC=OFF.
CMAKE_OPTIONS ?=
SUITE = $(BUILD)/tests/version_changelog/version_changelog
# What a plain `make install` installed, kept under the prefix itself: it survives `make clean`,
# and each PREFIX has its own. An install into a DESTDIR stages files for a package, whose own
# manager removes them: it records nothing.
INSTALLED = $(PREFIX)/share/doc/vyr/installed-files

.PHONY: all deps configure configure-install build run install install-tree install-built uninstall package test unit-tests memcheck sanitize \
  fuzz bench reference format clean

all: build

deps:
	@scripts/install-deps build

# Configures BUILD_DIR with PRESET quietly, but shows CMake's messages when configuring fails.
# Options last one run: the preset gives its own again each time, and a tree whose CMAKE_OPTIONS
# differ from the last run's is configured afresh, so that none stays in its cache.
# Usage: $(call cmake_configure,BUILD_DIR,PRESET,EXTRA_OPTIONS)
cmake_configure = options='$(subst ','\'',$(CMAKE_OPTIONS))'; fresh=; \
  [ ! -f $(1)/CMakeCache.txt ] || [ "$$(cat $(1)/make-cmake-options 2>/dev/null)" = "$$options" ] || fresh=--fresh; \
  log=$$(cmake --preset $(2) -B $(1) $$fresh $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
    $(if $(VYR_WERROR),-DVYR_WERROR=$(VYR_WERROR)) $(CMAKE_OPTIONS) $(3) 2>&1) || \
  { printf '%s\n' "$$log" >&2; echo "configuring $(1) failed (CMake's messages above)" >&2; exit 1; }; \
  mkdir -p $(1) && printf '%s\n' "$$options" >$(1)/make-cmake-options

# Builds TARGETS (all by default) in BUILD_DIR. Ninja's lines of a run that builds nothing are left
# out: "ninja: no work to do." and the re-check of the globbed source lists that starts every run.
# The exit status is CMake's. Usage: $(call cmake_build,BUILD_DIR,TARGETS)
cmake_build = { status=$$( { { cmake --build $(1) -j $(JOBS) $(if $(2),--target $(2)) 2>&1; echo $$? >&3; } | \
  grep --line-buffered -v -e '^ninja: no work to do\.$$' -e '^\[[0-9/]*\] Re-checking globbed directories\.\.\.$$' >&4; } 3>&1); } 4>&1; \
  [ "$$status" = 0 ]

configure: deps
	@$(call cmake_configure,$(BUILD),dev,)

build: configure
	@$(call cmake_build,$(BUILD),)

# Builds only the suite and the vyr it runs, with only the packages those need. The suite resolves
# its reference file relative to the project root, so it runs from here. Standard output is the
# suite's alone (`make run ARGS=--list | ...`): the build speaks on standard error.
run:
	@scripts/install-deps run >&2
	@$(call cmake_configure,$(BUILD),dev,)
	@{ $(call cmake_build,$(BUILD),version_changelog); } >&2
	@$(SUITE) $(ARGS)

# The tree `make install` installs from: the main build once make build, run or test has configured
# it (its vyr is the same program, and what is up to date there is not built again), else
# $(INSTALL_BUILD), configured without the tests.
INSTALL_FROM = $(if $(wildcard $(BUILD)/CMakeCache.txt),$(BUILD),$(INSTALL_BUILD))
INSTALL_PRESET = $(if $(wildcard $(BUILD)/CMakeCache.txt),dev,install)

configure-install:
	@scripts/install-deps install
	@$(call cmake_configure,$(INSTALL_FROM),$(INSTALL_PRESET),-DCMAKE_INSTALL_PREFIX=$(PREFIX))

# Installs the stripped vyr, its manual page, bash completion and documentation under PREFIX, and
# records what it installed for `make uninstall`; with DESTDIR it only stages them. A tree another user
# built (`sudo make install` after building as that user) is only installed: configuring or
# building it here would leave files in it that its owner could not replace.
install:
	@owner=$$(stat -c %U $(INSTALL_FROM) 2>/dev/null || id -un); \
	if [ "$$owner" = "$$(id -un)" ]; then $(MAKE) --no-print-directory install-tree; \
	elif ninja -C $(INSTALL_FROM) -n vyr vyr_man 2>/dev/null | grep -q '^ninja: no work to do'; then :; \
	else echo "install: $(INSTALL_FROM) is $$owner's and is not built or not up to date: run 'make install-tree' as $$owner, then this again" >&2; exit 1; fi
	@$(MAKE) --no-print-directory install-built FROM=$(INSTALL_FROM)

# Configures and builds what `make install` installs, in $(INSTALL_FROM); installs nothing.
install-tree: configure-install
	@$(call cmake_build,$(INSTALL_FROM),vyr vyr_man)

# Installs the already built tree $(FROM), and without DESTDIR records what it installed. The
# manifest is removed once copied, so that an install as root leaves no file of root's in a tree a
# user built.
install-built:
	cmake --install $(FROM) --prefix $(PREFIX) --strip
	@[ -n "$(DESTDIR)" ] || cp $(FROM)/install_manifest.txt "$(INSTALLED)"
	@rm -f $(FROM)/install_manifest.txt

# Removes every file `make install` installed under this PREFIX, its record, and vyr's own
# directories once empty; the shared ones (share/doc, share/man/man1...) stay. Without a record it
# stops with make's own one-line error, rather than a line of its own and make's report of the
# failed recipe.
uninstall:
	$(if $(wildcard $(INSTALLED)),,$(error uninstall: no record of an install under '$(PREFIX)' ($(INSTALLED) is missing); give the PREFIX that make install had (an install into a DESTDIR records nothing)))
	@files=$$(cat "$(INSTALLED)") && rm -f "$(INSTALLED)" && \
	printf '%s\n' "$$files" | while IFS= read -r file; do \
	  rm -f "$$file" && echo "removed $$file"; \
	  dir=$$(dirname "$$file"); [ "$$(basename "$$dir")" != vyr ] || rmdir "$$dir" 2>/dev/null || true; \
	done

# Builds $(INSTALL_BUILD)/vyr_<version>_<arch>.deb with debhelper (debian/), from a copy of the
# sources beside which dpkg-buildpackage leaves its other outputs, so that the checkout stays as it
# is. Prints the package's path alone on standard output; the build's log only when it fails.
PACKAGE_TREE = $(INSTALL_BUILD)/deb
package:
	@scripts/install-deps package >&2
	@rm -rf $(PACKAGE_TREE) && mkdir -p $(PACKAGE_TREE)/vyr
	@tar -c --exclude-vcs --exclude='./build*' --exclude='./$(INSTALL_BUILD)' . | tar -x -C $(PACKAGE_TREE)/vyr
	@cd $(PACKAGE_TREE)/vyr && dpkg-buildpackage -b -us -uc -J$(JOBS) >../build.log 2>&1 || \
	  { cat ../build.log >&2; echo "package: dpkg-buildpackage failed (its log above)" >&2; exit 1; }
	@deb=$$(cd $(PACKAGE_TREE) && ls vyr_*.deb) && mv $(PACKAGE_TREE)/$$deb $(INSTALL_BUILD)/ && \
	  echo $(abspath $(INSTALL_BUILD))/$$deb

unit-tests: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

MEMCHECK_LOGS = $(abspath $(BUILD))/valgrind-logs
VALGRIND = valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
ASAN_BUILD ?= build-asan
ASAN_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-logs

# The whole suite once with every vyr run under valgrind's memcheck. memcheck sees the heap only
# in a dynamically linked program, hence vyr_dynamic, linked from the same objects as vyr. Each
# run also logs to a file: a case that expects a failing exit (the missing argument) would
# otherwise pass over a finding.
memcheck: build
	@scripts/install-deps memcheck
	@rm -rf $(MEMCHECK_LOGS) && mkdir -p $(MEMCHECK_LOGS)
	@VYR_BIN=$(abspath $(BUILD))/tests/memcheck/vyr_dynamic \
	  VYR_RUNNER='$(VALGRIND) --log-file=$(MEMCHECK_LOGS)/vyr-%p.log' $(SUITE); status=$$?; \
	if [ -n "$$(find $(MEMCHECK_LOGS) -type f -size +0)" ]; then \
	  cat $(MEMCHECK_LOGS)/*; echo 'memcheck: findings above' >&2; exit 1; fi; exit $$status

# Unit tests, suite, robustness and self-tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer; each test program runs whole, as one ctest test, and the suite case
# by case (cmake/test_programs.cmake). Left to `make unit-tests`: the fault matrix, which checks
# the suite's verdicts and runs no code the self-tests do not; the install and package check,
# which is about files, not memory; and the SIGKILL tests (tests/robustness/CMakeLists.txt).
# Reports also go to files, for the same reason as memcheck's logs. Only real reports count: a
# process killed on purpose may leave an empty log or a note that LeakSanitizer could not stop
# one of its threads.
SANITIZE_SKIP_LABELS = faults|packaging
sanitize: deps
	@$(call cmake_configure,$(ASAN_BUILD),sanitize,)
	@$(call cmake_build,$(ASAN_BUILD),)
	@rm -rf $(ASAN_LOGS) && mkdir -p $(ASAN_LOGS)
	@ASAN_OPTIONS=detect_leaks=1:log_path=$(ASAN_LOGS)/asan \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(ASAN_LOGS)/ubsan \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE '$(SANITIZE_SKIP_LABELS)'; \
	  status=$$?; \
	findings=$$(grep -l -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' $(ASAN_LOGS)/* 2>/dev/null); \
	if [ -n "$$findings" ]; then \
	  cat $$findings; echo 'sanitize: findings above' >&2; exit 1; fi; exit $$status

# Builds the libFuzzer targets with $(CLANG) in build-fuzz and fuzzes each parser for a bounded time.
CLANG ?= clang-14
fuzz: deps
	@scripts/install-deps fuzz
	@CLANG='$(CLANG)' fuzz/run-bounded

# Every phase in turn, each under a heading; a failed phase does not stop the later ones, and the
# last line sums them up.
TEST_PHASES = unit-tests:unit_tests_and_suite memcheck:memcheck sanitize:sanitizers fuzz:fuzzing
test:
	@scripts/install-deps test
	@failed=0; summary=; \
	for phase in $(TEST_PHASES); do \
	  target=$${phase%%:*}; name=$$(echo "$${phase#*:}" | tr _ ' '); \
	  printf '\n==> make test: %s (make %s)\n' "$$name" "$$target"; \
	  if $(MAKE) --no-print-directory $$target; then result=passed; else result=FAILED; failed=1; fi; \
	  summary="$$summary$${summary:+, }$$name $$result"; \
	done; \
	printf '\nmake test: %s\n' "$$summary"; exit $$failed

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
	rm -rf $(BUILD) $(INSTALL_BUILD) build-*
