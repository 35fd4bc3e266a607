// Frm_Lock: locks or unlocks the active device's configuration area (type 0) or factory area
// (type 1) with the device password. The area's state comes from the device object and
// follows a command the device accepted. UI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class Frm_Lock : public QDialog {
    Q_OBJECT
public:
    explicit Frm_Lock(QWidget* owner = nullptr);
    void s_Init(std::int32_t l_PwdType);

    QLabel* Lbl_State;
    QLabel* pic_Lock;  // "Lock" (a closed padlock) when OK locks, "Unlock" (open) when it unlocks
    QLabel* Lbl_Password;  // the prompt: to lock or to unlock
    QLineEdit* Txt_Password;
    QPushButton* Cmd_Lock;
    QPushButton* Cmd_Close;
    QPushButton* Cmd_Help;

    // The password the device is given: digits only, at most 6; else the reason's text key.
    static const char* PasswordFault(const std::string& password);
    // The padlock the dialog shows, closed or with its shackle raised out of the body.
    static QPixmap Padlock(bool closed);

private:
    bool Locked() const;
    void ShowState();
    void Cmd_Lock_Click();

    std::int32_t m_type = 0;
};

}  // namespace gdx

#pragma GCC visibility pop
