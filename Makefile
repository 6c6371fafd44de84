# Two commands for a fresh Debian 12 machine: `make run` and `make test`.
.PHONY: all deps build run test asan-test bench package clean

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

clean:
	rm -rf build
