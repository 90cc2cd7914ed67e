# Top-level commands. `make run` plays the game, `make test` builds and tests everything.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmere
	@$(BUILD)/src/app/quillmere

test: build
	@scripts/test-env ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 1500
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  -DQM_SANITIZE=ON -DQM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS) --target qm_unit_tests
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
	  scripts/test-env ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) -L unit --timeout 900

bench: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $$(find $(BUILD)/bench -type f -name '*_bench' -perm -u+x | sort); do echo "== $$b"; "$$b" || exit 1; done

fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQM_FUZZ=ON -DQM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
