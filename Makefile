# Two commands do all the set-up on a fresh Debian machine:
#   make run   installs what the build needs, builds VERIX and shows the sample picture
#   make test  the same set-up, then the whole test suite
#   make install    builds and installs verix, verix-pc and their manual pages
#                   under PREFIX (default /usr/local), below DESTDIR if given
#   make uninstall  removes exactly the files that install put in place
#   make fuzz       builds the fuzz targets with clang and runs each for
#                   FUZZ_SECONDS (default 60), failing on any finding
BUILD ?= build
PREFIX ?= /usr/local
PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libstb-dev libsdl2-dev libchafa-dev \
            man-db groff-base mandoc
# The fuzz targets need clang, its fuzzer runtime, and llvm-symbolizer for
# readable reports.
FUZZ_PACKAGES := clang libclang-rt-dev llvm
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CORPUS ?= ../shared/corpus

.PHONY: all deps fuzz-deps build run test install uninstall fuzz clean

all: build

# Installs the packages of $(1) that are missing (as root), or names them.
define install_missing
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
	$(call install_missing,$(PACKAGES))

fuzz-deps:
	$(call install_missing,$(PACKAGES) $(FUZZ_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)

run: build
	$(BUILD)/tools/make-sample-picture $(BUILD)/sample.tga
	$(BUILD)/driver/verix $(BUILD)/sample.tga -o$(BUILD)/sample.gif

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

install: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# The manifest of the last install lists every file it put in place, without
# DESTDIR (give the same DESTDIR here); its last line has no line break.
uninstall:
	@manifest="$(BUILD)/install_manifest.txt"; \
	if [ ! -f "$$manifest" ]; then echo "$$manifest is missing: nothing was installed from $(BUILD)"; exit 1; fi; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  file="$(DESTDIR)$$file"; \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then echo "Removing $$file"; rm -f -- "$$file" || exit 1; fi; \
	done < "$$manifest"

# Assertions stay on in the fuzzing build (no NDEBUG).
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DVERIX_FUZZ=ON -DVERIX_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) --target targa_reader_fuzzer whole_run_fuzzer gif_writer_fuzzer write-fuzz-seeds
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(CORPUS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
