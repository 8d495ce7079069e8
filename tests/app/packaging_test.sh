#!/bin/sh
# cmake --install of the build puts the program, its desktop entry, icon and metainfo where a Linux
# desktop looks for them, and the desktop's validators accept the installed files.
# usage: packaging_test.sh <build folder>
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/dialora share/applications/dialora.desktop share/icons/hicolor/scalable/apps/dialora.svg \
  share/metainfo/dialora.metainfo.xml; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/bin/dialora" ] || { echo "bin/dialora is not executable"; exit 1; }
desktop-file-validate "$prefix/share/applications/dialora.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/dialora.metainfo.xml"
echo "installed and valid"
