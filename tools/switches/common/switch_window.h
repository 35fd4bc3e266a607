// The main window both switch tools share: port and version labels, the traffic indicator,
// the status list, the switch, close, pause and stop buttons and the flag check boxes. The
// tool's detection is reached through the hooks; the window shows what it reports.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "platform/win/types.h"
#include "tools/switches/common/comlog.h"
#include "tools/switches/common/switch_view.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace switches {

class SwitchWindow : public QWidget, public SwitchView {
public:
    // caption: the window's; trafficCaption: Label1's; switchCaption: cmdSwitch's.
    SwitchWindow(const char* caption, const char* trafficCaption, const char* switchCaption);

    std::int16_t intComPort = -1;
    frmComLog& ComLogWindow() { return comLog_; }
    QListWidget* lstStatus() const { return lstStatus_; }
    QPushButton* cmdSwitch() const { return cmdSwitch_; }
    QCheckBox* chkStartDetection() const { return chkStartDetection_; }
    const bool* Ending() const { return &ending_; }

    // The detection hooks of the tool.
    virtual void StartDetection() = 0;
    virtual void SwitchClicked() = 0;
    virtual void SwitchRequestToggled(bool on) = 0;
    virtual void PauseClicked() = 0;
    virtual void StopClicked() = 0;
    virtual void ClosePort() = 0;

    void AddStatus(const std::string& line) override;
    void ComLog(const std::string& line) override;
    void SetSwitchEnabled(bool on) override;
    void SwitchRequestChanged(bool on) override;
    void FlashTraffic() override;

protected:
    // Labels, the version line, and the communication log shown beside the window.
    // port 0: another port than COM 1 or COM 2, shown by its name.
    void ShowStartLabels(std::int16_t port, const std::string& portName, const char* information);
    // The start-up failure box; the program then ends.
    void StartupFailed(DWORD error, const std::string& description);
    void closeEvent(QCloseEvent* event) override;
    QGridLayout* Grid() const { return grid_; }
    QPushButton* cmdClose() const { return cmdClose_; }

private:
    const char* caption_;
    frmComLog comLog_;
    bool ending_ = false;
    QGridLayout* grid_;
    QLabel* lblComPort_;
    QLabel* lblVersion_;
    QWidget* picTraffic_;
    QListWidget* lstStatus_;
    QPushButton* cmdSwitch_;
    QPushButton* cmdClose_;
    QPushButton* cmdPause_;
    QPushButton* cmdStop_;
    QCheckBox* chkStartDetection_;
    QCheckBox* chkSwitchToSensorBus_;
    QCheckBox* Check1_;
    QTimer Timer1_;
};

}  // namespace switches
