// The HART revision change from the General page against the simulated transmitter.
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx_pages_test::GeneralPage;

// Clicks the page's revision button once with No and once with Yes, and checks the outcome in the
// transmitter's history, the channel's Version property, the device object and the page. StartVorn
// has to run first, as it starts the simulator and opens the page with the starting revision
// already set.
class HartRevision : public GeneralPage {
protected:
    void StartVorn(std::int32_t revision) {
        type = "vrn";
        // Type and version are set before StartTransmitter, which builds the description's file
        // name from them, here vrn2E1.ini.
        version = "2E1";
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        d->SetHartRevision(revision);
        Open();
        ASSERT_TRUE(page->cmd_ChangeHARTRev->isVisibleTo(page));
    }
    // The packed 6-bit text of a HART message as the transmitter's history shows it.
    static std::string Packed(const std::string& text) {
        // Four characters of six bits make three bytes: "HART" gives 08 01 12 14, packed as 20 14
        // 94. A rest of fewer than four characters is dropped, and a text shorter than four makes
        // substr throw.
        std::string hex;
        for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
            std::uint32_t bits = 0;
            for (std::size_t k = 0; k < 4; ++k) bits = (bits << 6) | (text[i + k] & 0x3F);
            char b[12];
            std::snprintf(b, sizeof b, " %02x %02x %02x", (bits >> 16) & 0xFF, (bits >> 8) & 0xFF,
                          bits & 0xFF);
            hex += b;
        }
        return hex.substr(1);
    }
    LONG ChannelVersion() {
        hv::Variant v;
        gdx::o_User().SMApp()->GetChannelProperty(hv::Bstr(std::string_view("HART")).Get(),
                                                  hv::Bstr(std::string_view("Version")).Get(),
                                                  v.Put());
        return v.ToLong();
    }
};

TEST_F(HartRevision, TheButtonWritesTheRevisionMessageAndTellsTheChannel) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(5));
    EXPECT_EQ(gdx::pages::Frm_General::RevisionMessage(7), "HART7" + std::string(27, ' '));
    // The channel starts at 5, so the 7 read at the end can only come from the change.
    hv::linkhub::testclient::ConfigureChannel(u"HART", {{"Version", gdx_test::Variant(LONG(5))}});

    // No: nothing written.
    sim->Command("clearhistory");
    answer = gdx::kAnswerNo;
    page->cmd_ChangeHARTRev_Click();
    EXPECT_EQ(sim->Command("history").find("\n17 "), std::string::npos);
    EXPECT_EQ(d->HartRevision(), 5);

    answer = gdx::kAnswerYes;
    page->cmd_ChangeHARTRev_Click();
    const std::string history = sim->Command("history");
    EXPECT_NE(history.find("17 " + Packed("HART7" + std::string(27, ' '))), std::string::npos)
        << history;
    EXPECT_EQ(ChannelVersion(), 7);
    EXPECT_EQ(d->HartRevision(), 7);
    EXPECT_EQ(page->txt_Protocol->text(), "HART (rev 7)");
    EXPECT_FALSE(page->cbo_BurstCmdNum1H7->isHidden());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
