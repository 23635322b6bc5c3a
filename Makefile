# The index of every task of this repository: `make list` shows them with what each does (the
# README's Commands table is the same list). `make <task>...` runs them, each after what it
# needs, and `make -j2 <task>...` runs independent ones side by side. Within one run of make
# every task runs once, however many others need it: the WebAssembly module, the prebuilt
# addons, the wheels, the crates and the jar are each built once for the tests and the release.
#
# Each recipe is one script of scripts/, which does its own job only; what a task needs is
# written here, on its line, and nowhere else. The scripts install their own Debian packages
# (scripts/setup.sh), so every task works on a new Debian 12 machine once make is there: the
# first command on such a machine is `bash scripts/setup.sh`, which installs it.
#
# Each task's time goes into build/task-times.log (a line a task, as it ends).

SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
.DEFAULT_GOAL := list
MAKEFLAGS += --no-print-directory

FUZZ_SECONDS ?= 30
TIMES := $(CURDIR)/build/task-times.log

# The tasks that build what the release carries build it alike wherever they run, as
# scripts/release.sh does: the commit's time for every file (SOURCE_DATE_EPOCH, unless given)
# and nothing of this machine's locale, time zone or umask.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
reproducibly := umask 022 && $(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) LC_ALL=C TZ=UTC

# $(call run,COMMAND): a task's recipe: the command, then the task's time into $(TIMES).
define run
@printf '\n==== make %s: %s\n' '$@' '$(strip $(1))'
@mkdir -p $(dir $(TIMES)); started=$$SECONDS; $(1); \
  printf '%6d s  %s\n' "$$((SECONDS - started))" '$@' >>'$(TIMES)'
endef

# Every task that `make list` shows.
TASKS := list setup run test schema version-check version-bump check variants cross fuzz check-install bench \
  bench-node bench-rust bench-jvm wasm-build wasm inspector-build inspector node-prebuilds \
  node-platforms node python-build python rust-crates rust jvm-natives jvm-package jvm release \
  check-release release-rebuild ci
# And the tasks of one platform, configuration or artifact each, which those above gather.
PARTS = check-asan check-tsan check-valgrind $(VARIANTS:%=variants-%) $(CROSS:%=cross-%) \
  $(ADDON_PLATFORMS:%=node-prebuild-%) $(NODE_PLATFORMS:%=node-platform-%) \
  $(JNI_PLATFORMS:%=jvm-native-%) $(RELEASE_ARTIFACTS:%=release-%)
.PHONY: $(TASKS) $(PARTS)

list: ## every task, with what it does
	@sed -n 's/^\([a-z0-9-]*\):.*## \(.*\)$$/\1\t\2/p' $(firstword $(MAKEFILE_LIST)) | \
	  awk -F'\t' '{ printf "  make %-18s %s\n", $$1, $$2 }'

setup: ## the Debian packages of every task (`bash scripts/setup.sh all`)
	$(call run, bash scripts/setup.sh all)

run: ## builds the library, the tool and the examples; shows a sample session
	$(call run, bash scripts/run.sh)

test: ## the whole test suite (`cmake --workflow --preset dev`)
	$(call run, bash scripts/test.sh)

schema: ## the files made from the data model (src/documents.json), written again
	$(call run, bash scripts/setup.sh core && node scripts/schema.mjs)

# The packages carry the version in their manifests: each is built after the check that they
# all say project()'s.
version-check: ## every manifest names the version of CMake's project()
	$(call run, bash scripts/version.sh check)

version-bump: ## the version VERSION=x.y.z written into every manifest at once, then checked
	$(call run, bash scripts/version.sh bump $(or $(VERSION),$(error name the new version: make version-bump VERSION=x.y.z)))

# The sanitizers build trees of their own; valgrind runs the dev build, which test builds.
check: check-asan check-tsan check-valgrind ## the suite under ASan+UBSan, TSan and valgrind memcheck
check-asan check-tsan:
	$(call run, bash scripts/check.sh $(@:check-%=%))
check-valgrind: test
	$(call run, bash scripts/check.sh valgrind)

VARIANTS := clang static portable
variants: $(VARIANTS:%=variants-%) ## the suite built with clang, as a static archive, with the portable code
$(VARIANTS:%=variants-%):
	$(call run, bash scripts/variants.sh $(@:variants-%=%))

CROSS := windows i386 arm64 s390x
cross: $(CROSS:%=cross-%) ## the suite cross-built and run under Wine, the i386 loader and qemu
$(CROSS:%=cross-%):
	$(call run, bash scripts/cross.sh $(@:cross-%=%))

fuzz: ## every fuzz target for FUZZ_SECONDS seconds (default 30)
	$(call run, bash scripts/fuzz.sh $(FUZZ_SECONDS))

check-install: ## installs the release and static presets; consumers of the installed files and of the Debian packages
	$(call run, bash scripts/check-install.sh)

bench: ## the benchmark table against the yyjson-only floor
	$(call run, bash scripts/bench.sh)

# The bindings' benchmarks beside their ecosystems' JWT decoders (Python's runs in make python).
bench-node: node-prebuilds wasm-build $(NPM) ## the npm package's benchmark beside jose, jwt-decode and the C export: the addon, the WebAssembly module
	$(call run, (cd bindings/node && npm run bench))

bench-rust: ## the Rust crate's parse_claims beside jsonwebtoken and the C export (criterion)
	$(call run, bash scripts/rust.sh bench)

bench-jvm: jvm-natives ## the JVM binding's JMH benchmark beside java-jwt, nimbus-jose-jwt and the C export
	$(call run, bash scripts/jvm.sh bench)

# The npm workspace (package.json at the root: the npm package, its browser and bundler test
# projects, the inspector page) from its one lockfile, and the official Node.js binaries of
# other platforms from theirs (a project apart: they install only with --force, which would
# lift every package's platform checks, and each declares a bin `node`). Each is installed
# again only when its lockfile changes.
NPM_CI := npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
NPM := node_modules/.installed
NODE_BINARIES := bindings/node/test/platforms/node_modules/.installed
$(NPM): package-lock.json
	$(call run, bash scripts/setup.sh node && $(NPM_CI) && touch $@)
$(NODE_BINARIES): bindings/node/test/platforms/package-lock.json
	$(call run, bash scripts/setup.sh node && (cd bindings/node/test/platforms && $(NPM_CI) --force) && touch $@)

wasm-build: ## the WebAssembly modules: the package's and the inspector page's (preset `wasm`)
	$(call run, $(reproducibly) bash scripts/wasm.sh build)

wasm: wasm-build $(NPM) ## the WebAssembly module's checks and tests in Node and headless Chromium, its packed entries, a bundled page
	$(call run, bash scripts/wasm.sh test)

inspector-build: wasm-build $(NPM) ## the session inspector page, build/inspector/vlauth-inspector.html
	$(call run, $(reproducibly) bash scripts/inspector.sh build)

# The page's words are compared with those of the tool the dev build holds.
inspector: inspector-build test ## the inspector page's tests against the tool, and in headless Chromium
	$(call run, bash scripts/inspector.sh test)

ADDON_PLATFORMS := linux-x64 linux-arm64 win32-x64
node-prebuilds: $(ADDON_PLATFORMS:%=node-prebuild-%) ## the npm package's prebuilt addons for linux-x64, linux-arm64 and win32-x64, checked
$(ADDON_PLATFORMS:%=node-prebuild-%): $(NPM) version-check
	$(call run, $(reproducibly) bash scripts/node-prebuilds.sh $(@:node-prebuild-%=%))

NODE_PLATFORMS := win32-x64 linux-arm64
node-platforms: $(NODE_PLATFORMS:%=node-platform-%) ## the npm package's suite on the official Node.js of win32-x64 (Wine) and linux-arm64 (qemu)
$(NODE_PLATFORMS:%=node-platform-%): node-platform-%: node-prebuild-% wasm-build $(NODE_BINARIES)
	$(call run, bash scripts/node-platforms.sh $(@:node-platform-%=%))

node: node-prebuilds wasm-build node-platforms $(NPM) ## the npm package: its suite on each backend, the packed tarball installed
	$(call run, bash scripts/node.sh)

python-build: version-check ## the Python sdist and wheels (x86-64, aarch64, Windows), `twine check --strict`
	$(call run, $(reproducibly) bash scripts/python.sh build)

python: python-build ## the Python wheels installed into fresh venvs, their tests (aarch64 under qemu), mypy, the benchmark
	$(call run, bash scripts/python.sh install test bench)

rust-crates: version-check ## both Rust crates packaged (`cargo package`)
	$(call run, $(reproducibly) bash scripts/rust.sh crates)

rust: rust-crates ## the Rust crates' tests, against the installed library too, published dry (the packaged vlauth-sys alone, offline), the fuzz target
	$(call run, bash scripts/rust.sh test system package fuzz)

JNI_PLATFORMS := linux-x86_64 linux-aarch64 windows-x86_64
jvm-natives: $(JNI_PLATFORMS:%=jvm-native-%) ## the JNI libraries of Linux x86-64 and aarch64 and Windows x86-64, checked
$(JNI_PLATFORMS:%=jvm-native-%):
	$(call run, $(reproducibly) bash scripts/jvm.sh natives $(@:jvm-native-%=%))

jvm-package: jvm-natives version-check ## the jar with its sources and javadoc, and the pom
	$(call run, $(reproducibly) bash scripts/jvm.sh package)

jvm: jvm-package ## the JVM binding's tests on JDK 17 and Java 25, on aarch64 under qemu, on Windows under Wine
	$(call run, bash scripts/jvm.sh test arm64 windows)

# The release: each artifact built once into dist/, two at a time under -j2, then the SBOM and
# the checksums of all of them.
RELEASE_ARTIFACTS := linux-x86_64 linux-aarch64 linux-i686 windows-x86_64 inspector deb npm \
  python crates jvm source
release: $(RELEASE_ARTIFACTS:%=release-%) ## the release into dist/: archives, Debian packages, npm, Python, Rust and JVM packages, page, source, SBOM, SHA256SUMS
	$(call run, $(reproducibly) bash scripts/release.sh sums)
release-linux-x86_64 release-linux-aarch64 release-linux-i686 release-windows-x86_64 \
release-inspector: inspector-build
release-npm: node-prebuilds wasm-build
release-python: python-build
release-crates: rust-crates
release-jvm: jvm-package
$(RELEASE_ARTIFACTS:%=release-%):
	$(call run, $(reproducibly) bash scripts/release.sh $(@:release-%=%))

check-release: release ## proves the release: consumers of each archive, the registries' dry checks, every install command
	$(call run, bash scripts/check-release.sh)

release-rebuild: release ## builds the release again from a copy of the tree elsewhere: the same bytes
	$(call run, bash scripts/check-release.sh --rebuild)

# Everything CI runs. The fuzzers run first and alone: their executions in a given time are a
# figure compared from run to run, which other work on the cores would lower.
CI_TASKS := version-check test check variants cross check-install wasm inspector node python \
  rust jvm release check-release release-rebuild
ci: fuzz $(CI_TASKS) ## all of the above that CI runs (`bash .ci/run`: `make -j2 ci`)
ifneq ($(filter ci,$(MAKECMDGOALS)),)
$(filter-out list fuzz ci,$(TASKS)) $(PARTS) $(NPM) $(NODE_BINARIES): | fuzz
endif
