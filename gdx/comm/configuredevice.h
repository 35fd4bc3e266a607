// Dlg_ConfigureDevice: the stored name, address, protocol and version of the active device,
// changed in the device list and its configuration file (never in the device itself). The
// properties are stored first; the configuration file takes a new name only after that.
#pragma once

#include "platform/forms/dialog.h"

class QComboBox;
class QLineEdit;

namespace gdx {

class Dlg_ConfigureDevice : public hv::forms::FormDialog {
public:
    explicit Dlg_ConfigureDevice(QWidget* owner = nullptr);

private:
    void Form_Load();
    void cmd_Configure_Click();
    int Box(const char* text, const char* title, int style);

    QLineEdit *txt_DeviceType, *Txt_DeviceLogicalName, *txt_DeviceAddress;
    QComboBox *cbo_DeviceVersion, *cbo_DeviceProtocol;
};

}  // namespace gdx
