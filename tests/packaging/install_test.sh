#!/usr/bin/env bash
# RUDURAR installed as a user installs it: `cmake --install` into a scratch
# prefix, then each installed piece used by the tool that will use it on a
# desktop: the desktop entry by desktop-file-validate, the manual pages by
# man and groff, the MIME types by the shared MIME database and GIO, the
# cpmtools definitions by cpmcp and cpmls on disks the installed runner
# writes and reads, and the Debian package by cpack and dpkg-deb.
#
# Usage: install_test.sh BUILD_DIR VERSION DEFAULT_ROM_DIR
# Every failed check is reported and the test fails; a missing tool or
# missing ROM files skip it (status 77), or fail it when CI=true.
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2
rom_dir=${RUDURAR_ROM_DIR:-$3}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL (CI): $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*" >&2
  exit 77
}

for tool in desktop-file-validate man groff xmllint update-mime-database gio \
            cpmcp cpmls fsck.cpm cpack dpkg-deb dpkg readelf ldd; do
  command -v "$tool" >/dev/null || missing "$tool is not installed (tools/setup.sh installs it)"
done
# Without the ROM files the runner cannot start: the checks that need its
# disks are left out and the test is a skip (a failure under CI).
no_roms=
for rom in lynx48-1.rom lynx48-2.rom; do
  [ -f "$rom_dir/$rom" ] || [ -n "$no_roms" ] ||
    no_roms="the 48K ROM file $rom_dir/$rom is missing (set RUDURAR_ROM_DIR)"
done
if [ -n "$no_roms" ] && [ "${CI:-}" = true ]; then
  missing "$no_roms"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Nothing of the user's own (a libdsk or man configuration, a MIME
# database of their own) takes part.
export HOME=$tmp/home
mkdir -p "$HOME"
prefix=$tmp/prefix

# --- The install ----------------------------------------------------------
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install into $prefix failed"
  exit 1
fi
for file in bin/rudurar bin/rudurar-headless; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in share/applications/rudurar.desktop share/mime/packages/rudurar.xml \
            share/icons/hicolor/scalable/apps/rudurar.svg share/man/man1/rudurar.1.gz \
            share/man/man1/rudurar-headless.1.gz share/rudurar/diskdefs \
            share/doc/rudurar/copyright share/doc/rudurar/changelog.gz; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
headless=$prefix/bin/rudurar-headless
# The libretro core, where the build made one: beside its information file
# in the libretro folder, not executable, its information file also where
# Debian's RetroArch reads them.
core_dir=lib/x86_64-linux-gnu/libretro
if [ -f "$build/rudurar_libretro.so" ]; then
  for file in $core_dir/rudurar_libretro.so $core_dir/rudurar_libretro.info \
              share/libretro/info/rudurar_libretro.info; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
  done
  [ ! -x "$prefix/$core_dir/rudurar_libretro.so" ] || fail "the core is installed executable"
  grep -qx 'savestate = "true"' "$prefix/$core_dir/rudurar_libretro.info" ||
    fail "the core's information file does not say it saves states"
  exported=$(nm -D --defined-only "$prefix/$core_dir/rudurar_libretro.so" | awk '{print $3}' |
             grep -v '^retro_\|^rudurar_libretro_' || true)
  [ -z "$exported" ] || fail "the core exports more than the libretro interface: $exported"
fi

# --- The desktop entry ----------------------------------------------------
desktop=$prefix/share/applications/rudurar.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate does not accept rudurar.desktop: $out"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = RUDURAR ] || fail "the desktop entry's Name is '$(entry Name)', not RUDURAR"
[ -n "$(entry Comment)" ] || fail "the desktop entry has no Comment"
[ "$(entry Exec)" = "rudurar --home %f" ] ||
  fail "the desktop entry runs '$(entry Exec)', not 'rudurar --home %f'"
[ "$(entry Terminal)" = false ] || fail "the desktop entry does not say Terminal=false"
for category in Game Emulator; do
  [[ ";$(entry Categories)" == *";$category;"* ]] || fail "the desktop entry's Categories lack $category"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(entry Icon).svg" ] ||
  fail "the desktop entry's Icon '$(entry Icon)' is not the installed icon"
xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/rudurar.svg" ||
  fail "the icon is not well-formed SVG"

# --- The MIME types -------------------------------------------------------
# A MIME database of the system's types and ours, in the scratch folder,
# asked through GIO as a file manager asks it.
mime_xml=$prefix/share/mime/packages/rudurar.xml
xmllint --noout "$mime_xml" || fail "rudurar.xml is not well-formed XML"
mime=$tmp/mime-data
mkdir -p "$mime/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$mime_xml" "$mime/mime/packages/"
if ! out=$(XDG_DATA_DIRS=$mime update-mime-database "$mime/mime" 2>&1) || [ -n "$out" ]; then
  fail "update-mime-database does not take rudurar.xml: $out"
fi
for type in $(entry MimeType | tr ';' ' '); do
  grep -qxF "$type" "$mime/mime/types" || grep -q "^$type " "$mime/mime/aliases" ||
    fail "the desktop entry opens $type, which neither rudurar.xml nor the system defines"
done
content_type() {
  XDG_DATA_HOME=$tmp/no-data XDG_DATA_DIRS=$mime GIO_USE_VFS=local \
    gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/^ *standard::content-type: //p'
}
expect_type() { # FILE TYPE
  local got
  got=$(content_type "$1")
  [ "$got" = "$2" ] || fail "$(basename "$1") is taken for '$got', not $2"
  [[ ";$(entry MimeType)" == *";$got;"* ]] || fail "the desktop entry does not open $(basename "$1") ($got)"
}

# The kinds of file the desktop entry opens, named in upper case as the
# program names them.
printf 'RIFF\044\0\0\0WAVEfmt \020\0\0\0\001\0\001\0\042\126\0\0\042\126\0\0\001\0\010\0data\0\0\0\0' \
  >"$tmp/SONG.WAV"
printf 'anything' >"$tmp/GAME.TAP"
printf 'anything' >"$tmp/GAME.LSF"
printf 'anything' >"$tmp/TAPE.RAW"
head -c 204800 /dev/zero | tr '\0' '\345' >"$tmp/BLANK40.LDF"
expect_type "$tmp/GAME.TAP" application/x-lynx-tape
expect_type "$tmp/GAME.LSF" application/x-lynx-snapshot
expect_type "$tmp/SONG.WAV" audio/x-wav
expect_type "$tmp/BLANK40.LDF" application/x-lynx-disk-image
# *.raw is also the camera RAW pictures' pattern: a Lynx recording must at
# least be one of the two, never anything else.
case $(content_type "$tmp/TAPE.RAW") in
  application/x-lynx-tape-recording | image/x-panasonic-rw) ;;
  *) fail "TAPE.RAW is taken for '$(content_type "$tmp/TAPE.RAW")'" ;;
esac

# --- The cpmtools definitions ---------------------------------------------
# As the manual says: the definitions linked into the folder of the disk
# images, cpmtools run there.
disks=$tmp/disks
mkdir -p "$disks"
ln -s "$prefix/share/rudurar/diskdefs" "$disks/diskdefs"
head -c 70000 /dev/urandom >"$disks/prog.bin" # more than one 64 KiB extent
cpm() { # a cpmtools command in the disks folder
  if ! (cd "$disks" && "$@") >"$tmp/cpm.log" 2>&1; then
    cat "$tmp/cpm.log" >&2
    fail "$* failed"
    return 1
  fi
}
lists_prog() { # FORMAT IMAGE [-T TYPE]: cpmls shows the file, cpmcp gives it back whole
  local format=$1 image=$2
  shift 2
  cpm cpmls -f "$format" "$@" "$image" || return 0
  grep -qx 'prog.bin' "$tmp/cpm.log" || fail "cpmls -f $format $image does not list prog.bin"
  rm -f "$disks/back.bin"
  cpm cpmcp -f "$format" "$@" "$image" 0:PROG.BIN back.bin || return 0
  cmp -s "$disks/prog.bin" "$disks/back.bin" || fail "PROG.BIN read from $image differs from prog.bin"
}

# The file put on a 40-track disk (the runner's own blank disk when it can
# run) and on an 80-track one (two sides, alternating in the image).
work=$tmp/work
mkdir -p "$work"
run() { # the installed runner in the work folder
  if ! "$headless" --dir "$work" "$@" >"$tmp/run.log" 2>&1; then
    cat "$tmp/run.log" >&2
    fail "rudurar-headless $* failed"
    return 1
  fi
}
if [ -z "$no_roms" ]; then
  cp "$rom_dir/lynx48-1.rom" "$rom_dir/lynx48-2.rom" "$work/"
  run --save-disk "$disks/d40.LDF"
else
  cp "$tmp/BLANK40.LDF" "$disks/d40.LDF"
fi
cpm cpmcp -f lynx40 d40.LDF prog.bin 0:PROG.BIN
lists_prog lynx40 d40.LDF
head -c 819200 /dev/zero | tr '\0' '\345' >"$disks/d80.LDF"
cpm cpmcp -f lynx80 d80.LDF prog.bin 0:PROG.BIN
lists_prog lynx80 d80.LDF

# The file systems are those of the Lynx's CP/M parameter block: 128
# directory entries and DSM + 1 blocks of 4 KiB after the two reserved
# tracks of 5 KiB (47 on 40 tracks, 197 on 80 tracks of two sides).
fs_size() { # FORMAT IMAGE FILES BLOCKS: as fsck.cpm counts them
  cpm fsck.cpm -n -f "$1" "$2" || return 0
  grep -q "/$3 files.*/$4 blocks" "$tmp/cpm.log" ||
    fail "$1 is not a disk of $3 directory entries and $4 blocks: $(tail -n 1 "$tmp/cpm.log")"
}
fs_size lynx40 d40.LDF 128 $(((40 - 2) * 10 * 512 / 4096))
fs_size lynx80 d80.LDF 128 $(((160 - 2) * 10 * 512 / 4096))

# Both disks loaded into a drive and saved as DSK and YAZE files: the
# files read through LibDsk, and the DSK and YAZE files known by their
# first bytes whatever their names.
if [ -z "$no_roms" ]; then
  for tracks in 40 80; do
    run --load-disk "$disks/d$tracks.LDF" --disk-type 1 --save-disk "$disks/d$tracks.DSK" \
        --disk-type 2 --save-disk "$disks/d$tracks.YAZ"
    lists_prog "lynx$tracks" "d$tracks.DSK" -T dsk
  done
  # lynx80 is the disk of the parameter block the program writes into
  # its YAZE files: DSM at byte 37, DRM at 39, OFF at 45 (little-endian).
  read -r dsm_lo dsm_hi drm_lo drm_hi < <(od -A n -t u1 -j 37 -N 4 "$disks/d80.YAZ")
  read -r off_lo off_hi < <(od -A n -t u1 -j 45 -N 2 "$disks/d80.YAZ")
  [ $((off_lo + 256 * off_hi)) -eq 2 ] ||
    fail "the YAZE header reserves $((off_lo + 256 * off_hi)) tracks, the definitions 2"
  fs_size lynx80 d80.LDF $((drm_lo + 256 * drm_hi + 1)) $((dsm_lo + 256 * dsm_hi + 1))
  expect_type "$disks/d40.DSK" application/x-cpcemu-disk-image
  expect_type "$disks/d40.YAZ" application/x-yaze-disk-image
  cp "$disks/d80.DSK" "$tmp/dsk-image"
  cp "$disks/d80.YAZ" "$tmp/yaze-image"
  expect_type "$tmp/dsk-image" application/x-cpcemu-disk-image
  expect_type "$tmp/yaze-image" application/x-yaze-disk-image
fi

# --- The manual pages -----------------------------------------------------
# Installed compressed, as Debian has them, and found by name by man in
# the prefix's share/man.
man1=$prefix/share/man/man1
for page in rudurar.1 rudurar-headless.1; do
  if ! out=$( (gzip -dc "$man1/$page.gz" | groff -ww -z -man) 2>&1) || [ -n "$out" ]; then
    fail "groff warns about $page: $out"
  fi
  if ! MANWIDTH=200 man -l "$man1/$page.gz" >"$tmp/$page.txt" 2>"$tmp/$page.err" ||
     [ -s "$tmp/$page.err" ]; then
    fail "man -l $page.gz does not render cleanly: $(cat "$tmp/$page.err")"
  fi
  grep -q "RUDURAR $version" "$tmp/$page.txt" || fail "$page does not carry the version $version"
  if ! MANWIDTH=200 man -M "$prefix/share/man" "${page%.1}" >"$tmp/$page.by-name.txt" 2>"$tmp/$page.err" ||
     [ -s "$tmp/$page.err" ] || ! cmp -s "$tmp/$page.txt" "$tmp/$page.by-name.txt"; then
    fail "man does not find ${page%.1} under $prefix/share/man: $(cat "$tmp/$page.err")"
  fi
done
# Every option of the runner, as its --help writes it (with its
# arguments, which may hold brackets of their own: ADDR[:LEN]), heads an
# entry of its page; ASCII hyphens, so that it can be
# copied from the page and typed.
if "$headless" --help >"$tmp/help.txt"; then
  options=$(grep -oP '\[--(?:[^][]|\[[^][]*\])*\]' "$tmp/help.txt" | sed 's/^\[//; s/\]$//')
  [ -n "$options" ] || fail "no options found in rudurar-headless --help"
  while IFS= read -r option; do
    { grep -qxF -- "       $option" "$tmp/rudurar-headless.1.txt" ||
        grep -qF -- "       $option " "$tmp/rudurar-headless.1.txt"; } ||
      fail "rudurar-headless.1 has no entry '$option' as --help shows it"
  done <<<"$options"
else
  fail "the installed rudurar-headless --help failed"
fi
# The same for the desktop program, whose --help runs without a display.
if "$prefix/bin/rudurar" --help >"$tmp/desktop-help.txt"; then
  options=$(grep -oP '\[--(?:[^][]|\[[^][]*\])*\]' "$tmp/desktop-help.txt" | sed 's/^\[//; s/\]$//')
  [ -n "$options" ] || fail "no options found in rudurar --help"
  while IFS= read -r option; do
    { grep -qxF -- "       $option" "$tmp/rudurar.1.txt" ||
        grep -qF -- "       $option " "$tmp/rudurar.1.txt"; } ||
      fail "rudurar.1 has no entry '$option' as --help shows it"
  done <<<"$options"
else
  fail "the installed rudurar --help failed"
fi
for option in --help --version; do
  grep -qE "^       $option( |$)" "$tmp/rudurar.1.txt" || fail "rudurar.1 has no entry '$option'"
done
for fact in '\[OPTIONS\] \[FILE\]' 'LOAD "NAME"' lynx48-1\.rom VELTCONF\.CFG VELTROM\.CFG CURRENT\.ROM \
            lynxdisk0 SIGTERM SIGHUP '~/\.local/share/rudurar' 'cpmls -f lynx40'; do
  grep -q -- "$fact" "$tmp/rudurar.1.txt" || fail "rudurar.1 does not mention $fact"
done
for key in F7 F8 F9 F11 F12; do
  grep -qE "^       $key " "$tmp/rudurar.1.txt" || fail "rudurar.1 has no entry for the key $key"
done

# --- The Debian package ---------------------------------------------------
if cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
  deb=$(ls "$tmp/package"/*.deb)
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/contents"
  for file in bin/rudurar bin/rudurar-headless share/applications/rudurar.desktop \
              share/man/man1/rudurar.1.gz share/man/man1/rudurar-headless.1.gz \
              share/icons/hicolor/scalable/apps/rudurar.svg share/mime/packages/rudurar.xml \
              share/rudurar/diskdefs share/doc/rudurar/copyright share/doc/rudurar/changelog.gz; do
    grep -qxF "./usr/$file" "$tmp/contents" || fail "the package does not hold /usr/$file"
  done
  if [ -f "$build/rudurar_libretro.so" ]; then
    for file in $core_dir/rudurar_libretro.so $core_dir/rudurar_libretro.info \
                share/libretro/info/rudurar_libretro.info; do
      grep -qxF "./usr/$file" "$tmp/contents" || fail "the package does not hold /usr/$file"
    done
  fi
  [ "$(dpkg-deb -f "$deb" Package)" = rudurar ] || fail "the package is not named rudurar"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "the package's version is '$(dpkg-deb -f "$deb" Version)', not $version"
  # Each library the programs link comes from a package it depends on.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g')
  programs=(bin/rudurar bin/rudurar-headless)
  [ -f "$build/rudurar_libretro.so" ] && programs+=("$core_dir/rudurar_libretro.so")
  for program in "${programs[@]}"; do
    for soname in $(readelf -d "$prefix/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      # The sanitizer runtimes of the sanitized build are not the package's.
      case $soname in lib[atu]san.so.* | libubsan.so.*) continue ;; esac
      path=$(ldd "$prefix/$program" | awk -v so="$soname" '$1 == so {print $3}')
      path=$(readlink -f "$path")
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null || true)
      owner=${owner%%:*}
      if [ -z "$owner" ]; then
        fail "no Debian package owns $soname ($path), which $program links"
      elif ! grep -qxF "$owner" <<<"$depends"; then
        fail "$program links $soname from $owner, which the package does not depend on"
      fi
    done
  done
else
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
if [ -n "$no_roms" ]; then
  echo "SKIPPED: the runner's disks were not checked: $no_roms" >&2
  exit 77
fi
echo "install, desktop entry, MIME types, manual pages, cpmtools definitions and package: all checked"
