# Two commands for everyone: `make play` starts a local game, `make test`
# builds and runs every test (the sanitizer build and the fuzz corpora too).
# `make install` puts the optimised door, its screens, examples and manual
# page under PREFIX (default /usr/local), staged under DESTDIR when given.

BUILD      ?= build
RELEASE_BUILD ?= build-release
PREFIX     ?= /usr/local
DESTDIR    ?=
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_CHECK_BUILD ?= build-fuzz-check
# The campaigns' sanitizers; address,undefined runs UBSan in every run too.
FUZZ_SANITIZERS ?= address
comma := ,
PLAY_DIR   ?= play
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What a fresh Debian machine needs to build and test the door.
DEBIAN_PACKAGES := cmake ninja-build g++ make pkg-config libncurses-dev \
                   libgtest-dev libbenchmark-dev clang libclang-rt-dev \
                   libsodium-dev binkd lintian nlohmann-json3-dev \
                   chromium-headless-shell
# What the optimised door alone needs (make play, release, install).
PLAY_PACKAGES := cmake ninja-build g++ make pkg-config libncurses-dev libsodium-dev

.PHONY: all play release install test fuzz fuzz-long fuzz-merge fuzz-build fuzz-replay bench deps play-deps configure clean kill-loop signal-loop

all: $(BUILD)/velvane

# $(call install-packages,LIST): apt-get install what of LIST is missing (as
# root), else name the command to run.
define install-packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install-packages,$(DEBIAN_PACKAGES))

play-deps:
	$(call install-packages,$(PLAY_PACKAGES))

# $(call cmake-configure,DIR,ARGS): cmake's configure step, its output shown only
# when it fails.
define cmake-configure
	@mkdir -p $(1) && cmake -S . -B $(1) -G Ninja $(2) > $(1)/configure.log 2>&1 || { cat $(1)/configure.log; exit 1; }
endef

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug

configure: deps $(BUILD)/build.ninja

$(BUILD)/velvane: configure FORCE
	cmake --build $(BUILD) -j $(JOBS) --target velvane

FORCE:

# The optimised build that `make play`, `make install` and `make test` use;
# the Debug build in $(BUILD) is for working on the code. Its first
# configure leaves the tests out (a play machine has no test library).
release: play-deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  $(if $(wildcard $(RELEASE_BUILD)/CMakeCache.txt),,-DVELVANE_TESTS=OFF) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target velvane

# A local game is played in a terminal: without one it would wait unseen
# and use up the day's play, so it is not started.
play:
	@if [ ! -t 0 ] || [ ! -t 1 ]; then \
	  echo "make play: a local game needs a terminal on standard input and output; run it in one." >&2; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory release
	@mkdir -p $(PLAY_DIR)
	cd $(PLAY_DIR) && VELVANE_SHARE_DIR=$(CURDIR)/screens ../$(RELEASE_BUILD)/velvane LOCAL

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --strip

# Every test, in two builds: the sanitizer build (clang, ASan and UBSan; the
# test programs and the fuzz targets replaying their saved corpora) and the
# optimised build of the door that is installed (GCC warns there where it
# does not at -O0). Progress at least every 5 s; the last line is the verdict.
test: deps
	$(call cmake-configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DVELVANE_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++)
	$(call cmake-configure,$(RELEASE_BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(wildcard $(RELEASE_BUILD)/CMakeCache.txt),,-DVELVANE_TESTS=OFF))
	@tests/run_tests.sh -j $(JOBS) asan=$(ASAN_BUILD) release=$(RELEASE_BUILD):velvane

# Sessions and month roll-overs killed with SIGKILL at random moments, each
# followed by one that is not: every file must read whole afterwards.
# `make test` runs a short version; KILL_RUNS sets the length of this one.
KILL_RUNS ?= 200
kill-loop: configure
	cmake --build $(BUILD) -j $(JOBS) --target velvane test_dropfiles
	VELVANE_KILL_RUNS=$(KILL_RUNS) $(BUILD)/test_dropfiles --gtest_filter='DoorProcess.SessionsKilled*'

# A SIGHUP and a second one 0-10 ms after the caller's quit, while the door
# saves: every session must end by itself with its files whole and its end
# line in VELVANE.LOG. `make test` runs a short version.
SIGNAL_RUNS ?= 200
signal-loop: configure
	cmake --build $(BUILD) -j $(JOBS) --target velvane test_dropfiles
	VELVANE_SIGNAL_RUNS=$(SIGNAL_RUNS) $(BUILD)/test_dropfiles --gtest_filter='DoorProcess.ASecondHangUpSignal*'

# The fuzz targets, built with clang and libFuzzer, twice, as OSS-Fuzz
# builds each sanitizer apart: the campaigns run FUZZ_BUILD, with ASan alone
# (UBSan's checks cost up to as much again as a run); FUZZ_CHECK_BUILD has ASan
# and UBSan, and every campaign ends by replaying through it each input the
# campaign kept (tests/fuzz/check_finds.sh). `make test` replays the saved
# corpora under both as well.
fuzz-build: deps
	$(call cmake-configure,$(FUZZ_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELVANE_FUZZ=ON -DVELVANE_FUZZ_SANITIZERS=$(FUZZ_SANITIZERS))
	$(call cmake-configure,$(FUZZ_CHECK_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELVANE_FUZZ=ON -DVELVANE_FUZZ_SANITIZERS=address$(comma)undefined)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cmake --build $(FUZZ_CHECK_BUILD) -j $(JOBS)

# Every saved corpus input once, under ASan and UBSan (`make test` does
# this in its sanitizer build).
fuzz-replay: fuzz-build
	@set -e; for t in $(FUZZ_CHECK_BUILD)/fuzz_*; do \
	  [ -x "$$t" ] || continue; name=$$(basename $$t); \
	  mkdir -p tests/fuzz/corpus/$$name; \
	  echo "replay $$name"; $$t -runs=0 tests/fuzz/corpus/$$name >/dev/null 2>$(FUZZ_CHECK_BUILD)/$$name.log || { cat $(FUZZ_CHECK_BUILD)/$$name.log; exit 1; }; \
	done

# Longer fuzzing: FUZZ_SECONDS each target (default 60), starting from the
# saved corpus. New finds go to the work folder FUZZ_WORK/NAME, crashes and
# slow inputs to FUZZ_ARTIFACTS/NAME: the tree is left as it was. Then every
# input kept is replayed under ASan and UBSan, findings going to the same place.
# `make fuzz-merge` adds to the saved corpus only the work folder's inputs
# that reach code it does not, one file each.
FUZZ_SECONDS ?= 60
FUZZ_WORK    ?= $(FUZZ_BUILD)/corpus
FUZZ_ARTIFACTS ?= $(FUZZ_BUILD)/artifacts
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_BUILD)/fuzz_*; do \
	  [ -x "$$t" ] || continue; name=$$(basename $$t); \
	  mkdir -p tests/fuzz/corpus/$$name $(FUZZ_WORK)/$$name $(FUZZ_ARTIFACTS)/$$name; \
	  echo "fuzz $$name ($(FUZZ_SECONDS) s)"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -artifact_prefix=$(FUZZ_ARTIFACTS)/$$name/ \
	    $(FUZZ_WORK)/$$name tests/fuzz/corpus/$$name 2>&1 | tail -3; \
	done; tests/fuzz/check_finds.sh $(FUZZ_CHECK_BUILD) $(FUZZ_WORK) $(FUZZ_ARTIFACTS); \
	echo "New inputs are in $(FUZZ_WORK); make fuzz-merge keeps those that reach new code."

# Every target at once, SECONDS each (default 600): from the saved corpus,
# new finds into FUZZ_WORK and findings into FUZZ_ARTIFACTS as for `make
# fuzz`, with the replay under ASan and UBSan at the end; one line a target
# with its runs, runs a second and findings. Fails when anything was found.
fuzz-long: fuzz-build
	@FUZZ_CHECK_BUILD=$(FUZZ_CHECK_BUILD) tests/fuzz/run_targets.sh $(or $(SECONDS),600) $(FUZZ_BUILD) $(FUZZ_WORK) $(FUZZ_ARTIFACTS)

fuzz-merge: fuzz-build
	@set -e; for t in $(FUZZ_BUILD)/fuzz_*; do \
	  [ -x "$$t" ] || continue; name=$$(basename $$t); \
	  [ -d $(FUZZ_WORK)/$$name ] || continue; \
	  before=$$(ls tests/fuzz/corpus/$$name | wc -l); \
	  $$t -merge=1 -max_len=4096 tests/fuzz/corpus/$$name $(FUZZ_WORK)/$$name >$(FUZZ_BUILD)/$$name.merge.log 2>&1 || { cat $(FUZZ_BUILD)/$$name.merge.log; exit 1; }; \
	  echo "$$name: $$(( $$(ls tests/fuzz/corpus/$$name | wc -l) - before )) new corpus files"; \
	done

# Release artefacts: `make dist` the tarballs, `make deb` the Debian
# packages, of the optimised door for x86_64, aarch64 and armhf (the
# Raspberry Pi's 64- and 32-bit systems), into DIST_DIR. The ARM doors are
# built with Debian's cross compilers against the target's own libraries
# (dpkg's arm64 and armhf architectures); `make test-arm` runs their tests
# under qemu-user.
VERSION   := $(shell sed -n 's/.*"velvane \([0-9][0-9.]*\)\\n".*/\1/p' kit/door_options.cpp)
DIST_DIR  ?= dist
CROSS_ARCHES := aarch64 armhf
CROSS_PACKAGES := g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static \
                  libncurses-dev:arm64 libncurses-dev:armhf libsodium-dev:arm64 libsodium-dev:armhf \
                  libgtest-dev:arm64 libgtest-dev:armhf
PACKAGE_PACKAGES := dpkg-dev lintian

.PHONY: cross-deps cross-configure cross-build dist deb test-arm

cross-deps:
	@for a in arm64 armhf; do dpkg --print-foreign-architectures | grep -qx $$a || \
	  { [ "$$(id -u)" = 0 ] && dpkg --add-architecture $$a || { echo "Run: sudo dpkg --add-architecture $$a"; exit 1; }; }; done
	$(call install-packages,$(CROSS_PACKAGES))

cross-configure: cross-deps
	@set -e; for a in $(CROSS_ARCHES); do mkdir -p build-$$a; \
	  cmake -S . -B build-$$a -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$a.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$(PREFIX) > build-$$a/configure.log 2>&1 || { cat build-$$a/configure.log; exit 1; }; \
	done

# The three doors, built in $(RELEASE_BUILD), build-aarch64 and build-armhf.
cross-build: release cross-configure
	@set -e; for a in $(CROSS_ARCHES); do echo "build $$a"; cmake --build build-$$a -j $(JOBS) --target velvane; done

dist: cross-build
	@packaging/stage.sh tarball $(RELEASE_BUILD) x86_64 $(DIST_DIR) $(VERSION)
	@set -e; for a in $(CROSS_ARCHES); do packaging/stage.sh tarball build-$$a $$a $(DIST_DIR) $(VERSION); done

# Each package is checked with lintian; an error or warning fails the target.
deb: cross-build
	$(call install-packages,$(PACKAGE_PACKAGES))
	@set -e; for a in x86_64 $(CROSS_ARCHES); do \
	  case $$a in x86_64) dir=$(RELEASE_BUILD); deb=amd64;; aarch64) dir=build-aarch64; deb=arm64;; *) dir=build-$$a; deb=$$a;; esac; \
	  file=$$(packaging/stage.sh deb $$dir $$deb $(DIST_DIR) $(VERSION)); echo "$$file"; \
	  lintian --fail-on error,warning --info "$$file"; \
	done

# The amd64 package on a fresh Debian: apt-get install in a debootstrap
# chroot (CHROOT, made once), --init, a local game, apt-get remove.
CHROOT ?= /var/tmp/velvane-chroot
.PHONY: try-deb
try-deb: deb
	packaging/try_deb.sh $(DIST_DIR)/velvane_$(VERSION)_amd64.deb $(CHROOT)

# The ARM builds' tests, under qemu-user: the unit and process tests of
# each, then the same scripted play on all three doors, whose files must be
# byte for byte the x86-64 door's.
test-arm: configure cross-configure
	cmake --build $(BUILD) -j $(JOBS) --target test_game
	@VELVANE_SAME_FILES=$(BUILD) tests/run_tests.sh -j $(JOBS) $(foreach a,$(CROSS_ARCHES),$(a)=build-$(a))

# Long enough to be past libFuzzer's first seconds, in which every feature
# is still rare and its bookkeeping of them costs as much as the target.
FUZZ_BENCH_SECONDS ?= 20
# `make bench BASELINE=<commit>` measures instead the figures that must hold
# from one version to the next, that commit's door and fuzz targets (built
# apart in BASELINE_DIR from `git archive`) side by side with this tree's,
# the two taking turns run by run: BASELINE_RUNS calls each for the times
# and the lock, BASELINE_FUZZ_ROUNDS runs of BASELINE_FUZZ_SECONDS each for
# every fuzz target.
BASELINE ?=
BASELINE_DIR ?= build-baseline
BASELINE_RUNS ?= 9
BASELINE_FUZZ_SECONDS ?= 10
BASELINE_FUZZ_ROUNDS ?= 3
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELVANE_BENCH=ON
	@# The door and the benchmarks alone: the test programs are `make test`'s.
	cmake --build build-bench -j $(JOBS) --target velvane $(patsubst bench/%.cpp,%,$(wildcard bench/bench_*.cpp))
	@if [ -n "$(BASELINE)" ]; then $(MAKE) --no-print-directory bench-baseline; exit 0; fi; \
	for b in build-bench/bench_*; do [ -x "$$b" ] && $$b; done; \
	$(MAKE) --no-print-directory bench-fuzz

.PHONY: bench-fuzz bench-baseline
bench-fuzz:
	@# Each fuzz target alone for FUZZ_BENCH_SECONDS: its runs a second.
	@$(MAKE) --no-print-directory fuzz-build >/dev/null
	@echo "Fuzz targets (the campaigns' build, ASan), one at a time, $(FUZZ_BENCH_SECONDS) s each"
	@rm -rf $(FUZZ_BUILD)/bench-corpus
	@FUZZ_ONE_AT_A_TIME=1 FUZZ_CHECK_BUILD=$(FUZZ_CHECK_BUILD) tests/fuzz/run_targets.sh $(FUZZ_BENCH_SECONDS) \
	  $(FUZZ_BUILD) $(FUZZ_BUILD)/bench-corpus $(FUZZ_BUILD)/bench-artifacts 10000

bench-baseline:
	@test -n "$(BASELINE)" || { echo "make bench-baseline: BASELINE=<commit> is needed"; exit 1; }
	@rm -rf $(BASELINE_DIR)/src && mkdir -p $(BASELINE_DIR)/src && git archive $(BASELINE) | tar -x -C $(BASELINE_DIR)/src
	@echo "Baseline $(BASELINE): building its door and fuzz targets in $(BASELINE_DIR)"
	@cmake -S $(BASELINE_DIR)/src -B $(BASELINE_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELVANE_TESTS=OFF \
	  >$(BASELINE_DIR)/release.log 2>&1 || { cat $(BASELINE_DIR)/release.log; exit 1; }
	cmake --build $(BASELINE_DIR)/release -j $(JOBS) --target velvane
	@cmake -S $(BASELINE_DIR)/src -B $(BASELINE_DIR)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELVANE_FUZZ=ON -DVELVANE_FUZZ_SANITIZERS=$(FUZZ_SANITIZERS) >$(BASELINE_DIR)/fuzz.log 2>&1 || { cat $(BASELINE_DIR)/fuzz.log; exit 1; }
	cmake --build $(BASELINE_DIR)/fuzz -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-build >/dev/null
	build-bench/bench_door --baseline $(BASELINE_DIR)/release/velvane --runs $(BASELINE_RUNS)
	@echo "Fuzz targets (the campaigns' build), $(BASELINE_FUZZ_ROUNDS) runs of $(BASELINE_FUZZ_SECONDS) s each, taking turns"
	@bench/compare_fuzz.sh $(BASELINE_DIR)/fuzz $(FUZZ_BUILD) $(BASELINE_FUZZ_SECONDS) $(BASELINE_FUZZ_ROUNDS) \
	  $(BASELINE_DIR)/fuzz-work

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FUZZ_CHECK_BUILD) build-bench $(BASELINE_DIR) $(foreach a,$(CROSS_ARCHES),build-$(a)) $(DIST_DIR)
