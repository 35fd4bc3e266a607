// The expert settings page end to end, and the main window's commands of the guided-wave
// pages: loopgate with the simulated Vorn transmitter.
#include "gdx/pages/guidedadv/expertsetup.h"
#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"
#include "gdx/shell/mdi_gdx.h"
#include "testing/root.h"

namespace {

using gdx::Ctx;
using gdx::pages::Frm_ExpertSetup;
using gdx::pages::IsMarkedModified;
using gdx_guided_test::GuidedPage;

TEST_F(GuidedPage, PeakTrackingFollowsTheIntersectionBitsAndStoresTheChoice) {
    struct Case {
        const char* version;
        int items, shown;
    };
    version = "2G0";
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    // Both intersection bits set: level and interface from 2G0 on, else level.
    // The older device first: its store leaves the register as it was, so the next case reads
    // the value it sets whatever the server still holds.
    for (const Case c : {Case{"2E0", 2, 1}, Case{"2G0", 3, 2}}) {
        SCOPED_TRACE(c.version);
        d->SetDeviceVersion(c.version);
        SetValue("hreg", "Sip-TankPresentation", 32 + 64 + 1);
        auto* p = Open<Frm_ExpertSetup>();
        EXPECT_TRUE(p->cmd_Help->isHidden());
        EXPECT_EQ(p->cbo_PeakTracking->count(), c.items);
        p->tab_Form->setCurrentIndex(1);
        ASSERT_TRUE(Until([&] { return p->cbo_PeakTracking->isEnabled(); }));
        EXPECT_EQ(p->cbo_PeakTracking->currentIndex(), c.shown);
        EXPECT_EQ(p->PeakTrackingMode, c.shown);
        EXPECT_FALSE(IsMarkedModified(p->cbo_PeakTracking));

        // Level enables the offset and is marked until stored.
        p->cbo_PeakTracking->setCurrentIndex(1);
        EXPECT_TRUE(p->ctx_txtIntersectionPeakOffset->property("EnableControl").toBool());
        EXPECT_EQ(IsMarkedModified(p->cbo_PeakTracking), c.shown != 1);
        p->cbo_PeakTracking->setCurrentIndex(0);
        EXPECT_FALSE(p->ctx_txtIntersectionPeakOffset->property("EnableControl").toBool());
        p->cbo_PeakTracking->setCurrentIndex(1);
        p->cmd_Store_Click();
        // Only the intersection bits change; the older device's thin-layer bit is never written.
        EXPECT_EQ(Value("hreg", "Sip-TankPresentation"), c.items == 3 ? 33 : 97);

        // Write protection locks the choice; lifting it brings the marking back.
        p->cbo_PeakTracking->setCurrentIndex(0);
        d->DeviceReadOnly = true;
        d->s_SetControlReadOnly();
        EXPECT_TRUE(p->PeakTrackingLocked());
        EXPECT_FALSE(IsMarkedModified(p->cbo_PeakTracking));
        d->DeviceReadOnly = false;
        d->s_SetControlReadOnly();
        EXPECT_FALSE(p->PeakTrackingLocked());
        EXPECT_TRUE(IsMarkedModified(p->cbo_PeakTracking));
        delete p;
    }
}

// Each tab is captioned by what it holds, in the shipped texts: the near-zone notes stand on
// "Near Zone", the echo-tracking warning on "Echo Tracking".
TEST_F(GuidedPage, ExpertSetupTabsAreCaptionedByWhatTheyHold) {
    version = "2G0";
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    auto* p = Open<Frm_ExpertSetup>();
    const std::pair<QString, QLabel*> tabs[] = {{"Near Zone", p->lbl_NearZoneInfoText},
                                                {"Echo Tracking", p->lbl_ctlInfoText1}};
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(p->tab_Form->tabText(t), tabs[t].first);
        EXPECT_TRUE(p->tab_Form->widget(t)->isAncestorOf(tabs[t].second)) << t;
    }
    delete p;
}

TEST_F(GuidedPage, TheMainWindowOpensTheGuidedPagesOnlyWhereTheyBelong) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    auto window = std::make_unique<gdx::Mdi_GDX>();
    // The expert page needs service mode.
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_ExpertSetup");
    EXPECT_FALSE(window->ExpertSetupPage());
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_ExpertSetup");
    QPointer<QWidget> expert = window->ExpertSetupPage();
    ASSERT_TRUE(expert);
    EXPECT_TRUE(expert->inherits("gdx::pages::Frm_ExpertSetup"));
    window->MenuCommand("Mnu_ExpertSetup");
    EXPECT_EQ(window->ExpertSetupPage(), expert);

    window->ShowAdvancedGuided();
    QPointer<QWidget> advanced = window->AdvancedGuidedPage();
    ASSERT_TRUE(advanced);
    EXPECT_TRUE(advanced->inherits("gdx::pages::Frm_AdvancedGuided"));
    window->ShowAdvancedGuided();
    EXPECT_EQ(window->AdvancedGuidedPage(), advanced);
    advanced->close();
    expert->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(advanced.isNull());
    EXPECT_TRUE(expert.isNull());
    window.reset();
}

}  // namespace
