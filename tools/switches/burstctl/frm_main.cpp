#include "tools/switches/burstctl/frm_main.h"
#include "tools/switches/burstctl/texts.h"

#include <QCheckBox>

namespace burstctl {

frmMain::frmMain() : SwitchWindow(texts::kTitle, texts::kTraffic, texts::kSwitchOff) {}

frmMain::~frmMain() {
    switch_.ClosePort();
}

bool frmMain::Start(const std::string& portName, std::int16_t portNumber) {
    // The FIFO check reads the Windows serial driver's settings, which this system's serial
    // driver does not have: it does not apply, and the window says so.
    AddStatus(texts::kNoFifoCheck + portName + texts::kNoFifoCheckWhy);
    ShowStartLabels(portNumber, portName, texts::kInformation);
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
