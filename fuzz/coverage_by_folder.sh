#!/usr/bin/env bash
# Line coverage of the program's folders by what each fuzz target has
# explored: builds the targets once more with clang's source-based coverage
# in COVBUILD, runs each over the inputs in its folders under WORK (corpus/
# and seeds/, as run_fuzzers.sh leaves them) without fuzzing, and prints
# covered and total lines per folder.
#
#   usage: fuzz/coverage_by_folder.sh COVBUILD WORK
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 COVBUILD WORK" >&2
  exit 2
fi
build=$1
work=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
coverage="-fprofile-instr-generate -fcoverage-mapping"

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DVERIX_FUZZ=ON -DVERIX_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$coverage" -DCMAKE_EXE_LINKER_FLAGS="$coverage" >/dev/null
cmake --build "$build" --target targa_reader_fuzzer whole_run_fuzzer gif_writer_fuzzer >/dev/null

for target in targa_reader_fuzzer whole_run_fuzzer gif_writer_fuzzer; do
  profiles=$build/fuzz/profiles/$target
  rm -rf "$profiles"
  mkdir -p "$profiles"
  inputs=()
  for folder in "$work/corpus/$target" "$work/seeds/$target"; do
    if [ -d "$folder" ]; then inputs+=("$folder"); fi
  done
  LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/fuzz/$target" -runs=0 "${inputs[@]}" >/dev/null 2>&1
  llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
  echo "$target: lines covered, by folder"
  # Per-file rows of the report: name, regions, missed, cover, functions,
  # missed, executed, lines, missed lines, ...
  llvm-cov report "$build/fuzz/$target" -instr-profile="$profiles/merged.profdata" \
    -ignore-filename-regex="^/usr/|^$source_dir/fuzz/|_test\.cpp\$" |
    awk -v root="$source_dir/" '
      # File names come relative to the folders shared by all, or whole.
      $1 ~ /\// && NF >= 10 {
        folder = index($1, root) == 1 ? substr($1, length(root) + 1) : $1
        sub(/\/.*/, "", folder)
        lines[folder] += $8
        missed[folder] += $9
      }
      END {
        for (folder in lines) {
          printf "  %-10s %6d of %6d  %5.1f%%\n", folder, lines[folder] - missed[folder], lines[folder],
                 lines[folder] ? 100 * (lines[folder] - missed[folder]) / lines[folder] : 0
        }
      }' | sort
done
