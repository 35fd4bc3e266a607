// Frm_CommSettings, the communication preferences: one tab per channel (0 Modbus, 1 HART,
// 2 FF) over the servers' channel properties at linkhub. Ticking a tab's box reloads it from
// the channel; Apply saves the tab on show, OK every tab, unticked ones first. A save is all or
// nothing: when a write fails, every property the save wrote is put back.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "platform/forms/dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace gdx {

class Frm_CommSettings : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_CommSettings(QWidget* owner = nullptr);

    // Fills the lists of tab i_TabIndex and shows its channel's properties.
    void LoadCommParams(std::int16_t i_TabIndex);
    // Saves one tab: 0 saved, -1 stopped before writing, else the error shown to the user.
    std::int32_t s_SaveChanges(std::int16_t p);

protected:
    void done(int r) override;

private:
    struct Tab {
        QCheckBox* enable;
        QPushButton* def;
        QPushButton* advanced;
        QGroupBox* advancedFrame;
        QLabel* noServer;
    };

    QGroupBox* TabControls(Tab& t, const std::array<const char*, 6>& names);
    static QWidget* TabPage(QWidget* page, const Tab& t, QWidget* port);
    QWidget* BuildModbusTab();
    QWidget* BuildHartTab();
    QWidget* BuildFFTab();
    void Form_Load();
    void EnableClick(int tab);
    void AdvancedClick(int tab);
    void DefaultClick(int tab);
    void ModbusModemClick();
    void FFModemClick();
    void ShowQueryLength();
    void s_SetCommTabOrder();
    void Cmd_Apply_Click();
    void cmd_OK_Click();
    void s_GetFFModemAndPortIndex(const std::string& c_CommDevice, std::int32_t& modem,
                                  std::int32_t& port);
    std::string s_CalcFFCommDevice();
    std::int16_t ServerSlot(int tab) const;
    std::string ServerName(int tab) const;
    std::string ProtocolName(int tab) const;
    bool Complete(int tab);
    bool InRange(int tab);
    void WriteTab(int tab, const std::string& server, const std::string& port,
                  class ChannelWrites& writes);
    std::int32_t Ask(const std::string& text, const std::string& title, int style);

    QTabWidget* Tab_CommSettings;
    std::array<Tab, 3> m_tabs{};
    QComboBox *Ctx_mbModem, *Ctx_mbPorts, *Ctx_mbBaudRates, *Ctx_mbHandshake, *Ctx_mbStopbits,
        *Ctx_mbParity;
    QLineEdit *Txt_mbTimeout, *txt_mbRetries;
    QLabel* Lbl_mbHandshake;
    QComboBox *Ctx_hModem, *Ctx_hPorts, *Ctx_hBaudRates, *Ctx_hHandshake, *Ctx_hStopbits,
        *Ctx_hParity, *ctx_hPrimary;
    QLineEdit *Txt_hTimeOut, *Txt_hRetries, *Txt_hPreamble;
    QSlider* sld_hQueryLength;
    QLabel* lbl_hCurQueryLength;
    QComboBox *ctx_FFModem, *ctx_FFPorts;
    QLineEdit *txt_FFPortName, *Txt_FFRetries;
    std::array<bool, 3> ba_ProtocolEnabled{};
    std::array<bool, 3> m_advanced{};
};

}  // namespace gdx
