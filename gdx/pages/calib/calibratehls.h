// frm_CalibrateHLS: calibrates the reference reflector of a guided-wave gauge's high-level
// supervision, automatically or from a start distance the user enters, follows the device
// command status, and waits for the device to report the new reflector distance. Opened
// modally by the advanced guided-wave page, which shows the outcome. UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <chrono>
#include <memory>

#include "gdx/pages/calib/statusread.h"

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

class frm_CalibrateHLS : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { None, Completed, Failed };

    explicit frm_CalibrateHLS(QWidget* owner = nullptr);

    // Loads the dialog for the active device and shows it modally.
    static Outcome Run(QWidget* owner);

    void Form_Load();
    void cmd_CalibrateHLS_Click();
    void Command2_Click();
    void Command3_Click();
    void opt_Calibration_Click();
    void txt_StartDistance_Change();
    Outcome Result() const { return m_outcome; }

    QLabel* lbl_How;
    std::array<QRadioButton*, 2> opt_Calibration{};
    QLineEdit* txt_StartDistance;
    QLabel* lbl_Units;
    QLabel* lbl_HLSCalibrationInfoText;
    QPushButton* cmd_CalibrateHLS;
    QPushButton* Command2;
    QPushButton* Command3;

    // The device's working time is read every kPollInterval while it reports the command
    // running, at most kRunBound in all; then up to kDistanceReads reads for the new distance.
    std::chrono::milliseconds kPollInterval{2000}, kSettle{4000}, kDistanceInterval{1000},
        kStartPause{2000};
    std::chrono::seconds kRunBound{300};
    static constexpr int kDistanceReads = 11;
    static constexpr OneShotGroup kGroup{"HLS1", 3400};

private:
    void Fail(std::int32_t number, const std::string& why);

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    Outcome m_outcome = Outcome::None;
};

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
