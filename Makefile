# What a user types. Everything runs `setup` first, which installs what is missing and is quick
# when nothing is.
JOBS ?= $(shell nproc)

.PHONY: all setup build build-native build-win32 test test-native test-win32 demo clean

all: build

setup:
	@scripts/setup

build: setup build-native build-win32

build-native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset win32 -j $(JOBS)

demo: build
	@scripts/demo

clean:
	rm -rf build
