// trunkswitch: switches a transmitter's service port from sensor-bus traffic to a Modbus or
// reprogramming mode and verifies it by Report Slave ID.
#include <QApplication>
#include <QTimer>

#include "platform/forms/placement.h"
#include "tools/switches/trunkswitch/frm_main.h"
#include "tools/switches/trunkswitch/texts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    hv::forms::PlaceNewWindows();
    app.setApplicationName(trunkswitch::texts::kTitle);
    trunkswitch::frmComSelection selection;
    selection.exec();
    const std::int16_t mode = selection.ChosenMode();
    const std::int16_t port = selection.ChosenPort();
    const std::string name = selection.ChosenPortName();
    trunkswitch::frmMain main;
    bool started = false;
    // Started from the event loop, so that the detection loop inside the Click of
    // chkStartDetection runs under it and closing the window ends the program.
    QTimer::singleShot(0, &main, [&] {
        started = main.Start(name, port, mode);
        if (!started) app.quit();
    });
    app.exec();
    return started ? 0 : 1;
}
