# Two set-up commands: `make run` and `make test`. Each installs what is missing,
# configures and builds first.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_SECONDS ?= 30
JOBS        ?= $(shell nproc)
CMAKE_FLAGS  = -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_FLAGS   = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DKV_FUZZ=ON
# `make install`: under PREFIX, staged below DESTDIR when given.
PREFIX      ?= /usr/local
DESTDIR     ?=
# `make package`: the Debian package goes here.
PACKAGE_DIR ?= $(BUILD)/package

.PHONY: deps system-deps configure build run test test-sanitize bench fuzz install uninstall package clean

# Everything that is downloaded: the Debian packages, and the Node module the
# browser tests drive Chromium with. The tests need no network afterwards.
deps: system-deps
	@./app/tests/browser/install-playwright $(BUILD) >/dev/null

# The Debian packages alone: building, running and installing need no more.
system-deps:
	@./scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | system-deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release

configure: system-deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Without a desktop session it says so before installing or building anything.
run:
	@./scripts/run-kestrovane --check
	@$(MAKE) --no-print-directory build
	@./scripts/run-kestrovane $(BUILD)

test: deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The tests that reach the parsers, the engine and the controller, under
# AddressSanitizer and UndefinedBehaviorSanitizer. The same build (with the
# fuzzers' coverage) serves `make fuzz`, so CI compiles the code twice, not three times.
test-sanitize: system-deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) $(ASAN_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target kv_sanitized_tests
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -L sanitize

# Every libFuzzer target for FUZZ_SECONDS each; a finding fails.
fuzz: system-deps
	JOBS=$(JOBS) ./scripts/run-fuzzers $(ASAN_BUILD) $(FUZZ_SECONDS)

# What the build made, laid out under PREFIX; nothing is compiled again. The
# list of what it laid out stays there, for `make uninstall` (same PREFIX and
# DESTDIR), which removes it again and needs no build. (The shell makes the
# paths absolute: make's own functions would split one that holds a space.)
ABSOLUTE_PATHS = prefix="$$(realpath -m -- "$(PREFIX)")" && destdir="$(DESTDIR)" && \
                 destdir="$${destdir:+$$(realpath -m -- "$$destdir")}"
INSTALLED_FILES = -DKV_PREFIX="$$prefix" -DKV_DESTDIR="$$destdir" -P packaging/installed-files.cmake
install: build
	$(ABSOLUTE_PATHS) && rm -f "$(BUILD)/install_manifest.txt" && \
	  DESTDIR="$$destdir" cmake --install "$(BUILD)" --prefix "$$prefix" && \
	  cmake -DKV_ACTION=record -DKV_MANIFEST="$(BUILD)/install_manifest.txt" $(INSTALLED_FILES)

uninstall:
	$(ABSOLUTE_PATHS) && cmake -DKV_ACTION=remove $(INSTALLED_FILES)

# The Debian package of the same files (for apt: apt install ./FILE.deb).
package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B "$(abspath $(PACKAGE_DIR))"

bench: build
	@./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
