// The serial ports present on the machine, from sysfs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hv::serial {

// The facts the servers show about a port.
struct PortInfo {
    std::string friendlyName;  // "Communications Port (COM1)", "FT232R USB UART (ttyUSB0)"
    std::string description;   // the product name, or what kind of port it is
    std::string hardwareId;    // "USB\VID_0403&PID_6001", else the device's modalias
    std::string location;      // "usb 1-1.2", "io 0x3F8 irq 4"
    std::string physicalName;  // the device below the sysfs root ("/devices/pnp0/00:04")
    std::string portName;      // the device path to open ("/dev/ttyUSB0")
    std::string kernelName;    // "ttyUSB0"
    // The name users know the port by: "COM<n+1>" for ttyS<n>, else the stable
    // <devRoot>/serial/by-id link that udev made for it, else portName.
    std::string userName;
    std::string stableName;  // the by-id link, "" when udev made none
    std::string driver;      // the kernel driver serving the port ("ftdi_sio", "serial8250")
    // "" when this user may open the port, else why not ("no access: the user must be in
    // the group dialout that owns /dev/ttyUSB0").
    std::string accessHint;
};

// Why this user may not open the device node, or "" when they may (or it does not exist).
std::string PortAccessHint(const std::filesystem::path& devicePath);

// ttyS<n>, ttyUSB<n>, ttyACM<n> or rfcomm<n>.
bool IsSerialPortName(std::string_view name);

// Lists <sysRoot>/class/tty: ttyS ports with a real UART behind them (a non-zero "type"),
// ttyUSB and ttyACM ports with a device, and rfcomm links. Device paths are made under devRoot.
// Sorted by kind (ttyS, ttyUSB, ttyACM, rfcomm), then by number (ttyS10 after ttyS9). A
// missing or unreadable tree gives an empty list.
std::vector<PortInfo> EnumeratePorts(const std::filesystem::path& sysRoot = "/sys",
                                     const std::filesystem::path& devRoot = "/dev");

}  // namespace hv::serial
