// The service-mode dialogs: Frm_ServicePass turns service mode on with the service password,
// Frm_ChangePassword changes the password and stores it at once. The main window shows them
// modally and takes the menu caption and information messages from their signals. After three
// wrong passwords in a run, each further attempt waits longer (PasswordThrottle).
#pragma once

#include <QString>

#include "platform/forms/dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace gdx {

class Frm_ServicePass : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_ServicePass(QWidget* owner = nullptr);

signals:
    void ServiceMenuCaption(const QString& caption);
    void InfoMessage(const QString& text);

private:
    void Cmd_Submit_Click();
    void Cmd_Close_Click();

    QLabel* Lbl_Password;
    QLineEdit* Txt_Password;
    QPushButton* Cmd_Submit;
    QPushButton* Cmd_Close;
    QPushButton* cmd_Help;
};

class Frm_ChangePassword : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_ChangePassword(QWidget* owner = nullptr);

signals:
    void InfoMessage(const QString& text);

private:
    void Cmd_OK_Click();

    QLineEdit* Txt_OldServicePassword;
    QLineEdit* Txt_NewServicePassword;
    QLineEdit* Txt_NewServicePassword2;
    QPushButton* Cmd_OK;
    QPushButton* Cmd_Cancel;
    QPushButton* Cmd_Help;
};

// Holds the submit controls disabled while the throttle asks for a wait.
void HoldForThrottle(QWidget* a, QWidget* b);

}  // namespace gdx
