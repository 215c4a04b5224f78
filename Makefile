# make run: set up, build and start the program.  make test: set up, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/orvanta

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@$(BUILD)/bench/run-benchmarks
	@$(BUILD)/bench/window-benchmarks
	@$(BUILD)/bench/editing-benchmarks
	@$(BUILD)/bench/picture-benchmarks
	@$(BUILD)/bench/upload-benchmarks
	@$(BUILD)/bench/import-benchmarks

clean:
	rm -rf $(BUILD)
