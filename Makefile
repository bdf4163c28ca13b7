# Mivo: two commands do all set-up on a fresh Debian 12 machine.
#   make run   installs missing packages, builds the application, starts Mivo
#   make test  the same set-up, then builds everything (tests and bench programs too) and runs every test, headless
#   make package  the same set-up, then the Debian package of the application (apt install ./build/package/mivo_*.deb)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run run-owner test build app deps configure build-times clean package

deps:
	@scripts/install-deps
	@scripts/fetch-runtimes

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >$(BUILD_DIR).configure.log 2>&1 \
	    || { cat $(BUILD_DIR).configure.log; exit 1; }; \
	fi

# The application and what it loads (its QML modules, the sample meeting), nothing of the tests.
app: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target Mivo

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: app
	@"$(BUILD_DIR)/bin/Mivo" $(ARGS)

run-owner: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target MivoOwner
	@"$(BUILD_DIR)/bin/Mivo Owner" $(ARGS)

test: build
	@scripts/test-session ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The Debian package (build/package/mivo_<version>_<arch>.deb): the programs and the install's parts, then CPack.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target mivo_install_parts
	@cd $(BUILD_DIR) && cpack -G DEB

# What the last build cost, by folder, and its slowest files (after a cold build: a cold build's cost).
build-times:
	@scripts/build-times $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
