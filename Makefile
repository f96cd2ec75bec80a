# What a user types. Everything runs `setup` first, which installs what is missing and is quick
# when nothing is.
JOBS ?= $(shell nproc)

.PHONY: all setup build build-native build-win32 build-sanitize test test-native test-win32 fuzz demo clean

all: build

setup:
	@scripts/setup

build: setup build-native build-win32 build-sanitize

build-native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

# The native tests, tools and fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitize:
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset win32 -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (default 60): make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 60
fuzz: setup build-sanitize
	@scripts/fuzz $(FUZZ_SECONDS)

demo: build
	@scripts/demo

clean:
	rm -rf build
