# What a user types. Everything runs `setup` first, which installs what is missing and is quick
# when nothing is.
JOBS ?= $(shell nproc)

.PHONY: all setup build build-native build-win32 build-sanitize test test-native test-win32 fuzz demo \
	clean install uninstall bench-peers pictures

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

# The LV2 bundle: into ~/.lv2 by default, into $(PREFIX)/lib/lv2 with PREFIX, below DESTDIR
# when given (for packaging).
LV2_BUNDLE := vemrakalidor.lv2
LV2_DIR = $(if $(PREFIX),$(PREFIX)/lib/lv2,$(HOME)/.lv2)
LV2_BUILT := build/native/lib/lv2/$(LV2_BUNDLE)
# What the build put in the bundle, relative to it.
LV2_FILES = $$(cd $(LV2_BUILT) && find . -type f | sort)

install: setup build-native
	for f in $(LV2_FILES); do \
	  mode=644; case $$f in *.so) mode=755;; esac; \
	  install -D -m $$mode "$(LV2_BUILT)/$$f" "$(DESTDIR)$(LV2_DIR)/$(LV2_BUNDLE)/$$f" || exit 1; \
	done
	@echo "installed $(DESTDIR)$(LV2_DIR)/$(LV2_BUNDLE)"

uninstall:
	for f in $(LV2_FILES); do rm -f "$(DESTDIR)$(LV2_DIR)/$(LV2_BUNDLE)/$$f"; done
	-rmdir "$(DESTDIR)$(LV2_DIR)/$(LV2_BUNDLE)/presets" "$(DESTDIR)$(LV2_DIR)/$(LV2_BUNDLE)"

# Our LV2 plug-ins beside the peers Debian packages (installed here, not by `make test`).
bench-peers: setup build-native
	@scripts/setup --peers
	@mkdir -p build/bench
	build/native/bin/vemra-bench --peers --tsv build/bench/peers.tsv

# The pictures in docs/, drawn with gnuplot from numbers our own core computes.
pictures: setup build-native
	@scripts/setup --plots
	@scripts/pictures

clean:
	rm -rf build
