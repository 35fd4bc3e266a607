// What the detection of either switch tool shows in its main window.
#pragma once

#include <string>

namespace switches {

class SwitchView {
public:
    virtual ~SwitchView() = default;
    virtual void AddStatus(const std::string& line) = 0;  // lstStatus
    virtual void ComLog(const std::string& line) = 0;     // frmComLog
    virtual void SetSwitchEnabled(bool on) = 0;           // cmdSwitch
    virtual void SwitchRequestChanged(bool on) = 0;       // chkSwitchToSensorBus
    virtual void FlashTraffic() = 0;                      // picTraffic white, Timer1
};

}  // namespace switches
