// Item writes of the HART channel against the simulated transmitter.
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
