#include "tools/switches/burstctl/frm_main.h"

#include <QCheckBox>

namespace burstctl {

frmMain::frmMain()
    : SwitchWindow("Burst Mode Switch", "Burst Mode Traffic:", "Switch Off Burst Mode") {}

frmMain::~frmMain() {
    switch_.ClosePort();
}

bool frmMain::Start(const std::string& portName, std::int16_t portNumber) {
    // The FIFO check reads the Windows serial driver's settings, which this system's serial
    // driver does not have: it does not apply, and the window says so.
    AddStatus("The serial FIFO check does not apply to " + portName +
              ": its buffers are no setting of this system's serial driver.");
    ShowStartLabels(portNumber, portName, "Switches a HART transmitter out of burst mode.");
    std::string why;
    if (const DWORD r = switch_.OpenPort(portName, &why); r != 0) {
        StartupFailed(r, why);
        return false;
    }
    show();
    chkStartDetection()->setChecked(true);
    return true;
}

}  // namespace burstctl
