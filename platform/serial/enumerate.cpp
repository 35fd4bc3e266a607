/*
 * Builds the list of serial ports from the tty class folder under a sysfs root, with device nodes
 * and by-id links taken from a separate dev root. A name must first match a known prefix followed
 * by a number; its class entry then decides whether real hardware stands behind it. For the names
 * that pass, the device link is resolved and the folders above it are searched for a driver and a
 * USB parent, whose attributes replace the generic description. Attributes that cannot be read
 * become empty strings, so a port with sparse data is still listed. The result is sorted by kind
 * and then by number.
 */
#include "platform/serial/enumerate.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::serial {

namespace fs = std::filesystem;

namespace {

struct Kind {
    std::string_view prefix;
    std::string_view fallback;  // description when the device names no product
};
// The position in this table is the kind number: EnumeratePorts tests for 0 (ttyS) and 3 (rfcomm)
// and sorts by it, so reordering or inserting rows changes those tests and the output order.
constexpr Kind kKinds[] = {
    {"ttyS", "Communications Port"},
    {"ttyUSB", "USB Serial Port"},
    {"ttyACM", "USB Serial Device"},
    {"rfcomm", "Standard Serial over Bluetooth link"},
};

// The kind index and the number of a port name, or -1.
int KindOf(std::string_view name, unsigned long* number) {
    for (int i = 0; i < int(std::size(kKinds)); ++i) {
        const auto prefix = kKinds[i].prefix;
        // A bare prefix with no digits is no port: "ttyS10" gives kind 0 and number 10, while
        // "ttyS" and "tty1" match no row.
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        const auto digits = name.substr(prefix.size());
        // Nine digits at most keep n at or below 999999999, which fits an unsigned long of 32
        // bits, also after the +1 for the COM number.
        if (digits.size() > 9) return -1;
        unsigned long n = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
            n = n * 10 + unsigned(c - '0');
        }
        if (number) *number = n;
        return i;
    }
    return -1;
}

// A missing file and an empty one both give an empty string. Reading up to a NUL takes in a text
// file whole, and the trailing newline is then stripped so that values can be compared and joined.
std::string ReadAttr(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return {};
    std::string text;
    std::getline(in, text, '\0');
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The USB device a port hangs off: the nearest folder above it with an idVendor, inside root.
fs::path FindUsbDevice(const fs::path& device, const fs::path& root) {
    std::error_code ec;
    fs::path dir = device;
    // Looks at device itself and at most four folders above it. The root is still examined before
    // the climb stops there.
    for (int up = 0; up < 5 && !dir.empty(); ++up) {
        if (fs::exists(dir / "idVendor", ec)) return dir;
        if (dir == root || dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

// by-id link → the device node it names, resolved, for every link under devRoot/serial/by-id.
std::map<std::string, std::string> StableNames(const fs::path& devRoot) {
    std::map<std::string, std::string> byTarget;
    std::error_code ec;
    fs::directory_iterator it(devRoot / "serial" / "by-id", ec);
    if (ec) return byTarget;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_symlink(ec)) continue;
        const fs::path link = it->path();
        fs::path target = fs::read_symlink(link, ec);
        if (ec) continue;
        // A relative target is resolved against the link's own folder: "../../ttyUSB0" in
        // /dev/serial/by-id becomes /dev/ttyUSB0, filed under the key "ttyUSB0". This works on the
        // text alone, so the node need not exist.
        if (target.is_relative()) target = link.parent_path() / target;
        const std::string key = target.lexically_normal().filename().string();
        // Several links may name one node; the first in name order is kept, so the choice
        // does not depend on the directory's order.
        auto [pos, added] = byTarget.emplace(key, link.string());
        if (!added && link.string() < pos->second) pos->second = link.string();
    }
    return byTarget;
}

// The driver of a device, or of the nearest parent that has one, inside root.
std::string DriverOf(const fs::path& device, const fs::path& root) {
    std::error_code ec;
    fs::path dir = device;
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        const fs::path link = dir / "driver";
        // The driver entry is a link, and the last part of the path it resolves to is the driver's
        // name.
        if (fs::exists(link, ec)) return fs::canonical(link, ec).filename().string();
        if (dir == root || dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

}  // namespace

// An empty result means either that the node can be read and written or that it could not be
// examined at all, so it does not prove access. The group appears by number when it has no name
// entry.
std::string PortAccessHint(const fs::path& devicePath) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) return {};
    if (::access(devicePath.c_str(), R_OK | W_OK) == 0) return {};
    std::string group = std::to_string(st.st_gid);
    if (const struct group* g = ::getgrgid(st.st_gid)) group = g->gr_name;
    return "no access: the user must be in the group " + group + " that owns " +
           devicePath.string();
}

bool IsSerialPortName(std::string_view name) {
    return KindOf(name, nullptr) >= 0;
}

std::vector<PortInfo> EnumeratePorts(const fs::path& sysRoot, const fs::path& devRoot) {
    struct Entry {
        int kind;
        unsigned long number;
        PortInfo info;
    };
    std::vector<Entry> found;
    std::error_code ec;
    const auto stable = StableNames(devRoot);
    // Device paths are resolved below, so the root must be too; otherwise a root reached through a
    // link would never match as their prefix.
    const fs::path root = fs::weakly_canonical(sysRoot, ec);
    fs::directory_iterator it(sysRoot / "class" / "tty", ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        unsigned long number = 0;
        const int kind = KindOf(name, &number);
        if (kind < 0) continue;
        const fs::path cls = entry.path();
        const fs::path deviceLink = cls / "device";
        const bool hasDevice = fs::exists(deviceLink, ec);
        if (kind == 0) {
            // The kernel makes ttyS nodes for UARTs that are not there; those have type 0.
            const std::string type = ReadAttr(cls / "type");
            if (!hasDevice || type.empty() || type == "0") continue;
        } else if (kind != 3 && !hasDevice) {
            continue;
        }

        PortInfo info;
        info.kernelName = name;
        info.portName = (devRoot / name).string();
        info.description = std::string(kKinds[kind].fallback);
        if (hasDevice) {
            // The climb to parent folders only cuts path text, so the link has to be resolved
            // first. Unresolved, it would lead up through the class folder and not through the
            // device tree.
            const fs::path device = fs::canonical(deviceLink, ec);
            if (!ec) {
                const fs::path rel = device.lexically_relative(root);
                // A relative path starting with ".." lies outside the root, and physicalName then
                // stays empty. Inside, /sys/devices/x under the root /sys becomes "/devices/x".
                if (!rel.empty() && *rel.begin() != "..") info.physicalName = "/" + rel.string();
                info.hardwareId = ReadAttr(device / "modalias");
                const fs::path usb = FindUsbDevice(device, root);
                info.driver = DriverOf(device, root);
                if (!usb.empty()) {
                    const std::string product = ReadAttr(usb / "product");
                    if (!product.empty()) info.description = product;
                    // Replaces the modalias read above: vendor 1a2b and product 3c4d give
                    // USB\VID_1A2B&PID_3C4D.
                    info.hardwareId = "USB\\VID_" + Upper(ReadAttr(usb / "idVendor")) + "&PID_" +
                                      Upper(ReadAttr(usb / "idProduct"));
                    info.location = "usb " + usb.filename().string();
                }
            }
        }
        if (auto s = stable.find(name); s != stable.end()) info.stableName = s->second;
        info.accessHint = PortAccessHint(info.portName);
        // COM numbers start at 1 and ttyS numbers at 0, so ttyS0 is shown as COM1. Other kinds
        // prefer the by-id link as their user name, falling back to the node path.
        if (kind == 0)
            info.userName = "COM" + std::to_string(number + 1);
        else
            info.userName = info.stableName.empty() ? info.portName : info.stableName;
        if (kind == 0) {
            const std::string port = ReadAttr(cls / "port");
            const std::string irq = ReadAttr(cls / "irq");
            if (!port.empty()) info.location = "io " + port + (irq.empty() ? "" : " irq " + irq);
            info.friendlyName = info.description + " (COM" + std::to_string(number + 1) + ")";
        } else {
            info.friendlyName = info.description + " (" + name + ")";
        }
        found.push_back({kind, number, std::move(info)});
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        // Comparing numbers and not names puts ttyS2 before ttyS10.
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    std::vector<PortInfo> ports;
    ports.reserve(found.size());
    for (auto& e : found) ports.push_back(std::move(e.info));
    return ports;
}

}  // namespace hv::serial
