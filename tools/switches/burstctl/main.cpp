// burstctl: finds a HART transmitter in burst mode on a serial port and switches burst mode off.
#include <QApplication>
#include <QTimer>

#include "platform/forms/placement.h"
#include "tools/switches/burstctl/frm_main.h"
#include "tools/switches/burstctl/texts.h"
#include "tools/switches/common/com_selection.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    hv::forms::PlaceNewWindows();
    app.setApplicationName(burstctl::texts::kTitle);
    switches::frmComSelection selection(burstctl::texts::kComPortSettings);
    selection.exec();
    const std::int16_t port = selection.ChosenPort();
    const std::string name = selection.ChosenPortName();
    burstctl::frmMain main;
    bool started = false;
    // Started from the event loop, so that the detection loop inside the Click of
    // chkStartDetection runs under it and closing the window ends the program.
    QTimer::singleShot(0, &main, [&] {
        started = main.Start(name, port);
        if (!started) app.quit();
    });
    app.exec();
    return started ? 0 : 1;
}
