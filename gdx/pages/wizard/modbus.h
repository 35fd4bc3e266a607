// Frm_Modbus: the Modbus interface page of a VRN or KLT transmitter reached over HART. The
// device takes its Modbus serial settings from a text in its HART message ("PRN A246 B9600 PN
// S1", padded to 32 characters); the page decodes that text into protocol, address, baud rate,
// data bits, parity and stop bits, composes it again from them (parameter mode) or lets the
// user edit it (message mode), and on OK writes it to the message register, reports the
// session's ModbusSetupComplete and closes. One read group "MDBS0". Modal; UI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/pages/wizard/modbusmessage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

// The page's fixed read-group number (transaction, cancel and group id).
inline constexpr std::int32_t kModbusGroupId = 2520;

class Frm_Modbus : public QDialog {
    Q_OBJECT
public:
    explicit Frm_Modbus(QWidget* parent = nullptr);
    ~Frm_Modbus() override;

    void Form_Load();
    void Form_Activate();
    void cmd_Store_Click();
    void cmd_Close_Click();
    void cmd_Help_Click();
    // The mode of the option buttons applied to the fields.
    void opt_Modbus_Click();
    void cbo_Field_Click(QComboBox* field);
    void cbo_ModbusProtocol_Click();
    void txt_Address_Change();
    // The GotFocus of a parameter field: its changes count from now on.
    void ParameterFocus() { b_SuppressEvents = false; }

    QLabel* lbl_Help;
    std::array<QRadioButton*, 2> opt_Modbus;
    QComboBox* cbo_ModbusProtocol;
    QLineEdit* txt_Address;
    QComboBox* cbo_BaudRate;
    QComboBox* cbo_DataBits;
    QComboBox* cbo_Parity;
    QComboBox* cbo_StopBits;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtMessage;
    QPushButton* cmd_Store;
    QPushButton* cmd_Close;
    QPushButton* cmd_Help;
    QPushButton* cmd_Read;

    bool b_SuppressEvents = false;
    bool b_AddressValid = false;
    ModbusSettings Ref;  // the reference values

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void s_ComposeMessage();
    void s_SetDefaults();
    void s_RemoveReadGroup();
    void s_SetTabOrder();
    void ApplyDecode();
    void DataBitsByProtocol();
    void Colour(QWidget* field, bool differs);
    ModbusSettings Fields() const;
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    binding::SmartControlGroup t_ModbusGroup;
    std::vector<QMetaObject::Connection> m_events;
    bool m_counted = false;
    bool m_unloaded = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
