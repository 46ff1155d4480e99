#!/usr/bin/env bash
# The core in the real client: Debian's RetroArch, under Xvfb with a session
# bus (RetroArch aborts without one), runs rudurar_libretro.so with a TAP
# record of the ROM's own SAVE as content.
# 1. --max-frames with a screenshot of the core's own frame: the picture is
#    512 x 256 in the Lynx colours and shows the program's output, pixel row
#    for pixel row as the headless runner draws the same lines.
# 2. A save state through RetroArch's command interface (UDP on 127.0.0.1,
#    a port of this run's own), then the same state loaded back: RetroArch
#    writes it and loads it without a refusal from the core.
#
# Usage: retroarch_test.sh CORE INFO_FILE HEADLESS DEFAULT_ROM_DIR
# A missing tool or ROM files skip the test (status 77), or fail it when
# CI=true.
set -euo pipefail

core=$1
info=$2
headless=$3
rom_dir=${RUDURAR_ROM_DIR:-$4}

missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL (CI): $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*" >&2
  exit 77
}
for tool in retroarch xvfb-run dbus-run-session python3; do
  command -v "$tool" >/dev/null || missing "$tool is not installed (tools/setup.sh installs it)"
done
for rom in lynx48-1.rom lynx48-2.rom; do
  [ -f "$rom_dir/$rom" ] || missing "the 48K ROM file $rom_dir/$rom is missing (set RUDURAR_ROM_DIR)"
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# RetroArch keeps its own files (core options, logs, playlists) under HOME.
export HOME=$tmp/home
mkdir -p "$HOME" "$tmp/system/rudurar" "$tmp/cores" "$tmp/info" "$tmp/states" "$tmp/saves" \
         "$tmp/shots" "$tmp/make"
cp "$rom_dir/lynx48-1.rom" "$rom_dir/lynx48-2.rom" "$tmp/system/rudurar/"
cp "$rom_dir/lynx48-1.rom" "$rom_dir/lynx48-2.rom" "$tmp/make/"
cp "$core" "$tmp/cores/"
cp "$info" "$tmp/info/"

# The content: a program typed and saved by the ROM in the TAP type; and the
# same lines printed by the runner, for the picture to compare with.
program='10 FOR I=1 TO 20\r20 PRINT "HELLO LYNX ";I\r30 NEXT I\r'
"$headless" --dir "$tmp/make" --frames 150 --tape-type 0 --type "$program" \
  --type 'SAVE "HELLO"\r' --frames 50 --type 'RUN\r' --frames 400 \
  --screenshot "$tmp/reference.png" >"$tmp/make.log" 2>&1 ||
  { cat "$tmp/make.log" >&2; fail "the runner could not make the content"; exit 1; }
tap=$tmp/make/HELLO.TAP
[ -s "$tap" ] || { fail "the runner's SAVE wrote no HELLO.TAP"; exit 1; }

# A port of this run's own for the command interface (it binds every
# interface; the commands go to 127.0.0.1 only).
port=$((50000 + $$ % 10000))
config() {
  cat <<EOF
system_directory = "$tmp/system"
libretro_directory = "$tmp/cores"
libretro_info_path = "$tmp/info"
savefile_directory = "$tmp/saves"
savestate_directory = "$tmp/states"
screenshot_directory = "$tmp/shots"
video_gpu_screenshot = "false"
audio_driver = "null"
input_auto_game_focus = "1"
config_save_on_exit = "false"
video_vsync = "false"
pause_nonactive = "false"
quit_press_twice = "false"
network_cmd_enable = "$1"
network_cmd_port = "$port"
EOF
}
# RetroArch with a config, this core and the TAP, at most $1 seconds.
run_retroarch() {
  timeout "$1" dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \
    retroarch --verbose --config "$2" -L "$tmp/cores/$(basename "$core")" "$tap" "${@:3}"
}

# --- 1. The picture -------------------------------------------------------
# With rewind and run-ahead on: every frame RetroArch saves a state, and
# run-ahead loads one back and runs the frames again.
config false >"$tmp/shot.cfg"
cat >>"$tmp/shot.cfg" <<EOF
rewind_enable = "true"
run_ahead_enabled = "true"
run_ahead_frames = "2"
run_ahead_secondary_instance = "false"
EOF
if ! run_retroarch 120 "$tmp/shot.cfg" --max-frames 400 --max-frames-ss \
       --max-frames-ss-path "$tmp/shots/shot.png" >"$tmp/shot.log" 2>&1; then
  tail -20 "$tmp/shot.log" >&2
  fail "RetroArch did not run the core for 400 frames"
fi
grep -q 'RUDURAR\] TAP: BASIC program "HELLO"' "$tmp/shot.log" ||
  fail "the core did not say it loaded and ran the TAP record"
grep -q 'Initializing rewind buffer' "$tmp/shot.log" || fail "RetroArch did not start rewinding"
if grep -qi 'run-ahead.*disabled\|state refused\|failed to .* state' "$tmp/shot.log"; then
  grep -i 'run-ahead\|state' "$tmp/shot.log" >&2
  fail "run-ahead or rewind could not use the core's states"
fi
if [ ! -s "$tmp/shots/shot.png" ]; then
  fail "RetroArch wrote no screenshot"
else
  python3 - "$tmp/shots/shot.png" "$tmp/reference.png" <<'EOF' || fail "the screenshot is not the program's picture"
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is no PNG'
    pos, idat, palette = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, n, 3)]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    assert depth == 8 and colour in (2, 3, 6), (path, depth, colour)
    bpp = {2: 3, 3: 1, 6: 4}[colour]
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    stride = w * bpp
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if colour == 3:
            rows.append(tuple(palette[v] for v in line))
        else:
            rows.append(tuple(tuple(line[i:i + 3]) for i in range(0, stride, bpp)))
    return w, h, rows

w, h, shot = read_png(sys.argv[1])
rw, rh, ref = read_png(sys.argv[2])
if (w, h) != (512, 256):
    sys.exit('the screenshot is %d x %d, not 512 x 256' % (w, h))
colours = set(p for row in ref for p in row) | {(0, 0, 0)}
stray = set(p for row in shot for p in row) - colours
if stray:
    sys.exit('colours that are not the Lynx picture\'s: %s' % sorted(stray)[:5])
black = tuple([(0, 0, 0)] * w)
lit = [row for row in shot if row != black]
known = set(ref)
same = sum(1 for row in lit if row in known)
print('%d of the screenshot\'s %d lit pixel rows are rows of the runner\'s picture' % (same, len(lit)))
if len(lit) < 100 or same < 0.8 * len(lit):
    sys.exit('the screenshot does not show the program\'s lines')
EOF
fi

# --- 2. A save state and back through the command interface ---------------
config true >"$tmp/state.cfg"
(run_retroarch 60 "$tmp/state.cfg" >"$tmp/state.log" 2>&1 || true) &
runner=$!
command() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$port"; }
# The core running: its TAP message is in the log.
for _ in $(seq 100); do
  grep -q 'RUDURAR\] TAP:' "$tmp/state.log" 2>/dev/null && break
  sleep 0.2
done
sleep 1
command SAVE_STATE
for _ in $(seq 50); do
  [ -s "$tmp/states/HELLO.state" ] && break
  sleep 0.2
done
sleep 0.5
command LOAD_STATE
sleep 1
command QUIT
wait "$runner" || true
[ -s "$tmp/states/HELLO.state" ] || fail "RetroArch wrote no save state"
grep -q '\[State\]: Saving state ".*HELLO.state"' "$tmp/state.log" ||
  fail "RetroArch did not save the state"
grep -q '\[State\]: Loading state ".*HELLO.state"' "$tmp/state.log" ||
  fail "RetroArch did not load the state back"
if grep -qi 'state refused\|failed to load state\|failed to save state' "$tmp/state.log"; then
  grep -i 'state' "$tmp/state.log" >&2
  fail "the state was refused"
fi

if [ "$failures" -ne 0 ]; then
  echo "--- RetroArch's log of the picture run (end) ---" >&2
  tail -15 "$tmp/shot.log" >&2 || true
  exit 1
fi
echo "RetroArch ran the core: picture and save state as expected"
