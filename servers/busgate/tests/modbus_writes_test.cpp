// Item writes of the Modbus channel against the simulated device over a pseudo-terminal: the
// write mode framing each device's blocks, the function 16 limit, values that cannot be
// encoded, refused write modes, and the device modes of the device database.
#include <gtest/gtest.h>

#include "servers/busgate/tests/bg_app_rig.h"
#include "servers/busgate/tests/bg_device_db_template.h"

namespace bgtest {
namespace {

constexpr const char* kDeviceId = "1.7.vrn";
constexpr WORD kVrnWriteKey = 0x3E71;  // the family's write-mode value

class ModbusWrites : public AppChannelRig {
protected:
    static std::string ModeWrite(WORD value) {
        char b[16];
        std::snprintf(b, sizeof b, "07060000%04X", value);
        return b;
    }
};

TEST_F(ModbusWrites, AdjacentRegistersGoInOneBlockFramedByTheWriteMode) {
    CDevDef* a = Reg(50020);
    CDevDef* b = Reg(50021);
    EXPECT_EQ(Write({b, a}, {Short(-3), Short(5)}), (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(Holding(50020), 5);
    EXPECT_EQ(Holding(50021), 0xFFFD);
    const std::vector<std::string> frames = WriteFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], ModeWrite(kVrnWriteKey));
    EXPECT_EQ(frames[1], "0710C3640002040005FFFD");
    EXPECT_EQ(frames[2], ModeWrite(0));
    EXPECT_EQ(Holding(0), 0);  // the device left its write mode
    // The written value is the item's value now.
    LONG value = 0;
    EXPECT_TRUE(GoodWord(a, &value));
    EXPECT_EQ(value, 5);
}

TEST_F(ModbusWrites, AFunction16BlockCarriesAtMost123Registers) {
    // The prn family allows blocks of 125 registers and writes without a write mode; its
    // holding registers from 200 on are 32-bit values.
    std::vector<CDevDef*> items;
    std::vector<hv::Variant> values;
    for (LONG r = 200; r < 200 + 124; r += 2) {
        items.push_back(Decoded(("1.7.prn.db." + std::to_string(r)).c_str()));
        values.emplace_back(LONG(r));
    }
    const std::vector<HRESULT> results = Write(items, values);
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], S_OK) << i;
    EXPECT_EQ(Holding(200), 200);  // low word first
    EXPECT_EQ(Holding(322), 322);
    // Address, function, start, quantity: 61 values in 122 registers, then the one left.
    const std::vector<std::string> frames = WriteFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(0, 12), "071000C8007A");
    EXPECT_EQ(frames[1].substr(0, 12), "071001420002");
}

// A device that falls silent partway through a job gets none of its further blocks: each
// would wait out the same tries. The block it took stands; the others end with the silence.
TEST_F(ModbusWrites, ADeviceThatFallsSilentPartwayGetsNoMoreOfTheJobsBlocks) {
    std::vector<CDevDef*> items;
    std::vector<hv::Variant> values;
    for (LONG r = 200; r < 200 + 3 * 122; r += 2) {  // three blocks
        items.push_back(Decoded(("1.7.prn.db." + std::to_string(r)).c_str()));
        values.emplace_back(LONG(r));
    }
    ASSERT_EQ(sim_->Command("fault silent after 1 fc 16").rfind("ok", 0), 0u);
    const std::vector<HRESULT> results = Write(items, values);
    sim_->Command("fault none");
    for (size_t i = 0; i < 61; ++i) EXPECT_EQ(results[i], S_OK) << i;
    EXPECT_NE(results[61], S_OK);
    for (size_t i = 62; i < results.size(); ++i) EXPECT_EQ(results[i], results[61]) << i;
    EXPECT_EQ(Holding(200), 200);
    EXPECT_NE(Holding(322), 322);
    // The block answered, then the tries of the one that was not: none of the third.
    for (const std::string& f : WriteFrames())
        EXPECT_NE(f.substr(0, 12), "071001BC007A") << testing::PrintToString(WriteFrames());
}

TEST_F(ModbusWrites, AValueThatCannotBeEncodedFailsItsItemAndSendsNothingInItsPlace) {
    sim_->Command("set hreg 50021 1234");
    sim_->Command("set hreg 50023 4321");
    CDevDef* good = Reg(50020);
    CDevDef* tooLarge = Reg(50021);
    CDevDef* tooSmall = Reg(50022);
    CDevDef* text = Reg(50023);
    hv::Variant large(LONG(70000)), small(LONG(-70000)), word;
    word->vt = VT_BSTR;
    word->bstrVal = SysAllocString(u"abc");
    EXPECT_EQ(Write({good, tooLarge, tooSmall, text}, {Short(9), large, small, word}),
              (std::vector<HRESULT>{S_OK, KVR_E_WRITE_VALUE_ABOVE, KVR_E_WRITE_VALUE_BELOW,
                                    DISP_E_TYPEMISMATCH}));
    EXPECT_EQ(tooLarge->GetStatus(), 63);
    EXPECT_EQ(tooSmall->GetStatus(), 64);
    EXPECT_EQ(text->GetStatus(), 66);
    EXPECT_EQ(Holding(50020), 9);
    EXPECT_EQ(Holding(50021), 1234);
    EXPECT_EQ(Holding(50023), 4321);
    for (const std::string& f : WriteFrames()) EXPECT_EQ(f.find("0710C365"), std::string::npos);
}

TEST_F(ModbusWrites, ARefusedWriteModeWritesNoRegister) {
    sim_->Command("fault code 2 fc 6 count 1");
    CDevDef* a = Reg(50020);
    EXPECT_EQ(Write({a}, {Short(5)}), (std::vector<HRESULT>{HRESULT(0xC0042002)}));
    EXPECT_EQ(Holding(50020), 0);
    // Only the refused mode write went out: no block and no switch back.
    EXPECT_EQ(WriteFrames(), (std::vector<std::string>{ModeWrite(kVrnWriteKey)}));
}

// An item of a device that neither the device list nor an earlier identification knows is
// typed from the device's description, as the client types it, not from the family file:
// the Vorn's tank height is a float, and a float written to it reaches the device as one.
TEST_F(ModbusWrites, AnItemOfADeviceNotYetIdentifiedFollowsItsDescription) {
    const std::u16string id = u"1.7.vrn.db.8";
    WORD type = 0;
    DWORD address = 0;
    DataSourceDef def{};
    ASSERT_EQ(ch_->DecodeItem(id.c_str(), &type, &address, &def, TRUE), S_OK);
    EXPECT_EQ(def.vt, VT_R4);
    auto* height = new CDevDef();
    height->Init(id.c_str(), 900, ch_, type, address, &def);
    height->AddRef();
    items_.emplace_back(height);
    hv::Variant value(12345.5);
    EXPECT_EQ(Write({height}, {value}), (std::vector<HRESULT>{S_OK}));
    // 12345.5 as a float, in the family's word order.
    EXPECT_EQ(sim_->Command("get hreg 8 2"), "ok 58880 17984\n");
}

// Right after a start, whose line the poll thread opens, the identification that types such an
// item waits for that open instead of finding no line and typing the item from the family.
TEST_F(ModbusWrites, AnItemTypedRightAfterAStartIsTypedFromTheDevicesDescription) {
    // Stopped first, so that the start opens the line anew.
    ch_->BeginSettingsEdit();
    SetBool(*ch_, "Enabled", false);
    ASSERT_EQ(ch_->ApplySettings(), S_OK);
    SetBool(*ch_, "Enabled", true);
    ASSERT_EQ(ch_->ApplySettings(), S_OK);
    ch_->EndSettingsEdit();
    WORD type = 0;
    DWORD address = 0;
    DataSourceDef def{};
    ASSERT_EQ(ch_->DecodeItem(u"1.7.vrn.db.8", &type, &address, &def, TRUE), S_OK);
    EXPECT_EQ(def.vt, VT_R4);
}

// A single write of every register type the shipped description of the Vorn uses reaches
// the device, each with the registers its type takes.
TEST_F(ModbusWrites, EveryDescribedTypeIsWrittenToTheDevice) {
    struct Row {
        const char* type;
        int reg;
        hv::Variant value;
        std::vector<int> words;  // the device's registers afterwards
    };
    hv::Variant date;
    date->vt = VT_DATE;
    date->date = 45702.0;  // 14 February 2025
    const std::vector<Row> rows = {
        {"WORD", 50010, hv::Variant(LONG(321)), {321}},
        {"ENUM", 2, hv::Variant(LONG(3)), {3}},
        {"Bitfield", 10, hv::Variant(LONG(0x8001)), {0x8001}},
        {"FLOAT", 8, hv::Variant(3.5), {0x0000, 0x4060}},
        {"HARTDATE", 6, date, {0x020E, 125}},
        {"PCKSTR6", 12, hv::Variant(std::u16string_view(u"ABCDEFGH")), {0x0420, 0xC414, 0x61C8}},
        {"PCKSTR12",
         7110,
         hv::Variant(std::u16string_view(u"ABCDEFGHABCDEFGH")),
         {0x0420, 0xC414, 0x61C8, 0x0420, 0xC414, 0x61C8}},
        {"PCKSTR24",
         16,
         hv::Variant(std::u16string_view(u"ABCDEFGH")),
         {0x0420, 0xC414, 0x61C8, 0x8208}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const std::u16string id = hv::ToUtf16("1.7.vrn.db." + std::to_string(row.reg));
        WORD type = 0;
        DWORD address = 0;
        DataSourceDef def{};
        ASSERT_EQ(ch_->DecodeItem(id.c_str(), &type, &address, &def, TRUE), S_OK);
        auto* item = new CDevDef();
        item->Init(id.c_str(), DWORD(1000 + row.reg), ch_, type, address, &def);
        item->AddRef();
        items_.emplace_back(item);
        hv::Variant typed;
        if (FAILED(VariantChangeType(typed.Get(), row.value.Get(), 0, item->GetVarType())))
            typed = row.value;
        EXPECT_EQ(Write({item}, {typed}), (std::vector<HRESULT>{S_OK}));
        std::string expected = "ok";
        for (int w : row.words) expected += " " + std::to_string(w);
        EXPECT_EQ(sim_->Command("get hreg " + std::to_string(row.reg) + " " +
                                std::to_string(row.words.size())),
                  expected + "\n");
    }
}

TEST_F(ModbusWrites, TheDeviceDatabaseModeDecidesWhatReachesTheDevice) {
    CDevices& devices = OpenDeviceDb();
    LONG error = 0;
    ASSERT_EQ(devices.AddDevice(kDeviceId, 0, 0, 1001, 22, &error), 0);

    struct Case {
        LONG mode;
        bool written, read;
    };
    const Case cases[] = {{0, true, true}, {1, false, false}, {2, true, false}, {3, false, true}};
    CDevDef* reg = Reg(50020);
    std::vector<CDevDef*> polled = {Decoded("1.7.vrn.db.1")};
    SHORT value = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(devices.SetDeviceCfg(kDeviceId, 0, 0, c.mode, 0, 4, &error), 0);
        sim_->Command("clearhistory");
        ++value;
        const HRESULT want = c.written ? S_OK : HRESULT(0xC004203C);
        EXPECT_EQ(Write({reg}, {Short(value)}), (std::vector<HRESULT>{want}));
        EXPECT_EQ(Holding(50020) == value, c.written);
        if (!c.written) {
            EXPECT_TRUE(WriteFrames().empty());
        }
        ch_->ReadDevice(polled, 1);
        const std::string history = sim_->Command("history 256");
        EXPECT_EQ(history.find("rtu 0703") != std::string::npos, c.read) << history;
    }
}

TEST_F(ModbusWrites, TheBackupSideOfAPairReportsItsWritesAsNotSent) {
    // Once the poll thread has run a pass it has read its redundancy state.
    ASSERT_TRUE(WaitUntil([&] { return ch_->GetRegistryStatus() != -1; }));
    ch_->SetActive(FALSE);
    CDevDef* a = Reg(50020);
    EXPECT_EQ(Write({a}, {Short(5)}), (std::vector<HRESULT>{HRESULT(0xC004208F)}));
    EXPECT_TRUE(WriteFrames().empty());
    ch_->SetActive(TRUE);
    EXPECT_EQ(Write({a}, {Short(6)}), (std::vector<HRESULT>{S_OK}));
    EXPECT_EQ(Holding(50020), 6);
}

TEST_F(ModbusWrites, WhileTheDeviceModesAreUnknownNoDeviceIsWritten) {
    // devcatalog cannot be started: the database stays unloaded.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    app_->SetDeviceDbRetryInterval(0);
    EXPECT_FALSE(app_->OpenDeviceDatabase());
    CDevDef* a = Reg(50020);
    EXPECT_EQ(Write({a}, {Short(5)}), (std::vector<HRESULT>{HRESULT(0xC004203C)}));
    EXPECT_TRUE(WriteFrames().empty());
    // Once devcatalog can start, the next write loads the database and goes out.
    ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
    StageDeviceDbTemplate();
    EXPECT_EQ(Write({a}, {Short(6)}), (std::vector<HRESULT>{S_OK}));
    EXPECT_TRUE(app_->AreDeviceModesKnown());
    EXPECT_EQ(Holding(50020), 6);
    app_->GetDevices().Close();
    CoUninitialize();
}

}  // namespace
}  // namespace bgtest
