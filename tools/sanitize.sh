#!/usr/bin/env bash
# Builds the program and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs the whole test suite
# there, except the ZEX exercisers (label `zex`: far too slow sanitized, and
# the ordinary build runs them) and the ThreadSanitizer test (the ordinary
# build runs it; the two sanitizers cannot share a program).
#
# Every sanitized process of the run, the test programs and the runner and
# desktop program they start, takes its options from the environment set
# here. A finding ends the process with status 86, which no test expects of
# the runner or the desktop program (they use 0, 1 and 2). Memory errors and
# leaks are written into build-asan/sanitizer-reports/ rather than onto the
# process's standard error, where a test that runs another program would
# only have kept them in a file of its own; the run fails when a test fails
# or when any report was written, and prints the reports. (Undefined
# behaviour is reported on standard error all the same: GCC's runtime
# ignores log_path for it.)
#
# Needs what tools/setup.sh installs; run it from anywhere:
#   tools/sanitize.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build-asan
reports="$PWD/$build/sanitizer-reports"

launcher=()
if command -v ccache >/dev/null; then
  # Paths below the checkout made relative: another checkout reuses the
  # cache (see tools/setup.sh).
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRUDURAR_SANITIZE=ON "${launcher[@]}" \
  --log-level=WARNING
cmake --build "$build" -j2

rm -rf "$reports"
mkdir -p "$reports"

export ASAN_OPTIONS="log_path=$reports/asan:exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
# Leaks inside the system libraries that SDL and FLTK bring in, never ours.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1"

# SDL draws through its software renderer, without OpenGL: Mesa's GL driver
# (llvmpipe under Xvfb) leaves blocks behind when SDL unloads it at exit,
# and with the driver unloaded no suppression can name it. Our own code
# calls SDL the same way with either renderer; the ordinary build's run
# covers the accelerated one.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0

status=0
ctest --test-dir "$build" --output-on-failure -j 2 -LE zex || status=$?

shopt -s nullglob
found=("$reports"/*)
if [ "${#found[@]}" -gt 0 ]; then
  echo "sanitize: ${#found[@]} sanitizer report(s) in $reports:" >&2
  for f in "${found[@]}"; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"
