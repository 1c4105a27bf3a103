# Two commands do all the set-up on a fresh Debian machine:
#   make run   installs what the build needs, builds VERIX and shows the sample picture
#   make test  the same set-up, then the whole test suite
BUILD ?= build
PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libstb-dev libsdl2-dev libchafa-dev

.PHONY: all deps build run test clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)

run: build
	$(BUILD)/tools/make-sample-picture $(BUILD)/sample.tga
	$(BUILD)/driver/verix $(BUILD)/sample.tga -o$(BUILD)/sample.gif

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

clean:
	rm -rf $(BUILD)
