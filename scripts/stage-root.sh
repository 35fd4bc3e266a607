#!/usr/bin/env bash
# Fills a system root from a build tree, as the installer would: links the built programs and
# modules into <root>/bin, copies the folders beside them and the built shared folder, then
# registers the servers and in-process modules with their own code.
# Usage: stage-root.sh BUILD_DIR [ROOT]   (ROOT defaults to $HOLVISTA_ROOT or ~/.local/share/holvista)
set -euo pipefail
# Everything in the root is the user's alone, whatever it held before.
umask 077
build=$(cd "$1" && pwd)
root=${2:-${HOLVISTA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/holvista}}
mkdir -p "$root"/{registry,bin,shared,config,logs}
mkdir -p -m 0700 "$root/run"
# The folders gdx and the tools write to below the program folder (InstallDirPath): device
# configurations, communication and register logs, echo plots, backups and archives.
mkdir -p "$root"/bin/{Config,CommLog,RegLog,SpectraPlot,Backup,Archive}
export HOLVISTA_ROOT=$root

# Programs and modules are linked; a folder (the programs' Data folder, where the servers keep
# their channel files) is copied, so that the root's programs never write into the build.
for f in "$build"/bin/*; do
    [ -e "$f" ] || continue
    target="$root/bin/$(basename "$f")"
    if [ -d "$f" ]; then
        [ -L "$target" ] && rm -f "$target"  # a link left by an older staging
        mkdir -p "$target"
        cp -r -n "$f/." "$target/"
    else
        ln -sfn "$f" "$target"
    fi
done
# The game sits where the About box looks for it, below the programs' Images folder.
if [ -e "$build/bin/echoburst" ]; then
    mkdir -p "$root/bin/Images"
    ln -sfn "$build/bin/echoburst" "$root/bin/Images/echoburst"
fi
if [ -d "$build/shared" ]; then
    cp -r "$build/shared/." "$root/shared/"
fi

# Registration: in-process modules through DllRegisterServer, servers through "regserver".
if [ -x "$root/bin/regsvr" ]; then
    for m in "$root"/bin/*.so; do
        [ -e "$m" ] || continue
        "$root/bin/regsvr" -q "$m" || true
    done
fi
for s in loopgate busgate; do
    if [ -x "$root/bin/$s" ]; then
        "$root/bin/$s" regserver
    fi
done
# gdx's installer marks (the restart after installation).
if [ -x "$root/bin/gdx" ]; then
    "$root/bin/gdx" regserver
fi
chmod -R go-rwx "$root"
echo "system root staged at $root"
