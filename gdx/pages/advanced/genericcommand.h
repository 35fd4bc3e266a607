// frm_GenericCommand: the service window that sends any named command of the active device's
// description ([Device_Capabilities]) with two typed arguments, written to the device's command
// registers. It keeps no read group and waits a fixed time after a send. UI thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

// One command definition: the key part of an item of [Device_Capabilities].
struct CommandDefinition {
    std::string code, arg1Default, arg1Type, arg2Default, arg2Type;
};
// The definition in the first key text that contains `name`; nothing when none does. A key
// text with fewer than six commas is an error (GdxError).
std::optional<CommandDefinition> FindCommandDefinition(const std::vector<std::string>& keys,
                                                       const std::string& name);
// Whether the text is a number in the locale's notation or "&H" and hexadecimal digits.
bool IsNumericText(const std::string& text, char decimal);
// The 32-bit word of an argument text of type "dword" or "float"; nothing for a text that does
// not convert (its report made).
std::optional<std::int32_t> StringToLong(const std::string& value, const std::string& type,
                                         char decimal);

class frm_GenericCommand : public QWidget {
    Q_OBJECT
public:
    explicit frm_GenericCommand(QWidget* parent = nullptr);
    ~frm_GenericCommand() override;

    void Form_Load();
    void tab_Form_Click();
    void cbo_CommandSelector_Click();
    void cmd_SendCommand_Click();
    void cmd_Help_Click();

    // How long a sent command is given before the next one, in milliseconds.
    static constexpr int kCommandPause = 3000;

    QTabWidget* tab_Form;
    QLabel* lbl_CommandName;
    QComboBox* cbo_CommandSelector;
    QLabel* lbl_Param1;
    QLineEdit* txt_Parameter1;
    QLabel* lbl_Param2;
    QLineEdit* txt_Parameter2;
    QLabel* lbl_Warning;
    QLabel* lbl_ctlWarningMsg;
    QPushButton* cmd_SendCommand;
    QPushButton* cmd_Help;
    QPushButton* cmd_Close;
    QLineEdit* txt_CommandNumber;

private:
    void s_FillCommandList();
    std::vector<std::string> CapabilityKeys();
    void ShowArgument(QLabel* label, QLineEdit* text, const char* key, const std::string& type,
                      const std::string& value);
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::vector<QMetaObject::Connection> m_deviceEvents;
    bool m_counted = false;
    bool m_closing = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
