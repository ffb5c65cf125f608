# The two commands: `make run` starts the application, `make test` runs every test layer.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

BUILD := build
SANITIZE_BUILD := build/sanitize

.PHONY: run test build desktop-build sanitize-build page package bootstrap format clean

run: build
	scripts/run

test: bootstrap
	scripts/test

build: bootstrap page
	@$(MAKE) --no-print-directory desktop-build

# The desktop build with the page as dist/ holds it: make test builds the page once, before this.
desktop-build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBITCAST_UNIT_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Nothing of the sanitizer build embeds the page.
sanitize-build: bootstrap
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBITCAST_SANITIZE=ON -DORBITCAST_DESKTOP=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The Debian package of the desktop build: build/orbitcast_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

page: bootstrap
	cd frontend && npx vite build --logLevel warn

bootstrap:
	@scripts/bootstrap

format: bootstrap
	git ls-files '*.cpp' '*.hpp' | xargs -r clang-format -i
	cd frontend && npx prettier --write . --log-level warn

clean:
	rm -rf $(BUILD) dist
