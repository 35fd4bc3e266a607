// What gdx says of versions on the user's road: the HART revision each transmitter of the
// demonstration's line answers, and the About box's product and program versions.
#include <cstdio>
#include <cstdlib>
#include <map>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include "controls/widgetpack/checkbox.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/model/connect.h"
#include "gdx/model/user.h"
#include "gdx/pages/general.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/shell/about.h"
#include "gdx/shell/tests/road_fixture.h"
#include "platform/win/paths.h"
#include "testing/layout_check.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The demonstration's HART line: the Ysolde, the two Vorns and the Kelt at the versions
// demo-setup.sh gives them, each answering the revision its family speaks there.
class RoadRevisions : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kLine);
    }
    struct Transmitter {
        const char *name, *type, *address, *unit, *version, *file;
        const char* shown;  // the protocol field of the General page
    };
    static constexpr Transmitter kLine[] = {
        {"Tank1", "ysl", "0", "662316", "2B8", "ysl2B8.ini", "HART (rev 5)"},
        {"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini", "HART (rev 7)"},
        {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini", "HART (rev 7)"},
        {"Tank6", "vrn", "3", "662319", "2A0", "vrn2A0.ini", "HART (rev 5)"}};
    // A tab of the Advanced page of the connected transmitter (its Vapor Compensation tab
    // unless told), in a main window of the screen's size.
    void OpenVapourTab(const QString& device, QPointer<gdx::pages::Frm_AdvancedGuided>& page,
                       int tab = 4) {
        for (const Transmitter& t : kLine)
            Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
        StartAtPageSize();
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        Menu("Mnu_Advanced");
        page = qobject_cast<gdx::pages::Frm_AdvancedGuided*>(window->AdvancedGuidedPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->tab_Form->isTabVisible(tab));
        page->tab_Form->setCurrentIndex(tab);
    }
};

// Connected in an order in which each device follows one of the other revision, every
// transmitter's General page names the revision that device answers.
TEST_F(RoadRevisions, TheGeneralPageNamesTheRevisionEachTransmitterAnswers) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    for (const int k : {0, 2, 3, 1}) {
        const Transmitter& t = kLine[k];
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
        Menu("Mnu_General");
        QPointer<QWidget> page = window->GeneralPage();
        ASSERT_TRUE(page);
        auto* protocol = page->findChild<QLineEdit*>("txt_Protocol");
        ASSERT_TRUE(protocol);
        EXPECT_EQ(protocol->text().toStdString(), t.shown);
        page->close();
        ASSERT_EQ(Wait([&] { return !window->GeneralPage(); }), hv::forms::WaitResult::Done);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The line's revision is whatever device answered an identification last, and the server also
// identifies by itself (typing another device's items): the latest Vorn, connected after the
// older one and checked while the line still speaks the older one's revision, names its own.
TEST_F(RoadRevisions, TheLatestVornNamesItsOwnRevisionWhileTheLineSpeaksTheOlderOnes) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->text().contains("make this device the active device"))
            box->button(QMessageBox::Yes)->click();
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank6")) << testing::PrintToString(Boxes());
    Menu("Mnu_General");
    ASSERT_TRUE(window->GeneralPage());
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    ASSERT_TRUE(
        SUCCEEDED(gdx::o_User().fl_SetChannelProperty("HART", "Version", hv::Variant(LONG(5)))));
    gdx::gfl_CheckDeviceLockAndOptions();
    const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->HartRevision(), 7);  // what the wizard shows
    if (QPointer<QWidget> old = window->GeneralPage()) {
        old->close();
        ASSERT_EQ(Wait([&] { return !window->GeneralPage(); }), hv::forms::WaitResult::Done);
    }
    Menu("Mnu_General");
    QPointer<QWidget> page = window->GeneralPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLineEdit*>("txt_Protocol")->text().toStdString(), "HART (rev 7)");
}

// On a HART 7 Vorn the burst command is chosen from its own list, which stands where the older
// revision's list stands: right under the caption "Burst command 1", not above it.
TEST_F(RoadRevisions, TheHart7BurstListStandsUnderItsCaption) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartAtPageSize();
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    Menu("Mnu_General");
    auto* page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
    ASSERT_TRUE(page);
    page->SelectTab(0);
    auto* list = page->findChild<QComboBox*>("cbo_BurstCmdNum1H7");
    auto* caption = page->findChild<QWidget*>("ctx_lblBurstModeCmdNo");
    ASSERT_TRUE(list && caption);
    ASSERT_EQ(Wait([&] { return list->isVisibleTo(page) && caption->isVisibleTo(page); }),
              hv::forms::WaitResult::Done);
    const QRect l = list->geometry(), c = caption->geometry();
    EXPECT_GE(l.top(), c.bottom()) << "list at " << l.top() << ", caption ends at " << c.bottom();
    EXPECT_LT(l.top() - c.bottom(), 2 * c.height());
    EXPECT_EQ(l.left(), c.left());
    Shot(page, "Tank3-general");
}

// The latest Vorn tells no thin-layer detection: the tank page's Environment tab, its advanced
// section open, shows the notice that says so whole within the window, as every text there.
TEST_F(RoadRevisions, TheTankPagesThinLayerNoticeStandsWholeOnTheLatestVorn) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartAtPageSize();
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    Menu("Mnu_Tank");
    QPointer<gdx::pages::frm_TankGuided> page =
        qobject_cast<gdx::pages::frm_TankGuided*>(window->TankGuided());
    ASSERT_TRUE(page);
    page->tab_Form->setCurrentIndex(2);
    if (!page->SectionOpen(2)) page->cmd_EnvironmentAdvanced_Click();
    auto* notice = page->findChild<QLabel*>("lbl_TLDNotSupported");
    ASSERT_TRUE(notice);
    ASSERT_EQ(Wait([&] { return notice->isVisible(); }, std::chrono::seconds(30)),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(notice->text().toStdString(), gdx::AppText("APPID_FRMTANKGUIDED_TLD_NOTSUPPORTED"));
    QCoreApplication::processEvents();
    Shot(page, "Tank3-environment");
    const QStringList faults =
        hv::testing::CutOffTexts(page->tab_Form) + hv::testing::ClippedControls(page->tab_Form);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The Advanced page's vapour compensation tab on the demonstration's Vorn at 2L0: the device
// says its configuration supports it, and the tab offers the calibration.
TEST_F(RoadRevisions, TheVapourCompensationTabOffersTheCalibrationOnTheLatestVorn) {
    QPointer<gdx::pages::Frm_AdvancedGuided> page;
    ASSERT_NO_FATAL_FAILURE(OpenVapourTab("Tank3", page));
    // The tab reads the device's support bit; an old simulated Vorn answered 0 here.
    EXPECT_EQ(
        Wait([&] { return page->ctx_chkVCSupported->CheckBoxValue(); }, std::chrono::seconds(30)),
        hv::forms::WaitResult::Done);
    EXPECT_TRUE(page->lbl_VCNotSupported->isHidden());
    EXPECT_TRUE(page->lbl_HLSNotInSoftware->isHidden());
    EXPECT_TRUE(page->cmd_CalibrateVC->isEnabled());
    Shot(page, "Tank3-vapour");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The same tab on the demonstration's older Vorn at 2A0, which has the option but whose
// software has neither the calibration nor the support bit: the tab says so in words naming
// the version, its commands stay off with that reason as their tip, also after a Read.
TEST_F(RoadRevisions, TheOlderVornsVapourTabSaysItsSoftwareLacksTheCalibration) {
    QPointer<gdx::pages::Frm_AdvancedGuided> page;
    ASSERT_NO_FATAL_FAILURE(OpenVapourTab("Tank6", page));
    const QString why = gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
        gdx::AppText("APPID_FRMADVGUIDED_VCNOTINSOFTWARE"), {"2A0", "2A2"}));
    const auto says = [&] {
        return page->lbl_VCNotSupported->isVisibleTo(page) &&
               page->lbl_VCNotSupported->text() == why;
    };
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "after a Read" : "at the first visit");
        if (read) page->findChild<QPushButton*>("cmd_Read")->click();
        ASSERT_EQ(Wait(says, std::chrono::seconds(30)), hv::forms::WaitResult::Done)
            << page->lbl_VCNotSupported->text().toStdString();
        for (QPushButton* command : {page->cmd_CalibrateVC, page->cmd_ChangeMaxVaporDC}) {
            EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
            EXPECT_EQ(command->toolTip(), why) << command->objectName().toStdString();
        }
    }
    Shot(page, "Tank6-vapour");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The older Vorn has the level supervision's option, but its software has none of the tab's
// settings nor its two commands: the tab says so naming the versions, instead of a blank tab of
// greyed buttons, and neither command nor the reflector's frame stands under that note, also
// after a Read.
TEST_F(RoadRevisions, TheOlderVornsSupervisionTabSaysItsSoftwareLacksIt) {
    QPointer<gdx::pages::Frm_AdvancedGuided> page;
    ASSERT_NO_FATAL_FAILURE(OpenVapourTab("Tank6", page, 6));
    const QString why = gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
        gdx::AppText("APPID_FRMADVGUIDED_HLSNOTINSOFTWARE"), {"2A0", "2E0"}));
    EXPECT_TRUE(page->lbl_HLSNotInSoftware->isVisibleTo(page));
    EXPECT_EQ(page->lbl_HLSNotInSoftware->text(), why);
    page->findChild<QPushButton*>("cmd_Read")->click();
    for (QWidget* lacking :
         std::initializer_list<QWidget*>{page->cmd_CalibrateLevelSupervision, page->cmd_TestMode,
                                         page->fm_ReflectorMeasDetails})
        EXPECT_FALSE(lacking->isVisibleTo(page)) << lacking->objectName().toStdString();
    Shot(page, "Tank6-supervision");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// Every list of the latest Vorn's Advanced page stands beside a caption that says what it
// sets: on each tab, a shown label left of it on its row.
TEST_F(RoadRevisions, EveryListOfTheVornsAdvancedPageHasItsCaptionBesideIt) {
    QPointer<gdx::pages::Frm_AdvancedGuided> page;
    ASSERT_NO_FATAL_FAILURE(OpenVapourTab("Tank3", page, 0));
    int lists = 0;
    for (int tab = 0; tab < page->tab_Form->count(); ++tab) {
        if (!page->tab_Form->isTabVisible(tab)) continue;
        page->tab_Form->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        QWidget* shown = page->tab_Form->widget(tab);
        for (QComboBox* list : shown->findChildren<QComboBox*>()) {
            if (!list->isVisibleTo(shown)) continue;
            ++lists;
            const QRect at(list->mapTo(shown, QPoint()), list->size());
            SCOPED_TRACE(page->tab_Form->tabText(tab).toStdString() + ": " +
                         list->parentWidget()->objectName().toStdString());
            bool captioned = false;
            for (QLabel* label : shown->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(shown) || label->text().trimmed().isEmpty()) continue;
                const QRect l(label->mapTo(shown, QPoint()), label->size());
                captioned = captioned || (l.right() < at.left() && l.bottom() >= at.top() &&
                                          l.top() <= at.bottom());
            }
            EXPECT_TRUE(captioned);
        }
    }
    EXPECT_GT(lists, 0);
}

}  // namespace

namespace {

// The build's version as the suite writes versions: "1.2.3" reads 1.C3.
std::string SuiteVersion() {
    const std::string cmake = RoadRead(hv::testing::SourceDir() / "CMakeLists.txt");
    const size_t at = cmake.find(" VERSION ", cmake.find("project("));
    int major = 0, minor = 0, revision = 0;
    EXPECT_EQ(std::sscanf(cmake.c_str() + at, " VERSION %d.%d.%d", &major, &minor, &revision), 3);
    return std::to_string(major) + "." + char('A' + minor) + std::to_string(revision);
}

// The About box of the staged root names the build's version for the product and the
// description package, and the program file's version as the suite writes it, with its fixed
// build number; none is a raw dotted number.
TEST_F(Road, TheAboutBoxNamesTheBuildsVersions) {
    // This process stands for gdx: its program file in the root's program folder is gdx's.
    road_fs::create_symlink(root / "bin" / "gdx", root / "bin" / hv::ExecutablePath().filename());
    std::map<std::string, std::string> shown;
    StartGdx([&](QWidget* w) {
        auto* about = qobject_cast<gdx::Frm_About*>(w);
        if (!about) return;
        for (const char* name : {"Lbl_Version", "Lbl_IniVersion", "lbl_ExeVersion"})
            shown[name] = about->findChild<QLabel*>(name)->text().toStdString();
        about->grab().save(QString::fromStdString((root / "about.png").string()));
    });
    Menu("Mnu_AboutGDX");
    const std::string version = SuiteVersion();
    // A caption is followed by one colon, its own or the line's.
    const auto line = [](const char* key, const std::string& value) {
        std::string caption = gdx::AppText(key);
        if (!caption.empty() && caption.back() == ':') caption.pop_back();
        return caption + ": " + value;
    };
    EXPECT_EQ(shown["Lbl_Version"], line("APPID_COMMON_LBLVERSION", version));
    EXPECT_EQ(shown["Lbl_IniVersion"], line("APPID_FRMABOUT_LBLINIVERSION", version));
    EXPECT_EQ(shown["lbl_ExeVersion"], line("APPID_FRMABOUT_LBLEXEVERSION", version + " build 2"));
}

}  // namespace
