#!/usr/bin/env bash
# Installs this build tree below a scratch DESTDIR as `make install` does,
# runs the installed programs, renders the installed manual pages, and
# removes it all again with `make uninstall`.
#
#   install_test.sh BUILD_DIR SOURCE_DIR MAKE_SAMPLE_PICTURE
#
# `make install` itself would configure and rebuild its own build folder;
# here the tree under test is installed as it stands, by the same
# `cmake --install` step.
set -u

build=$1
source=$2
make_sample_picture=$3
prefix=/usr/local
pages="verix.1 verix-pc.1"

scratch=$(mktemp -d)
dest=$scratch/dest
manifest=$build/install_manifest.txt

# The install writes the tree's manifest; keep the one a real install left,
# so that a later `make uninstall` still removes that.
if [ -f "$manifest" ]; then cp -p "$manifest" "$scratch/manifest.kept"; fi
restore() {
  if [ -f "$scratch/manifest.kept" ]; then cp -p "$scratch/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap restore EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Pages render the same everywhere, and nothing opens a window or waits.
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat
unset DISPLAY WAYLAND_DISPLAY

if ! DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install"
  exit 1
fi

icons="$prefix/share/icons/hicolor/scalable/apps/verix.svg"
if command -v rsvg-convert >/dev/null; then
  for size in 16 22 24 32 48 64 128 256; do icons="$icons $prefix/share/icons/hicolor/${size}x${size}/apps/verix.png"; done
fi
# shellcheck disable=SC2086
expected=$(printf '%s\n' "$prefix/bin/verix" "$prefix/bin/verix-pc" \
  "$prefix/share/man/man1/verix.1" "$prefix/share/man/man1/verix-pc.1" \
  "$prefix/share/applications/verix.desktop" $icons | sort)
listed=$( (cat "$manifest"; echo) | sed '/^$/d' | sort)
if [ "$listed" != "$expected" ]; then
  fail "the manifest lists"
  echo "$listed"
fi
for program in verix verix-pc; do
  [ -x "$dest$prefix/bin/$program" ] || fail "$prefix/bin/$program is not installed"
done
for page in $pages; do
  cmp -s "$source/man/$page" "$dest$prefix/share/man/man1/$page" || fail "$page is not installed as written"
done

# The desktop entry is one a file manager takes, and names an icon that is there.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$dest$prefix/share/applications/verix.desktop" >"$scratch/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$scratch/desktop.log")"
else
  echo "desktop-file-validate is not installed (Debian package desktop-file-utils): the entry is not validated"
fi
grep -qx 'Icon=verix' "$dest$prefix/share/applications/verix.desktop" || fail "the desktop entry names no verix icon"
for icon in $icons; do
  [ -s "$dest$icon" ] || fail "$icon is not installed"
done
for png in "$dest$prefix"/share/icons/hicolor/*x*/apps/verix.png; do
  [ -e "$png" ] || continue
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
done

# The installed programs run on their own.
"$make_sample_picture" "$scratch/sample.tga" || fail "make-sample-picture"
"$dest$prefix/bin/verix" "$scratch/sample.tga" "-o$scratch/sample.gif" </dev/null >"$scratch/verix.log" 2>&1
status=$?
[ $status -eq 0 ] || fail "verix ended with status $status: $(cat "$scratch/verix.log")"
grep -q "Created GIF file $scratch/sample.gif" "$scratch/verix.log" || fail "verix did not report the GIF"
[ "$(head -c 6 "$scratch/sample.gif" 2>/dev/null)" = GIF87a ] || fail "sample.gif does not begin as a GIF87a file"
[ "$(tail -c 1 "$scratch/sample.gif" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 3b ] || fail "sample.gif has no trailer"
"$dest$prefix/bin/verix-pc" --card=paradise --memory=256 -- "$scratch/sample.tga" -d4 </dev/null >"$scratch/verix-pc.log" 2>&1
status=$?
[ $status -eq 0 ] || fail "verix-pc ended with status $status: $(cat "$scratch/verix-pc.log")"
grep -q "Display detected: (9) Paradise SVGA Adapter" "$scratch/verix-pc.log" || fail "verix-pc did not run on its Paradise card"

# The installed pages render without a warning, with their sections.
if ! command -v man >/dev/null; then
  fail "man is not installed (Debian package man-db)"
else
  for page in $pages; do
    file=$dest$prefix/share/man/man1/$page
    title=$(echo "${page%.1}" | tr '[:lower:]' '[:upper:]')
    man --warnings -l "$file" >"$scratch/page.txt" 2>"$scratch/page.err"
    status=$?
    [ $status -eq 0 ] || fail "man -l $page ended with status $status"
    [ ! -s "$scratch/page.err" ] || fail "man -l $page warns: $(cat "$scratch/page.err")"
    grep -q "^$title(1) " "$scratch/page.txt" || fail "man -l $page shows no $title(1) title"
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
      grep -qx "$heading" "$scratch/page.txt" || fail "man -l $page shows no $heading"
    done
  done
fi

if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed (Debian package mandoc): lint of the pages skipped"
else
  for page in $pages; do
    if ! mandoc -T lint -W style "$dest$prefix/share/man/man1/$page" >"$scratch/lint.txt" 2>&1 || [ -s "$scratch/lint.txt" ]; then
      fail "mandoc -T lint $page: $(cat "$scratch/lint.txt")"
    fi
  done
fi

# make uninstall removes exactly what was installed.
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$source" uninstall INSTALL_BUILD="$build" DESTDIR="$dest" \
  >"$scratch/uninstall.log" 2>&1 || fail "make uninstall: $(cat "$scratch/uninstall.log")"
left=$(find "$dest" ! -type d)
[ -z "$left" ] || fail "make uninstall left $left"

if [ $failures -ne 0 ]; then exit 1; fi
echo "installed, ran, rendered and uninstalled"
