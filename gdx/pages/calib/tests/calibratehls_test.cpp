// The high-level-supervision calibration end to end: the command is checked in the simulated
// transmitter's command registers; its status and the reflector distance are set in its input
// registers while the dialog waits.
#include "gdx/pages/calib/calibratehls.h"

#include <QTimer>

#include "gdx/core/settings.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::Ctx;
using gdx::pages::calib::frm_CalibrateHLS;
using gdx_guided_test::GuidedPage;
using Outcome = frm_CalibrateHLS::Outcome;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class CalibrateHLS : public GuidedPage {
protected:
    // Zeroing the command registers keeps the poll in Calibrate from taking an old code for a new
    // command. The reflector distance starts at 1.0 and the status at 0, no command running; tests
    // change either before or during the dialog.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartVorn());
        d->CapabilityHLS = true;
        Ctx().o_AppSettings->s_SetUnits(0, 1);
        ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
        SetValue("ireg", "HLSInfo-RRCalibDist", 1.0);
        SetValue("ireg", "SysInfo-DeviceCommandStatus", 0);
    }
    // Calibrate on a fresh dialog; `whileSent` runs once when the command has arrived.
    Outcome Calibrate(bool fromDistance, const QString& text,
                      const std::function<void()>& whileSent = {}) {
        frm_CalibrateHLS dialog;
        dialog.Form_Load();
        dialog.kPollInterval = dialog.kSettle = dialog.kDistanceInterval = dialog.kStartPause =
            std::chrono::milliseconds(100);
        dialog.opt_Calibration[fromDistance ? 0 : 1]->setChecked(true);
        dialog.txt_StartDistance->setText(text);
        dialog.show();
        // The click below returns only when the calibration has ended, so this timer, firing while
        // the dialog processes events, is what lets a test act as the device in between.
        QTimer poll;
        bool seen = false;
        const LONG code = Code("CalibrateHLSReferenceReflector");
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The code stays in the registers after it is seen; without the flag whileSent would
            // run again on every tick.
            if (seen || CommandRegisters()[0] != code) return;
            seen = true;
            if (whileSent) whileSent();
        });
        poll.start(50);
        dialog.cmd_CalibrateHLS_Click();
        return dialog.Result();
    }
};

TEST_F(CalibrateHLS, AnAutomaticCalibrationEndsWithTheNewDistance) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Set before the command is sent, so that the dialog finds it running and has to wait.
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    const Outcome o = Calibrate(false, "7", [&] {
        QTimer::singleShot(600, [&] {
            // The distance is written before the running bit is cleared: a dialog that sees the
            // command done must already find the new value.
            SetValue("ireg", "HLSInfo-RRCalibDist", 2.5);
            SetValue("ireg", "SysInfo-DeviceCommandStatus", 0);
        });
    });
    EXPECT_EQ(o, Outcome::Completed);
    // The zeros after the code show that the typed 7 is not sent when the automatic option is
    // chosen.
    EXPECT_EQ(CommandRegisters(),
              (std::vector<LONG>{Code("CalibrateHLSReferenceReflector"), 0, 0}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Has(questions, "APPID_FRMHLSWIZARD_CALIBDIST2.5 m")) << questions[0];
    EXPECT_TRUE(Has(info, "APPID_FRMADVANCEDGUIDED_HLS_COMPLETED"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CalibrateHLS, NoNewDistanceOrAFailedCommandIsNoCalibration) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A device that keeps its reflector distance as it was: not calibrated.
    SetValue("ireg", "HLSInfo-RRCalibDist", 0.5);
    EXPECT_EQ(Calibrate(false, "0"), Outcome::Failed);
    EXPECT_FALSE(Has(info, "APPID_FRMADVANCEDGUIDED_HLS_COMPLETED"));
    EXPECT_TRUE(Has(info, "APPID_FRMADVANCEDGUIDED_HLS_FAILED"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_FRMHLS_NONEWDISTANCE")) << boxes[0];
    // Bit 2 at the end of the command.
    boxes.clear();
    // 4 has bit 0 clear and bit 2 set: the command counts as ended at once, and as failed. The
    // boxes were emptied above so that the count covers this run only.
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 4);
    EXPECT_EQ(Calibrate(false, "0"), Outcome::Failed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_FRMADVANCEDGUIDED_HLSCALIBFAILED")) << boxes[0];
}

// Text that is no number is refused before anything is sent, hence the registers still at zero and
// the outcome None.
TEST_F(CalibrateHLS, AStartDistanceMustBeANumberAndGoesInMetres) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Calibrate(true, "abc"), Outcome::None);
    EXPECT_TRUE(Has(questions, "APPID_FRMHLSWIZARD_NONNUMDIST"));
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    // Millimetres: 2500 goes as 2.5 m.
    Ctx().o_AppSettings->s_SetUnits(0, 0);
    // The outcome is not looked at here, only what was sent; the changed distance gives the dialog
    // a result to end on.
    Calibrate(true, "2500", [&] { SetValue("ireg", "HLSInfo-RRCalibDist", 2.5); });
    const std::vector<LONG> sent = CommandRegisters();
    EXPECT_EQ(sent[0], Code("CalibrateHLSReferenceReflector"));
    float metres = 0;
    // The distance travels as the bit pattern of a float, so the bits are copied, not converted:
    // 2.5 is 0x40200000, which as an integer would read 1075838976.
    std::memcpy(&metres, &sent[1], sizeof metres);
    EXPECT_FLOAT_EQ(metres, 2.5f);
}

}  // namespace
