#!/usr/bin/env bash
# The Debian package as a user meets it: built by `make deb` twice, from a
# fresh build folder each time, to the same bytes; checked by lintian's
# pedantic checks (an error, a warning or a hardening tag fails); installed
# with dpkg, its programs and manual page used from the installed files, a
# real conversion made, and removed again without a trace. Needs root, and
# changes the system while it runs.
#
#   package_test.sh MAKE_SAMPLE_PICTURE
# DEB_BUILD names the package's build folder (default build-deb).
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

deb_build=${DEB_BUILD:-build-deb}
deb=$deb_build/verix_$(sed -n 's/^verix (\([^)]*\)).*/\1/p' packaging/changelog | head -1)_$(dpkg --print-architecture).deb
sums=()
for build in first second; do
  rm -rf "$deb_build"
  make deb DEB_BUILD="$deb_build"
  [ -f "$deb" ] || fail "make deb made no $deb"
  sums+=("$(sha256sum <"$deb")")
  echo "$build package: ${sums[-1]}"
done
[ "${sums[0]}" = "${sums[1]}" ] || fail "the same tree gave two different packages"

lintian --pedantic --display-info --fail-on error,warning "$deb" | tee "$deb_build/lintian.txt" ||
  fail "lintian found errors or warnings in $deb"
if grep -q hardening "$deb_build/lintian.txt"; then fail "lintian finds the programs not hardened"; fi

# A light install: the console fonts, whose packages bring the keyboard's
# set-up and its questions, are only suggested.
needs=$(dpkg-deb -f "$deb" Depends Recommends)
if grep -q console <<<"$needs"; then fail "the package needs or recommends a console font: $needs"; fi
dpkg-deb -f "$deb" Suggests | grep -q console-data || fail "the package suggests no console font"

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
# The desktop entry's program is there (GIO drops an entry whose program it
# cannot find), and the entry stays out of the menu.
entry=/usr/share/applications/verix.desktop
program=$(sed -n 's/^Exec=\([^ ]*\) .*/\1/p' "$entry")
[ -x "$program" ] || fail "the desktop entry starts $program, which is not there"
grep -qx NoDisplay=true "$entry" || fail "the desktop entry is in the menu"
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
