// frm_SensorBus, the connection through a gauge's sensor bus (the terminals of its display):
// the Modbus server switches the gauge to Modbus at address 246, the gauge found there is
// matched with the listed entries by unit identifier, and the entry it belongs to goes on line
// as the active device, marked as reached through the sensor bus until it is disconnected.
// While the switch runs, Close is Cancel: the wait ends on the switch's answer, on its bound
// (kDeviceAnswerTimeout), on Cancel or when the program ends.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "gdx/model/user.h"
#include "platform/forms/dialog.h"

class QLabel;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class frm_SensorBus : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit frm_SensorBus(QWidget* owner = nullptr);
    ~frm_SensorBus() override;

    // The chosen device node's text: name, " [ ", type name, two blanks, version, " ]".
    void s_SetTag(const std::string& c_DevTag);

    void cmd_Connect_Click();
    // Close, or Cancel while the connect runs.
    void Cmd_Close_Click();
    bool Connecting() const { return m_connecting; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // Steps 2 to 19 of the connect: true once the entry is on line through the sensor bus.
    bool Connect();
    // The steps, in order; false ends the connect where it is (told to the user), a failure
    // of the gauge throws its GdxError.
    bool ModbusServerReady();
    void FreeModbusLine();
    // The chosen entry made the active device, its pages closed: null when it cannot be.
    std::shared_ptr<cls_VIDevice> ActivateChosenEntry(std::int16_t& index);
    void RememberEntryLink(const cls_VIDevice& device);
    bool SwitchGauge(std::int16_t index, cls_VIDevice& device);
    bool IdentifyGauge(std::int16_t index, const cls_VIDevice& device);
    // The listed entry of the gauge found: the connection may move to it (index and device).
    bool MatchEntry(std::int16_t& index, std::shared_ptr<cls_VIDevice>& device);
    bool TakeGaugeVersion(std::int16_t index, cls_VIDevice& device);
    void GoOnline(std::int16_t index, cls_VIDevice& device);
    void ClearMarks(cls_VIDevice& device);
    void SetMarks(cls_VIDevice& device);
    void Disconnect(std::int16_t index, const cls_VIDevice& device);
    void Finish(bool connected);
    void Unload();

    QLabel *lbl_Settings, *lbl_Connect, *lbl_Complete;
    QPushButton *cmd_Settings, *cmd_Connect, *Cmd_Close, *cmd_Help;

    std::string m_DevTag;
    DeviceIdentity m_Identity;
    bool m_connecting = false;
    bool m_cancel = false;
    bool m_unloaded = false;
};

}  // namespace gdx

#pragma GCC visibility pop
