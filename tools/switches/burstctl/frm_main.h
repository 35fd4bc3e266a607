// burstctl's main window "Burst Mode Switch".
#pragma once

#include <string>

#include "tools/switches/burstctl/burst_switch.h"
#include "tools/switches/common/switch_window.h"

namespace burstctl {

class frmMain : public switches::SwitchWindow {
public:
    frmMain();
    ~frmMain() override;

    // Start-up steps 2 to 7 on the named port: false (after the message box) when the program
    // must end.
    bool Start(const std::string& portName, std::int16_t portNumber);
    BurstSwitch& Switch() { return switch_; }

private:
    void StartDetection() override { switch_.RunDetection(Ending()); }
    void SwitchClicked() override { switch_.RequestSwitch(); }
    void SwitchRequestToggled(bool on) override { switch_.SetSwitchRequest(on); }
    void PauseClicked() override { switch_.TogglePause(); }
    void StopClicked() override { switch_.Stop(); }
    void ClosePort() override { switch_.ClosePort(); }

    BurstSwitch switch_{*this};
};

}  // namespace burstctl
