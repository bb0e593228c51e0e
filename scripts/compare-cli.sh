#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# compare-cli.sh BEFORE_CLI AFTER_CLI SIM [WORKDIR]
#
# Runs two builds of palvitra-cli on the same captures and command lines and
# compares standard output, standard error, exit status and written files
# byte for byte: every subcommand with its options, every error that a bad
# command line or a bad file provokes, and capture from the simulated board
# over a pseudo-terminal. For a change that must not alter what the program
# prints. Prints one line per difference and a summary; exits 1 on any.
set -euo pipefail

before=$(realpath "$1") after=$(realpath "$2") sim=$(realpath "$3")
work=${4:-$(mktemp -d)}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/caps" "$work/before" "$work/after"
caps=$work/caps

# Frames from the simulated board's byte stream, one capture line each.
frames_to_capture() { # raw_bytes capture_file
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
out, i = [], 0
while True:
    i = data.find(b'\xaa\x55', i)
    if i < 0 or i + 3 > len(data): break
    n = data[i + 2]
    f = data[i:i + 2 * n + 4]
    if len(f) < 2 * n + 4: break
    out.append(' '.join('%02X' % b for b in f))
    i += 2 * n + 4
open(sys.argv[2], 'wb').write(''.join(l + '\r\n' for l in out).encode())
PY
}

board() { # name frames sim-options...
  local name=$1 frames=$2; shift 2
  "$sim" --device "$caps/$name.bin" --fast --frames "$frames" "$@" >/dev/null 2>&1
  frames_to_capture "$caps/$name.bin" "$caps/$name.txt"
  rm -f "$caps/$name.bin"
}

cp "$here/docs/demo-capture.txt" "$caps/demo.txt"
board default 1500 --touch 0@2-4 --touch 2@10-12 --touch 3@20-21:90
board noisy 1500 --noise 14 --interference 10@0.2 --bursts 0.2@150 --touch 1@3-6 --seed 7
board shallow 1500 --depth 18 --touch 1@3-6~8 --touch 2@15-17
board fast1000 3000 --rate 1000 --touch 0@0.5-1.2 --touch 1@1.8-2.4
board sensitivity 800 --mode sensitivity --keys 8 --touch 5@2-5
# Derived files: time stamps that cross midnight, LF-only line ends, a few
# wrong checksums, and files no capture is.
python3 - "$caps" <<'PY'
import sys, os, datetime
caps = sys.argv[1]
lines = open(os.path.join(caps, 'default.txt'), 'rb').read().split(b'\r\n')[:-1]
t = datetime.datetime(2026, 3, 5, 23, 59, 40)
stamped = []
for k, l in enumerate(lines):
    s = (t + datetime.timedelta(milliseconds=20 * k)).strftime('%Y-%m-%d %H:%M:%S.%f')[:-3]
    stamped.append(l + b' | ' + s.encode())
open(os.path.join(caps, 'midnight.txt'), 'wb').write(b''.join(l + b'\r\n' for l in stamped))
open(os.path.join(caps, 'lfonly.txt'), 'wb').write(b''.join(l + b'\n' for l in lines[:300]))
bad = [bytearray(l) for l in lines[:400]]
for k in (5, 77, 300):
    last = bad[k][-2:]
    bad[k][-2:] = b'00' if last != b'00' else b'01'
open(os.path.join(caps, 'badsums.txt'), 'wb').write(b''.join(bytes(l) + b'\r\n' for l in bad))
good = lines[:50]
def write(name, data):
    open(os.path.join(caps, name), 'wb').write(data)
crlf = lambda ls: b''.join(l + b'\r\n' for l in ls)
write('bad-empty.txt', b'')
write('bad-emptyfirst.txt', b'\r\n' + crlf(good))
write('bad-notaa.txt', crlf([b'55 AA 00 FF'] + good))
write('bad-fewtokens.txt', crlf([b'AA 55 00'] + good))
write('bad-longline.txt', crlf(good[:3] + [b'AA ' * 3000] + good))
write('bad-nul.txt', crlf(good[:7]) + b'AA 55\x00 00' + b'\r\n' + crlf(good))
write('bad-cralone.txt', crlf(good[:4]) + good[4] + b'\r' + crlf(good[5:]))
write('bad-emptyline.txt', crlf(good[:9] + [b''] + good[9:]))
write('bad-token.txt', crlf(good[:2] + [good[2].replace(b' ', b' 1', 1)] + good[3:]))
write('bad-spaces.txt', crlf(good[:2] + [good[2].replace(b' ', b'  ', 1)] + good[3:]))
write('bad-count.txt', crlf(good[:3] + [b'AA 55 02 12 34 46'] + good[3:]))
write('bad-count33.txt', crlf(good[:3] + [b'AA 55 21 ' + b'00 ' * 66 + b'20'] + good[3:]))
write('bad-values.txt', crlf(good[:3] + [b'AA 55 02 12 34 00 FF 46'] + good[3:]))
write('bad-sync.txt', crlf(good[:3] + [b'AB 55 00 00'] + good[3:]))
write('bad-stampmix.txt', crlf(stamped[:3] + good[3:10]))
write('bad-stampshape.txt', crlf(stamped[:3] + [stamped[3][:-4]] + stamped[4:10]))
write('bad-control.txt', crlf(good[:3] + [good[3] + b'\x07'] + good[4:]))
write('bad-utf8.txt', crlf(good[:3] + [good[3] + b' \xff\xfe'] + good[4:]))
write('bad-short.txt', crlf(good[:3] + [b'AA 55'] + good[3:]))
write('bad-binary.txt', bytes(range(256)) * 8)
PY
for f in "$here"/fuzz/corpus/capture/*; do cp "$f" "$caps/fuzz-$(basename "$f").txt"; done

differences=0 runs=0
# run NAME ARGS...: both builds with the same arguments in the same folder.
run() {
  local name=$1; shift
  runs=$((runs + 1))
  for side in before after; do
    local cli=$before
    [ $side = after ] && cli=$after
    local dir=$work/$side/$name
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && set +e; "$cli" "$@" > stdout 2> stderr < "${STDIN:-/dev/null}"; echo $? > status)
    # Messages name the folder they ran in; that part is the same for both.
    sed -i "s#$work/$side/#WORK/#g" "$dir/stderr" "$dir/stdout" 2>/dev/null || true
  done
  if ! diff -r "$work/before/$name" "$work/after/$name" > /dev/null; then
    differences=$((differences + 1))
    echo "DIFFERENT: $name: $*"
    diff -r "$work/before/$name" "$work/after/$name" | head -5 || true
  fi
}

tuned_for() { # the tuning options a capture was made with
  case $1 in
    sensitivity) echo "--mode sensitivity --keys 8" ;;
    *) echo "" ;;
  esac
}

for cap in "$caps"/*.txt; do
  c=$(basename "$cap" .txt)
  opts=$(tuned_for "$c")
  # shellcheck disable=SC2086
  {
    run "$c.replay" replay $opts "$cap"
    run "$c.replay-changes" replay --changes $opts "$cap"
    run "$c.replay-nocheck" replay --no-checksum $opts "$cap"
    run "$c.stats" stats $opts "$cap"
    run "$c.stats-json" stats --json $opts "$cap"
    run "$c.stats-header" stats --header $opts "$cap"
    run "$c.stats-rate" stats --rate 1000 --touch 0@100-200 --quiet 300-400 $opts "$cap"
    run "$c.stats-times" stats --touch-time 0@23:59:50-23:59:55 --quiet-time 23:59:41-23:59:45 $opts "$cap"
    run "$c.csv" csv "$cap"
    run "$c.csv-nocheck" csv --no-checksum "$cap"
    run "$c.verify" verify --touch 0@100-200 $opts "$cap"
    run "$c.verify-header" verify --header --touch 0@100-200 $opts "$cap"
    run "$c.report" report -o report.png $opts "$cap"
    run "$c.report-wide" report -o report.png --width 1600 --touch 1@150-300 $opts "$cap"
    STDIN=$cap run "$c.stdin-stats" stats $opts -
  }
done

# Command lines that are wrong, and files that are not there.
run help --help
run nosub
run badsub frobnicate
for sub in replay stats report csv verify capture; do
  run "$sub-help" $sub --help
  run "$sub-missing" $sub "$work/no/such/file.txt"
  run "$sub-unknown" $sub --frobnicate "$caps/demo.txt"
  run "$sub-twofiles" $sub "$caps/demo.txt" "$caps/demo.txt"
done
for bad in "--mode fast" "--keys 9" "--keys x" "--ths 1,2,3" "--ths 1,2,3,70000" "--dif 1,2" "--dif 300" \
           "--tkfs 4" "--debounce 256" "--quiet 5" "--quiet 5-2" "--touch 9@1-2" "--touch 0@1" \
           "--quiet-time 25:00-26:00" "--touch-time 0@xx" "--rate 0" "--rate fast" "--width 10"; do
  # shellcheck disable=SC2086
  {
    run "stats-bad${bad// /_}" stats $bad "$caps/demo.txt"
    run "report-bad${bad// /_}" report -o r.png $bad "$caps/demo.txt"
  }
done
run report-dir report -o "$work/no/such/dir/r.png" "$caps/demo.txt"
for args in "-o x.txt" "--port ttyS0" "--port p -o x --seconds 1 --frames 2" "--port p -o x --baud fast" \
            "--port p -o x --frames 0" "--port p -o x --loud" "--port --timestamps -o x" \
            "--port --baud 2000000 -o x" "--port p -o --seconds 5" "--port p -o x --frames --reconnect" \
            "--port p -o x --seconds -5" "--port /dev/null -o x" "--port $work/no/such/tty -o x" \
            "--port /dev/ptmx -o $work/no/such/dir/x"; do
  # shellcheck disable=SC2086
  run "capture${args//[ \/]/_}" capture $args
done

# capture from the simulated board over a pseudo-terminal: the file, the
# exit status and the last status line without its clock and rate.
capture_once() { # side cli name frames sim-options...
  local side=$1 cli=$2 name=$3 frames=$4; shift 4
  local dir=$work/$side/capture-$name
  rm -rf "$dir"; mkdir -p "$dir"
  "$sim" --fast --frames "$frames" "$@" > "$dir/sim.out" 2> /dev/null &
  local simpid=$!
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^port: //p' "$dir/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  (set +e; "$cli" capture --port "$port" --frames "$frames" -o "$dir/capture.txt" 2> "$dir/stderr.all"; echo $? > "$dir/status")
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  rm -f "$dir/sim.out"
  tail -n 1 "$dir/stderr.all" | sed -E 's/^capture: [0-9:]+, ([0-9]+ frames), [0-9]+ frames\/s/capture: T, \1, R frames\/s/' > "$dir/stderr"
  rm -f "$dir/stderr.all"
}
for spec in "plain 400" "noisy 400 --noise 14 --seed 3" "sens 300 --mode sensitivity --keys 8" "fast1000 600 --rate 1000"; do
  # shellcheck disable=SC2086
  {
    capture_once before "$before" $spec
    capture_once after "$after" $spec
  }
  runs=$((runs + 1))
  name=capture-${spec%% *}
  if ! diff -r "$work/before/$name" "$work/after/$name" > /dev/null; then
    differences=$((differences + 1))
    echo "DIFFERENT: $name"
    diff -r "$work/before/$name" "$work/after/$name" | head -5 || true
  fi
done

echo "compared $runs runs on $(ls "$caps" | wc -l) files: $differences different"
[ "$differences" -eq 0 ]
