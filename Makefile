# Two commands do all the set-up on a fresh Debian machine:
#   make run   installs what the build needs, builds VERIX and shows the sample picture
#   make test  the same set-up, then the whole test suite
#   make bench the same set-up, the programs compared (a list of its own, which
#              make test never needs), then the benchmarks and bench/compare.sh;
#              CORPUS names the folder of real pictures (default VERIX_CORPUS_DIR
#              when given, else ../shared/corpus)
#   make install    builds and installs verix, verix-pc and their manual pages
#                   under PREFIX (default /usr/local), below DESTDIR if given;
#                   only what it installs is built, in INSTALL_BUILD (default
#                   build-install), with INSTALL_PACKAGES alone (make
#                   install-build builds it, for a later sudo make install)
#   make uninstall  removes exactly the files that install put in place, and
#                   the folders it made when they are left empty
#   make deb        builds the Debian package verix_VERSION_ARCH.deb in
#                   DEB_BUILD (default build-deb), installing to /usr
#   make fuzz       builds the fuzz targets with clang and runs each for
#                   FUZZ_SECONDS (default 60), failing on any finding
#   make clean      removes the build folders
# make test ends with a note on the tests it skipped. xvfb and xauth give the
# window tests a desktop where there is none:
#   xvfb-run -a make test
# and VERIX_CORPUS_DIR names a folder of real pictures for the corpus tests:
#   make test VERIX_CORPUS_DIR=/path/to/corpus
BUILD ?= build
PREFIX ?= /usr/local
PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libstb-dev libsdl2-dev libchafa-dev \
            libx11-dev zlib1g-dev librsvg2-bin man-db groff-base mandoc xvfb xauth \
            console-setup-linux console-data desktop-file-utils
# What the installed programs, pages, desktop entry and icons are built
# with: no test library, no virtual desktop.
INSTALL_PACKAGES := cmake ninja-build g++ make pkg-config libsdl2-dev libchafa-dev libx11-dev zlib1g-dev librsvg2-bin
INSTALL_BUILD ?= build-install
# What `make deb` needs beside the build: dpkg-shlibdeps and dpkg-buildflags,
# and lintian to check the package.
DEB_PACKAGES := dpkg-dev lintian
DEB_BUILD ?= build-deb
BENCH_PACKAGES := hyperfine imagemagick graphicsmagick python3-pil time
# The fuzz targets need clang, its fuzzer runtime, and llvm-symbolizer for
# readable reports.
FUZZ_PACKAGES := clang libclang-rt-dev llvm
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CORPUS ?= $(or $(VERIX_CORPUS_DIR),../shared/corpus)
BENCHMARKS := quantize_bench render_bench gif_bench conversion_bench
# The tests' folder of real pictures, when given (the build keeps the last one).
CORPUS_OPTION := $(if $(VERIX_CORPUS_DIR),-DVERIX_CORPUS_DIR=$(abspath $(VERIX_CORPUS_DIR)))

.PHONY: all deps install-deps install-build bench-deps fuzz-deps deb-deps build run test bench install uninstall deb fuzz clean

all: build

# Installs the Debian packages named in $(1) that are missing.
define install-missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "VERIX needs these Debian packages; install them as root with:"; \
	    echo "  apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

bench-deps:
	$(call install-missing,$(BENCH_PACKAGES))

fuzz-deps:
	$(call install-missing,$(PACKAGES) $(FUZZ_PACKAGES))

install-deps:
	$(call install-missing,$(INSTALL_PACKAGES))

deb-deps:
	$(call install-missing,$(INSTALL_PACKAGES) $(DEB_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CORPUS_OPTION)
	cmake --build $(BUILD)

run: build
	$(BUILD)/tools/make-sample-picture $(BUILD)/sample.tga
	$(BUILD)/driver/verix $(BUILD)/sample.tga -o$(BUILD)/sample.gif

# After the run, one note on what was skipped and how to run it.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc) || { status=$$?; tests/skipped_tests.sh $(BUILD); exit $$status; }
	@tests/skipped_tests.sh $(BUILD)

bench: build bench-deps
	@for b in $(BENCHMARKS); do \
	  if [ -x $(BUILD)/bench/$$b ]; then VERIX_CORPUS_DIR="$(CORPUS)" $(BUILD)/bench/$$b || exit 1; else echo "$$b was not built"; fi; \
	done
	VERIX_CORPUS_DIR="$(CORPUS)" bench/compare.sh $(BUILD)

# install-build builds what install installs, so that a user builds and
# root only installs. Without DESTDIR the desktop's caches of PREFIX are
# brought up to date too (packaging/install_tree.sh says how).
install-build: install-deps
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DVERIX_TESTS=OFF -DVERIX_BENCHMARKS=OFF
	cmake --build $(INSTALL_BUILD) --target verix_installed

install: install-build
	DESTDIR="$(DESTDIR)" packaging/install_tree.sh install $(INSTALL_BUILD)

# The manifest of the last install lists every file it put in place, without
# DESTDIR (give the same DESTDIR here).
uninstall:
	@DESTDIR="$(DESTDIR)" packaging/install_tree.sh uninstall $(INSTALL_BUILD)

# The package's own build folder, configured for /usr with Debian's
# hardening flags (fortified functions, relro and bindnow), and with the
# tree's own path left out of the binaries; only what it ships is built.
deb: deb-deps
	export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+fixfilepath"; \
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVERIX_TESTS=OFF -DVERIX_BENCHMARKS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEB_BUILD) --target verix_installed
	packaging/make-deb.sh $(DEB_BUILD) .

# Assertions stay on in the fuzzing build (no NDEBUG).
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DVERIX_FUZZ=ON -DVERIX_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) --target targa_reader_fuzzer whole_run_fuzzer gif_writer_fuzzer write-fuzz-seeds
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(CORPUS)

# VERIX's emulated cards held to DOSBox's (dosbox/expected_differences.md):
#   make dosbox-test  assembles the DOS programs in dosbox/, runs them under
#                     DOSBox on six machines and compares, one line a machine
# What it needs beside the build: DOSBox, the assembler for its programs, and
# xdotool to press DOSBox's screenshot key on the virtual desktop (xvfb).
DOSBOX_PACKAGES := dosbox nasm xdotool

.PHONY: dosbox-test

# The X server must not reset between DOSBox runs, when it has no client.
dosbox-test: build
	$(call install-missing,$(DOSBOX_PACKAGES))
	xvfb-run -a -s "-screen 0 1024x768x24 -noreset" dosbox/run_dosbox.sh $(BUILD)

# Every build folder the README names, the sanitizer's included.
ASAN_BUILD := build-asan

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(INSTALL_BUILD)

# VERIX in a web page, built with Debian's emscripten into $(WEB_BUILD):
#   make web        builds the page
#   make serve-web  builds it and serves its folder, $(WEB_BUILD)/page, on
#                   127.0.0.1 (WEB_PORT, default 8000)
#   make web-test   runs it in headless Chromium against the native build
# What only the page and its browser test need, beside the native build.
# JSZip makes the zip of all the GIFs; esbuild makes it one script for the page.
WEB_PACKAGES := cmake ninja-build emscripten node-jszip esbuild chromium chromium-driver python3-selenium
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
# Debian's emscripten finds its node modules only here.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: web-deps web serve-web web-test

web-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"

web: web-deps
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD)

# Only the page's own folder is served: nothing else of the build.
serve-web: web
	@echo "VERIX in a web page: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/page $(WEB_PORT)

# Selenium is Debian's, for Debian's own Python.
web-test: build web
	/usr/bin/python3 web/page_test.py --native-build $(BUILD) --web-build $(WEB_BUILD)
