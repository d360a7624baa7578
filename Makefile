# SPDX-License-Identifier: GPL-3.0-or-later
# Thin wrapper around CMake. `make run` and `make test` are the two everyday commands.
#
#   make SANITIZE=address   ASan + UBSan build in build-address/
#   make SANITIZE=thread    TSan build in build-thread/
#   make install            install into PREFIX (/usr/local), below DESTDIR when set
#   make uninstall          remove exactly what `make install` puts there
#   make deb                build the Debian package into $(BUILD)/deb/

SHELL := /bin/bash
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo
SANITIZE ?=
BUILD ?= build$(if $(SANITIZE),-$(SANITIZE))
CTEST_ARGS ?=

# Debian packages the build, the program and the tests need.
DEB_PACKAGES := \
  cmake ninja-build pkg-config g++ ccache \
  libgtk-3-dev libgtkmm-3.0-dev libgtksourceview-4-dev libgtk-layer-shell-dev libwayland-dev \
  wayland-protocols libdtl-dev zlib1g-dev \
  libepoxy-dev libssl-dev libsimdjson-dev libpugixml-dev libcairo2-dev libpango1.0-dev \
  webp-pixbuf-loader libjpeg62-turbo-dev fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji \
  googletest libgmock-dev libbenchmark-dev \
  xvfb xauth dbus dbus-x11 clang libclang-rt-14-dev \
  xdotool xclip imagemagick poppler-utils at-spi2-core python3-pyatspi python3-cryptography \
  sway locales \
  debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils man-db syncthing \
  libgspell-1-dev hunspell-de-de hunspell-en-us hunspell-da hunspell-es hunspell-fr hunspell-it \
  hunspell-no hunspell-nl hunspell-pl hunspell-pt-br hunspell-sv

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPELMORA_SANITIZE=$(SANITIZE) \
  -DPELMORA_WERROR=$(if $(CI),ON,OFF)

XVFB := xvfb-run -a -s "-screen 0 1280x800x24"
# Let ccache share results between clones of the repository in different folders.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
export TSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/tsan.supp
export ASAN_OPTIONS ?= detect_leaks=1
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build run test bench fuzz format clean install uninstall deb

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get update && apt-get install -y" $$missing; \
	    exit 1; \
	  fi; \
	fi
	@locale -a 2>/dev/null | grep -qi '^de_DE.utf8$$' || { \
	  if [ "$$(id -u)" = 0 ]; then \
	    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && locale-gen >/dev/null; \
	  else echo "note: locale de_DE.UTF-8 is missing; the locale test cases will be skipped"; fi; }

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bundle/pelmora

test: build
	@$(XVFB) dbus-run-session -- ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS) 2>&1 | tee $(BUILD)/ctest.log; \
	  status=$${PIPESTATUS[0]}; \
	  grep -E '^[0-9]+% tests passed' $(BUILD)/ctest.log | tail -1; \
	  exit $$status

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# Short, bounded libFuzzer runs of every decoder of outside input.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELMORA_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); corpus=build-fuzz/corpus/$$name; mkdir -p $$corpus; \
	  echo "== $$name"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 $$corpus fuzz/seeds/$$name 2>&1 \
	    | grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs|==[0-9]+==ERROR)' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

# The GNU folders below PREFIX: programs, the private library folder, data, the launcher entry,
# the metainfo, the icons, the man pages and the bash completion (packaging/CMakeLists.txt).
install: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# What install would put there is staged in a temporary folder first; exactly those files are
# removed, then the folders of this program's own that are left empty. Shared folders (icons,
# applications, man1) stay.
uninstall: $(BUILD)/build.ninja
	@stage=$$(mktemp -d); trap 'rm -rf "$$stage"' EXIT; \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null || exit 1; \
	cd "$$stage" || exit 1; \
	find . \( -type f -o -type l \) -print0 | while IFS= read -r -d '' f; do \
	  rm -fv -- "$(DESTDIR)$${f#.}"; \
	done; \
	find . -depth -type d -path '*/pelmora*' -print0 | while IFS= read -r -d '' d; do \
	  if [ -d "$(DESTDIR)$${d#.}" ]; then rmdir --ignore-fail-on-non-empty -- "$(DESTDIR)$${d#.}"; fi; \
	done

# The Debian package, built with debhelper from a copy of the working tree (committed and new
# files alike) in $(BUILD)/deb/src, so that nothing lands beside the repository; then lintian.
deb:
	rm -rf $(BUILD)/deb && mkdir -p $(BUILD)/deb/src
	git ls-files -z --cached --others --exclude-standard | \
	  while IFS= read -r -d '' f; do [ -e "$$f" ] && printf '%s\0' "$$f"; done | \
	  tar --null -T - -cf - | tar -xf - -C $(BUILD)/deb/src
	cd $(BUILD)/deb/src && CCACHE_DIR=$${CCACHE_DIR:-$$HOME/.cache/ccache} CCACHE_BASEDIR=$$PWD \
	  DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" \
	  dpkg-buildpackage -b -us -uc > ../build.log 2>&1 || { tail -40 ../build.log; exit 1; }
	lintian --fail-on error $(BUILD)/deb/*.changes

format:
	@git ls-files '*.h' '*.cc' | xargs clang-format -i

clean:
	rm -rf build build-address build-thread build-fuzz
