#include "platform/serial/enumerate.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace hv::serial {

namespace fs = std::filesystem;

namespace {

struct Kind {
    std::string_view prefix;
    std::string_view fallback;  // description when the device names no product
};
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
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        const auto digits = name.substr(prefix.size());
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
    for (int up = 0; up < 5 && !dir.empty(); ++up) {
        if (fs::exists(dir / "idVendor", ec)) return dir;
        if (dir == root || dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

}  // namespace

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
            const fs::path device = fs::canonical(deviceLink, ec);
            if (!ec) {
                const fs::path rel = device.lexically_relative(root);
                if (!rel.empty() && *rel.begin() != "..") info.physicalName = "/" + rel.string();
                info.hardwareId = ReadAttr(device / "modalias");
                const fs::path usb = FindUsbDevice(device, root);
                if (!usb.empty()) {
                    const std::string product = ReadAttr(usb / "product");
                    if (!product.empty()) info.description = product;
                    info.hardwareId = "USB\\VID_" + Upper(ReadAttr(usb / "idVendor")) + "&PID_" +
                                      Upper(ReadAttr(usb / "idProduct"));
                    info.location = "usb " + usb.filename().string();
                }
            }
        }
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
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    std::vector<PortInfo> ports;
    ports.reserve(found.size());
    for (auto& e : found) ports.push_back(std::move(e.info));
    return ports;
}

}  // namespace hv::serial
