#!/usr/bin/env bash
# The Debian package judged by Debian's own checker: cpack makes it into a
# scratch folder from the build, lintian reads it, and any error lintian
# reports fails the test (its warnings and notes are shown, not failed).
# Beside lintian, what it does not look at in a binary package: the
# changelog's latest entry is the package's version, and the copyright
# file is in the machine-readable format.
#
# Usage: lintian_test.sh BUILD_DIR VERSION
# A missing lintian or cpack skips it (status 77), or fails it when CI=true.
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2

for tool in lintian cpack dpkg-deb dpkg-parsechangelog; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL (CI): $tool is not installed (tools/setup.sh installs it)" >&2
      exit 1
    fi
    echo "SKIPPED: $tool is not installed (tools/setup.sh installs it)" >&2
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home # no lintian configuration of the user's
mkdir -p "$HOME"

if ! cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
deb=$(ls "$tmp/package"/*.deb)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every tag lintian can show, overrides ignored. Its exit status is not
# trusted alone: an error line is what fails.
lintian --no-cfg --show-overrides --no-tag-display-limit --display-level '>=info' \
  "$deb" >"$tmp/lintian.txt" 2>"$tmp/lintian.err" && status=0 || status=$?
cat "$tmp/lintian.txt"
if grep -q '^E: ' "$tmp/lintian.txt"; then
  fail "lintian reports $(grep -c '^E: ' "$tmp/lintian.txt") error(s) in $(basename "$deb")"
elif [ "$status" -ne 0 ]; then
  fail "lintian failed (status $status): $(grep -v 'root privileges' "$tmp/lintian.err")"
fi

# The changelog's latest entry: this package, this version.
dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/rudurar
if [ -f "$doc/changelog.gz" ]; then
  gzip -dc "$doc/changelog.gz" >"$tmp/changelog"
  entry=$(dpkg-parsechangelog -l "$tmp/changelog" -S Source)/$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
  [ "$entry" = "rudurar/$version" ] ||
    fail "the changelog's latest entry is $entry, not rudurar/$version (add an entry to packaging/changelog)"
else
  fail "the package has no /usr/share/doc/rudurar/changelog.gz"
fi

# The copyright file: a header paragraph naming the format, then
# paragraphs of files, each with its copyright and its licence, every
# licence named having its text.
copyright=$doc/copyright
if [ -f "$copyright" ]; then
  awk -v format='https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' '
    function close_paragraph() {
      if (paragraph == 1 && field["Format"] != format) problem("the first paragraph has no Format: " format)
      if (paragraph > 1 && ("Files" in field)) {
        if (!("Copyright" in field)) problem("the Files: " field["Files"] " paragraph has no Copyright")
        if (!("License" in field)) problem("the Files: " field["Files"] " paragraph has no License")
        else if (!text) named[field["License"]] = 1
      }
      if (paragraph > 1 && !("Files" in field) && ("License" in field)) given[field["License"]] = 1
      delete field
      text = 0
    }
    function problem(what) { print what; bad = 1 }
    /^[ \t]*$/ { if (open) { close_paragraph(); open = 0 }; next }
    /^[ \t]/ { if (last == "License") text = 1; next }
    /^[A-Za-z-]+:/ {
      if (!open) { paragraph++; open = 1 }
      last = substr($0, 1, index($0, ":") - 1)
      value = substr($0, index($0, ":") + 1)
      sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
      field[last] = value
      next
    }
    { problem("line " NR " is neither a field nor a continuation: " $0) }
    END {
      if (open) close_paragraph()
      if (paragraph < 2) problem("there is no Files paragraph")
      for (name in named) if (!(name in given)) problem("the licence " name " has no text")
      exit bad
    }' "$copyright" >"$tmp/copyright.txt" ||
    fail "/usr/share/doc/rudurar/copyright is not in the machine-readable format: $(cat "$tmp/copyright.txt")"
else
  fail "the package has no /usr/share/doc/rudurar/copyright"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "lintian finds no error in $(basename "$deb"); changelog and copyright in order"
