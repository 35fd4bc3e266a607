/*
 * Both dialogs check the typed service password and share one throttle in the application context,
 * so failures in one also delay the other and closing a dialog does not clear the wait. A wrong
 * entry is counted, the submit controls are disabled for the wait, and a message is shown; a right
 * one resets the throttle before anything else happens. Frm_ServicePass then sets the service-mode
 * flag, while Frm_ChangePassword replaces the password in the settings and writes them, putting
 * the old value back if writing fails. Exceptions derived from std::exception are reported in the
 * click handlers, and the dialog stays open.
 */
#include "gdx/core/ui/servicemode.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "platform/forms/dialog.h"

namespace gdx {
namespace {

QLineEdit* PasswordBox(hv::forms::FormDialog* form, const QString& name) {
    auto* t = form->Control<QLineEdit>(name);
    t->setEchoMode(QLineEdit::Password);
    return t;
}

// Takes language keys, not texts, with the message key before the title key. It blocks until the
// user closes the box, but timers keep running in its event loop.
void InfoBox(QWidget* owner, const char* textKey, const char* titleKey, QMessageBox::Icon icon) {
    QMessageBox box(icon, AppQ(titleKey), AppQ(textKey), QMessageBox::Ok, owner);
    box.setObjectName("InfoBox");
    box.exec();
}

void Report(const std::exception& e, const QString& form, const char* proc) {
    gs_ReportException(e, S(form), proc, false);
}

// A wrong entry counts; a further attempt waits as long as the throttle says.
void Wrong(QWidget* a, QWidget* b) {
    // Count first: HoldForThrottle reads the delay from the same throttle, and the delay must take
    // this failure into account.
    Ctx().ServicePasswordThrottle.Failed();
    HoldForThrottle(a, b);
}

}  // namespace

// Disables both widgets and lets a single-shot timer enable them again. With no wait due it
// returns without touching them, so it can be called whenever a dialog opens. The timer is bound
// to a and does not fire once a is destroyed; the QPointers cover a widget that is deleted while
// the wait runs.
void HoldForThrottle(QWidget* a, QWidget* b) {
    const auto wait = Ctx().ServicePasswordThrottle.DelayBeforeNextAttempt();
    if (wait.count() <= 0) return;
    a->setEnabled(false);
    b->setEnabled(false);
    QPointer<QWidget> pa(a), pb(b);
    QTimer::singleShot(wait, a, [pa, pb] {
        if (pa) pa->setEnabled(true);
        if (pb) pb->setEnabled(true);
    });
}

Frm_ServicePass::Frm_ServicePass(QWidget* owner)
    : FormDialog("Frm_ServicePass", "APPID_COMMON_SERVICEPASSWORD", owner) {
    setWindowTitle("Enter Service Mode");
    Lbl_Password = Control<QLabel>("Lbl_Password", "APPID_COMMON_PASSWORD");
    Lbl_Password->setText("Password:");
    Txt_Password = PasswordBox(this, "Txt_Password");
    Cmd_Submit = Control<QPushButton>("Cmd_Submit", "APPID_FRMSERVICEPASSWORD_CMDSUBMIT");
    Cmd_Submit->setText("&Submit");
    Cmd_Close = Control<QPushButton>("Cmd_Close", "APPID_CMDCLOSE");
    Cmd_Close->setText("&Close");
    cmd_Help = Control<QPushButton>("cmd_Help", "APPID_COMMON_HELP");
    cmd_Help->setText("Help");
    // A line edit passes Return on to the dialog after returnPressed, and the dialog would then
    // click an auto-default button as well. Without this, one key press could submit twice.
    for (QPushButton* b : {Cmd_Submit, Cmd_Close, cmd_Help}) b->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Lbl_Password, 0, 0);
    grid->addWidget(Txt_Password, 0, 1, 1, 2);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {Cmd_Submit, Cmd_Close, cmd_Help}) row->addWidget(b);
    grid->addLayout(row, 1, 0, 1, 3);

    connect(Cmd_Submit, &QPushButton::clicked, this, [this] { Cmd_Submit_Click(); });
    connect(Txt_Password, &QLineEdit::returnPressed, this, [this] {
        if (Cmd_Submit->isEnabled()) Cmd_Submit_Click();
    });
    connect(Cmd_Close, &QPushButton::clicked, this, [this] { Cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this,
            [this] { gs_GetHelp(S("ScreenID_" + objectName())); });
    // A failure to load the texts is only reported; captions not yet replaced keep the English
    // wording set above, and the dialog remains usable.
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        Report(e, objectName(), "Form_Load");
    }
    hv::forms::FitWindowTitle(this);
    // A wait still due from an earlier dialog applies from the moment this one opens.
    HoldForThrottle(Cmd_Submit, Txt_Password);
}

void Frm_ServicePass::Cmd_Submit_Click() {
    try {
        if (!gfb_CheckServicePassword(S(Txt_Password->text()))) {
            // The hold starts before the message box, so the time the user spends reading the
            // message counts towards the wait.
            Wrong(Cmd_Submit, Txt_Password);
            InfoBox(this, "APPID_FRMSERVICEPASSWORD_INVALID_PASSWORD",
                    "APPID_COMMON_SERVICEPASSWORD", QMessageBox::Warning);
            return;
        }
        Ctx().ServicePasswordThrottle.Succeeded();
        // This signal goes out while gb_ServiceMode is still false, and InfoMessage after it is
        // true; a directly connected slot that reads the flag sees that difference.
        emit ServiceMenuCaption(AppQ("APPID_COMMON_MNUEXITSERVICEMODE"));
        Ctx().gb_ServiceMode = true;
        emit InfoMessage(AppQ("APPID_INFOSTR_ENTERING_SERVICE_MODE"));
        accept();
    } catch (const std::exception& e) {
        Report(e, objectName(), "Cmd_Submit_Click");
    }
}

void Frm_ServicePass::Cmd_Close_Click() {
    // The Close button leaves service mode off even if it was on when the dialog opened.
    Ctx().gb_ServiceMode = false;
    reject();
}

Frm_ChangePassword::Frm_ChangePassword(QWidget* owner)
    : FormDialog("Frm_ChangePassword", {}, owner) {
    auto* lblOld =
        Control<QLabel>("Lbl_OldServicePassword", "APPID_FRMCHANGEPASSWORD_LBLOLDPASSWORD");
    auto* lblNew =
        Control<QLabel>("Lbl_NewServicePassword", "APPID_FRMCHANGEPASSWORD_LBLNEWPASSWORD");
    auto* lblVerify =
        Control<QLabel>("Lbl_ReenterServicePassword", "APPID_FRMCHANGEPASSWORD_LBLVERIFYPASSWORD");
    Txt_OldServicePassword = PasswordBox(this, "Txt_OldServicePassword");
    Txt_NewServicePassword = PasswordBox(this, "Txt_NewServicePassword");
    Txt_NewServicePassword2 = PasswordBox(this, "Txt_NewServicePassword2");
    Cmd_OK = Control<QPushButton>("Cmd_OK", "APPID_CMDOK");
    Cmd_Cancel = Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    Cmd_Help = Control<QPushButton>("Cmd_Help", "APPID_COMMON_HELP");
    for (QPushButton* b : {Cmd_OK, Cmd_Cancel, Cmd_Help}) b->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblOld, 0, 0);
    grid->addWidget(Txt_OldServicePassword, 0, 1);
    grid->addWidget(lblNew, 1, 0);
    grid->addWidget(Txt_NewServicePassword, 1, 1);
    grid->addWidget(lblVerify, 2, 0);
    grid->addWidget(Txt_NewServicePassword2, 2, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {Cmd_OK, Cmd_Cancel, Cmd_Help}) row->addWidget(b);
    grid->addLayout(row, 3, 0, 1, 2);

    connect(Cmd_OK, &QPushButton::clicked, this, [this] { Cmd_OK_Click(); });
    for (QLineEdit* t : {Txt_OldServicePassword, Txt_NewServicePassword, Txt_NewServicePassword2})
        connect(t, &QLineEdit::returnPressed, this, [this] {
            // The hold disables only Cmd_OK and the old password's box. Return in either of the
            // new password boxes still arrives here, so the button's state has to be tested to
            // keep the wait in force.
            if (Cmd_OK->isEnabled()) Cmd_OK_Click();
        });
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Cmd_Help, &QPushButton::clicked, this,
            [this] { gs_GetHelp(S("ScreenID_" + objectName())); });

    // The captions: the form's key, and the first 50 characters of every label's and button's.
    setWindowTitle(AppQ("APPID_FRMCHANGEPASSWORD"));
    // Text boxes are skipped by their txt_ prefix; lower-casing the name lets Lbl_ and Cmd_ match.
    // The longest tag given above, APPID_FRMCHANGEPASSWORD_LBLVERIFYPASSWORD, has 41 characters,
    // so the cut at 50 leaves these tags whole.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName().toLower();
        if (!name.startsWith("lbl_") && !name.startsWith("cmd_")) continue;
        const QString text = AppQ(S(LanguageKey(w).left(50)));
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
        if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(text);
    }
    hv::forms::FitWindowTitle(this);
    HoldForThrottle(Cmd_OK, Txt_OldServicePassword);
}

// The old password is checked before the new one is looked at, and only a wrong old password
// counts as a failed attempt. An empty or differently repeated new password just brings a message,
// and the dialog stays open for another try.
void Frm_ChangePassword::Cmd_OK_Click() {
    try {
        if (!gfb_CheckServicePassword(S(Txt_OldServicePassword->text()))) {
            Wrong(Cmd_OK, Txt_OldServicePassword);
            InfoBox(this, "APPID_FRMCHANGEPASSWORD_VERIFYNEWPASSWORD", "APPID_MSG_CHANGE_PASSWORD",
                    QMessageBox::Information);
            return;
        }
        Ctx().ServicePasswordThrottle.Succeeded();
        const QString fresh = Txt_NewServicePassword->text();
        if (fresh.isEmpty() || fresh != Txt_NewServicePassword2->text()) {
            InfoBox(this, "APPID_FRMCHANGEPASSWORD_REENTERSERVICEPASSWORD",
                    "APPID_MSG_CHANGE_PASSWORD", QMessageBox::Information);
            return;
        }
        auto& settings = *Ctx().o_AppSettings;
        // Read before gs_SetServicePassword replaces it, since the rollback below needs the former
        // value. The settings object must exist by now; it is used here without a test.
        const std::string before = settings.ServicePassword();
        gs_SetServicePassword(S(fresh));
        try {
            settings.fl_WriteAppSettings("");
        } catch (...) {
            // Not stored: the old password stays the one in force.
            settings.ServicePassword(before);
            // Rethrown so that the outer handler reports it; the success message, the signal and
            // accept are all skipped.
            throw;
        }
        InfoBox(this, "APPID_FRMCHANGEPASSWORD_PSWCHANGED", "APPID_MSG_CHANGE_PASSWORD",
                QMessageBox::Information);
        emit InfoMessage(AppQ("APPID_INFOSTR_SERVICE_PASSWORD_CHANGED"));
        accept();
    } catch (const std::exception& e) {
        Report(e, objectName(), "Cmd_OK_Click");
    }
}

}  // namespace gdx
