# Two entry points for a fresh machine:
#   make run   installs what is missing, builds, and starts the program
#   make test  installs what is missing, builds, and runs every test with ctest
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test cli fuzz test-asan format format-check clean deb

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

# The Debian package, in $(BUILD)/packages/ (cmake/Packaging.cmake), checked with lintian.
deb: build
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/packages/*.deb

# Fuzz targets (clang, folder build-fuzz): each runs FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz:
	JOBS=$(JOBS) ./fuzz/run.sh $(FUZZ_SECONDS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (folder
# build-asan); third-party leaks are suppressed in tests/reliability/lsan.supp. The build runs
# under the same settings too, since it runs each test program to list its tests. Every report,
# also one from a tool a test started, lands in build-asan/sanitizer-logs: any file there fails.
ASAN_BUILD ?= build-asan
ASAN_LOGS = $(CURDIR)/$(ASAN_BUILD)/sanitizer-logs
# The format sweeps are left out here: the profile sweep (every profile at three choices),
# and the venc sweeps that run one check over every family of formats (sound and picture in
# step for each family, every output format, odd sizes for each encoder, the copy check's
# every setting, the picture shape over the profile families, every device profile against its
# device). Together they are over a third
# of the pass's processor time; every encoder, container and code path they reach runs under
# the sanitizers in venc's other tests (VencEncoders, the rest of VencRun and AvSync, the copy
# check's packet-for-packet copy) and in the engine's and the command line's end-to-end tests,
# and the sweeps themselves run in the normal pass. ASAN_CTEST_ARGS= runs everything.
ASAN_CTEST_ARGS ?= -E '^Shipped/|^AvSync\.(SingleFilesOfEveryFamily|JoinsOfConvertedParts)$$|^VencRun\.(OutputFormats|OddAndTinySizesMeetEachEncoder)$$|^CopyFitTest\.(SourceShortOfAnySettingIsEncoded|HevcSourceFitsTheHevcStepsItMeets)$$|^PictureShape\.|^DeviceLimitsRun\.|^deb_package$$|^TargetSize\.LandsWithinThreePerCentAndNeverAbove$$|^Copies\.SoakOf'
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then cmake -S . -B $(ASAN_BUILD) -G Ninja -DVC_SANITIZE=ON -DVC_BUILD_BENCH=OFF; fi
	$(CURDIR)/tests/reliability/sanitizer-env cmake --build $(ASAN_BUILD) -j $(JOBS)
	rm -rf $(ASAN_LOGS) && mkdir -p $(ASAN_LOGS)
	cd $(ASAN_BUILD) && VC_SANITIZER_LOGS=$(ASAN_LOGS) $(CURDIR)/tests/reliability/sanitizer-env ctest --output-on-failure -j $(JOBS) $(ASAN_CTEST_ARGS); \
	  rc=$$?; \
	  for f in $(ASAN_LOGS)/*; do [ -e "$$f" ] || continue; echo "sanitizer report $$f:"; cat "$$f"; rc=1; done; \
	  exit $$rc

# Every C and C++ file of the repository through .clang-format: format rewrites them,
# format-check (run by CI) fails on the first file that differs.
FORMAT_FILES = find bench brandkit fuzz src tests tools -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
format:
	$(FORMAT_FILES) | xargs -0 clang-format -i
format-check: deps
	$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD)
