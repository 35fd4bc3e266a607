// The automatic settings of the Advanced pages on the demonstration's transmitters: a box that
// lets the device choose a group of settings itself, ticked and set back by the user, leaves
// the page without an unstored edit, and a Store then writes nothing into the device.
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <string>

#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/settings.h"
#include "gdx/pages/devicepage.h"
#include "gdx/shell/tests/road_fixture.h"
#include "testing/described_registers.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The demonstration's Ysolde, latest Vorn and Kelt on one HART line, as demo-setup.sh has them.
class RoadAutoSettings : public Road {
protected:
    static constexpr Transmitter kLine[] = {{"Tank1", "ysl", "0", "662316", "2B8", "ysl2B8.ini"},
                                            {"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini"},
                                            {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini"}};
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kLine);
    }
    // The simulator's answer for the transmitter at `index` of the line.
    std::string Sim(int index, const std::string& command) {
        return hart->Command("dev " + std::to_string(index) + " " + command);
    }
    // The page's entries marked as holding an unstored change, with what they hold.
    static std::vector<std::string> Unstored(QWidget* page) {
        std::vector<std::string> out;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->objectName().startsWith("ctx_") && gdx::binding::Reg(w).Modified() &&
                gdx::binding::Reg(w).Writable())
                out.push_back(w->objectName().toStdString() + "=" +
                              gdx::binding::Reg(w).ModifiedValue().toString().toStdString() +
                              " (device " +
                              gdx::binding::Reg(w).DeviceValue().toString().toStdString() + ")");
        return out;
    }
};

// Each automatic box of each family's Advanced page, cleared or ticked in the device: the user
// ticks it and sets it back, and every entry the box governs shows the device's value unmarked;
// a Store then leaves every holding register of the device as it was.
TEST_F(RoadAutoSettings, ABoxTickedAndSetBackLeavesTheDevicesSettingsAsTheyWere) {
    struct Row {
        int device;  // index into kLine and the simulator's line
        const char* box;
        int tab;
        bool ticked;  // in the device
        // A setting the box governs, the entry and register of the value in use, and whether
        // the setting's entry shows the value in use while the box is ticked.
        const char *setting, *used, *usedTag;
        bool mirrors;
    };
    static constexpr Row kRows[] = {
        {1, "ctx_chkUseAutoReferenceThresh", 0, false, "ctx_txtReferenceThreshHREG",
         "ctx_txtReferenceThreshIREG", "SysInfo-UsedReferenceThresh", false},
        {1, "ctx_chkUseAutoReferenceThresh", 0, true, "ctx_txtReferenceThreshHREG",
         "ctx_txtReferenceThreshIREG", "SysInfo-UsedReferenceThresh", false},
        {1, "ctx_chkUseAutoInterfaceThresh", 0, false, "ctx_txtInterfaceThreshHREG",
         "ctx_txtInterfaceThreshIREG", "SysInfo-UsedInterfaceThresh", false},
        {1, "ctx_chkUseAutoProbeEndThresh", 0, true, "ctx_txtProbeEndThreshHREG",
         "ctx_txtProbeEndThreshIREG", "SysInfo-UsedProbeEndThresh", false},
        {1, "ctx_chkUseAutoEchoTracking", 7, false, "ctx_txtEchoTimeoutHREG",
         "ctx_txtEchoTimeoutIREG", "SysInfo-UsedEchoTimeout", false},
        {1, "ctx_chkUseAutoEchoTracking", 7, true, "ctx_txtEchoTimeoutHREG",
         "ctx_txtEchoTimeoutIREG", "SysInfo-UsedEchoTimeout", false},
        {2, "ctx_chkUseExtraEcho", 0, false, "ctx_txtHRegEchoMaxUllage", "ctx_txtIRegEchoMaxUllage",
         "SysInfo-UsedExtraEchoMaxUllage", true},
        {0, "ctx_chkUseExtraEcho", 0, false, "ctx_txtHRegEchoMaxUllage", "ctx_txtIRegEchoMaxUllage",
         "SysInfo-UsedExtraEchoMaxUllage", true},
        {0, "ctx_chkUseExtraEcho", 0, true, "ctx_txtHRegEchoMaxUllage", "ctx_txtIRegEchoMaxUllage",
         "SysInfo-UsedExtraEchoMaxUllage", true},
        {0, "ctx_chkUseAutEmptyTnkHand", 0, false, "ctx_txtHRegEmptyTnkDetArea",
         "ctx_txtIRegEmptyTnkDetArea", "SysInfo-UsedEmptyTankDetectionArea", true},
        {0, "ctx_chkUseAutEchoTrack", 5, false, "ctx_txtHRegEchoTimeOut", "ctx_txtIRegEchoTimeOut",
         "SysInfo-UsedEchoTimeout", true},
        {0, "ctx_chkUseAdvAutEchoTrack", 5, false, "ctx_txtHRegFFTMatchThres",
         "ctx_txtIRegFFTMatchThres", "SysInfo-UsedFFT_MatchThresh", true},
        {0, "ctx_chkUseAutFilter", 6, false, "ctx_txtHRegDisFilFactor", "ctx_txtIRegDisFilFactor",
         "SysInfo-UsedDistFilterFactor", true},
    };
    // The values in use the device is set to, one a row: none of the settings' own.
    double inUseValue = 7;
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->text().contains("make this device the active device"))
            box->button(QMessageBox::Yes)->click();
    });
    window->resize(1280, 800);
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    int connected = -1;
    QPointer<gdx::pages::DevicePage> page;
    std::vector<hv::testing::DescribedRegister> holding;
    for (const Row& row : kRows) {
        const Transmitter& t = kLine[row.device];
        SCOPED_TRACE(std::string(t.name) + " " + row.box + (row.ticked ? " ticked" : " cleared"));
        if (connected != row.device) {
            if (page) {
                page->close();
                ASSERT_EQ(
                    Wait([&] { return !window->AdvancedPage() && !window->AdvancedGuidedPage(); }),
                    hv::forms::WaitResult::Done);
            }
            ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
            connected = row.device;
            Menu("Mnu_Advanced");
            QWidget* shown =
                window->AdvancedPage() ? window->AdvancedPage() : window->AdvancedGuidedPage();
            page = qobject_cast<gdx::pages::DevicePage*>(shown);
            ASSERT_TRUE(page);
            holding = hv::testing::DescribedHolding(hv::testing::BuildDir() / "shared" / t.file);
            ASSERT_FALSE(holding.empty());
        }
        auto* box = page->findChild<QWidget*>(row.box);
        ASSERT_TRUE(box);
        const int bit = 1 << gdx::binding::Get(box, "BitFieldEntryIndex").toInt();
        const auto ticked = [&] { return gdx::binding::Get(box, "CheckBoxValue").toBool(); };
        QCheckBox* tick = box->findChild<QCheckBox*>();
        page->SelectTab(row.tab);
        const auto& group = page->Group(page->Tab(row.tab).Groups.front());
        ASSERT_EQ(Wait([&] { return group.DataReceived; }), hv::forms::WaitResult::Done);
        // The device set to the row's state as the user sets it: the box clicked and stored.
        if (ticked() != row.ticked) {
            tick->click();
            page->cmd_Store->click();
            ASSERT_NO_FATAL_FAILURE(UntilIdle("setting the box"));
        }
        ASSERT_EQ(Wait([&] {
                      return group.DataReceived && ticked() == row.ticked && Unstored(page).empty();
                  }),
                  hv::forms::WaitResult::Done)
            << testing::PrintToString(Unstored(page));
        const std::string held = Sim(row.device, "value hreg Sip-AutoConfMeasFunc");
        ASSERT_EQ(held.rfind("ok ", 0), 0u) << held;
        ASSERT_EQ((std::atoi(held.c_str() + 3) & bit) != 0, row.ticked) << held;
        const auto image = [&] {
            return hv::testing::HoldingImage(
                holding, [&](const std::string& c) { return Sim(row.device, c); });
        };
        const hv::testing::RegisterImage before = image();
        QWidget *setting = page->findChild<QWidget*>(row.setting),
                *used = page->findChild<QWidget*>(row.used);
        ASSERT_TRUE(setting && used);
        const QVariant own = gdx::binding::Reg(setting).DeviceValue();
        const auto same = [](QWidget* w, const QVariant& v) {
            return gdx::BoundRegister::SameValue(gdx::binding::Reg(w).DeviceValue(), v);
        };
        // The device comes to use another value than its setting; where the setting's entry
        // shows it with the box ticked, it does so once the device's data come after the tick.
        const bool mirrored = row.mirrors && !row.ticked;
        const auto inUse = [&] {
            ASSERT_EQ(Sim(row.device, std::string("setvalue ireg ") + row.usedTag + " " +
                                          std::to_string(inUseValue++)),
                      "ok\n");
            EXPECT_EQ(
                Wait([&] {
                    return !same(used, own) &&
                           (!mirrored || same(setting, gdx::binding::Reg(used).DeviceValue()));
                }),
                hv::forms::WaitResult::Done)
                << row.used << " never showed the value in use";
        };
        if (!mirrored) {
            ASSERT_NO_FATAL_FAILURE(inUse());
        }
        tick->click();
        ASSERT_NE(gdx::binding::Get(box, "CheckBoxValue").toBool(), row.ticked);
        if (mirrored) {
            ASSERT_NO_FATAL_FAILURE(inUse());
        }
        tick->click();
        ASSERT_EQ(gdx::binding::Get(box, "CheckBoxValue").toBool(), row.ticked);
        EXPECT_EQ(Unstored(page), std::vector<std::string>{});
        page->cmd_Store->click();
        ASSERT_NO_FATAL_FAILURE(UntilIdle("checking the store"));
        const hv::testing::RegisterImage after = image();
        for (const std::string& id : hv::testing::ChangedRegisters(before, after))
            ADD_FAILURE() << "the Store wrote " << id << ": " << after.at(id) << " over "
                          << before.at(id);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
