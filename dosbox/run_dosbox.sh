#!/usr/bin/env bash
# make dosbox-test: assembles PROBES.COM and BANKS.COM, runs each under
# DOSBox on every machine dosbox-compare names, and has dosbox-compare hold
# what they logged and showed to VERIX's cards and to the table of expected
# differences. Usage: run_dosbox.sh BUILD (dosbox-compare already built).
# The screenshots need an X display (make dosbox-test starts Xvfb); the
# probe runs have none. Every DOSBox run has a time limit, and each step
# waits for the file it needs, not for a set time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
compare="$build/dosbox/dosbox-compare"
out="$build/dosbox/runs"
limit=60  # seconds for one DOSBox run, on a busy machine

[ -x "$compare" ] || { echo "$compare was not built (it needs libstb-dev)" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
"$compare" --nasm-slots >"$out/slots.inc"
nasm -f bin -I "$out/" -o "$out/PROBES.COM" "$here/probes.asm"
nasm -f bin -o "$out/BANKS.COM" "$here/banks.asm"

# Writes a DOSBox configuration for machine $1 that runs command $2 in
# folder $3 and exits.
config() {
  cat <<CONF
[sdl]
output=surface
[dosbox]
machine=$1
captures=$3/captures
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
@echo off
mount c "$3/drive"
c:
cls
$2
exit
CONF
}

# Waits until file $1 exists while process $2 runs; fails on the limit.
wait_for() {
  local waited=0
  until [ -e "$1" ]; do
    if ! kill -0 "$2" 2>/dev/null; then
      [ -e "$1" ] && return 0
      echo "DOSBox ended without writing $(basename "$1")" >&2
      return 1
    fi
    if [ "$waited" -ge $((limit * 10)) ]; then
      echo "no $(basename "$1") within $limit seconds" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The probes, without a screen.
probes() {
  local dir="$out/$1"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$limit" dosbox -conf "$dir/probes.conf" >"$dir/probes.out" 2>&1 ||
    { echo "$1: DOSBox did not finish PROBES.COM within $limit seconds" >&2; return 1; }
  [ -s "$dir/drive/PROBES.LOG" ] || { echo "$1: PROBES.COM wrote no log" >&2; return 1; }
  cp "$dir/drive/PROBES.LOG" "$dir/PROBES.LOG"
}

# The bank pattern, in a window on the X display: once BANKS.COM has drawn
# it, DOSBox's own screenshot key (Ctrl+F5); once the picture is written, a
# key that ends the run (it goes down only: the window closes with the run).
banks() {
  local dir="$out/$1" pid window=""
  SDL_AUDIODRIVER=dummy timeout "$limit" dosbox -conf "$dir/banks.conf" >"$dir/banks.out" 2>&1 &
  pid=$!
  if wait_for "$dir/drive/DRAWN" "$pid" &&
     window="$(xdotool search --name '^DOSBox' | tail -n 1)" && [ -n "$window" ] &&
     xdotool key --window "$window" ctrl+F5 2>/dev/null &&
     wait_for "$dir/captures/banks_000.png" "$pid" &&
     xdotool keydown --window "$window" Escape 2>/dev/null &&
     wait "$pid" && [ -s "$dir/drive/BANKS.LOG" ]; then
    cp "$dir/captures/banks_000.png" "$dir/screen.png"
    cp "$dir/drive/BANKS.LOG" "$dir/BANKS.LOG"
    return 0
  fi
  kill "$pid" 2>/dev/null || true
  echo "$1: BANKS.COM gave no screenshot and log${window:+ (DOSBox window $window)}" >&2
  return 1
}

while read -r machine chip; do
  dir="$out/$machine"
  mkdir -p "$dir/drive" "$dir/captures"
  cp "$out/PROBES.COM" "$out/BANKS.COM" "$dir/drive/"
  config "$machine" "PROBES.COM" "$dir" >"$dir/probes.conf"
  config "$machine" "BANKS.COM $chip" "$dir" >"$dir/banks.conf"
  probes "$machine"
  banks "$machine"
done < <("$compare" --machines)

"$compare" "$here/expected_differences.md" "$out"
