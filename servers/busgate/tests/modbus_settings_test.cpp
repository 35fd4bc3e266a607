// The Modbus channel's settings: defaults, properties and their ranges, the channel-file
// record of every version, and the serial time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "servers/busgate/tests/bg_channel_rig.h"
#include "servers/common/archive.h"

namespace bgtest {
namespace {

class ModbusSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { hv::testing::StageRoot(); }
};

TEST_F(ModbusSettingsTest, NewChannelsGetTheirDefaults) {
    CModbusChannel first, second;
    first.InitChannel(0);
    second.InitChannel(1);
    EXPECT_STREQ(first.SettingText(kMbTextCommDevice), "COM1");
    EXPECT_STREQ(second.SettingText(kMbTextCommDevice), "COM2");
    EXPECT_EQ(first.Setting(kMbValEnabled), 1);
    EXPECT_EQ(second.Setting(kMbValEnabled), 0);
    EXPECT_EQ(first.Setting(kMbValBaudrate), 4800);
    EXPECT_EQ(first.Setting(kMbValDatabits), 8);
    EXPECT_EQ(first.Setting(kMbValResponseTimeOut), 1000);
    EXPECT_EQ(first.Setting(kMbValResponseTimeOutShort), 200);
    EXPECT_EQ(first.Setting(kMbValNumRetry), 3);
    EXPECT_EQ(first.Setting(kMbValPort), 502);
    EXPECT_STREQ(static_cast<const char*>(second.GetInstanceName()), "busgate.2");

    std::vector<std::string> names;
    fwrig::ExpectListedPropertiesRead(first, &names);
    EXPECT_NE(std::find(names.begin(), names.end(), "IPRedundancy"), names.end());
}

TEST_F(ModbusSettingsTest, SetPropertyChecksNameTypeAndRange) {
    CModbusChannel ch;
    ch.InitChannel(0);
    ASSERT_EQ(ch.BeginSettingsEdit(), 0);
    struct Case {
        const char* name;
        LONG value;
        LONG result;
    };
    const Case cases[] = {
        {"Databits", 7, KVR_E_PROPERTY_BELOW},
        {"Databits", 9, KVR_E_PROPERTY_ABOVE},
        {"Databits", 8, 0},
        {"ModemType", 3, KVR_E_PROPERTY_ABOVE},
        {"ModemType", 4, 0},
        {"ModemType", 5, KVR_E_PROPERTY_ABOVE},
        {"Baudrate", 50001, KVR_E_PROPERTY_ABOVE},
        {"Baudrate", -1, KVR_E_PROPERTY_BELOW},
        {"NumRetry", 101, KVR_E_PROPERTY_ABOVE},
        {"Transport", 3, KVR_E_PROPERTY_ABOVE},
        {"Port", 0, KVR_E_PROPERTY_BELOW},
        {"Port", 65536, KVR_E_PROPERTY_ABOVE},
        {"port", 1502, 0},
        {"ResponseTimeOut", 99999, 0},
        {"NoSuchThing", 1, KVR_E_PROPERTY_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetLong(ch, c.name, c.value), c.result) << c.name << " " << c.value;
    // A refused value leaves the pending one as it was.
    EXPECT_EQ(ch.GetPendingSettings().nValues[kMbValDatabits], 8);
    EXPECT_EQ(ch.GetPendingSettings().nValues[kMbValPort], 1502);
    EXPECT_EQ(SetText(ch, "Baudrate", "9600"), KVR_E_PROPERTY_UNKNOWN);
    EXPECT_EQ(SetText(ch, "AvailableCommDevices", "COM1"), KVR_E_PROPERTY_UNKNOWN);
    EXPECT_EQ(SetText(ch, "IPRedAddress", "10.0.0.2"), 0);
    // Only the apply step makes pending settings current.
    EXPECT_EQ(ch.Setting(kMbValPort), 502);
    ch.EndSettingsEdit();

    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(ch.GetChannelProperty("ENABLED", &v), 0);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    EXPECT_EQ(ch.GetChannelProperty("nothing", &v), 1);
}

// Stores a record of the given version as an older server wrote it.
void WriteRecord(CMemArchiveStream& stream, LONG version) {
    CArchive ar(&stream, CArchive::store);
    ar << version << CHLVString("busgate.1");
    if (version < 1) return;
    ar << CHLVString("tank farm") << CHLVString("/dev/ttyS4");
    const LONG values[] = {9600, 8, 2, 1, 1500, 250, 5, 1, 2, 0, 1};
    for (LONG v : values) ar << v;
    if (version >= 2) ar << CHLVString("/dev/ttyS5");
    if (version >= 3) ar << LONG(1);
    if (version >= 4) ar << LONG(3);
    if (version >= 5) ar << CHLVString("10.1.1.1") << LONG(1) << LONG(1502) << LONG(1) << LONG(1);
    if (version >= 7) ar << CHLVString("10.1.1.2") << LONG(1);
}

TEST_F(ModbusSettingsTest, ChannelFileRecordOfEveryVersionLoads) {
    for (LONG version : {0, 1, 4, 5, 7}) {
        SCOPED_TRACE(version);
        CMemArchiveStream stream;
        WriteRecord(stream, version);
        CModbusChannel ch;
        ch.InitChannel(0);
        stream.SeekToBegin();
        {
            CArchive ar(&stream, CArchive::load);
            ch.Serialize(ar);
        }
        EXPECT_EQ(ch.Setting(kMbValBaudrate), version >= 1 ? 9600 : 4800);
        EXPECT_EQ(ch.Setting(kMbValNumRetry), version >= 1 ? 5 : 3);
        EXPECT_STREQ(ch.SettingText(kMbTextCommDevice2), version >= 2 ? "/dev/ttyS5" : "");
        EXPECT_EQ(ch.Setting(kMbValModemModification), version >= 4 ? 3 : 0);
        // Fields of later versions keep their defaults.
        EXPECT_EQ(ch.Setting(kMbValPort), version >= 5 ? 1502 : 502);
        EXPECT_EQ(ch.Setting(kMbValEthernet), version >= 5 ? 1 : 0);
        EXPECT_STREQ(ch.SettingText(kMbTextIPAddress),
                     version >= 5 ? "10.1.1.1" : kModbusDefaultGateway);
        EXPECT_STREQ(ch.SettingText(kMbTextIPRedAddress), version >= 7 ? "10.1.1.2" : "");
    }
}

TEST_F(ModbusSettingsTest, StoredRecordIsVersionSevenAndLoadsBack) {
    CMemArchiveStream old;
    WriteRecord(old, 7);
    CModbusChannel ch;
    ch.InitChannel(0);
    old.SeekToBegin();
    {
        CArchive ar(&old, CArchive::load);
        ch.Serialize(ar);
    }
    CMemArchiveStream stored;
    {
        CArchive ar(&stored, CArchive::store);
        ch.Serialize(ar);
    }
    stored.SeekToBegin();
    {
        CArchive ar(&stored, CArchive::load);
        LONG version = 0;
        ar >> version;
        EXPECT_EQ(version, 7);
    }
    CModbusChannel copy;
    copy.InitChannel(0);
    stored.SeekToBegin();
    {
        CArchive ar(&stored, CArchive::load);
        copy.Serialize(ar);
    }
    for (int i = kMbValBaudrate; i <= kMbValSilentInBackupMode; ++i)
        EXPECT_EQ(copy.Setting(i), ch.Setting(i)) << i;
    for (int i = 0; i < ChannelSettings::kTextCount; ++i)
        EXPECT_STREQ(copy.SettingText(i), ch.SettingText(i)) << i;
}

TEST_F(ModbusSettingsTest, CutRecordLeavesTheSettingsAsTheyWere) {
    CMemArchiveStream cut;
    {
        CArchive ar(&cut, CArchive::store);
        ar << LONG(7) << CHLVString("busgate.1") << CHLVString("") << CHLVString("COM9")
           << LONG(19200);
    }
    CModbusChannel ch;
    ch.InitChannel(0);
    cut.SeekToBegin();
    CArchive ar(&cut, CArchive::load);
    EXPECT_ANY_THROW(ch.Serialize(ar));
    EXPECT_EQ(ch.Setting(kMbValBaudrate), 4800);
    EXPECT_STREQ(ch.SettingText(kMbTextCommDevice), "COM1");
}

TEST(ModbusSerialTimeouts, ReadIntervalLimit) {
    struct Case {
        LONG baud, fifo, buffer;
        DWORD limit;
    };
    const Case cases[] = {{9600, 1, 14, 38}, {2400, 1, 14, 85}, {9600, 0, 14, 3},
                          {4800, 1, 14, 42}, {0, 1, 14, 0},     {38400, 0, 14, 1},
                          {115200, 0, 14, 1}};  // fast lines: a bound, not "no interval"
    for (const Case& c : cases)
        EXPECT_EQ(CModbusChannel::ReadIntervalLimit(c.baud, c.fifo, c.buffer), c.limit)
            << c.baud << " fifo " << c.fifo;
}

TEST_F(ModbusSettingsTest, SerialTimeoutsReachTheOpenPort) {
    PtyLine line;
    auto ch = SerialChannel(line.Path());
    ASSERT_TRUE(ch->GetRedundantDevice().GetPrimary().IsOpen());
    struct Case {
        LONG baud;
        DWORD interval, perByte;
    };
    for (const Case& c : {Case{9600, 38, 1}, Case{1200, 85, 8}, Case{38400, 35, 1}}) {
        ASSERT_EQ(ch->SetSerialTimeouts(c.baud, FALSE), 0);
        const COMMTIMEOUTS t = ch->GetRedundantDevice().GetPrimary().GetTimeoutCopy();
        EXPECT_EQ(t.ReadIntervalTimeout, c.interval) << c.baud;
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, c.perByte) << c.baud;
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, c.perByte) << c.baud;
        EXPECT_EQ(t.ReadTotalTimeoutConstant, 300u);
    }
}

}  // namespace
}  // namespace bgtest
