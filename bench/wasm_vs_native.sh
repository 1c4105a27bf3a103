#!/usr/bin/env bash
# Times verix-pc built to WebAssembly, inside node, against the native
# verix-pc on one processor, both with --threads=1, on photographs of
# 640 x 480 and 1500 x 1500, and checks that both write the same GIF.
#
#   bench/wasm_vs_native.sh [--core N] [NATIVE_BUILD [WEB_BUILD]]
#
# NATIVE_BUILD is the native build folder (default build), WEB_BUILD the
# one `make web` builds (default build-web); --core pins every run to
# processor N (default: the first the script may use). The native time is
# the whole process under hyperfine. The WebAssembly time runs from the
# program's start to its exit, inside node, which has compiled the module
# by then: "first" is a run in a fresh node, whose engine compiles the hot
# functions again as it goes; "later" a run in the same node after three
# others, on the code the engine has made fast by then, as the page's
# second picture would. Each is the median of VERIX_BENCH_RUNS runs (9).
#
# The photograph is the first of $VERIX_CORPUS_DIR/photos (default
# ../shared/corpus next to the source folder), tiled or cut to size, or
# one generated without it.
set -euo pipefail

core=""
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=${2:?--core takes a processor}; shift 2 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)
web=$(cd "${2:-$root/build-web}" && pwd)
corpus=${VERIX_CORPUS_DIR:-$root/../shared/corpus}
runs=${VERIX_BENCH_RUNS:-9}
core=${core:-$(taskset -c -p $$ | sed 's/.*: //; s/[-,].*//')}
verixPc=$native/tools/verix-pc
maker=$native/bench/make-bench-picture
module=$web/tools/verix-pc.js
for tool in "$verixPc" "$maker" "$module"; do
  [ -e "$tool" ] || { echo "wasm_vs_native.sh: $tool is missing; build first" >&2; exit 1; }
done
for tool in node hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "wasm_vs_native.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# node harness.js RUNS MODULE IN OUT ARGUMENTS...: RUNS runs of the module,
# one after the other in the same node, each on a fresh instance with its
# own files; prints each run's milliseconds from main's start to its exit.
cat >"$work/harness.js" <<'EOF2'
const fs = require("fs"), vm = require("vm"), path = require("path");
const [runsText, script, input, output, ...args] = process.argv.slice(2);
const source = fs.readFileSync(script, "utf8");
const wasm = fs.readFileSync(script.replace(/\.js$/, ".wasm"));
const picture = fs.readFileSync(input);
let left = Number(runsText);
function run() {
  let start = 0n, finished = false;
  // The module's own globals, fresh for each run; the glue looks for a
  // Module object and finds its file system, printing and exit there.
  const sandbox = { require, process, console, WebAssembly, TextDecoder, TextEncoder, setTimeout, clearTimeout,
                    performance, Buffer, URL, __dirname: path.dirname(path.resolve(script)) };
  const finish = (status) => {
    if (finished) return;
    finished = true;
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (status !== 0) throw new Error(`verix-pc ended with status ${status}`);
    fs.writeFileSync(output, sandbox.FS.readFile("out.gif"));
    console.log(ms.toFixed(3));
    if (--left > 0) setImmediate(run);
  };
  sandbox.Module = {
    wasmBinary: wasm, arguments: [...args, "in.tga", "-oout.gif"], noExitRuntime: false,
    print: () => {}, printErr: () => {},
    preRun: [() => { sandbox.FS.writeFile("in.tga", picture); start = process.hrtime.bigint(); }],
    postRun: [() => finish(0)], onExit: finish, quit: finish,
  };
  vm.runInNewContext(source, sandbox, { filename: script });
}
run();
EOF2

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

photo=""
[ -d "$corpus/photos" ] && photo=$(find "$corpus/photos" -maxdepth 1 -name '*.tga' | sort | head -n 1)
echo "verix-pc --threads=1 on processor $core; photograph ${photo:-generated}; node $(node --version)"
echo
echo "| Picture | native ms | wasm first ms | wasm later ms | first / native | later / native |"
echo "|---|---:|---:|---:|---:|---:|"
for size in 640x480 1500x1500; do
  width=${size%x*} height=${size#*x}
  picture=$work/$size.tga
  if [ -n "$photo" ]; then "$maker" tile "$width" "$height" "$picture" "$photo"; else "$maker" photo "$width" "$height" "$picture"; fi
  hyperfine -N --style none --warmup 3 --runs "$((runs * 3))" --export-json "$work/native.json" \
    "taskset -c $core $verixPc --threads=1 $picture -d2 -o$work/native.gif" >/dev/null
  nativeMs=$(python3 -c 'import json, statistics, sys
times = json.load(open(sys.argv[1]))["results"][0]["times"]
print(round(statistics.median(times) * 1000, 2))' "$work/native.json")
  first=$(for ((i = 0; i < runs; i++)); do
    taskset -c "$core" node "$work/harness.js" 1 "$module" "$picture" "$work/wasm.gif" --threads=1 -d2
  done | median)
  cmp -s "$work/wasm.gif" "$work/native.gif" || { echo "wasm_vs_native.sh: the GIFs of $size differ" >&2; exit 1; }
  later=$(for ((i = 0; i < runs; i++)); do
    taskset -c "$core" node "$work/harness.js" 4 "$module" "$picture" "$work/wasm.gif" --threads=1 -d2 | tail -n 1
  done | median)
  cmp -s "$work/wasm.gif" "$work/native.gif" || { echo "wasm_vs_native.sh: the GIFs of $size differ" >&2; exit 1; }
  awk -v s="$size" -v n="$nativeMs" -v f="$first" -v l="$later" \
    'BEGIN { printf "| %s | %.1f | %.1f | %.1f | %.2f | %.2f |\n", s, n, f, l, f / n, l / n }'
done
