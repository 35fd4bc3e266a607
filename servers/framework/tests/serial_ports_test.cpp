/*
 * Builds small sysfs trees on disk and checks what the port enumerator and the port name functions
 * make of them. Each enumeration test fills a FakeSysfs, hands its root to a CCommPortEnum and
 * compares the semicolon-separated list of names and descriptions that comes back. The naming test
 * needs no tree: it maps device paths to names and back again.
 */
#include "servers/framework/serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/port.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;

// A sysfs with class/tty entries linking to their devices, as the kernel lays them out.
class FakeSysfs {
public:
    // Link puts its symlinks in class/tty, so the directory has to exist first. A tree without
    // ports is therefore an empty class/tty, which differs from having no tree.
    FakeSysfs() : root_(hv::testing::Root() / "sys") {
        fs::create_directories(root_ / "class/tty");
    }
    const fs::path& Root() const { return root_; }

    void Attr(const fs::path& dir, const std::string& name, const std::string& value) {
        // An output stream does not create directories; without this the write would fail
        // silently.
        fs::create_directories(root_ / dir);
        std::ofstream(root_ / dir / name) << value << "\n";
    }
    // A ttyS port with a UART behind it.
    void Uart(const std::string& name) {
        const fs::path dir = "devices/platform/serial8250/tty/" + name;
        Link(name, dir, "devices/platform/serial8250");
        Attr(dir, "type", "4");
    }
    void UsbAdapter(const std::string& name, const std::string& product) {
        // Adapters share this one USB device, so a second call overwrites the product text of the
        // first.
        const fs::path usb = "devices/pci0000:00/usb1/1-1";
        Attr(usb, "idVendor", "0403");
        Attr(usb, "idProduct", "6001");
        Attr(usb, "product", product);
        // The attributes sit two levels above the device link's target, so they are found by
        // climbing from the port.
        Link(name, usb / "1-1:1.0" / name / "tty" / name, usb / "1-1:1.0" / name);
    }

private:
    void Link(const std::string& name, const fs::path& dir, const fs::path& parent) {
        fs::create_directories(root_ / dir);
        fs::create_directories(root_ / parent);
        // A relative link resolves from the directory that holds it, so ttyS0 becomes
        // ../../devices/platform/serial8250/tty/ttyS0.
        fs::create_directory_symlink(fs::relative(root_ / dir, root_ / "class/tty"),
                                     root_ / "class/tty" / name);
        fs::create_directory_symlink(fs::relative(root_ / parent, root_ / dir),
                                     root_ / dir / "device");
    }
    fs::path root_;
};

TEST(CommPortName, ComNamesForTtySAndPathsForEverythingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyS0", "COM1"},
        {"/dev/ttyS9", "COM10"},
        {"/dev/ttyS255", "COM256"},
        {"/dev/ttyS256", "/dev/ttyS256"},  // beyond what COMn can name
        {"/dev/ttyS", "/dev/ttyS"},
        {"/dev/ttyS1a", "/dev/ttyS1a"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/tmp/dev/ttyS0", "/tmp/dev/ttyS0"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(CommPortNameFromPath(path), CHLVString(name)) << path;
        // The port opens a port by the name given here.
        DWORD err = 0;
        EXPECT_EQ(hv::serial::ResolvePortName(name, &err), std::string(path)) << name;
    }
}

TEST(CommPortEnum, ListsComPortsInNumericOrderThenTheOthers) {
    FakeSysfs sys;
    sys.UsbAdapter("ttyUSB0", "FT232R USB UART");
    // Created out of order, with a two-digit number among them: sorting as text would put COM10
    // before COM2.
    for (const char* n : {"ttyS9", "ttyS1", "ttyS0", "ttyS8"}) sys.Uart(n);
    CCommPortEnum ports(sys.Root(), "/dev");
    EXPECT_EQ(ports.GetPortList(), CHLVString("COM1;Communications Port;COM2;Communications Port;"
                                              "COM9;Communications Port;COM10;Communications Port;"
                                              "/dev/ttyUSB0;FT232R USB UART;"));
    ASSERT_EQ(ports.Ports().size(), 5u);
    // Four COM ports come first, so the adapter has index 4; the ASSERT above keeps that index in
    // range.
    const CommPortInfo& usb = *ports.Ports()[4];
    EXPECT_EQ(usb.m_strFriendlyName, CHLVString("FT232R USB UART (ttyUSB0)"));
    EXPECT_EQ(usb.m_strHardwareId, CHLVString("USB\\VID_0403&PID_6001"));
    EXPECT_EQ(usb.m_strLocation, CHLVString("usb 1-1"));
    EXPECT_EQ(ports.Clear(), 5);
    EXPECT_TRUE(ports.Ports().empty());
}

TEST(CommPortEnum, AnEmptyListEnumeratesAgainOnTheNextRequest) {
    FakeSysfs sys;
    CCommPortEnum ports(sys.Root(), "/dev");
    EXPECT_EQ(ports.GetPortList(), CHLVString(""));
    // The same enumerator must now find the port, so an empty result may not count as a finished
    // enumeration. ttyS2 shows as COM3 because COM numbers start at 1.
    sys.Uart("ttyS2");  // plugged in meanwhile
    EXPECT_EQ(ports.GetPortList(), CHLVString("COM3;Communications Port;"));
    // A missing tree is no error, just no ports.
    CCommPortEnum none(hv::testing::Root() / "no-sys", "/dev");
    EXPECT_EQ(none.GetPortList(), CHLVString(""));
}

}  // namespace
