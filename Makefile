# What a user types. Everything runs `setup` first, which installs what is missing and is quick
# when nothing is.
JOBS ?= $(shell nproc)
# The builds that cmake runs below us say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build build-native build-win32 build-win64 build-sanitize test test-native test-win32 fuzz demo \
	clean install install-build uninstall check-hosts bench-peers pictures

all: build

setup:
	@scripts/setup

build: setup build-native build-win32 build-win64 build-sanitize

build-native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

# The same for 64-bit hosts, run under 64-bit Wine.
build-win64:
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 -j $(JOBS)

# The native tests, tools and fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitize:
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset win32 -j $(JOBS)
	ctest --preset win64 -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (default 60): make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 60
fuzz: setup build-sanitize
	@scripts/fuzz $(FUZZ_SECONDS)

# What the demo runs and nothing else: vemra-render natively, the DLL, the stand-in framework
# and vemra-host in both Windows trees.
demo: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS) --target vemra-render
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS) --target VemraKalidor vemra_framework vemra-host
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 -j $(JOBS) --target VemraKalidor vemra_framework vemra-host
	@scripts/demo

# CMake's install rules (cmake/Install.cmake): for one user by default, the LV2 bundle into
# ~/.lv2 and vemra-render and vemra-lv2-preset into ~/.local/bin; with PREFIX, into
# $(PREFIX)/lib/lv2 and $(PREFIX)/bin; below DESTDIR when given (for packaging). `make
# uninstall` with the same variables removes what `make install` put there.
INSTALL_PREFIX = $(if $(PREFIX),$(PREFIX),$(HOME)/.local)
INSTALL_LV2 = $(if $(PREFIX),lib/lv2,$(HOME)/.lv2)
INSTALLED_TARGETS = vemrakalidor_bundle vemra-render vemra-lv2-preset

install-build: setup
	@cmake --preset native -DVEMRA_LV2_INSTALL_DIR="$(INSTALL_LV2)" >/dev/null
	@cmake --build --preset native -j $(JOBS) --target $(INSTALLED_TARGETS)

install: install-build
	@DESTDIR="$(DESTDIR)" cmake --install build/native --prefix "$(INSTALL_PREFIX)"

# The files an install puts in place, found by installing into a scratch folder; each is
# removed, then the bundle's and the documentation's folders where they are left empty.
uninstall: install-build
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install build/native --prefix "$(INSTALL_PREFIX)" >/dev/null && \
	  cd "$$stage" && find . ! -type d | sed 's/^\.//' | while read -r f; do \
	    rm -f "$(DESTDIR)$$f" && echo "-- Removed: $(DESTDIR)$$f"; done && \
	  find . -depth -type d \( -path '*/vemrakalidor.lv2*' -o -path '*/doc/VemraKalidor' \) | \
	    sed 's/^\.//' | while read -r d; do rmdir "$(DESTDIR)$$d" 2>/dev/null || true; done

# The plug-in in real hosts (Ardour's headless Lua tool, jalv under JACK's dummy driver), whose
# packages it installs first: not part of `make test`. What it showed: README, LV2 section.
check-hosts: setup
	@scripts/setup --hosts
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS) --target vemrakalidor_bundle vemra-render vemra-lv2-preset
	@scripts/check-hosts

# Our LV2 plug-ins beside the peers Debian packages (installed here, not by `make test`).
bench-peers: setup build-native
	@scripts/setup --peers
	@mkdir -p build/bench
	build/native/bin/vemra-bench --peers --tsv build/bench/peers.tsv

# The pictures in docs/, drawn with gnuplot from numbers our own core computes.
pictures: setup build-native
	@scripts/setup --plots
	@scripts/pictures
	@scripts/alias-pictures

clean:
	rm -rf build
