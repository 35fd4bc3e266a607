// frm_TrimNearZone: trims the near zone of a guided-wave gauge or resets it to the factory
// settings, follows the device command status until the device is done and says whether it
// worked. Opened modally by the device-specific page and by the advanced guided-wave page.
// UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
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

class frm_TrimNearZone : public QDialog {
    Q_OBJECT
public:
    explicit frm_TrimNearZone(QWidget* owner = nullptr);

    // Loads the dialog for the active device and shows it modally.
    static void Run(QWidget* owner);

    void Form_Load();
    void cmd_OK_Click();
    void cmd_Cancel_Click();

    std::array<QRadioButton*, 2> opt_TNZType{};
    QLabel* lbl_NearZoneInfoText;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;

    // Status reads while the device trims: one every kPollInterval, in all at most kTrimBound
    // (the device's own time is about a minute); past it the trim counts as not done.
    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::chrono::seconds kTrimBound{180};
    static constexpr OneShotGroup kStatusGroup{"TNZ1", 3000};

private:
    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
};

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
