// Frm_SimulationMode: makes the active transmitter (KLT or VRN) simulate a distance, with or
// without its measurement and device-failure alarms, through the device command
// "Enable_Simulation_Mode"; updates and stops it, and stops it before it closes. It owns the
// device's SimulationMode flag. UI thread only.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdx/model/videvice.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXCheckBox;
class ctx_GDXLabel;
class ctx_GDXTextBox;
}  // namespace hv::widgetpack

namespace gdx::pages {

class Frm_SimulationMode : public QWidget {
    Q_OBJECT
public:
    explicit Frm_SimulationMode(QWidget* parent = nullptr);
    ~Frm_SimulationMode() override;

    // The load; a failure is shown, not thrown.
    void Form_Load();
    void cmd_Start_Click();
    void cmd_Stop_Click();
    void cmd_DevDisp_Click();
    void cmd_Help_Click();

    // The opener's main window: its caption and status-bar marks for the simulation (on or
    // off), and the device display brought up by cmd_DevDisp.
    std::function<void(bool simulating)> MarkMainWindow;
    std::function<void()> ShowDeviceDisplay;

    // The language key of the status word shown.
    const std::string& StatusKey() const { return m_statusKey; }

    hv::widgetpack::ctx_GDXTextBox* ctx_txtDistSimulated;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkEnableMeasAlarm;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkEnableDevFailAlarm;
    hv::widgetpack::ctx_GDXLabel* ctx_lblDistance;
    QPushButton* cmd_Start;
    QPushButton* cmd_Stop;
    QLabel* lbl_Status;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::int32_t fl_StartSimulation();
    std::int32_t fl_StopSimulation();
    void SetStatus(const char* key);
    void Critical(const char* key);
    void Marks(bool simulating);
    void Stopped();
    void ClearModified();
    void DeviceFormsClosed();
    // The closing question and stop: true when the dialog may close.
    bool Form_Unload();
    void Release();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::vector<std::string> m_StatusValues;
    std::string m_statusKey;
    std::vector<QMetaObject::Connection> m_deviceEvents;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_released = false;
    bool m_closingForDevice = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
