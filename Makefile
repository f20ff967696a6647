# Two entry points for a fresh machine:
#   make run   installs what is missing, builds, and starts the program
#   make test  installs what is missing, builds, and runs every test with ctest
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test cli fuzz clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/videoconverter

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
