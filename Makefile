# Two commands for a fresh Debian 12 machine: `make run` and `make test`.
.PHONY: all deps build run test asan-test bench package windows windows-test clean

JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

# Only the program and what it needs, not the tests.
run: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS) --target korvane-client
	./build/dev/src/client/korvane-client

test: build
	ctest --preset dev

asan-test: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	tests/bench/run-bench.sh build/release

# A .deb of a release build in build/package/ (see tests/package/ for a check in a fresh Debian root).
package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)

# Windows x64, cross-built with MinGW-w64 and checked under Wine. The first run cross-builds Qt
# from Debian's sources into ~/.cache/korvane (long, once); `make test` never starts that build.
WINDOWS_PREFIX ?= $(HOME)/.cache/korvane/qt-6.4.2-mingw
WINDOWS_CMAKE = cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_PREFIX)/lib/cmake/Qt6/qt.toolchain.cmake \
	-DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/windows/wine.sh >/dev/null

windows:
	@scripts/windows/build-qt.sh -j$(JOBS) || [ $$? -eq 3 ]
	@$(WINDOWS_CMAKE)
	@cmake --build build/windows -j $(JOBS)
	@if [ -f build/windows/korvane-client.exe ]; then \
	    scripts/windows/deploy.sh build/windows/KorvaneClient $(WINDOWS_PREFIX) build/windows/korvane-client.exe; \
	else echo "No Qt Quick for Windows: built the start-up code and its tests only, no program to deploy."; fi

# The Windows tests under Wine, when the cross-built Qt is there; says so and passes when it is not.
windows-test:
	@if [ ! -e $(WINDOWS_PREFIX)/.stamp-qtbase ]; then \
	    echo "SKIPPED: Windows tests (no cross-built Qt in $(WINDOWS_PREFIX); 'make windows' builds it)"; \
	else $(WINDOWS_CMAKE) && cmake --build build/windows -j $(JOBS) && \
	    xvfb-run -a ctest --test-dir build/windows --output-on-failure -j 2; fi

clean:
	rm -rf build
