// trunkswitch's main window "Sensor Bus Switch" and its settings dialog.
#pragma once

#include <memory>
#include <string>

#include "tools/switches/common/com_selection.h"
#include "tools/switches/common/switch_window.h"
#include "tools/switches/trunkswitch/trunk_switch.h"

class QLineEdit;
class QRadioButton;

namespace trunkswitch {

// "Sensor Bus Settings": the mode frame above the port frame.
class frmComSelection : public switches::frmComSelection {
public:
    frmComSelection();
    // 14, 15 or 16.
    std::int16_t ChosenMode() const;

private:
    QRadioButton* optMode14_;
    QRadioButton* optMode15_;
};

class frmMain : public switches::SwitchWindow {
public:
    frmMain();
    ~frmMain() override;

    // Start-up steps 2 to 6 on the named port in the chosen mode: false (after the message
    // box) when the program must end.
    bool Start(const std::string& portName, std::int16_t portNumber, std::int16_t mode);
    TrunkSwitch* Switch() { return switch_.get(); }

    std::int16_t intSensorBusMode = -1;

private:
    void StartDetection() override { switch_->RunDetection(Ending()); }
    void SwitchClicked() override { switch_->RequestSwitch(); }
    void SwitchRequestToggled(bool on) override {
        if (switch_) switch_->SetSwitchRequest(on);
    }
    void PauseClicked() override {
        if (switch_) switch_->TogglePause();
    }
    void StopClicked() override {
        if (switch_) switch_->Stop();
    }
    void ClosePort() override {
        if (switch_) switch_->ClosePort();
    }

    std::unique_ptr<TrunkSwitch> switch_;
    QLineEdit* txtSensMode_;
};

}  // namespace trunkswitch
