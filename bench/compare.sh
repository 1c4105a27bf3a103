#!/usr/bin/env bash
# Times VERIX against other programs that turn the same TARGA picture into a
# GIF of 256 colours with Floyd-Steinberg dithering, whole processes under
# hyperfine, and prints for each picture the median times, the ratio of
# VERIX's time to the fastest other program's, and the peak resident set
# size of each.
#
#   bench/compare.sh [--cores LIST] [--busy] [--only PICTURE] [BUILD]
#
# BUILD is the build folder (default build). --cores runs VERIX and the
# others alike on the processors of LIST (taskset's form: 0, 0,1, 0-3);
# --busy keeps each of those processors (or every one the script may
# use) busy with a program of its own for as long as the bench runs, as
# on a machine that is doing other work; --only times one picture (e.g.
# photo-1500x1500). Beside VERIX's own choice of threads, verix-pc times
# the run with its own choice and on one thread: the two differ only in
# their threads, where VERIX also reads a real keyboard and looks for a
# monitor.
#
# The commands are timed in rounds, each command once in turn in every
# round (after a first round that only warms the files), so that a machine
# whose speed drifts from minute to minute slows them alike: the times are
# medians of all runs, the ratios medians of the rounds' ratios.
#
# VERIX names another verix to time (default BUILD/driver/verix);
# VERIX_BENCH_ROUNDS sets the number of rounds (15), VERIX_BENCH_RUNS the
# runs of each command in a round (1).
#
# The photographs come from $VERIX_CORPUS_DIR/photos (default
# ../shared/corpus next to the source folder), tiled or cut to size; without
# them, photograph-like pictures are generated. `make bench` installs the
# programs compared; those that are missing are left out.
set -euo pipefail

cores=""
busy=false
only=""
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=${2:?--cores takes a list of processors}; shift 2 ;;
    --busy) busy=true; shift ;;
    --only) only=${2:?--only takes a picture name}; shift 2 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
corpus=${VERIX_CORPUS_DIR:-$root/../shared/corpus}
verix=${VERIX:-$build/driver/verix}
verixPc=$build/tools/verix-pc
maker=$build/bench/make-bench-picture
rounds=${VERIX_BENCH_ROUNDS:-15}
runs=${VERIX_BENCH_RUNS:-1}

for tool in "$verix" "$verixPc" "$maker"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "compare.sh: hyperfine is missing; run make bench" >&2; exit 1; }
timer=$(type -P time || true)
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import json' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "compare.sh: python3 is missing" >&2; exit 1; }

work=$(mktemp -d)
loads=()
finish() {
  [ ${#loads[@]} -eq 0 ] || kill "${loads[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Every command, VERIX's and the others', starts with this.
pin=""
if [ -n "$cores" ]; then
  command -v taskset >/dev/null || { echo "compare.sh: taskset is missing" >&2; exit 1; }
  taskset -c "$cores" true || { echo "compare.sh: no processors $cores" >&2; exit 1; }
  pin="$(command -v taskset) -c $cores "
fi
# One busy program on each processor used, each held to its own, for an
# hour at most should this script be killed before it can end them.
if $busy; then
  busyCores=${cores:-$(taskset -c -p $$ | sed 's/.*: //')}
  for cpu in $("$python" -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    first, _, last = part.partition("-")
    cpus += range(int(first), int(last or first) + 1)
print(" ".join(map(str, cpus)))' "$busyCores"); do
    timeout 3600 taskset -c "$cpu" sh -c 'while :; do :; done' &
    loads+=($!)
  done
fi

# The others, each as a command with @IN@ and @OUT@ in place of the files.
names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
# The Debian name of ImageMagick's program first, so that no other
# `convert` earlier on the PATH stands in for it.
for im in convert-im6.q16 magick convert; do
  if command -v "$im" >/dev/null && "$im" -version 2>/dev/null | grep -q ImageMagick; then
    add ImageMagick "$pin$(command -v "$im") @IN@ -dither FloydSteinberg -colors 256 @OUT@"
    break
  fi
done
if command -v gm >/dev/null; then
  add GraphicsMagick "$pin$(command -v gm) convert @IN@ -dither -colors 256 @OUT@"
fi
# Pillow's quantize() alone maps to its palette without dithering; mapping
# to that palette again dithers with Floyd-Steinberg.
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import PIL' 2>/dev/null; then
    cat >"$work/pillow.py" <<'EOF'
import sys
from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
palette = image.quantize(256)
floyd_steinberg = getattr(Image, "Dither", Image).FLOYDSTEINBERG
image.quantize(palette=palette, dither=floyd_steinberg).save(sys.argv[2])
EOF
    add Pillow "$pin$(command -v "$candidate") $work/pillow.py @IN@ @OUT@"
    break
  fi
done
[ ${#names[@]} -gt 0 ] || echo "compare.sh: none of the other programs is installed; run make bench" >&2

# The pictures: name, kind, width, height.
photo=""
if [ -d "$corpus/photos" ]; then
  photo=$(find "$corpus/photos" -maxdepth 1 -name '*.tga' | sort | head -n 1)
fi
picture() {
  local name=$1 kind=$2 width=$3 height=$4
  if [ "$kind" = photo ] && [ -n "$photo" ]; then
    "$maker" tile "$width" "$height" "$work/$name.tga" "$photo"
  else
    "$maker" "$kind" "$width" "$height" "$work/$name.tga"
  fi
}
pictures=(
  "photo-1500x1500 photo 1500 1500"
  "noise-1500x1500 noise 1500 1500"
  "poster-1500x1500 poster 1500 1500"
  "photo-640x480 photo 640 480"
  "photo-320x200 photo 320 200"
)

# The command of other program $1 on picture $2.
other() {
  local command=${commands[$1]//@IN@/$2}
  echo "${command//@OUT@/$work/other-$1.gif}"
}

# Peak resident set size in MB of one run of a command.
peakMb() {
  [ -n "$timer" ] || { echo "-"; return; }
  "$timer" -v "$@" </dev/null >/dev/null 2>"$work/time.txt" || { echo "failed"; return; }
  awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt"
}

where="$(nproc) cores"
[ -z "$cores" ] || where="cores $cores"
! $busy || where+=", each busy with another program"
echo "VERIX against ${names[*]:-nothing} on $where; photographs from ${photo:-the generator}"
echo
header="| Picture | VERIX ms | verix-pc ms | one thread ms"
rule="|---|---:|---:|---:"
for name in "${names[@]}"; do
  header+=" | $name ms"
  rule+="|---:"
done
echo "$header | verix-pc / one thread | VERIX / one thread | VERIX / fastest | VERIX MB | others MB |"
echo "$rule|---:|---:|---:|---:|---|"

for entry in "${pictures[@]}"; do
  read -r name kind width height <<<"$entry"
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  picture "$name" "$kind" "$width" "$height"
  in=$work/$name.tga
  args=(-n VERIX "$pin$verix $in -d2 -o$work/verix.gif")
  args+=(-n "verix-pc" "$pin$verixPc $in -d2 -o$work/verix-pc.gif")
  args+=(-n "one thread" "$pin$verixPc --threads=1 $in -d2 -o$work/verix-1.gif")
  for i in "${!names[@]}"; do
    args+=(-n "${names[$i]}" "$(other "$i" "$in")")
  done
  rm -f "$work"/times-*.json
  for ((round = 0; round <= rounds; round++)); do
    # Round 0 is the warm-up.
    if ! hyperfine -N --style none --runs "$runs" --export-json "$work/times-$round.json" "${args[@]}" \
      </dev/null >/dev/null 2>"$work/hyperfine.txt"; then
      cat "$work/hyperfine.txt" >&2
      exit 1
    fi
  done
  rm "$work/times-0.json"

  line="| $name | "
  line+=$("$python" - "$work"/times-*.json <<'EOF'
import json, statistics, sys

# Per command, every run's time, and each round's medians, in ms.
runs, rounds = {}, []
for path in sys.argv[1:]:
    medians = {}
    for result in json.load(open(path))["results"]:
        times = [t * 1000 for t in result["times"]]
        runs.setdefault(result["command"], []).extend(times)
        medians[result["command"]] = statistics.median(times)
    rounds.append(medians)
median = {command: statistics.median(times) for command, times in runs.items()}
others = [command for command in median if command not in ("VERIX", "verix-pc", "one thread")]


def ratio(command, of="VERIX"):
    return statistics.median(r[of] / r[command] for r in rounds)


cells = [f"{median[c]:.0f}" for c in ("VERIX", "verix-pc", "one thread")] + [f"{median[c]:.0f}" for c in others]
cells.append(f"{ratio('one thread', 'verix-pc'):.2f}")
cells.append(f"{ratio('one thread'):.2f}")
if others:
    fastest = min(others, key=median.get)
    cells.append(f"{ratio(fastest):.2f} ({fastest})")
else:
    cells.append("-")
print(" | ".join(cells))
EOF
)
  read -r -a words <<<"$pin$verix"
  line+=" | $(peakMb "${words[@]}" "$in" -d2 "-o$work/verix.gif") | "
  others=""
  for i in "${!names[@]}"; do
    read -r -a words <<<"$(other "$i" "$in")"
    others+="${others:+, }${names[$i]} $(peakMb "${words[@]}")"
  done
  echo "$line$others |"
done
