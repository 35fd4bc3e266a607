#!/usr/bin/env bash
# The demonstration on a built tree: stages a system root, starts one simulated device of each
# family on the simulated HART and Modbus lines, sets both servers' channels to those lines,
# lets a small OPC client print the live values loopgate polls from the first transmitter, then
# starts gdx on that root with every device in its list.
# Usage: demo-run.sh BUILD_DIR   (the root: $HOLVISTA_ROOT, else ~/.local/share/holvista-demo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
# The demonstration root lies outside the build tree: the servers write their channel files into it.
root=${HOLVISTA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/holvista-demo}
scripts/stage-root.sh "$build" "$root"
export HOLVISTA_ROOT=$root

# The descriptions of the demonstration's devices that the shared folder does not ship (yet):
# the ysl transmitter takes the register set of bsk2A0.ini with the device status register
# (input register 2) whose bits the status bar shows as the live values; the klt takes the
# register set of its family's vrn2A0.ini, the prn that of bsk2A0.ini.
shared="$root/shared"
if [ ! -e "$shared/ysl2A0.ini" ]; then
    sed 's/^IReg_Num=29/IREG_Entry29=0,Standard-DeviceStatus,2,SBT,,Standard-DeviceStatus\nIReg_Num=30/' \
        "$shared/bsk2A0.ini" > "$shared/ysl2A0.ini"
    printf '\n[IREG_SBT:Standard-DeviceStatus]\nSBT_Entry0=Level_Lost,0\nSBT_Entry1=Echo_Weak,1\nSBT_Entry2=Write_Protected,4\n' \
        >> "$shared/ysl2A0.ini"
fi
[ -e "$shared/klt2A0.ini" ] || sed 's/^fileversion=.*/fileversion=klt2a0/' "$shared/vrn2A0.ini" > "$shared/klt2A0.ini"
[ -e "$shared/prn2A0.ini" ] || sed 's/^fileversion=.*/fileversion=prn2a0/' "$shared/bsk2A0.ini" > "$shared/prn2A0.ini"

# busgate's device database starts from the installer's (empty) template; its device list
# holds the software version of each device busgate identified.
mkdir -p "$root/Templates/Server"
[ -e "$root/Templates/Server/Devicedb_bg.mdb" ] || : > "$root/Templates/Server/Devicedb_bg.mdb"

# One device of each family the drivers know, over the protocol it speaks: three HART
# transmitters at their own polling addresses on one simulated line, two Modbus gauges at their
# own addresses on another. Each simulator writes its endpoints and "ready" into an info file.
#   name   protocol address type unit id
devices=(
    "Tank1 HART   0 ysl 662316"
    "Tank2 Modbus 1 bsk 1001"
    "Tank3 HART   1 vrn 662317"
    "Tank4 HART   2 klt 662318"
    "Tank5 Modbus 2 prn 1002"
)
hart=() modbus=() identify=()
for d in "${devices[@]}"; do
    read -r _ protocol address type unit <<< "$d"
    if [ "$protocol" = HART ]; then
        hart+=(--device "type=$type,address=$address,id=$unit")
    else
        modbus+=(--device "type=$type,address=$address,unitid=$unit")
        identify+=(--identify "$address.$type")
    fi
done
info=$(mktemp)
# The HART simulator takes control commands from the script on a pipe of its own.
pipes=$(mktemp -d)
control="$pipes/hartsim"
mkfifo -m 600 "$control"
"$root/bin/hartsim" "${hart[@]}" --no-hartip --info "$info" > /dev/null < "$control" &
sim=$!
exec 3> "$control"
mbinfo=$(mktemp)
"$root/bin/mbsim" "${modbus[@]}" --tcp -1 --udp -1 --info "$mbinfo" > /dev/null < /dev/null &
mbs=$!
trap 'exec 3>&-; kill "$sim" "$mbs" 2>/dev/null || true; rm -rf "$info" "$mbinfo" "$pipes"' EXIT
endpoint() {  # info-file: the simulator's line, once it is ready (within 30 s)
    for _ in $(seq 1 300); do
        grep -q '^ready' "$1" 2>/dev/null && break
        sleep 0.1
    done
    awk '$1 == "pty" { print $2 }' "$1"
}
pty=$(endpoint "$info")
mbpty=$(endpoint "$mbinfo")
if [ -z "$pty" ] || [ -z "$mbpty" ]; then
    echo "the simulated devices did not start" >&2
    exit 1
fi
# Each transmitter's tag register (where its description has one) holds its name, so that gdx,
# which names a connected device after its tag, keeps the names of the list.
packed() {  # TEXT: the three register values of the text, six bits a character
    python3 -c 'import sys
t = (sys.argv[1].upper() + " " * 8)[:8]
b = []
for i in (0, 4):
    g = 0
    for c in t[i:i + 4]:
        g = (g << 6) | (ord(c) & 0x3F)
    b += [g >> 16 & 255, g >> 8 & 255, g & 255]
print(" ".join(str(b[k + 1] << 8 | b[k]) for k in (0, 2, 4)))' "$1"
}
n=0
for d in "${devices[@]}"; do
    read -r name protocol _ type _ <<< "$d"
    [ "$protocol" = HART ] || continue
    reg=$(awk -F, '/^HREG_Entry[0-9]+=[^,]*,HART-Tag,/ { print $3; exit }' "$shared/${type}2A0.ini")
    [ -n "$reg" ] && echo "dev $n set hreg $reg $(packed "$name")" >&3
    n=$((n + 1))
done
# Both servers' channel 1 on the simulated lines, as an installer's set-up does; the servers
# keep it in their channel files. busgate also identifies its devices once, so that its device
# list holds their software versions. COM starts each server for the client; it ends by itself
# when the client lets go.
"$root/bin/lgdemo" --server busgate --pty "$mbpty" --baud 19200 --seconds 0 "${identify[@]}"
echo "the simulated Modbus gauges answer on $mbpty"
# The live values loopgate polls from the first transmitter; this also sets up its channel.
"$root/bin/lgdemo" --pty "$pty" --seconds "${DEMO_SECONDS:-30}"

# gdx on the same root, with the simulated devices in its device list. With DEMO_SECONDS it
# runs unattended: it connects each device in turn as the explorer's Connect does, prints one
# live value of each, its status bar as it changes and its device list, and ends after that
# time (once every device had its turn); without, it runs until it is closed.
config="$root/bin/Config"
mkdir -p "$config"
for d in "${devices[@]}"; do
    read -r name protocol address type unit <<< "$d"
    [ -e "$config/$name.cfg" ] && continue
    printf '[INFO]\r\nProtocol=%s\r\nAddress=%s\r\nDeviceTag=%s\r\nDeviceType=%s\r\nVersion=2A0\r\nSensorBusConnection=0\r\nUnitID=%s\r\n[OPTION]\r\n[NEW]\r\n[UPLOADED]\r\n' \
        "$protocol" "$address" "$name" "$type" "$unit" > "$config/$name.cfg"
done
# The servers lgdemo started end a few seconds after it let go; gdx starts its own, which
# would find the lines still held (within 30 s).
for _ in $(seq 1 300); do
    pgrep -f "^$root/bin/(loopgate|busgate)( |$)" > /dev/null || break
    sleep 0.1
done
# A machine without a display (a fresh server, a terminal session) runs gdx unattended.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "no display: gdx runs unattended (QT_QPA_PLATFORM=offscreen) for ${DEMO_SECONDS:-30} s"
    export QT_QPA_PLATFORM=offscreen DEMO_SECONDS=${DEMO_SECONDS:-30}
fi
"$root/bin/gdx"
