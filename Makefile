# The two commands a newcomer needs:
#   make test   installs what is missing, builds, runs every test (then again under sanitizers)
#   make demo   installs what is missing, builds, runs a whole update against the simulated radio
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: test demo run deps build asan tsan fuzz clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(JOBS)
	$(MAKE) asan tsan

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --label-exclude slow

tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

demo: build
	bash scripts/demo.sh

run: build
	bash scripts/demo.sh --window

fuzz: deps
	bash scripts/fuzz.sh

clean:
	rm -rf build
