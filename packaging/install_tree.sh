#!/usr/bin/env bash
# `make install` and `make uninstall` for a build tree, below DESTDIR when
# the environment gives one:
#
#   install_tree.sh install BUILD_DIR
#   install_tree.sh uninstall BUILD_DIR
#
# install: cmake --install into the tree's prefix, which lists every file
# in BUILD_DIR/install_manifest.txt; the folders it makes are noted in
# BUILD_DIR/install_folders.txt. Then, without DESTDIR (a staging tree's
# caches are for whoever installs it), the desktop's caches of the prefix
# are brought up to date where their tools are installed:
# update-desktop-database (desktop-file-utils) for the MIME types a file
# manager opens with VERIX, gtk-update-icon-cache for the icons.
# uninstall: the manifest's files go, the caches are brought up to date
# again, and the folders the install made go when it left them empty
# (a cache in one counts for nothing: only this install's files were there).
set -euo pipefail

action=$1
build=$2
manifest=$build/install_manifest.txt
folders=$build/install_folders.txt
destdir=${DESTDIR:-}
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
caches=(mimeinfo.cache icon-theme.cache)

update_caches() {
  [ -z "$destdir" ] || return 0
  local applications=$prefix/share/applications icons=$prefix/share/icons/hicolor
  if [ ! -d "$applications" ]; then
    :
  elif command -v update-desktop-database >/dev/null; then
    echo "Updating $applications/mimeinfo.cache"
    update-desktop-database -q "$applications" || echo "update-desktop-database failed: the file manager may not offer VERIX yet"
  else
    echo "update-desktop-database is not installed (desktop-file-utils): $applications/mimeinfo.cache is not updated"
  fi
  # The user's own hicolor folders have no index.theme: the theme's is the
  # system's.
  if [ ! -d "$icons" ]; then
    :
  elif command -v gtk-update-icon-cache >/dev/null; then
    echo "Updating $icons/icon-theme.cache"
    gtk-update-icon-cache -q -f -t "$icons" || echo "gtk-update-icon-cache failed: the icon may show after the next login"
  else
    echo "gtk-update-icon-cache is not installed: $icons/icon-theme.cache is not updated"
  fi
}

case $action in
  install)
    # A trial install below a scratch folder names every folder the real
    # one needs; those missing now are the ones it makes.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    DESTDIR=$scratch cmake --install "$build" >/dev/null
    (cd "$scratch" && find . -mindepth 1 -type d | sed 's/^\.//') | sort -r | while IFS= read -r folder; do
      [ -d "$destdir$folder" ] || echo "$folder"
    done >"$folders"
    DESTDIR=$destdir cmake --install "$build"
    update_caches
    ;;
  uninstall)
    # The manifest's last line has no line break.
    if [ ! -f "$manifest" ]; then
      echo "$manifest is missing: nothing was installed from $build"
      exit 1
    fi
    while IFS= read -r file || [ -n "$file" ]; do
      file=$destdir$file
      if [ -e "$file" ] || [ -L "$file" ]; then
        echo "Removing $file"
        rm -f -- "$file"
      fi
    done <"$manifest"
    update_caches
    # Deepest first, so that a folder's own folders are gone before it.
    if [ -f "$folders" ]; then
      while IFS= read -r folder; do
        folder=$destdir$folder
        [ -d "$folder" ] || continue
        for cache in "${caches[@]}"; do
          if [ -f "$folder/$cache" ] && [ "$(ls -A "$folder")" = "$cache" ]; then rm -f -- "${folder:?}/$cache"; fi
        done
        if rmdir -- "$folder" 2>/dev/null; then echo "Removing $folder/"; fi
      done <"$folders"
      rm -f -- "$folders"
    fi
    ;;
  *)
    echo "usage: install_tree.sh install|uninstall BUILD_DIR" >&2
    exit 2
    ;;
esac
