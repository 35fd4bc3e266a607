#!/usr/bin/env bash
# One case of the window sweep: the demonstration's world (scripts/demo-setup.sh) in a
# temporary folder, then gdx_sweep with one device, one group of menus, in one locale,
# offscreen, or with "xcb" on an X server of its own with a window manager (scripts/xcb-run.sh).
# The folder (the root and a PNG of each window) is removed when the case passes and kept, its
# path printed, when it fails.
# Usage: sweep.sh SOURCE_DIR BUILD_DIR DEVICE|none LOCALE [GROUP] [offscreen|xcb]
set -uo pipefail
src=$1 build=$2 device=$3 locale=$4 group=${5:-all} platform=${6:-offscreen}
cd "$src" || exit 2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/gdx-sweep-$device-$group-XXXXXX")
export HOLVISTA_ROOT="$tmp/root"
mkdir -p "$tmp/windows"
kept() {
    echo "the sweep's folder is kept: $tmp (windows: $tmp/windows)"
}
(
    set -e
    source scripts/demo-setup.sh "$build" > "$tmp/setup.log" 2>&1
    run=(env QT_QPA_PLATFORM=offscreen)
    [ "$platform" = xcb ] && run=(bash scripts/xcb-run.sh)
    LC_ALL=$locale LANG=$locale "${run[@]}" \
        "$build/tests/gdx_sweep" --device "$device" --group "$group" \
        --out "$tmp/windows"
)
rc=$?
if [ "$rc" -ne 0 ]; then
    cat "$tmp/setup.log" 2>/dev/null | tail -20
    kept
    exit 1
fi
rm -rf "$tmp"
exit 0
