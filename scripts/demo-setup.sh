# The demonstration's world on a built tree, sourced by the scripts that use it (demo-run.sh,
# the window sweep): stages a system root, starts one simulated device of each family on the
# simulated HART and Modbus lines, sets both servers' channels to those lines, as an installer's
# set-up does, and lists the devices in gdx's device folder. The simulators end with the
# sourcing shell.
# Usage: source scripts/demo-setup.sh BUILD_DIR   (from the source tree; the root:
#   $HOLVISTA_ROOT, else ~/.local/share/holvista-demo)
# Leaves: root, HOLVISTA_ROOT, DEMO_HART_PTY, DEMO_MODBUS_PTY, and the simulators' control
# sockets DEMO_HART_CONTROL and DEMO_MODBUS_CONTROL (one command a line, one answer a line).
build=$1
# The demonstration root lies outside the build tree: the servers write their channel files into it.
root=${HOLVISTA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/holvista-demo}
scripts/stage-root.sh "$build" "$root"
export HOLVISTA_ROOT=$root

shared="$root/shared"

# busgate's device database starts from the installer's (empty) template; its device list
# holds the software version of each device busgate identified.
mkdir -p "$root/Templates/Server"
[ -e "$root/Templates/Server/Devicedb_bg.mdb" ] || : > "$root/Templates/Server/Devicedb_bg.mdb"

# One device of each family the drivers know, over the protocol it speaks: three HART
# transmitters at their own polling addresses on one simulated line, two Modbus gauges at their
# own addresses on another, each at the latest software version of its family, which has every
# function the program offers for it; and a second Vorn at 2A0, which has not yet the probe-end
# projection, the raw DC estimate, the vapour compensation's calibration or the level
# supervision, so that what the program says of a function a version lacks can be seen. Each
# simulator writes its endpoints and "ready" into an info file.
#   name   protocol address type unit id version
devices=(
    "Tank1 HART   0 ysl 662316 2B8"
    "Tank2 Modbus 1 bsk 1001   2B8"
    "Tank3 HART   1 vrn 662317 2L0"
    "Tank4 HART   2 klt 662318 2D0"
    "Tank5 Modbus 2 prn 1002   2A0"
    "Tank6 HART   3 vrn 662319 2A0"
)
hart=() modbus=() identify=()
for d in "${devices[@]}"; do
    read -r name protocol address type unit version <<< "$d"
    if [ "$protocol" = HART ]; then
        # The tag a HART search by tag finds the device by: its name, as the tag register holds it.
        hart+=(--device "type=$type,address=$address,id=$unit,tag=${name^^},ini=$shared/$type$version.ini")
    else
        modbus+=(--device "type=$type,address=$address,unitid=$unit,version=$version")
        identify+=(--identify "$address.$type")
    fi
done
# The simulators' info files and control sockets lie in a folder of their own.
sims=$(mktemp -d)
info="$sims/hartsim.info"
mbinfo="$sims/mbsim.info"
export DEMO_HART_CONTROL="$sims/hartsim.sock" DEMO_MODBUS_CONTROL="$sims/mbsim.sock"
"$root/bin/hartsim" "${hart[@]}" --no-hartip --info "$info" --control "$DEMO_HART_CONTROL" \
    > /dev/null < /dev/null &
sim=$!
"$root/bin/mbsim" "${modbus[@]}" --tcp -1 --udp -1 --info "$mbinfo" --control "$DEMO_MODBUS_CONTROL" \
    > /dev/null < /dev/null &
mbs=$!
trap 'kill "$sim" "$mbs" 2>/dev/null || true; rm -rf "$sims"' EXIT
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
export DEMO_HART_PTY=$pty DEMO_MODBUS_PTY=$mbpty
control() {  # SOCKET COMMAND: the simulator's answer to one control command
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(30)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
f = s.makefile()
print(f.readline().strip())' "$1" "$2"
}
# Each device's tag register (where its description has one) holds its name, so that gdx,
# which names a connected device after its tag, keeps the names of the list.
packed() {  # TEXT PROTOCOL: the three register values of the text, six bits a character; a
    # HART device keeps the first byte of a pair in the register's low byte, a Modbus one in its
    # high byte
    python3 -c 'import sys
t = (sys.argv[1].upper() + " " * 8)[:8]
b = []
for i in (0, 4):
    g = 0
    for c in t[i:i + 4]:
        g = (g << 6) | (ord(c) & 0x3F)
    b += [g >> 16 & 255, g >> 8 & 255, g & 255]
hart = sys.argv[2] == "HART"
print(" ".join(str(b[k + 1] << 8 | b[k] if hart else b[k] << 8 | b[k + 1]) for k in (0, 2, 4)))' "$1" "$2"
}
declare -A nth=([HART]=0 [Modbus]=0)
for d in "${devices[@]}"; do
    read -r name protocol _ type _ version <<< "$d"
    socket=$DEMO_HART_CONTROL
    [ "$protocol" = HART ] || socket=$DEMO_MODBUS_CONTROL
    reg=$(awk -F, '/^HREG_Entry[0-9]+=[^,]*,HART-Tag,/ { print $3; exit }' "$shared/$type$version.ini")
    [ -n "$reg" ] && control "$socket" "dev ${nth[$protocol]} set hreg $reg $(packed "$name" "$protocol")" > /dev/null
    nth[$protocol]=$((nth[$protocol] + 1))
done
# Both servers' channel 1 on the simulated lines, as an installer's set-up does; the servers
# keep it in their channel files. busgate also identifies its devices once, so that its device
# list holds their software versions. COM starts each server for the client; it ends by itself
# when the client lets go.
"$root/bin/lgdemo" --server busgate --pty "$mbpty" --baud 19200 --seconds 0 "${identify[@]}"
echo "the simulated Modbus gauges answer on $mbpty"
"$root/bin/lgdemo" --pty "$pty" --seconds 0

# gdx's device list: the simulated devices.
config="$root/bin/Config"
mkdir -p "$config"
for d in "${devices[@]}"; do
    read -r name protocol address type unit version <<< "$d"
    [ -e "$config/$name.cfg" ] && continue
    printf '[INFO]\r\nProtocol=%s\r\nAddress=%s\r\nDeviceTag=%s\r\nDeviceType=%s\r\nVersion=%s\r\nSensorBusConnection=0\r\nUnitID=%s\r\n[OPTION]\r\n[NEW]\r\n[UPLOADED]\r\n' \
        "$protocol" "$address" "$name" "$type" "$version" "$unit" > "$config/$name.cfg"
done

# The servers lgdemo started end a few seconds after it let go; a gdx started before that would
# start its own, which finds the lines still held. Waits for them (within 30 s).
demo_wait_for_servers_to_end() {
    for _ in $(seq 1 300); do
        pgrep -f "^$root/bin/(loopgate|busgate)( |$)" > /dev/null || return 0
        sleep 0.1
    done
}
demo_wait_for_servers_to_end
