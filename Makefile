# The two commands: `make run` and `make test`. See README.md.
# Every tree is a preset of CMakePresets.json, in its own folder: `make run`
# build/ (no tests), `make test` build-test/, build-asan/, build-fuzz/ and
# build-web/, `make bench` build-bench/, `make package` build-package/,
# `make windows` and `make test-windows` build-windows/ (the libraries of
# Windows and the web built once in build-deps/).
LEC ?= build/demo.lec
JOBS ?= 2
MAKEFLAGS += --no-print-directory

.PHONY: run test build deps-run deps-test bench mutate crash fuzz package windows test-windows web clean

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

build: deps-run
	cmake --preset run >/dev/null
	cmake --build --preset run -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then echo "vestrel needs a display (an X server); without one, xvfb-run make run works (package xvfb)"; exit 1; fi
	build/vestrel $(LEC)

test: deps-test
	JOBS=$(JOBS) scripts/test-all.sh

bench: deps-test
	JOBS=$(JOBS) scripts/bench.sh

# The mutation check, not part of `make test` (docs/testing.md): one fault at
# a time in the sources (a flipped comparison, a removed call, a failure
# returned as success, swapped arguments), the unit tests run against each.
# MUTATE="src/core/paths.cpp --limit 10" passes files and options.
mutate: deps-test
	cmake --preset mutate >/dev/null
	scripts/mutate.py --jobs $(JOBS) $(MUTATE)

# The crash points of every write (docs/testing.md), not part of `make test`,
# which runs them on the small fixture only: here also on the demo file and
# the files of CRASH_FILES="a.lec b.lec".
crash: deps-test
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target crash_tools demo
	python3 tests/crash/crash_points.py --bin build-test --injector build-test/tests/crash/fault_injector.so \
	  --fixture build-test/tests/e2e/e2e_fixture --every build-test/demo.lec $(CRASH_FILES)

# FUZZ_TIME=N seconds per target; its default is set in scripts/fuzz.sh.
fuzz: deps-test
	$(if $(FUZZ_TIME),FUZZ_TIME=$(FUZZ_TIME)) scripts/fuzz.sh

# The Debian package: build-package/vestrel_*.deb. scripts/check-package.sh
# installs and runs it in a clean Debian 12.
package:
	@scripts/install-deps.sh package
	cmake --workflow --preset package

# Windows: dist/vestrel-<version>-win64.zip and .msi, cross-built with
# MinGW-w64 on libraries built from Debian's source packages
# (docs/windows.md); and their tests under Wine. Both packages hold the web
# page: make windows builds it first; test-windows.sh brings the page that
# make test has built up to date, or builds it (Emscripten then).
windows: web
	@scripts/install-deps.sh windows
	cmake --workflow --preset windows-deps
	cmake --workflow --preset windows

test-windows:
	@scripts/install-deps.sh windows
	@[ -f build-web/vestrel.html ] || scripts/install-deps.sh web
	JOBS=$(JOBS) scripts/test-windows.sh

# The web page, build-web/vestrel.html: one file that opens in a browser.
web:
	@scripts/install-deps.sh web
	cmake --workflow --preset web-deps
	cmake --workflow --preset web

clean:
	rm -rf build build-*
