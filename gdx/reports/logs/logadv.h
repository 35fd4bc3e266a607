// frm_LogAdv: the modal dialog in which the user chooses the registers the register log records:
// the device description's standard or service set, or a custom list of up to 50 registers
// composed collection by collection. Only OK changes anything outside the dialog. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::logs {

class frm_LogAdv : public QDialog {
    Q_OBJECT
public:
    explicit frm_LogAdv(QWidget* parent = nullptr);
    ~frm_LogAdv() override;

    static constexpr int kMaxLogged = 50;

    void s_FilterRegisters();
    void cbo_StartRegPrefix_Click();
    void cmd_Log_Click();
    void cmd_All_Click();
    void cmd_UnLog_Click();
    void cmd_UnLogAll_Click();
    void cmd_OK_Click();
    // The text of the chosen set for the log window, once OK has accepted.
    const std::string& ChosenSetText() const { return m_chosenText; }

    QRadioButton *opt_Standard, *opt_Service, *opt_Custom, *opt_IReg, *opt_HReg;
    QComboBox* cbo_StartRegPrefix;
    QListWidget *lst_GroupRegs, *lst_LogRegs;
    QPushButton *cmd_Log, *cmd_All, *cmd_UnLog, *cmd_UnLogAll, *cmd_OK, *cmd_Cancel, *cmd_Help;

private:
    void Form_Load();
    std::string fc_Entry(const std::string& id) const;
    std::string fc_ChosenPrefix() const;
    bool fb_InCollection(const std::string& text, std::string* id) const;
    void s_MoveToLog(int row);
    void s_SetCustomEnabled(bool on);

    std::shared_ptr<cls_VIDevice> o_Device;
    std::int32_t l_RegisterSet = 0;
    bool b_HoldingRegs = false;
    bool b_CustomLoaded = false;
    std::vector<std::string> ca_StandardRegNames, ca_ServiceRegNames;
    // The units of the set shown, kept here until OK: Cancel leaves the log's lists alone.
    std::vector<std::string> ca_StandardRegUnits, ca_ServiceRegUnits;
    std::vector<std::string> ca_CustomRegNames, ca_CustomRegUnits, ca_GroupRegUnits;
    std::string m_chosenText;
    QGroupBox* fm_HIRegType;
};

}  // namespace gdx::logs

#pragma GCC visibility pop
