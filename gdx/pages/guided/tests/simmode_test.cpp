// The simulation dialog on the simulated guided-wave transmitter: what start, update and stop
// send to its command registers, the closing rules, write protection and a refused distance.
#include <QCheckBox>
#include <QDir>

#include <cstring>

#include "controls/widgetpack/checkbox.h"
#include "gdx/core/language.h"
#include "gdx/pages/guided/simmode.h"
#include "gdx/pages/guided/tests/guided_fixture.h"
#include "testing/layout_check.h"

namespace gdx_guided_test {
namespace {

using gdx::pages::Frm_SimulationMode;

double Bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return double(u);
}

class SimulationMode : public GuidedDevice {
protected:
    void TearDown() override {
        if (dlg) {
            d->SimulationMode = false;
            delete dlg.data();
        }
        GuidedDevice::TearDown();
    }
    void Open() {
        dlg = new Frm_SimulationMode;
        dlg->MarkMainWindow = [this](bool on) { marks.push_back(on); };
        dlg->Form_Load();
        dlg->show();
    }
    static void Tick(hv::widgetpack::ctx_GDXCheckBox* box, bool on) {
        if (box->CheckBoxValue() == on) return;
        QCheckBox* c = box->findChild<QCheckBox*>();
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(4, c->height() / 2));
    }
    void Alarms(bool measurement, bool failure) {
        Tick(dlg->ctx_chkEnableMeasAlarm, measurement);
        Tick(dlg->ctx_chkEnableDevFailAlarm, failure);
    }
    // The device command's words reach the simulator's registers.
    bool Sent(const std::vector<double>& words) {
        return Until([&] { return Commands() == words; });
    }
    QPointer<Frm_SimulationMode> dlg;
    std::vector<bool> marks;
};

TEST_F(SimulationMode, StartUpdateAndStopReachTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SimulationMode = true;  // left from earlier work: the dialog starts from live values
    Open();
    EXPECT_FALSE(d->SimulationMode);
    EXPECT_EQ(dlg->StatusKey(), "APPID_FRMSIMMODE_LIVEVAL");
    // The warning box takes its text from its language key.
    EXPECT_EQ(dlg->findChild<QWidget*>("lbl_WarningMsg")->property("Caption").toString(),
              "APPID_FRMSIMULATIONMODE_WARNINGMSG");
    EXPECT_TRUE(dlg->cmd_Start->isEnabled());
    EXPECT_FALSE(dlg->cmd_Stop->isEnabled());

    // A start asks first: No sends nothing.
    Type(dlg->ctx_txtDistSimulated, "1500");
    const std::vector<double> before = Commands();
    dlg->cmd_Start_Click();
    EXPECT_EQ(questions.back(), "APPID_FRMSIMMODE_STARTSIM_CONFIRM");
    EXPECT_EQ(Commands(), before);
    EXPECT_FALSE(d->SimulationMode);

    answer = gdx::kAnswerYes;
    Alarms(true, false);
    dlg->cmd_Start_Click();
    EXPECT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), 3, Bits(1.5f)}));
    EXPECT_TRUE(d->SimulationMode);
    EXPECT_EQ(dlg->StatusKey(), "APPID_COMMON_SIMULATIONMODE");
    EXPECT_EQ(dlg->cmd_Start->text().toStdString(), "APPID_COMMON_UPDATE");
    EXPECT_TRUE(dlg->cmd_Stop->isEnabled());
    EXPECT_EQ(marks, std::vector<bool>{true});

    // Updates ask nothing and send the new distance with each alarm word.
    const struct {
        bool measurement, failure;
        double word;
    } words[] = {{false, false, 1}, {false, true, 5}, {true, true, 7}};
    Type(dlg->ctx_txtDistSimulated, "2000");
    for (const auto& w : words) {
        const std::size_t asked = questions.size();
        Alarms(w.measurement, w.failure);
        dlg->cmd_Start_Click();
        EXPECT_EQ(questions.size(), asked);
        EXPECT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), w.word, Bits(2.0f)}))
            << w.word;
    }
    EXPECT_EQ(DeviceValue(dlg, "ctx_txtDistSimulated").toDouble(), 2);  // m, as the device

    dlg->cmd_Stop_Click();
    EXPECT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), 0, 0}));
    EXPECT_FALSE(d->SimulationMode);
    EXPECT_FALSE(dlg->cmd_Stop->isEnabled());
    EXPECT_EQ(dlg->cmd_Start->text().toStdString(), "APPID_CMDSTART");
    EXPECT_EQ(dlg->StatusKey(), "APPID_FRMSIMMODE_LIVEVAL");
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
}

// The transmitter measures the simulated distance while the simulation runs and its own
// level again once it stops.
TEST_F(SimulationMode, TheTransmitterMeasuresTheSimulatedDistanceUntilStop) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("ramp 5 5 60");                                         // 5 m of the 20 m tank
    const auto level = [&] { return Value("ireg", "Standard-Level"); };  // 0.1 mm
    Open();
    answer = gdx::kAnswerYes;
    Type(dlg->ctx_txtDistSimulated, "4000");  // mm below the reference
    dlg->cmd_Start_Click();
    EXPECT_TRUE(Until([&] { return level() == 160000; })) << level();
    Type(dlg->ctx_txtDistSimulated, "12500");
    dlg->cmd_Start_Click();
    EXPECT_TRUE(Until([&] { return level() == 75000; })) << level();
    dlg->cmd_Stop_Click();
    EXPECT_TRUE(Until([&] { return level() == 50000; })) << level();
    // Only the start's question, no failure box.
    EXPECT_EQ(questions, std::vector<std::string>{"APPID_FRMSIMMODE_STARTSIM_CONFIRM"});
}

TEST_F(SimulationMode, ClosingWhileSimulatingStopsOnlyAfterYes) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    answer = gdx::kAnswerYes;
    Type(dlg->ctx_txtDistSimulated, "1000");
    dlg->cmd_Start_Click();
    ASSERT_TRUE(d->SimulationMode);
    ASSERT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), 1, Bits(1.0f)}));

    answer = gdx::kAnswerCancel;
    dlg->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(questions.back(), "APPID_FRMSIMMODE_STOPSIMUNLOAD_CONFIRM");
    EXPECT_TRUE(d->SimulationMode);
    EXPECT_EQ(Commands()[1], 1);  // still simulating

    answer = gdx::kAnswerYes;
    dlg->close();
    EXPECT_TRUE(Until([&] { return dlg.isNull(); }));
    EXPECT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), 0, 0}));
    EXPECT_FALSE(d->SimulationMode);
}

TEST_F(SimulationMode, DeviceFormsClosingStopsTheSimulation) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    answer = gdx::kAnswerYes;
    Type(dlg->ctx_txtDistSimulated, "1000");
    dlg->cmd_Start_Click();
    ASSERT_TRUE(d->SimulationMode);
    const std::size_t asked = questions.size();
    d->s_CloseDeviceForms();
    EXPECT_TRUE(Until([&] { return dlg.isNull(); }));
    EXPECT_EQ(questions.size(), asked);
    EXPECT_TRUE(Sent(std::vector<double>{double(Code("EnableSimulation")), 0, 0}));
    EXPECT_FALSE(d->SimulationMode);
    EXPECT_EQ(marks.back(), false);
}

TEST_F(SimulationMode, WriteProtectionAndARefusedDistance) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->DeviceReadOnly = true;
    Open();
    EXPECT_FALSE(dlg->cmd_Start->isEnabled());
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(dlg->cmd_Start->isEnabled());

    // A distance beyond the register's limit is refused with its range; nothing is sent.
    answer = gdx::kAnswerYes;
    const std::vector<double> before = Commands();
    Type(dlg->ctx_txtDistSimulated, "60000");
    ASSERT_TRUE(dlg->ctx_txtDistSimulated->InvalidEntry());
    dlg->cmd_Start_Click();
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions.back().find("50000"), std::string::npos) << questions.back();
    EXPECT_EQ(Commands(), before);
    EXPECT_FALSE(d->SimulationMode);
}

// The warning box, the frames and the buttons stand apart, each control whole in the texts the
// suite ships, before and during a simulation.
TEST_F(SimulationMode, ShowsEveryControlWholeAndApart) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const auto faults = [&] {
        dlg->grab().save(QDir::tempPath() + "/simmode.png");
        return (hv::testing::CutOffTexts(dlg) + hv::testing::ClippedControls(dlg) +
                hv::testing::SqueezedControls(dlg))
            .join("\n")
            .toStdString();
    };
    EXPECT_EQ(faults(), "");
    answer = gdx::kAnswerYes;
    Type(dlg->ctx_txtDistSimulated, "1000");
    dlg->cmd_Start_Click();
    ASSERT_TRUE(d->SimulationMode);
    EXPECT_EQ(faults(), "");
}

}  // namespace
}  // namespace gdx_guided_test
