# The project's commands. `make run` and `make test` install what is missing
# and build first; the README's `./tarvelo run` and `./tarvelo test` install
# make itself on a bare system, then call them.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test tsan bench format clean

# The threaded backend suites, built again under the thread sanitizer.
TSAN_SUITES = kelvanor_platform_tests kelvanor_ollama_tests kelvanor_evidence_tests \
	kelvanor_command_tests kelvanor_mcp_tests

deps:
	./scripts/deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	./$(BUILD_DIR)/kelvanor-local-tarvelo

test: deps build
	./scripts/run-tests.sh $(BUILD_DIR)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANOR_TSAN=ON \
		-DKELVANOR_BACKEND_ONLY=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_SUITES)
	./scripts/run-tsan.sh build-tsan

bench: deps
	$(MAKE) build BUILD_TYPE=Release BUILD_DIR=build-release
	./scripts/run-bench.sh build-release

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-release build-asan build-tsan
