/*
 * Checks port enumeration against directory trees built under the test root instead of the
 * machine's own /sys and /dev. FakeSysfs writes the directories, attribute files and links; a test
 * fills one, passes its root and a device folder to EnumeratePorts and compares the records by
 * index, so the order of the result is checked along with the facts. The name filter
 * IsSerialPortName is tested on plain strings, without a tree.
 */
#include "platform/serial/enumerate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "testing/root.h"

namespace hv::serial {
namespace {

namespace fs = std::filesystem;

// A small sysfs: devices under devices/, class/tty entries linking to them, and "device"
// links from the tty to its parent, as the kernel lays them out.
class FakeSysfs {
public:
    // class/tty has to exist before the first Tty call: creating a symlink does not create the
    // folder it goes into.
    FakeSysfs() : root_(hv::testing::Root() / "sys") {
        fs::create_directories(root_ / "class/tty");
    }
    const fs::path& Root() const { return root_; }

    // dir is relative to the root, and so is the path Tty returns, so the one can be passed
    // straight to the other. An absolute dir would replace root_ in the join. The value ends in a
    // newline, which the expected facts below do not contain.
    void Attr(const fs::path& dir, const std::string& name, const std::string& value) {
        fs::create_directories(root_ / dir);
        std::ofstream(root_ / dir / name) << value << "\n";
    }
    // A tty below devDir; parent (relative to the root) becomes its device link ("" none).
    fs::path Tty(const std::string& name, const fs::path& devDir, const fs::path& parent) {
        // For ttyS0 on devices/pnp0/00:04 this gives devices/pnp0/00:04/tty/ttyS0.
        const fs::path dir = devDir / "tty" / name;
        fs::create_directories(root_ / dir);
        // The link target is relative to the folder that holds the link: class/tty/ttyS0 points to
        // ../../devices/pnp0/00:04/tty/ttyS0.
        fs::create_directory_symlink(fs::relative(root_ / dir, root_ / "class/tty"),
                                     root_ / "class/tty" / name);
        if (!parent.empty()) {
            fs::create_directories(root_ / parent);
            fs::create_directory_symlink(fs::relative(root_ / parent, root_ / dir),
                                         root_ / dir / "device");
        }
        return dir;
    }

private:
    fs::path root_;
};

// Numeric order puts ttyS2 before ttyS10, which a plain string sort would swap. The expected list
// also fixes the order of the kinds: ttyS, ttyUSB, ttyACM, rfcomm.
TEST(EnumeratePorts, ListsRealPortsWithTheirFactsInNumericOrder) {
    FakeSysfs sys;
    const fs::path pnp = "devices/pnp0/00:04";
    sys.Attr(pnp, "modalias", "pnp:dPNP0501");
    auto s0 = sys.Tty("ttyS0", pnp, pnp);
    // A type other than 0 keeps a ttyS in the list; port and irq come back joined as the location.
    sys.Attr(s0, "type", "4");
    sys.Attr(s0, "port", "0x03F8");
    sys.Attr(s0, "irq", "4");
    const fs::path plat = "devices/platform/serial8250";
    sys.Attr(sys.Tty("ttyS1", plat, plat), "type", "0");  // no UART behind it
    sys.Attr(sys.Tty("ttyS10", plat, plat), "type", "4");
    sys.Attr(sys.Tty("ttyS2", plat, plat), "type", "4");
    sys.Attr(sys.Tty("ttyS3", plat, ""), "type", "4");  // no device

    // The ids and the product name sit on 1-1, while the tty's device link leads two levels
    // deeper, to 1-1:1.0/ttyUSB0. The facts are found by going up from the link. The interface's
    // modalias does not become the hardwareId, which is built from the two ids.
    const fs::path usb = "devices/pci0000:00/0000:00:14.0/usb1/1-1";
    sys.Attr(usb, "idVendor", "0403");
    sys.Attr(usb, "idProduct", "6001");
    sys.Attr(usb, "product", "FT232R USB UART");
    sys.Attr(usb / "1-1:1.0", "modalias", "usb:v0403p6001d0600dc00dsc00dp00icFFiscFFipFFin00");
    sys.Tty("ttyUSB0", usb / "1-1:1.0/ttyUSB0", usb / "1-1:1.0/ttyUSB0");
    sys.Tty("ttyUSB1", "devices/virtual", "");  // no device: left out

    const fs::path acm = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    sys.Attr(acm, "idVendor", "2341");
    sys.Attr(acm, "idProduct", "0043");
    // Here the device link names the interface itself, so the ids are one level up instead of two.
    sys.Tty("ttyACM0", acm / "1-2:1.0", acm / "1-2:1.0");

    // None of these three has a device link. rfcomm0 is listed all the same, with an empty
    // physicalName, unlike ttyUSB1 above; the other two are not serial port names.
    sys.Tty("rfcomm0", "devices/virtual", "");
    sys.Tty("tty0", "devices/virtual", "");
    sys.Tty("ttyprintk", "devices/virtual", "");

    const auto ports = EnumeratePorts(sys.Root(), "/devroot");
    std::vector<std::string> names;
    for (const auto& p : ports) names.push_back(p.kernelName);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyACM0",
                                               "rfcomm0"}));
    // Stops the test on a wrong count, as the checks below index up to ports[5].
    ASSERT_EQ(ports.size(), 6u);

    const PortInfo& com1 = ports[0];
    EXPECT_EQ(com1.portName, "/devroot/ttyS0");
    EXPECT_EQ(com1.description, "Communications Port");
    // The COM number is the ttyS number plus one: ttyS0 is COM1 and ttyS10 is COM11. A USB port
    // has no such number and shows its kernel name instead.
    EXPECT_EQ(com1.friendlyName, "Communications Port (COM1)");
    EXPECT_EQ(com1.hardwareId, "pnp:dPNP0501");
    EXPECT_EQ(com1.location, "io 0x03F8 irq 4");
    EXPECT_EQ(com1.physicalName, "/devices/pnp0/00:04");
    EXPECT_EQ(ports[2].friendlyName, "Communications Port (COM11)");

    const PortInfo& ftdi = ports[3];
    EXPECT_EQ(ftdi.portName, "/devroot/ttyUSB0");
    EXPECT_EQ(ftdi.description, "FT232R USB UART");
    EXPECT_EQ(ftdi.friendlyName, "FT232R USB UART (ttyUSB0)");
    EXPECT_EQ(ftdi.hardwareId, "USB\\VID_0403&PID_6001");
    EXPECT_EQ(ftdi.location, "usb 1-1");

    EXPECT_EQ(ports[4].description, "USB Serial Device");  // names no product
    EXPECT_EQ(ports[4].hardwareId, "USB\\VID_2341&PID_0043");
    EXPECT_EQ(ports[5].description, "Standard Serial over Bluetooth link");
    EXPECT_EQ(ports[5].physicalName, "");
}

// userName has three sources here: ttyS4 becomes COM5, a node with a by-id link takes the path of
// that link, and ttyACM1, which has neither, takes its node path.
TEST(EnumeratePorts, NamesPortsAsUsersKnowThemWithTheirDriverAndAccess) {
    FakeSysfs sys;
    const fs::path plat = "devices/platform/serial8250";
    sys.Attr(sys.Tty("ttyS4", plat, plat), "type", "4");
    const fs::path usb = "devices/pci0000:00/usb1/1-3";
    sys.Attr(usb, "idVendor", "0403");
    sys.Attr(usb, "product", "USB-RS485 Serial Converter");
    const fs::path drivers = sys.Root() / "bus/usb-serial/drivers/ftdi_sio";
    fs::create_directories(drivers);
    fs::create_directories(sys.Root() / usb / "1-3:1.0/ttyUSB2");
    // The driver's name is the last component of the link's target, here ftdi_sio. ttyACM1 gets no
    // such link, so its driver stays empty.
    fs::create_directory_symlink(fs::relative(drivers, sys.Root() / usb / "1-3:1.0/ttyUSB2"),
                                 sys.Root() / usb / "1-3:1.0/ttyUSB2/driver");
    sys.Tty("ttyUSB2", usb / "1-3:1.0/ttyUSB2", usb / "1-3:1.0/ttyUSB2");
    sys.Tty("ttyACM1", usb / "1-3:1.1", usb / "1-3:1.1");

    // udev's stable links; two naming one node keep the first by name.
    const fs::path dev = hv::testing::Root() / "dev";
    fs::create_directories(dev / "serial/by-id");
    std::ofstream(dev / "ttyUSB2") << "";
    std::ofstream(dev / "ttyACM1") << "";
    // Without permissions the node cannot be opened by an ordinary user, which is what the
    // accessHint of ttyACM1 reports below.
    fs::permissions(dev / "ttyACM1", fs::perms::none);
    fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-FTDI_RS485_A1-if00-port0");
    fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-zz-other");
    // A dangling link: there is no ttyUSB9, and none of the three ports takes this name.
    fs::create_symlink("../../ttyUSB9", dev / "serial/by-id/usb-gone");

    const auto ports = EnumeratePorts(sys.Root(), dev);
    ASSERT_EQ(ports.size(), 3u);
    struct Row {
        std::string user, stable, driver;
    };
    // Rows follow the order of the result: ttyS4, ttyUSB2, ttyACM1. The check for three ports
    // above keeps rows[i] in range in the loop.
    const Row rows[] = {
        {"COM5", "", ""},
        {(dev / "serial/by-id/usb-FTDI_RS485_A1-if00-port0").string(),
         (dev / "serial/by-id/usb-FTDI_RS485_A1-if00-port0").string(), "ftdi_sio"},
        {(dev / "ttyACM1").string(), "", ""},
    };
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i].kernelName);
        EXPECT_EQ(ports[i].userName, rows[i].user);
        EXPECT_EQ(ports[i].stableName, rows[i].stable);
        EXPECT_EQ(ports[i].driver, rows[i].driver);
    }
    EXPECT_EQ(ports[1].accessHint, "");
    if (::geteuid() != 0) {  // root opens every node
        EXPECT_NE(ports[2].accessHint.find("must be in the group"), std::string::npos);
        EXPECT_NE(ports[2].accessHint.find((dev / "ttyACM1").string()), std::string::npos);
    }
    fs::permissions(dev / "ttyACM1", fs::perms::owner_all);
}

// A root that does not exist gives an empty list, not an exception.
TEST(EnumeratePorts, AMissingTreeGivesNoPorts) {
    EXPECT_TRUE(EnumeratePorts(hv::testing::Root() / "nosys").empty());
}

// A name counts when one of the four prefixes is followed by digits up to its end. ttyUSB has no
// digit, ttyUSB0x goes on after it, and tty0 lacks the S.
TEST(IsSerialPortName, KnowsTheFourKinds) {
    for (const char* yes : {"ttyS0", "ttyS31", "ttyUSB12", "ttyACM0", "rfcomm3"})
        EXPECT_TRUE(IsSerialPortName(yes)) << yes;
    for (const char* no : {"ttyS", "tty0", "ttyUSB", "ttyUSB0x", "ttySx", "sda1", "ttyAMA",
                           "rfcomm", "console", "pts"})
        EXPECT_FALSE(IsSerialPortName(no)) << no;
}

}  // namespace
}  // namespace hv::serial
