#!/usr/bin/env bash
# The Debian package as a user meets it: built by `make deb`, checked by
# lintian (an error fails), installed with dpkg, its programs and manual
# page used from the installed files, a real conversion made, and removed
# again without a trace. Needs root, and changes the system while it runs.
#
#   package_test.sh MAKE_SAMPLE_PICTURE
set -euo pipefail
cd "$(dirname "$0")/.."
make_sample_picture=$(realpath "$1")

fail() {
  echo "FAIL: $*"
  exit 1
}

if dpkg-query -W -f='${Status}' verix 2>/dev/null | grep -q "install ok installed"; then
  fail "verix is installed already: remove it first (dpkg -r verix)"
fi

make deb
deb=$(ls build-deb/verix_*_"$(dpkg --print-architecture)".deb)
lintian --fail-on error "$deb" || fail "lintian found errors in $deb"

dpkg -i "$deb"
files=$(dpkg -L verix)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; dpkg -r verix >/dev/null 2>&1 || true' EXIT

# Nothing comes from the build tree or /usr/local from here on.
unset DISPLAY WAYLAND_DISPLAY
/usr/bin/verix --version | grep -q "^VERIX 1.0 " || fail "verix --version"
[ "$(man -w verix)" = /usr/share/man/man1/verix.1.gz ] || fail "man -w verix gives $(man -w verix)"
/usr/bin/verix-pc --help >"$scratch/help.txt" || fail "verix-pc --help"
grep -q -- "--card" "$scratch/help.txt" || fail "verix-pc --help names no --card"
"$make_sample_picture" "$scratch/sample.tga"
/usr/bin/verix "$scratch/sample.tga" "-o$scratch/sample.gif" </dev/null >"$scratch/run.txt" ||
  fail "the installed verix: $(cat "$scratch/run.txt")"
grep -q "Created GIF file $scratch/sample.gif" "$scratch/run.txt" || fail "no GIF reported"
[ "$(head -c 6 "$scratch/sample.gif")" = GIF87a ] || fail "sample.gif is no GIF87a file"

dpkg -r verix
trap 'rm -rf "$scratch"' EXIT
if dpkg-query -W -f='${Status}' verix 2>/dev/null | grep -q "installed"; then
  fail "dpkg -r left verix $(dpkg-query -W -f='${Status}' verix)"
fi
left=""
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then left="$left $path"; fi
done <<<"$files"
[ -d /usr/share/doc/verix ] && left="$left /usr/share/doc/verix"
[ -z "$left" ] || fail "dpkg -r left$left"
echo "packaged, installed, ran and removed $deb"
