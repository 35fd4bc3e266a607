// Item writes of the HART channel against the simulated transmitter.
#include <algorithm>
#include <sstream>

#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

class HartWritesTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        sim_ = std::make_unique<Sim>(std::vector<std::string>{
            "--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-hartip"});
        ASSERT_TRUE(sim_->Ready());
        ch_ = MakeChannel(0, [&](CHartChannel& ch) {
            SetText(ch, "CommDevice", sim_->Pty());
            SetLong(ch, "Baudrate", 19200);
            SetBool(ch, "ScanShortAddress", false);
            SetLong(ch, "NumRetry", 1);
            SetBool(ch, "Enabled", true);
        });
        ASSERT_EQ(last_start_, 0);
    }
    // The sim's raw word of a holding register.
    std::string Word(int reg) {
        std::ostringstream cmd;
        cmd << "get hreg " << reg;
        return sim_->Command(cmd.str());
    }
    // Writes value to each item at once, as the synchronous write path does.
    HRESULT Write(const std::vector<std::pair<CDevDef*, LONG>>& values, DWORD token) {
        std::vector<WriteEntry> entries;
        for (auto& [item, v] : values) {
            hv::Variant value{v}, typed;
            if (FAILED(VariantChangeType(typed.Get(), value.Get(), 0, item->GetVarType())))
                typed = value;
            EXPECT_EQ(item->SetWriteRequest(token, *typed.Get()), S_OK);
            entries.push_back(WriteEntry{item, DWORD(entries.size())});
        }
        return ch_->WriteDevice(WORD(entries.size()), entries.data(), token);
    }
    std::unique_ptr<Sim> sim_;
    CHartChannel* ch_ = nullptr;
};

TEST_F(HartWritesTest, AWrittenRegisterReadsBackFromTheDevice) {
    CDevDef* damping = Item(ch_, "1.0.ysl.db.5");
    CDevDef* span = Item(ch_, "1.0.ysl.db.7");
    ASSERT_TRUE(damping && span);
    // Unsorted on purpose: the job writes in address and register order.
    EXPECT_EQ(Write({{span, 12345}, {damping, 42}}, 7), S_OK);
    EXPECT_EQ(damping->GetWriteResult(), S_OK);
    EXPECT_EQ(span->GetWriteResult(), S_OK);
    EXPECT_NE(Word(5).find("42"), std::string::npos) << Word(5);
    EXPECT_NE(Word(7).find("12345"), std::string::npos) << Word(7);
    EXPECT_EQ(damping->GetWriteToken(), 0u);
}

TEST_F(HartWritesTest, ASingleFourByteRegisterIsWrittenAlone) {
    // A device without block writes: the DWORD goes out alone, as one register pair.
    CDevDef* mask = Item(ch_, "1.0.ysl.db.32014");
    ASSERT_TRUE(mask);
    EXPECT_EQ(Write({{mask, 0x12345678}}, 13), S_OK);
    EXPECT_EQ(mask->GetWriteResult(), S_OK);
    const std::string value = sim_->Command("value hreg 32014");
    EXPECT_NE(value.find("305419896"), std::string::npos) << value;
}

TEST_F(HartWritesTest, AWriteToADeviceThatCannotBeIdentifiedFailsWithItsStatus) {
    sim_->Command("fault silent");
    CDevDef* a = Item(ch_, "1.0.ysl.db.5");
    CDevDef* b = Item(ch_, "1.0.ysl.db.6");
    ASSERT_TRUE(a && b);
    sim_->Command("clearhistory");
    Write({{a, 1}, {b, 2}}, 9);
    EXPECT_EQ(a->GetWriteResult(), MapWideDeviceStatus(kHartStatusNoResponse));
    EXPECT_EQ(b->GetWriteResult(), a->GetWriteResult());
    // The address was identified once for the whole job, not once per item: one request,
    // plus the one retry the channel allows when a loaded machine delays the first.
    const std::string history = sim_->Command("history 20");
    const auto requests = std::count(history.begin(), history.end(), '\n') - 1;
    EXPECT_GE(requests, 1) << history;
    EXPECT_LE(requests, 2) << history;
}

// A device that falls silent partway through a job gets none of its further writes: each
// would wait out the same tries. The writes it took stand; the others end with the silence.
TEST_F(HartWritesTest, ADeviceThatFallsSilentPartwayGetsNoMoreOfTheJobsWrites) {
    std::vector<std::pair<CDevDef*, LONG>> values;
    for (int reg = 5; reg <= 40 && values.size() < 12; ++reg)
        if (CDevDef* item = Item(ch_, "1.0.ysl.db." + std::to_string(reg)))
            values.emplace_back(item, reg);
    ASSERT_EQ(values.size(), 12u);
    ASSERT_EQ(Write({{values[0].first, 1}}, 10), S_OK);  // identified before the job
    ASSERT_EQ(values[0].first->GetWriteResult(), S_OK);
    sim_->Command("clearhistory");
    ASSERT_EQ(sim_->Command("fault silent after 1 cmd 136").rfind("ok", 0), 0u);
    Write(values, 11);
    std::vector<HRESULT> results;
    for (auto& [item, v] : values) results.push_back(item->GetWriteResult());
    const auto failed =
        std::find_if(results.begin(), results.end(), [](HRESULT r) { return r != S_OK; });
    ASSERT_NE(failed, results.begin()) << testing::PrintToString(results);
    ASSERT_NE(failed, results.end()) << testing::PrintToString(results);
    for (auto r = failed; r != results.end(); ++r)
        EXPECT_EQ(*r, *failed) << testing::PrintToString(results);
    // One answered write, then the tries of the one that went unanswered and the framing
    // around them: not a round of tries for each of the others. The polls beside the job
    // are not counted.
    const std::string history = sim_->Command("history 60");
    std::istringstream lines(history);
    int unanswered = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(" -") &&
            (line.starts_with("130 ") || line.starts_with("135 ") || line.starts_with("136 ")))
            ++unanswered;
    EXPECT_LE(unanswered, 4) << history;
    sim_->Command("fault none");
}

// A single write of every register type the shipped description of a transmitter without
// block writes uses reaches the device: the texts longer than two registers (packed tag and
// descriptor) go out in register pairs, the message with its universal command.
class ShippedTypeWritesTest : public ChannelTest {
protected:
    static hv::Variant Date(double day) {
        hv::Variant v;
        v.Get()->vt = VT_DATE;
        v.Get()->date = day;
        return v;
    }
};

TEST_F(ShippedTypeWritesTest, EveryDescribedTypeIsWrittenToTheDevice) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("ysl2A0.ini"), "--no-hartip"});
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = MakeChannel(0, [&](CHartChannel& c) {
        SetText(c, "CommDevice", sim.Pty());
        SetLong(c, "Baudrate", 19200);
        SetBool(c, "ScanShortAddress", false);
        SetBool(c, "Enabled", true);
    });
    ASSERT_EQ(last_start_, 0);
    struct Row {
        const char* type;
        int reg;
        hv::Variant value;
        std::vector<int> words;  // the device's registers afterwards
    };
    const std::vector<Row> rows = {
        {"WORD", 5, hv::Variant(LONG(321)), {321}},
        {"INT", 6, hv::Variant(LONG(-2)), {0xFFFE}},
        {"SENUM", 3, hv::Variant(LONG(2)), {2}},
        {"Bitfield", 10, hv::Variant(LONG(0x8001)), {0x8001}},
        {"ENUM", 7004, hv::Variant(LONG(3)), {3}},
        // The family keeps the low word of a 32-bit value first.
        {"DWORD", 32014, hv::Variant(LONG(0x12345678)), {0x5678, 0x1234}},
        {"FLOAT", 7016, hv::Variant(3.5), {0x0000, 0x4060}},
        {"HARTDATE", 7120, Date(45702.0), {0x020E, 125}},  // 14 February 2025
        {"PCKSTR24",
         7130,
         hv::Variant(std::u16string_view(u"ABCDEFGH")),
         {0x2004, 0x14C4, 0xC861, 0x0882}},
        // Packed texts as the family keeps them, the bytes of each register swapped.
        {"PCKSTR6", 7143, hv::Variant(std::u16string_view(u"ABCDEFGH")), {0x2004, 0x14C4, 0xC861}},
        {"PCKSTR12",
         7122,
         hv::Variant(std::u16string_view(u"ABCDEFGHABCDEFGH")),
         {0x2004, 0x14C4, 0xC861, 0x2004, 0x14C4, 0xC861}},
    };
    DWORD token = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        CDevDef* item = Item(ch, "1.0.ysl.db." + std::to_string(row.reg));
        ASSERT_TRUE(item);
        hv::Variant typed;
        if (FAILED(VariantChangeType(typed.Get(), row.value.Get(), 0, item->GetVarType())))
            typed = row.value;
        ASSERT_EQ(item->SetWriteRequest(++token, *typed.Get()), S_OK);
        WriteEntry entry{item, 0};
        EXPECT_EQ(ch->WriteDevice(1, &entry, token), S_OK);
        EXPECT_EQ(item->GetWriteResult(), S_OK);
        std::string expected = "ok";
        for (int w : row.words) expected += " " + std::to_string(w);
        EXPECT_EQ(sim.Command("get hreg " + std::to_string(row.reg) + " " +
                              std::to_string(row.words.size())),
                  expected + "\n");
    }
    Shutdown();
}

// An item asked before the channel knew the device's version is typed from the device's
// description, as the client types it, not from the family file: the Vorn's tank height is a
// float, and a float written to it reaches the device as one.
TEST_F(ShippedTypeWritesTest, ItemsOfADeviceNotYetIdentifiedFollowItsDescription) {
    Sim sim({"--type", "vrn", "--ini", SharedFile("vrn2A0.ini"), "--no-hartip"});
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = MakeChannel(0, [&](CHartChannel& c) {
        SetText(c, "CommDevice", sim.Pty());
        SetLong(c, "Baudrate", 19200);
        SetBool(c, "ScanShortAddress", false);
        SetBool(c, "Enabled", true);
    });
    ASSERT_EQ(last_start_, 0);
    CDevDef* height = Item(ch, "1.0.vrn.db.8");
    ASSERT_TRUE(height);
    EXPECT_EQ(height->GetVarType(), VT_R4);
    hv::Variant value(12345.5);
    ASSERT_EQ(height->SetWriteRequest(31, *value.Get()), S_OK);
    WriteEntry entry{height, 0};
    EXPECT_EQ(ch->WriteDevice(1, &entry, 31), S_OK);
    EXPECT_EQ(height->GetWriteResult(), S_OK);
    EXPECT_EQ(sim.Command("value hreg Sip-TankHeight"), "ok 12345.5\n");
    Shutdown();
}
