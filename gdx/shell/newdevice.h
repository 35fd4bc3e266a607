// Frm_NewDevice, the choice between searching for a connected device and creating one off
// line, and Frm_DevInfo, which creates the off-line device from a type, a version, a name and a
// protocol. UI thread only.
#pragma once

#include "platform/forms/dialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;

class Frm_NewDevice : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_NewDevice(Mdi_GDX* main);
    void Cmd_Ok_Click();

private:
    Mdi_GDX* m_main;
    QRadioButton *Opt_Search, *Opt_Offline;
};

class Frm_DevInfo : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_DevInfo(QWidget* owner = nullptr);
    void LoadVersions(std::int16_t i_DeviceIndex);
    void Cmd_OK_Click();

private:
    QComboBox *Ctx_DevType, *Ctx_DevVersion, *Ctx_Protocol;
    QLineEdit* Txt_DeviceLogicalName;
    QPlainTextEdit* Txt_Information;
};

}  // namespace gdx

#pragma GCC visibility pop
