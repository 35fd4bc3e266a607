#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
    cmake
    ninja-build
    g++
    clang
    libclang-rt-14-dev
    pkg-config
    zlib1g-dev
    libminizip-dev
    libsqlite3-dev
    libssl-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libmodbus-dev
    qt6-base-dev
    # other programs' top-level windows are found by their titles under X11
    libxcb1-dev
    # the fonts the programs and the window tests draw with (a fixed-pitch face among them)
    fontconfig
    fonts-dejavu-core
    python3
    # Independent compound-file readers and writer for the storage tests.
    python3-olefile
    libgsf-bin
    unzip
    # an independent PDF reader: the printing tests read their pages back as text
    poppler-utils
    # independent readers of crashcatch's core dumps (readelf comes with binutils)
    gdb
    # the windows' tests also run in a locale with a decimal comma (de_DE.UTF-8)
    locales
    # a virtual display with a window manager, its pictures and a hand to click, to look at
    # the windows as a user has them (Xvfb, openbox, xprop, import, xdotool); the xcb runs
    # of the window tests (scripts/xcb-run.sh)
    xvfb
    openbox
    x11-utils
    imagemagick
    xdotool
    # the builds go through a compiler cache: a machine that built a commit before builds it again at once
    ccache
)

if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
else
    SUDO=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update
    "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The German locale for the tests in a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    "${SUDO[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'de_DE.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen > /dev/null
    "${SUDO[@]}" locale-gen
fi
