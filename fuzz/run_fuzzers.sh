#!/usr/bin/env bash
# Runs every fuzz target for SECONDS, all at the same time, one process
# each, and fails on any finding. BUILD is a build folder configured with
# VERIX_FUZZ=ON; CORPUSDIR, when given and present, adds its TARGA files cut
# short to the seeds. Each target keeps its growing corpus, log and findings
# in the work folder under the build's fuzz folder, for the next run.
#
#   usage: fuzz/run_fuzzers.sh BUILD SECONDS [CORPUSDIR]
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD SECONDS [CORPUSDIR]" >&2
  exit 2
fi
build=$1
seconds=$2
corpus=${3:-}
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz/work
targets=(targa_reader_fuzzer whole_run_fuzzer gif_writer_fuzzer)

rm -rf "$work/seeds"
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  "$build/fuzz/write-fuzz-seeds" "$work/seeds" "$corpus"
else
  "$build/fuzz/write-fuzz-seeds" "$work/seeds"
fi

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target" "$work/findings/$target"
  rm -f "$work/findings/$target"/*
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/findings/$target/")
  if [ "$target" != gif_writer_fuzzer ]; then options+=(-dict="$source_dir/targa.dict"); fi
  "$build/fuzz/$target" "${options[@]}" "$work/corpus/$target" "$work/seeds/$target" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}" || status=1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  echo "$target: ${runs:-?} inputs in $seconds s (log: $work/$target.log)"
  for finding in "$work/findings/$target"/*; do
    [ -e "$finding" ] || continue
    status=1
    echo "  FINDING $finding"
    grep -m 3 -E "^(==[0-9]+==ERROR|SUMMARY|verix fuzz finding)" "$work/$target.log" | sed 's/^/    /' || true
    echo "    once mended: mkdir -p $source_dir/regressions/$target && cp $finding $source_dir/regressions/$target/NAME-OF-THE-FAULT"
  done
done
if [ "$status" != 0 ]; then
  echo "Fuzzing found faults. Mend each, and keep its input under fuzz/regressions/<target>/," >&2
  echo "named for what it shows, so the unit tests replay it (fuzz/regressions/README.md)." >&2
fi
exit "$status"
