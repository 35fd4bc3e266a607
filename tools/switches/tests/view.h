// What a switch tool's window would show, recorded for the tests; a user who clicks the switch
// button as soon as it is offered; and a Qt core application for the message-pumping waits.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/switches/common/switch_view.h"

namespace switches_test {

class RecordingView : public switches::SwitchView {
public:
    std::vector<std::string> status, log;
    bool switchEnabled = false;
    bool switchRequest = false;
    int flashes = 0;
    std::function<void()> onOffered;                   // cmdSwitch became enabled
    std::function<void(const std::string&)> onStatus;  // after each status line

    void AddStatus(const std::string& line) override {
        status.push_back(line);
        if (onStatus) onStatus(line);
    }
    void ComLog(const std::string& line) override { log.push_back(line); }
    void SetSwitchEnabled(bool on) override {
        switchEnabled = on;
        // The click arrives as a window message, after the handler that offered it.
        if (on && onOffered) QTimer::singleShot(0, onOffered);
    }
    void SwitchRequestChanged(bool on) override { switchRequest = on; }
    void FlashTraffic() override { ++flashes; }

    bool HasStatus(const std::string& line) const {
        return std::find(status.begin(), status.end(), line) != status.end();
    }
};

// One per test process (each test runs in its own).
inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "switches_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace switches_test
