# Two commands for a fresh machine:
#   make test   installs missing Debian packages, builds, runs every test
#   make run    builds and runs the bundled example case without windows
# Further:
#   make sanitize   engine tests under AddressSanitizer and UBSan
#   make tsan       the race test: a water-flow run on four threads under ThreadSanitizer
#   make bench      builds and runs the benchmarks
#   make shards     each test program run whole, shuffled, in a few processes
#   make single     every test in a process of its own
#   make sweep      every value of every data set of docs/control.md, run on
#                   the examples and judged (docs/sweep.md); the table is
#                   build/sweep/table.txt
#   make fuzz       the case-file readers under libFuzzer, ASan and UBSan: a
#                   short run of each (ctest -L fuzz); FUZZ_SECONDS=600 make
#                   fuzz-campaign fuzzes each reader that long

BUILD      ?= build
JOBS       ?= $(shell nproc)
PACKAGES   := g++ cmake make libgtest-dev libbenchmark-dev libwxgtk3.2-dev libx11-dev xvfb xauth locales python3-vtk9 python3-meshio clang libomp-dev openfoam
EXAMPLE    ?= channel
RUN_DIR    := $(CURDIR)/$(BUILD)/run/$(EXAMPLE)

.PHONY: all deps configure build test single shards run docs sanitize tsan bench fuzz fuzz-campaign clean sweep

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi
	@# A comma-decimal locale, to test that case files are read the same under it.
	@locale -a 2>/dev/null | grep -qi '^de_DE.utf8$$' || \
	  localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || \
	  echo "note: could not generate the de_DE.UTF-8 locale; its test will be skipped"

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# Window tests need a display; xvfb-run gives every test run one. `make test`
# runs each GoogleTest program whole, in shuffled order, split over a few
# processes (the shards, tests/support/shards.cmake; a failure prints its
# shard's seed), beside the script and reader checks: a test then runs after
# others in the same process, as the window program computes case after case.
# That is also cheaper than a process per test. `make single` runs every test
# in a process of its own instead (ctest -L single); `make shards` runs the
# shards alone.
test: build
	cd $(BUILD) && xvfb-run -a ctest --output-on-failure -j $(JOBS) -LE single
	$(MAKE) --no-print-directory tsan

single: build
	cd $(BUILD) && xvfb-run -a ctest --output-on-failure -j $(JOBS) -L single

shards: build
	cd $(BUILD) && xvfb-run -a ctest --output-on-failure -j $(JOBS) -L shards

run: build
	@rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR) && cp -r examples/$(EXAMPLE)/. $(RUN_DIR)/
	@cd $(RUN_DIR) && $(CURDIR)/$(BUILD)/apps/floxa3-batch; code=$$?; \
	echo; echo "The example case ran in $(RUN_DIR) (exit code $$code)."; \
	echo "Its files are there: the log 'zidido' and whatever the case writes:"; \
	ls $(RUN_DIR); exit $$code

# The option sweep: one change of "control" a row, on all cores (each run on
# one thread); fails on a failing row that tests/sweep/known_failures.txt
# does not list. The judge is first tried on planted faults (a few seconds).
# See docs/sweep.md.
sweep: build
	/usr/bin/python3 tests/sweep/judge_test.py --build $(BUILD)
	/usr/bin/python3 scripts/sweep.py --build $(BUILD) --jobs $(JOBS)

# The control-file reference is made from the reader's tables and the
# hand-written meanings; a test checks that the committed one is current.
docs: build
	$(BUILD)/apps/floxa3-control-reference docs/control-meanings.txt docs/control.md

sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DFLOXA3_SANITIZE=ON -DFLOXA3_GUI=OFF -DFLOXA3_BENCH=OFF
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -LE shards

# ThreadSanitizer needs clang and LLVM's OpenMP runtime (see CMakeLists.txt).
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLOXA3_TSAN=ON
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && ctest --output-on-failure

# libFuzzer needs clang; only the engine and the fuzz targets are built.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLOXA3_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	cd $(BUILD)-fuzz && ctest --output-on-failure -L fuzz -j $(JOBS)

FUZZ_SECONDS ?= 300
fuzz-campaign: fuzz
	scripts/fuzz_readers.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench/floxa3_bench*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-tsan $(BUILD)-fuzz
