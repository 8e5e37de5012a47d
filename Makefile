# The README's commands. Each one installs what is missing, configures and builds.
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps run test bench build-release build-test build-bench fuzz-smoke clean format

all: build-release

# The package check runs when the list of packages changed, not on every command; `make deps`
# runs it whatever the stamp says.
DEPS_STAMP := build/.deps-installed

deps:
	@bash scripts/install-deps.sh
	@mkdir -p build && touch $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps.sh
	@bash scripts/install-deps.sh
	@mkdir -p build && touch $@

# Each build folder is configured once (and again when this file changes); after that the build
# itself re-runs CMake when a CMakeLists.txt changes.
build/release/.configured: Makefile | $(DEPS_STAMP)
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF >/dev/null
	@touch $@

build/test/.configured: Makefile | $(DEPS_STAMP)
	@cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_WERROR=ON \
		-DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
	@touch $@

build-release: build/release/.configured
	@cmake --build build/release -j $(JOBS)

build-test: build/test/.configured
	@cmake --build build/test -j $(JOBS)

build-bench: $(DEPS_STAMP)
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)

# Starts the program on the demo data set.
# The first run (no data/PerfData.log yet) also chooses the graphics quality (data/FirstRun.cfg).
run: build-release
	@cd data && ../build/release/qz $(if $(ARGS),$(ARGS),$(if $(wildcard data/PerfData.log),,FirstRun.cfg))

# Every fuzz target (clang, a build of its own) for a fixed number of inputs.
fuzz-smoke: $(DEPS_STAMP)
	@bash scripts/run-fuzz-targets.sh

# Every test, under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build-test fuzz-smoke
	@cd build/test && ctest --output-on-failure -j $(JOBS)

bench: build-bench
	@status=0; for b in build/bench/bench/bench_*; do echo "== $$b"; \
		$$b || { echo "!! $$b failed with status $$?"; status=1; }; done; exit $$status

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf build
