#!/usr/bin/env bash
# cmake --install on its own, into a fresh prefix: the programs, their manual
# pages, the desktop entry, icon, metadata, completion and doc files; the
# installed program runs and its manual page reads.
#   install_alone_test.sh <cmake> <build dir> <application id>
set -euo pipefail
cmake=$1
build=$2
id=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log"
    rm -f "$prefix.log"
    exit 1
}
rm -f "$prefix.log"

missing=0
for file in bin/pellion bin/pellion-radio-sim bin/pellion-pack \
    share/man/man1/pellion.1.gz share/man/man1/pellion-radio-sim.1.gz \
    share/man/man1/pellion-pack.1.gz "share/applications/$id.desktop" \
    "share/icons/hicolor/scalable/apps/$id.svg" "share/metainfo/$id.metainfo.xml" \
    share/bash-completion/completions/pellion share/doc/pellion/copyright \
    share/doc/pellion/changelog.gz; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing: $file"
        missing=1
    fi
done
[ "$missing" -eq 0 ] || exit 1

"$prefix/bin/pellion" --version | grep -q '^pellion ' || { echo "pellion --version failed"; exit 1; }
zcat "$prefix/share/man/man1/pellion.1.gz" | grep -q -- 'firmware' ||
    { echo "the manual page of pellion has no word of the firmware"; exit 1; }
echo "installed alone into $prefix: all files present"
