#!/usr/bin/env bash
# Installs the Debian packages RUDURAR needs (only those missing), then
# configures and builds the project into build/ (Release).
#
# Safe to run again and again: with everything present it only runs the
# (incremental) build. Works unattended (no questions, no stdin needed).
set -euo pipefail

# Every Debian package the project needs, in one place. Add new ones here.
PACKAGES=(
  g++            # compiler (C++20)
  cmake          # build system
  make           # build tool used by CMake
  pkg-config     # library look-up
  libgtest-dev   # GoogleTest for the test suites
  libz80ex-dev   # reference Z80 core for bench/z80_bench
  libpng-dev     # screenshots of the Lynx screen
  libsdl2-dev    # the display window, host keyboard and audio output
  libfltk1.3-dev # the control panel
  libx11-dev     # tests: screenshots of the X display, closing the window
  xvfb           # tests: an X display without a screen (xvfb-run)
  xauth          # needed by xvfb-run
  xdotool        # tests: typing into the display window as a person would
  openbox        # tests: a window manager, which full screen needs
  ccache         # rebuilds of unchanged files come from its cache, in any checkout's folder
  fonts-dejavu-core # tests: the panel's text measured in DejaVu Sans, a desktop's usual font
  fonts-noto-core   # tests: ... in Noto Sans (12 MB; no smaller package has the family)
  fonts-liberation  # tests: ... in Liberation Sans
  z80dasm        # tests: an independent disassembler to compare with
  libsndfile1-dev # reading WAV tape recordings of every ordinary kind
  sox            # tests: an independent reader and converter of WAV files
  libdsk4-dev    # disk images (LDF, DSK) and real floppy drives
  libdsk-utils   # tests: LibDsk's own dsktrans and dskid check our images
  cpmtools       # tests: putting CP/M files onto disk images independently
  pasmo          # tests: assembling the disk controller's Z80 fixture programs
  desktop-file-utils # tests: desktop-file-validate checks the installed desktop entry
  man-db         # tests: man renders the installed manual pages
  groff-base     # tests: groff warns about faults in the manual pages
  libxml2-utils  # tests: xmllint checks the MIME types file and the icon
  shared-mime-info # tests: update-mime-database builds a database with our MIME types
  libglib2.0-bin # tests: gio asks that database what a file is, as a file manager does
  retroarch-dev  # the libretro header: the core rudurar_libretro.so is built where it is found
  retroarch      # tests: the core run by RetroArch itself, under Xvfb
  dbus-daemon    # tests: dbus-run-session, a session bus, without which RetroArch aborts at start
  lintian        # tests: Debian's checker of the package cpack makes (brings dpkg-parsechangelog)
  clang              # the fuzz targets (-DRUDURAR_FUZZ=ON): the compiler
  libclang-rt-14-dev # the fuzz targets: clang's sanitizer runtimes
  libfuzzer-14-dev   # the fuzz targets: libFuzzer
)

cd "$(dirname "${BASH_SOURCE[0]}")/.."

export DEBIAN_FRONTEND=noninteractive

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo -n)
fi

is_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = "installed" ]
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  is_installed "$pkg" || missing+=("$pkg")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_install() {
    "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
  }
  # Refresh the package lists first when apt does not know a package at all
  # (lists missing, as on a fresh machine); otherwise try straight away and
  # refresh only if the install fails (lists too old for the mirror).
  need_update=0
  for pkg in "${missing[@]}"; do
    if ! apt-cache show "$pkg" >/dev/null 2>&1; then
      need_update=1
      break
    fi
  done
  if [ "$need_update" -eq 1 ]; then
    "${SUDO[@]}" apt-get update </dev/null
    apt_install
  elif ! apt_install; then
    "${SUDO[@]}" apt-get update </dev/null
    apt_install
  fi
fi

# Through ccache, with paths below the checkout made relative, so that a
# second checkout (another folder, a clean clone) reuses what the first
# compiled.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release --log-level=WARNING \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build build -j2
