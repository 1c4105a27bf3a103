#!/usr/bin/env bash
# Builds verix_VERSION_ARCH.deb from a build tree configured with the
# prefix /usr: the tree is installed below a staging folder as `make
# install` would, the manual pages and the changelog compressed, the
# copyright file made from LICENSE, the dependencies worked out by
# dpkg-shlibdeps, and dpkg-deb packs it all. The same tree gives the same
# bytes: every time in the package is SOURCE_DATE_EPOCH (by default the
# last commit's, else the changelog's), every owner root.
#
#   make-deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
# shellcheck source=/dev/null
. "$build/packaging/package.env"
arch=$(dpkg --print-architecture)
package=verix
maintainer="The VERIX authors <verix@example.org>"
deb=$build/${package}_${VERSION}_${arch}.deb
changelog_date=$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | head -1)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || date -d "$changelog_date" +%s)
fi
export SOURCE_DATE_EPOCH

stage=$build/deb-stage
rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
umask 022
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/"*
gzip -9n "$stage/usr/share/man/man1/"*.1
doc=$stage/usr/share/doc/$package
mkdir -p "$doc"
gzip -9n <"$source/packaging/changelog" >"$doc/changelog.gz"

# The copyright file in Debian's machine-readable form; its licence text is
# LICENSE's, without its title and copyright lines, blank lines as " .".
# The years run from the first changelog entry's to this build's.
first_year=$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | tail -1 | awk '{ print $4 }')
last_year=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
years=$first_year
[ "$last_year" -le "$first_year" ] || years=$first_year-$last_year
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: VERIX"
  echo
  echo "Files: *"
  echo "Copyright: $years $(sed -n 's/^Copyright (c) //p' "$source/LICENSE" | head -1)"
  echo "License: Expat"
  sed '1,/^Copyright/d' "$source/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"

# What the programs are linked against, as dpkg-shlibdeps finds it; it
# wants a debian/control to stand beside, which this package has none of.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
touch "$scratch/debian/control"
depends=$(cd "$scratch" && dpkg-shlibdeps -O -e"$stage/usr/bin/verix" -e"$stage/usr/bin/verix-pc" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')

# The libraries loaded while running, each tried only when needed: the
# window (SDL2, X11), the terminal pictures (chafa), the console fonts
# (zlib). The fonts themselves are only suggested: their packages bring
# the console's keyboard set-up and its questions, and VERIX's own font
# reads well enough.
recommends=""
for soname in $LOADED_LIBRARIES; do
  owner=$(dpkg -S "$soname" 2>/dev/null | awk -F': ' -v s="/$soname" 'substr($2, length($2) - length(s) + 1) == s { print $1; exit }')
  owner=${owner%%:*}
  if [ -n "$owner" ]; then recommends="${recommends:+$recommends, }$owner"; fi
done
suggests="console-data | console-setup-linux"

cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package
Version: $VERSION
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends
Recommends: $recommends
Suggests: $suggests
Section: graphics
Priority: optional
Description: TARGA viewer and GIF87a converter of 1992 on an emulated VGA
 VERIX reads TARGA pictures as programs write them today: uncompressed or
 RLE-compressed, true colour of 15, 16, 24 or 32 bits, grey, or
 colour-mapped, stored from any corner. It reduces the colours to a palette
 of at most 256 (its own colour quantiser, or one of five fixed palettes),
 dithers the picture, shows it in a 256-colour mode of an emulated
 super-VGA card, and can write the same picture as a GIF87a file.
 .
 The picture is shown in a window, or in the terminal; verix-pc runs the
 same program on other emulated display cards and saves what they showed.
 The desktop entry opens TARGA files from a file manager.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
