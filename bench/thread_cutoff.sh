#!/usr/bin/env bash
# Where threads begin to pay: times verix-pc on photographs of growing size
# with --threads=N against --threads=1, whole processes under hyperfine,
# on idle processors and on processors each kept busy by another program,
# and prints the median ratio for each size. The smallest size whose ratio
# on idle processors stays under 1, with the busy ones' near 1, is where
# the passes may start threads (kThreadedPixels in support/row_bands.h). Sizes under the one it has run
# on one thread either way: to time them, build with a smaller one.
#
#   bench/thread_cutoff.sh [--cores LIST] [--threads N] [BUILD]
#
# BUILD is the build folder (default build); --cores pins every run to
# LIST (default: the processors the script may use); --threads the threads
# timed against one (default: as many as LIST has). The photograph is the
# first of $VERIX_CORPUS_DIR/photos (default ../shared/corpus next to the
# source folder), tiled or cut to size, or one generated without it.
# VERIX_BENCH_RUNS sets the runs of each command (30).
set -euo pipefail

cores=""
threads=""
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=${2:?--cores takes a list of processors}; shift 2 ;;
    --threads) threads=${2:?--threads takes a number}; shift 2 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
corpus=${VERIX_CORPUS_DIR:-$root/../shared/corpus}
verixPc=$build/tools/verix-pc
maker=$build/bench/make-bench-picture
runs=${VERIX_BENCH_RUNS:-30}
for tool in "$verixPc" "$maker"; do
  [ -x "$tool" ] || { echo "thread_cutoff.sh: $tool is missing; build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "thread_cutoff.sh: hyperfine is missing" >&2; exit 1; }
cores=${cores:-$(taskset -c -p $$ | sed 's/.*: //')}
cpus=$(python3 -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    first, _, last = part.partition("-")
    cpus += range(int(first), int(last or first) + 1)
print(" ".join(map(str, cpus)))' "$cores")
threads=${threads:-$(wc -w <<<"$cpus")}

work=$(mktemp -d)
loads=()
stopLoads() {
  [ ${#loads[@]} -eq 0 ] || kill "${loads[@]}" 2>/dev/null || true
  loads=()
}
trap 'stopLoads; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

photo=""
[ -d "$corpus/photos" ] && photo=$(find "$corpus/photos" -maxdepth 1 -name '*.tga' | sort | head -n 1)


echo "--threads=$threads against --threads=1 on cores $cores; photograph ${photo:-generated}"
echo
echo "| Size | Pixels | idle | busy |"
echo "|---|---:|---:|---:|"
for side in 400 512 600 724 850 1024 1250 1500; do
  picture=$work/picture.tga
  if [ -n "$photo" ]; then "$maker" tile "$side" "$side" "$picture" "$photo"; else "$maker" photo "$side" "$side" "$picture"; fi
  cells=""
  for load in idle busy; do
    if [ "$load" = busy ]; then
      for cpu in $cpus; do
        timeout 3600 taskset -c "$cpu" sh -c 'while :; do :; done' &
        loads+=($!)
      done
    fi
    rm -f "$work"/t-*.json
    # One run of each in turn, so that drift slows both alike.
    for ((run = 0; run <= runs; run++)); do
      for n in "$threads" 1; do
        hyperfine -N --style none --runs 1 --export-json "$work/t-$n-$run.json" \
          "taskset -c $cores $verixPc --threads=$n $picture -d2 -o$work/out-$n.gif" >/dev/null 2>&1
      done
    done
    rm -f "$work"/t-*-0.json
    python3 - "$work" "$threads" >"$work/ratio.txt" <<'EOF2'
import glob, json, statistics, sys
work, n = sys.argv[1], sys.argv[2]
ratios = []
for path in glob.glob(f"{work}/t-{n}-*.json"):
    one = path.replace(f"/t-{n}-", "/t-1-")
    ratios.append(json.load(open(path))["results"][0]["mean"] / json.load(open(one))["results"][0]["mean"])
print(f"{statistics.median(ratios):.2f}")
EOF2
    cells+=" | $(cat "$work/ratio.txt")"
    stopLoads
  done
  echo "| ${side}x$side | $((side * side)) $cells |"
done
