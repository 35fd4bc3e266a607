#!/usr/bin/env bash
# The demonstration on a built tree: stages a system root, lets a small OPC client print the
# live values loopgate polls from the simulated HART transmitter, then starts gdx on that root.
# Usage: demo-run.sh BUILD_DIR   (the root: $HOLVISTA_ROOT, else ~/.local/share/holvista-demo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
# The demonstration root lies outside the build tree: the servers write their channel files into it.
root=${HOLVISTA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/holvista-demo}
scripts/stage-root.sh "$build" "$root"
export HOLVISTA_ROOT=$root

# The simulated transmitter: its endpoints and "ready" go into an info file.
info=$(mktemp)
"$root/bin/hartsim" --type ysl --id 662316 --ini "$root/shared/bsk2A0.ini" --no-hartip --info "$info" \
    > /dev/null < /dev/null &
sim=$!
# The simulated Modbus gauge (address 1) on a pseudo-terminal of its own.
mbinfo=$(mktemp)
"$root/bin/mbsim" --address 1 --tcp -1 --udp -1 --info "$mbinfo" > /dev/null < /dev/null &
mbs=$!
trap 'kill "$sim" "$mbs" 2>/dev/null || true; rm -f "$info" "$mbinfo"' EXIT
for _ in $(seq 1 100); do
    grep -q '^ready' "$info" 2>/dev/null && break
    sleep 0.1
done
pty=$(awk '$1 == "pty" { print $2 }' "$info")
if [ -z "$pty" ]; then
    echo "the simulated transmitter did not start" >&2
    exit 1
fi
# COM starts loopgate for the client; it ends by itself when the client lets go.
"$root/bin/lgdemo" --pty "$pty" --seconds "${DEMO_SECONDS:-30}"

# gdx on the same root, with the simulated transmitter in its device list (a HART and a Modbus
# entry). With DEMO_SECONDS it runs unattended: it connects Tank1 as the explorer's Connect
# does, prints its status bar (the live values) as it changes and its device list, and ends
# after that time; without, it runs until it is closed.
config="$root/bin/Config"
mkdir -p "$config"
cfg() {  # name protocol address type unit
    [ -e "$config/$1.cfg" ] && return 0
    printf '[INFO]\r\nProtocol=%s\r\nAddress=%s\r\nDeviceTag=%s\r\nDeviceType=%s\r\nVersion=2A0\r\nSensorBusConnection=0\r\nUnitID=%s\r\n[OPTION]\r\n[NEW]\r\n[UPLOADED]\r\n' \
        "$2" "$3" "$1" "$4" "$5" > "$config/$1.cfg"
}
# The transmitter is a ysl with the register set of bsk2A0.ini and the device status register
# (input register 2) whose bits the status bar shows as the live values.
if [ ! -e "$root/shared/ysl2A0.ini" ]; then
    sed 's/^IReg_Num=29/IREG_Entry29=0,Standard-DeviceStatus,2,SBT,,Standard-DeviceStatus\nIReg_Num=30/' \
        "$root/shared/bsk2A0.ini" > "$root/shared/ysl2A0.ini"
    printf '\n[IREG_SBT:Standard-DeviceStatus]\nSBT_Entry0=Level_Lost,0\nSBT_Entry1=Echo_Weak,1\nSBT_Entry2=Write_Protected,4\n' \
        >> "$root/shared/ysl2A0.ini"
fi
cfg Tank1 HART 0 ysl 662316
cfg Tank2 Modbus 1 bsk 1001
for _ in $(seq 1 100); do
    grep -q '^ready' "$mbinfo" 2>/dev/null && break
    sleep 0.1
done
echo "the simulated Modbus gauge answers on $(awk '$1 == "pty" { print $2 }' "$mbinfo")"
# Without a display gdx could not open a window: it runs the unattended demonstration offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    export DEMO_SECONDS=${DEMO_SECONDS:-30}
    echo "no display (DISPLAY and WAYLAND_DISPLAY are not set): gdx runs the demonstration offscreen for $DEMO_SECONDS s"
fi
"$root/bin/gdx"
