# Two commands for a fresh Debian 12 machine: `make run` and `make test`.
.PHONY: all deps test-deps build run test asan-test bench soak fuzz package windows windows-installer windows-test windows-test-all clean

JOBS ?= $(shell nproc)

all: build

# The packages each goal needs (scripts/install-deps.sh says which): building and running only,
# or the tests' as well.
deps:
	@scripts/install-deps.sh run

test-deps:
	@scripts/install-deps.sh test

build: test-deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

# Only the program and what it needs, not the tests (whose configuration needs their tools).
run: deps
	@cmake --preset dev -DKORVANE_BUILD_TESTS=OFF >/dev/null
	@cmake --build --preset dev -j $(JOBS) --target korvane-client
	./build/dev/src/client/korvane-client

test: build
	ctest --preset dev

asan-test: test-deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

bench:
	@scripts/install-deps.sh bench
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	tests/bench/run-bench.sh build/release

# Long runs kept out of CI: the seeded monkey for 100,000 actions (replay a failing seed with
# KORVANE_MONKEY_SEED=<n>), then 10,000 download cycles in the release build, whose memory must
# stay flat (the same figures appear in `make bench`'s table).
soak: build
	@scripts/install-deps.sh bench
	KORVANE_MONKEY_ACTIONS=100000 ctest --preset dev -R '^tst_monkey$$' --timeout 7200
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target korvane-bench
	QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/release/tests/bench/korvane-bench --benchmark_filter='^Soak'

# The fuzz targets (tests/fuzz) under clang's libFuzzer with ASan + UBSan, each for FUZZ_RUNS runs
# from its seed corpus. New inputs collect in build/fuzz/corpus/, anything that breaks a target in
# build/fuzz/findings/<target>/: once fixed, it goes into tests/fuzz/crashes/<target>/, which every
# test suite replays.
FUZZ_RUNS ?= 100000
FUZZ_TARGETS = assetpackage pathdata compositeformat icon feed version
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@for target in $(FUZZ_TARGETS); do \
	    mkdir -p build/fuzz/corpus/$$target build/fuzz/findings/$$target || exit 1; \
	    echo "fuzz_$$target: $(FUZZ_RUNS) runs"; \
	    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	        build/fuzz/tests/fuzz/fuzz_$$target -runs=$(FUZZ_RUNS) -print_final_stats=1 \
	        -artifact_prefix=build/fuzz/findings/$$target/ build/fuzz/corpus/$$target tests/fuzz/corpus/$$target \
	        2>build/fuzz/findings/$$target.log || { tail -n 60 build/fuzz/findings/$$target.log; exit 1; }; \
	    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' build/fuzz/findings/$$target.log; \
	done

# A .deb of a release build in build/package/ (see tests/package/ for a check in a fresh Debian root).
package:
	@scripts/install-deps.sh package
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)

# Windows x64, cross-built with MinGW-w64 and checked under Wine. The first run installs the
# cross toolchain and Wine and cross-builds HarfBuzz, libsodium and Qt into ~/.cache/korvane
# (long, once); `make test` never starts that build. Configure's output goes to a log shown when
# it fails.
WINDOWS_PREFIX ?= $(HOME)/.cache/korvane/qt-6.4.2-mingw
export KORVANE_WINDOWS_PREFIX := $(WINDOWS_PREFIX)
WINDOWS_CCACHE := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
windows_configure = mkdir -p build && cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=Release $(WINDOWS_CCACHE) \
	-DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_PREFIX)/lib/cmake/Qt6/qt.toolchain.cmake \
	-DQT_CHAINLOAD_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake $(2) \
	>$(1).configure.log 2>&1 || { cat $(1).configure.log; echo "configuring $(1) failed" >&2; exit 1; }

# The program in build/windows/KorvaneClient/ and build/windows/KorvaneClient.zip.
windows:
	@scripts/windows/build-qt.sh -j$(JOBS)
	@$(call windows_configure,build/windows)
	@cmake --build build/windows -j $(JOBS) --target korvane-deploy

# The installer, build/windows/KorvaneClient-<version>-setup.exe (NSIS).
windows-installer: windows
	@cmake --build build/windows -j $(JOBS) --target korvane-installer

# The Windows tests under Wine, when the cross-built Qt is there; says so and passes when it is
# not. Without Qt Quick for Windows (yet) only the start-up code and its tests are built.
windows-test:
	@if [ ! -e $(WINDOWS_PREFIX)/.stamp-qtbase ]; then \
	    echo "SKIPPED: Windows tests (no cross-built Qt in $(WINDOWS_PREFIX); 'make windows' builds it)"; \
	elif [ ! -e $(WINDOWS_PREFIX)/.stamp-qtdeclarative ]; then \
	    echo "SKIPPED: the program's Windows suites and Wine runs (no Qt Quick in $(WINDOWS_PREFIX);" \
	        "'make windows' builds it); the start-up tests only"; \
	    $(call windows_configure,build/windows-startup,-DKORVANE_WINDOWS_STARTUP_ONLY=ON) && \
	    cmake --build build/windows-startup -j $(JOBS) && \
	    xvfb-run -a ctest --test-dir build/windows-startup --output-on-failure -j 2; \
	else $(call windows_configure,build/windows,-DKORVANE_WINDOWS_SUITES=ON) && \
	    cmake --build build/windows -j $(JOBS) && \
	    xvfb-run -a ctest --test-dir build/windows --output-on-failure -j 2; fi

# The program's own suites under Wine are part of windows-test now (about 3 min under Wine); the
# old name stays for scripts that use it.
windows-test-all: windows-test

clean:
	rm -rf build
