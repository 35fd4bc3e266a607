/*
 * Checks how serial ports are listed, named, compared and classified, and how a
 * communication-device text is split into modem and port. The listing tests build a small sysfs
 * tree and device folder under the test root and hand both to MachineSerialRoots, so the expected
 * entries do not depend on the machine running them. They add ports one by one and then read the
 * list, either as entry texts or through the enumerator object. The other tests are tables of
 * input and expected result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gdx/comm/channel.h"
#include "gdx/comm/serialenum.h"
#include "gdx/core/context.h"
#include "gdx/core/errorlog.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;
using namespace gdx;

// A sysfs tree with USB serial ports and the device folder with their nodes and by-id links.
class FakeMachine : public ::testing::Test {
protected:
    // The two folders are made here because UsbPort puts links into them, and creating a link does
    // not create its parent folders.
    void SetUp() override {
        ResetContext();
        sys = hv::testing::Root() / "sys";
        dev = hv::testing::Root() / "dev";
        fs::create_directories(sys / "class/tty");
        fs::create_directories(dev / "serial/by-id");
        MachineSerialRoots() = {sys, dev};
    }
    // The tty folder lies below an interface folder whose parent holds idVendor and product; the
    // "device" link leads from the tty back to that interface. An empty byId gives a port without
    // a stable name.
    void UsbPort(const std::string& tty, const std::string& product, const std::string& byId) {
        const fs::path usb = sys / "devices/usb1" / tty;
        fs::create_directories(usb / "if" / tty);
        std::ofstream(usb / "idVendor") << "0403\n";
        std::ofstream(usb / "product") << product << "\n";
        fs::create_directory_symlink(usb / "if" / tty, sys / "class/tty" / tty);
        fs::create_directory_symlink(usb / "if", usb / "if" / tty / "device");
        std::ofstream(dev / tty) << "";
        if (!byId.empty()) fs::create_symlink("../../" + tty, dev / "serial/by-id" / byId);
    }
    fs::path sys, dev;
};

TEST_F(FakeMachine, ListsPortsByTheirStableNamesAndFallsBackToComPorts) {
    EXPECT_EQ(AvailableSerialPortEntries().size(), 16u);  // nothing found yet
    EXPECT_EQ(AvailableSerialPortEntries().front(), "COM1");
    UsbPort("ttyUSB0", "USB-RS485 Serial Converter", "usb-FTDI_A1-if00-port0");
    UsbPort("ttyUSB1", "FT232R USB UART", "");
    // With real ports found the COM names drop out: two entries, not eighteen.
    const auto entries = AvailableSerialPortEntries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string byId = (dev / "serial/by-id/usb-FTDI_A1-if00-port0").string();
    EXPECT_EQ(entries[0],
              byId + " (USB-RS485 Serial Converter, " + (dev / "ttyUSB0").string() + ")");
    EXPECT_EQ(fc_GetSerialPortName(entries[0]), byId);
    EXPECT_EQ(entries[1], (dev / "ttyUSB1").string() + " (FT232R USB UART)");
    cls_SerialEnum ports;
    EXPECT_EQ(ports.Count(), 2);
    // Item takes a position counted from 1 or a port name; equal addresses show that both reach
    // the same object.
    EXPECT_EQ(&ports.Item(2), &ports.Item((dev / "ttyUSB1").string()));
    EXPECT_THROW(ports.Item(3), std::exception);
}

TEST_F(FakeMachine, ASecondPortOfOneNameLeavesTheRestOfTheList) {
    // Two stable names that differ only in case name one port twice.
    UsbPort("ttyUSB0", "A", "usb-Same");
    UsbPort("ttyUSB1", "B", "usb-same");
    UsbPort("ttyUSB2", "C", "");
    cls_SerialEnum ports;
    // The second port is skipped and reported by its stable name, while ttyUSB2 behind it still
    // gets position 2.
    ASSERT_EQ(ports.Count(), 2);
    EXPECT_EQ(ports.Item(1).DeviceDescription(), "A");
    EXPECT_EQ(ports.Item(2).DeviceDescription(), "C");
    EXPECT_EQ(ports.Duplicates(),
              std::vector<std::string>{(dev / "serial/by-id/usb-same").string()});
    EXPECT_EQ(AvailableSerialPortEntries().size(), 2u);
}

TEST(PortNames, EntryTextsAndPortIdentity) {
    struct Name {
        const char* entry;
        const char* name;
    };
    // The name is the trimmed text before the opening parenthesis, so an entry that starts with
    // one has an empty name.
    for (const Name& c : std::vector<Name>{
             {"COM3 (Communications Port)", "COM3"},
             {"  COM4  ", "COM4"},
             {"(nothing)", ""},
             {"/dev/serial/by-id/usb-x (y, /dev/ttyUSB0)", "/dev/serial/by-id/usb-x"}})
        EXPECT_EQ(fc_GetSerialPortName(c.entry), c.name) << c.entry;

    const fs::path dev = hv::testing::Root() / "same";
    fs::create_directories(dev);
    std::ofstream(dev / "ttyUSB0") << "";
    fs::create_symlink("ttyUSB0", dev / "link");
    struct Same {
        std::string a, b;
        bool same;
    };
    // COM1 stands for ttyS0, one number lower; case is ignored even in device paths, links are
    // followed, and two empty names are not the same port.
    for (const Same& c : std::vector<Same>{
             {"COM1", "/dev/ttyS0", true},
             {"com1", "COM1", true},
             {"COM1", "COM2", false},
             {(dev / "link").string(), (dev / "ttyUSB0").string(), true},
             {"/dev/TTYS0", "COM1", true},
             {"", "", false},
         })
        EXPECT_EQ(SameSerialPort(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(PortNames, ModemModificationByModelAndDriver) {
    struct Row {
        int tab;
        const char* entry;
        const char* driver;
        int value;
    };
    // The same Bluetooth entry gives 0 on tab 0 and 1 on tab 1. Where a text names both Bluetooth
    // and RS485, Bluetooth decides.
    for (const Row& r : std::vector<Row>{
             {0, "/dev/ttyUSB0 (USB-RS485 Serial Converter)", "ftdi_sio", 3},
             {0, "/dev/rfcomm0 (Standard Serial over Bluetooth link)", "", 0},
             {1, "/dev/rfcomm0 (Standard Serial over Bluetooth link)", "", 1},
             {1, "/dev/ttyUSB1 (MicroLink HART modem)", "ftdi_sio", 2},
             {1, "COM3 (USB RS485 Serial Converter)", "", 3},
             {1, "COM3 (bluetooth USB RS485 Serial Converter)", "", 1},
             {1, "COM1 (Communications Port)", "serial8250", 0},
         })
        EXPECT_EQ(PortModemModification(r.tab, r.entry, r.driver), r.value) << r.entry;
}

TEST(FFCommDevice, InterfaceAndPortOrWhyNot) {
    struct Row {
        const char* text;
        bool ok;
        std::int32_t modem, port;
        const char* why;
    };
    // Ports count from 1 in the text and from 0 in the result: "ni_fbus:3" gives port 2. The modem
    // name is matched without regard to case.
    for (const Row& r : std::vector<Row>{
             {"ni_fbus:3", true, 1, 2, ""},
             {"DALMOOR_USB:1", true, 0, 0, ""},
             {"NI_FBUS", false, 0, 0, "c_CommDevice invalid. c_CommDevice=NI_FBUS"},
             {"NI_FBUS:1:2", false, 0, 0, "c_CommDevice invalid. c_CommDevice=NI_FBUS:1:2"},
             {"NI_FBUS:9", false, 0, 0, "Port not supported. Port=9"},
             {"NI_FBUS:x", false, 0, 0, "Invalid port. Port=X"},
             {"abc:1", false, 0, 0, "Modem type not supported. Modem=ABC"},
             {"", false, 0, 0, "c_CommDevice invalid. c_CommDevice="},
         }) {
        // No row expects -7, so an output left unset on success would show.
        std::int32_t modem = -7, port = -7;
        std::string why;
        EXPECT_EQ(ParseFFCommDevice(r.text, modem, port, why), r.ok) << r.text;
        EXPECT_EQ(why, r.why) << r.text;
        if (r.ok) {
            EXPECT_EQ(modem, r.modem) << r.text;
            EXPECT_EQ(port, r.port) << r.text;
        }
    }
}

}  // namespace
