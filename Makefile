# The two commands: `make run` and `make test`. See README.md.
# Each keeps its own build tree: `make run` build/ (no tests), `make test`
# build-test/, build-asan/ and build-fuzz/, `make bench` build-bench/.
BUILD ?= build
LEC ?= $(BUILD)/demo.lec
JOBS ?= 2

.PHONY: run test build deps-run deps-test bench fuzz package windows test-windows web clean

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

build: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVESTREL_BENCH=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then echo "vestrel needs a display (an X server); without one, xvfb-run make run works (package xvfb)"; exit 1; fi
	$(BUILD)/vestrel $(LEC)

test: deps-test
	scripts/test-all.sh

bench: deps-test
	scripts/bench.sh

# FUZZ_TIME=N seconds per target; its default is set in scripts/fuzz.sh.
fuzz: deps-test
	$(if $(FUZZ_TIME),FUZZ_TIME=$(FUZZ_TIME)) scripts/fuzz.sh

# The Debian package, in its own Release tree: build-package/vestrel_*.deb.
# scripts/check-package.sh installs and runs it in a clean Debian 12.
package:
	@scripts/install-deps.sh package
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DVESTREL_BENCH=OFF >/dev/null
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

# Windows: dist/vestrel-<version>-win64.zip, cross-built with MinGW-w64 on
# libraries built from Debian's source packages (kept in build-windows/deps
# and build-deps/); and its tests under Wine.
windows:
	@scripts/install-deps.sh windows
	scripts/build-windows.sh

test-windows:
	@scripts/install-deps.sh windows
	scripts/test-windows.sh

# The web page, build-web/vestrel.html: one file that opens in a browser.
web:
	@scripts/install-deps.sh web
	scripts/build-web.sh

clean:
	rm -rf $(BUILD) build-*
