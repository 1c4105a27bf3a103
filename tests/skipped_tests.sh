#!/usr/bin/env bash
# After a run of the test suite: which tests skipped, why, and how to run
# them, read from the output of every test that ctest keeps of its last run.
#   tests/skipped_tests.sh BUILD-FOLDER
set -euo pipefail
log="${1:?usage: skipped_tests.sh BUILD-FOLDER}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0

# A skipping test prints "file:line: Skipped" and its reason on the next line.
reasons=$(awk 'reason { print; reason = 0 } /: Skipped$/ { reason = 1 }' "$log" | sort | uniq -c | sort -rn)
[ -n "$reasons" ] || exit 0
total=$(awk '{ n += $1 } END { print n }' <<<"$reasons")

echo
echo "$total tests were skipped:"
while read -r count reason; do
  printf '  %3d  %s\n' "$count" "$reason"
done <<<"$reasons"
if grep -q "display server" <<<"$reasons"; then
  echo "The window tests need a display server; run them on a virtual one with:"
  echo "  xvfb-run -a make test"
fi
if grep -q "picture corpus" <<<"$reasons"; then
  echo "The corpus tests need a folder of real TARGA pictures (with tga/ and photos/ in it);"
  echo "without one they are skipped. Run them with:"
  echo "  make test VERIX_CORPUS_DIR=/path/to/corpus"
fi
