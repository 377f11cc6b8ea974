# Entry points: `make run`, `make test`, `make bench`, `make fuzz`, `make deb`. Each installs what it needs first.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps run build test bench fuzz clean demo-data view viewer demo deb

deps:
	@./scripts/install-deps.sh

# Optimised build of the programs.
build: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTRAF_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target trafcap

# The collector, without a window, on the first interface that is up, writing ./ovethpacket.sqlite.
run: build
	@./scripts/run-collector.sh $(RELEASE_DIR)/collector/trafcap

# Optimised build of the viewer.
viewer: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTRAF_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target trafview

# The viewer on ./ovethpacket.sqlite, the file make run writes.
view: viewer
	@$(RELEASE_DIR)/viewer/trafview --db ./ovethpacket.sqlite

# A few minutes of generated office traffic of today, replayed into ./demo.sqlite, in the viewer.
demo: viewer demo-data
	@$(RELEASE_DIR)/viewer/trafview --db ./demo.sqlite

# AddressSanitizer + UndefinedBehaviorSanitizer build of everything, then every test through CTest.
test: deps
	@cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTRAF_SANITIZE=ON -DTRAF_TESTS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# Optimised build of the benchmarks, then each one in turn.
bench: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTRAF_TESTS=OFF -DTRAF_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@./bench/run-all.sh $(RELEASE_DIR)

# ./demo.sqlite: a generated capture of today's office traffic replayed by trafcap.
demo-data: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTRAF_TESTS=OFF -DTRAF_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target trafcap make_demo_capture
	@./scripts/make-demo-data.sh $(RELEASE_DIR)

# libFuzzer targets under ASan/UBSan, each run for FUZZ_SECONDS.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAF_FUZZ=ON -DTRAF_TESTS=OFF -DTRAF_QT=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@./fuzz/run-all.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Debian packages trafcap and trafview in build/deb/, checked with lintian.
deb: deps
	@./scripts/build-deb.sh

clean:
	rm -rf build
