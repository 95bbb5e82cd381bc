# The two commands a newcomer needs:
#   make test   installs what is missing, builds, runs every test (the real-driver tests in a
#               QEMU guest too; then again under sanitizers; then the Windows build under Wine)
#   make demo   installs what is missing, builds the program and the simulated radio (and
#               nothing else), runs a whole update against the simulated radio
#   make package  builds the Debian package build/release/pellion_<version>_<arch>.deb
#   make windows-test  cross-builds for Windows and runs those tests under Wine
#   make package-windows  builds the Windows zip build/windows/pellion-<version>-windows-x64.zip
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# What the demo runs, and so all it builds: the program and the simulated radio.
DEMO_TARGETS := pellion pellion-radio-sim

.PHONY: test demo demo-build run deps build package package-windows drivers asan tsan windows-test fuzz \
	fuzz-short soak bench-memory clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

package: build
	cmake --build --preset release --target package

test: build
	ctest --preset release -j $(JOBS) --label-exclude drivers
	$(MAKE) drivers asan tsan fuzz-short windows-test

# The update through the kernel's own serial drivers, in a QEMU guest
# (docs/drivers.md).
drivers: build
	ctest --preset release -j $(JOBS) -L drivers

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --label-exclude 'slow|soak|drivers'

tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The Windows build (mingw-w64, static) and its tests under Wine, in a fresh
# prefix of build/windows. After the Linux build: one test packs a Windows
# program with the Linux pellion-pack.
windows-test: build
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# The Windows zip: the stripped programs, README, licence and first steps
# (docs/packaging.md#the-windows-zip). Needs no Linux build.
package-windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target package-windows

# The demo's two programs alone: a first build of them takes minutes where
# everything (every test and benchmark) takes several times as long.
# tests/demo checks what this builds.
demo-build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target $(DEMO_TARGETS)

demo: demo-build
	bash scripts/demo.sh

run: demo-build
	bash scripts/demo.sh --window

fuzz: deps
	bash scripts/fuzz.sh

# Every fuzz target for a few seconds, so none of them rots.
fuzz-short: deps
	FUZZ_SECONDS=10 bash scripts/fuzz.sh

soak: build
	bash scripts/soak.sh 200

bench-memory: build
	bash scripts/bench-memory.sh 20

clean:
	rm -rf build
