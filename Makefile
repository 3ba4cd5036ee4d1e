# Thin wrapper over CMake. Every target works alone on a fresh Debian 12
# machine: deps installs the compiler, CMake and every library first.

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
# Warnings stay warnings for developers; .ci/run sets WERROR=ON.
WERROR ?= OFF

.PHONY: all deps configure build test demo asan tsan bench fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DHELVIN_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-ctest $(BUILD) $(JOBS)

demo: build
	$(BUILD)/examples/helvin-demo

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DHELVIN_SANITIZE=ON -DHELVIN_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	# The leak checker's stop-the-world at the end of a process reads each
	# thread's dynamic TLS blocks as recorded by the runtime's __tls_get_addr
	# hook; after the GL driver's libraries have run, that record can hold a
	# garbage block (seen: "DTLS 19 at 0x000000000e13-…") and the checker
	# crashes ("Tracer caught signal 11") in a test that passed. The hook is
	# off: our own thread-local data is static TLS, which is still scanned.
	# llvmpipe keeps two rasteriser threads, as it did when the crash was
	# first seen with one per processor.
	ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 LP_NUM_THREADS=2 scripts/run-ctest $(ASAN_BUILD) $(JOBS)

# The image engine's and image API's test programs (among them the test of
# eight threads drawing one shared image) under ThreadSanitizer. Only those
# two programs are built; any report ends the run with an error.
# .ci/tsan.supp names third-party libraries only, never our own code.
TSAN_TESTS = test_image_engine test_image_api
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DHELVIN_TSAN=ON -DHELVIN_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD)/tests && for t in $(TSAN_TESTS); do \
	  JX_DEFAULT_OPENCL_USAGE=off \
	  TSAN_OPTIONS="halt_on_error=1 history_size=4 second_deadlock_stack=1 suppressions=$(CURDIR)/.ci/tsan.supp" \
	  ./$$t --gtest_brief=1 || exit 1; done

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DHELVIN_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@if [ -x $(BENCH_BUILD)/bench/helvin-bench ]; then $(BENCH_BUILD)/bench/helvin-bench; else echo "no benchmarks yet"; fi
	@if [ -x $(BENCH_BUILD)/bench/helvin-blend-bench ]; then $(BENCH_BUILD)/bench/helvin-blend-bench; fi

# A short run of every fuzz target (clang), from the seed corpora in fuzz/corpus/.
fuzz: deps
	JOBS=$(JOBS) CMAKE_ARGS=-DHELVIN_WERROR=$(WERROR) scripts/fuzz-smoke

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) build-fuzz
