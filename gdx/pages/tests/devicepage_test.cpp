// The page frame itself, on a small page of three tabs over the shipped YSL description: tab 0
// for every family, tab 1 for the radar families, tab 2 for the gauge family PRN only, which a
// YSL must never see or read.
#include <QFormLayout>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx::Ctx;
using gdx::pages::Ctl;
using gdx::pages::kRowInput;
namespace w = hv::widgetpack;

// Each tab gets a group of the same index, so a test can tell from the group's flags, or from the
// logged off-line reads, which tab the frame has worked on. Tabs and Groups are filled before
// BuildTab adds the rows.
class ThreeTabPage : public gdx::pages::DevicePage {
public:
    ThreeTabPage()
        : DevicePage({"frm_FrameCheck", "APPID_COMMON_TANK", "APPID_FRMTANK_TAB_", 3, 3000, 3000,
                      3000, 3000},
                     nullptr) {
        // The quoted lists name the families a tab is for, and an empty one admits the YSL too.
        // The last braces hold the index of the tab's group.
        Tabs[0] = {"", {"", "", ""}, {0}};
        Tabs[1] = {"", {"YSL,BSK,KLT,VRN", "", ""}, {1}};
        Tabs[2] = {"", {"PRN", "", ""}, {2}};
        Groups.resize(3);
        for (int i = 0; i < 3; ++i) {
            auto& g = Groups[std::size_t(i)];
            // Gives frm_FrameCheck0, frm_FrameCheck10 and frm_FrameCheck20 with the ids 900 to
            // 902. The tests ask the device for the callback state under these names, so the step
            // of ten must match there.
            g.GroupName = "frm_FrameCheck" + std::to_string(i * 10);
            g.TransID = g.CancelID = g.GroupID = 900 + i;
        }
        BuildTab(0, new QFormLayout(TabPage(0)),
                 {{.name = "ctx_txtTankHeight",
                   .kind = Ctl::Number,
                   .tag = "Sip-TankHeight_R",
                   .unitType = w::Length,
                   .into = height},
                  {.name = "ctx_txtSignalStrength",
                   .kind = Ctl::Number,
                   .tag = "Standard-SignalStrength",
                   .flags = kRowInput},
                  {.name = "ctx_chkBottomProj",
                   .kind = Ctl::Check,
                   .tag = "Sip-TankPresentation.Bottom_Projection",
                   .bit = 1}});
        BuildTab(1, new QFormLayout(TabPage(1)),
                 {{.name = "ctx_cboProdDC", .kind = Ctl::Combo, .tag = "Sip-ProductDielecRange"},
                  {.name = "ctx_txtVaporDC",
                   .kind = Ctl::Number,
                   .tag = "Sip-UpperProductDC",
                   .into = vaporDc}});
        // The tag is the one tab 0 reads successfully from a YSL, so what keeps this tab out is
        // its family list and not a register the device lacks.
        BuildTab(2, new QFormLayout(TabPage(2)),
                 {{.name = "ctx_txtGaugeOnly", .kind = Ctl::Number, .tag = "Sip-TankHeight_R"}});
    }
    std::vector<int> offlineReads;  // the tabs read off line, in order
    // Both are null before the constructor's body runs; the rows' `into` then fills them with the
    // built text boxes.
    w::ctx_GDXTextBox *height = nullptr, *vaporDc = nullptr;

protected:
    // The tab is logged before the base reads it, so the log holds the calls in order, repeats
    // included.
    void ReadOffline(int tab) override {
        offlineReads.push_back(tab);
        DevicePage::ReadOffline(tab);
    }
};

class PageFrame : public gdx_pages_test::GeneralPage {
protected:
    PageFrame() { version = "2B8"; }
    // A page that closed itself has already cleared the QPointer. One left open by a test is
    // deleted here, before the base fixture takes its own state down.
    void TearDown() override {
        if (frame) delete frame.data();
        GeneralPage::TearDown();
    }
    // The device must be started before the page is made and loaded. Callers wrap this in
    // ASSERT_NO_FATAL_FAILURE as well, because a fatal failure in here returns from this function
    // and not from the test.
    void OpenFrame(bool online) {
        ASSERT_NO_FATAL_FAILURE(StartShipped(type, version, online));
        frame = new ThreeTabPage;
        frame->Form_Load();
        frame->show();
    }
    QPointer<ThreeTabPage> frame;
};

TEST_F(PageFrame,
       OnLineEachShownTabHasOneGroupAndAReadStartAfterADisconnectRebuildsTheCurrentOnly) {
    // Both counts are taken before the page opens, so the comparison at the end shows that closing
    // gives back what opening added.
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    const std::int16_t deviceForms = Ctx().o_AppSettings->DeviceFormCount();
    ASSERT_NO_FATAL_FAILURE(OpenFrame(true));
    EXPECT_TRUE(frame->TabShown(0));
    EXPECT_TRUE(frame->TabShown(1));
    EXPECT_FALSE(frame->TabShown(2));
    EXPECT_TRUE(frame->Group(0).Created);
    EXPECT_TRUE(frame->Group(1).Created);
    EXPECT_FALSE(frame->Group(2).Created);
    // Both shown tabs have their group created, but callbacks run for the visible tab's group
    // alone; changing the tab moves them from group 0 to group 1.
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_FrameCheck0"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_FrameCheck10"));
    // The value arrives while events are processed, so the test waits for it instead of checking
    // once.
    EXPECT_TRUE(Until([&] { return frame->height->property("DeviceValue").toDouble() > 0; }));

    frame->tab_Form->setCurrentIndex(1);
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_FrameCheck0"));
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_FrameCheck10"));
    EXPECT_TRUE(Until([&] { return frame->vaporDc->property("DeviceValue").toDouble() >= 1; }));

    // A lost connection removes every group; the next read start rebuilds the shown tab's only.
    d->DeviceDisconnected();
    for (int g = 0; g < 3; ++g) EXPECT_FALSE(frame->Group(g).Created) << g;
    emit d->StartRead();
    EXPECT_FALSE(frame->Group(0).Created);
    EXPECT_TRUE(frame->Group(1).Created);
    EXPECT_FALSE(frame->Group(2).Created);
    EXPECT_TRUE(frame->offlineReads.empty());

    frame->close();
    // The page is not expected to be gone when close() returns; the counts below may be compared
    // once the QPointer is null.
    EXPECT_TRUE(Until([&] { return frame.isNull(); }));
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
    EXPECT_EQ(Ctx().o_AppSettings->DeviceFormCount(), deviceForms);
}

TEST_F(PageFrame, OffLineATabIsReadOnItsFirstVisitOnReadAndAfterAStore) {
    ASSERT_NO_FATAL_FAILURE(OpenFrame(false));
    EXPECT_EQ(frame->offlineReads, std::vector<int>{0});
    frame->tab_Form->setCurrentIndex(1);
    frame->tab_Form->setCurrentIndex(0);
    frame->tab_Form->setCurrentIndex(1);
    // Three tab changes add one entry: the returns to tab 0 and tab 1 find them already read.
    EXPECT_EQ(frame->offlineReads, (std::vector<int>{0, 1}));
    for (int g = 0; g < 3; ++g) EXPECT_FALSE(frame->Group(g).Created) << g;

    frame->cmd_Read_Click();
    // Read takes the current tab again although it was visited before, so a second 1 follows.
    EXPECT_EQ(frame->offlineReads, (std::vector<int>{0, 1, 1}));
    // A store kept for the off-line device shows what it now holds.
    Type(frame->vaporDc, "3.5");
    frame->cmd_Store_Click();
    EXPECT_EQ(frame->offlineReads, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(frame->vaporDc->property("DeviceValue").toDouble(), 3.5);
    // The gauge tab was never visited.
    EXPECT_FALSE(frame->Tab(2).Read);
}

}  // namespace
