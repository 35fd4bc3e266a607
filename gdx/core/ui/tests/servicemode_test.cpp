/*
 * Tests the dialog that switches service mode and the dialog that changes its password, by typing
 * into the boxes as a user would. Entries are checked against the stored form that init() renews
 * in the settings object; the results to watch are Ctx().gb_ServiceMode and, after a change, the
 * machine-wide registry value. Refusals arrive as modal boxes collected by ModalAnswerer, while a
 * failed store is reported through Ctx().ShowBox instead.
 */
#include "gdx/core/ui/servicemode.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gdx/core/regop.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/tests/support.h"
#include "testing/qtest_main.h"

using namespace gdx;

namespace {
// Reads the registry itself under the machine root, so the hash test sees what was written and not
// the copy in memory.
std::string StoredInRegistry() {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key("Software\\Orvik\\GDX");
    return TextOf(r.Value("ServiceModePassword"));
}
// Key clicks add to what is already there, so the box is emptied first; otherwise a second attempt
// would be typed onto the first.
void Type(QWidget* form, const char* box, const QString& text) {
    auto* t = form->findChild<QLineEdit*>(box);
    t->clear();
    QTest::keyClicks(t, text);
}
}  // namespace

class ServiceModeTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetContext();
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        Ctx().o_AppSettings->ServicePassword(MakeStoredPassword("Secret"));
    }

    void aWrongPasswordKeepsServiceModeOffAndTheDialogOpen() {
        test::ModalAnswerer boxes;
        Frm_ServicePass form;
        form.show();
        Type(&form, "Txt_Password", "secret");  // letter case counts
        form.findChild<QPushButton*>("Cmd_Submit")->click();
        QCOMPARE(boxes.texts.size(), std::size_t{1});
        QCOMPARE(boxes.texts[0], QString("APPID_FRMSERVICEPASSWORD_INVALID_PASSWORD"));
        QVERIFY(!Ctx().gb_ServiceMode);
        QVERIFY(form.isVisible());
        QCOMPARE(form.findChild<QLineEdit*>("Txt_Password")->echoMode(), QLineEdit::Password);
    }

    void theRightPasswordByEnterTurnsServiceModeOn() {
        Frm_ServicePass form;
        QStringList order;
        connect(&form, &Frm_ServicePass::ServiceMenuCaption,
                [&](const QString& c) { order << "caption:" + c; });
        connect(&form, &Frm_ServicePass::InfoMessage, [&](const QString& m) {
            // A failing QVERIFY in a lambda leaves only the lambda, but then the line below is
            // skipped too and the order check fails as well.
            QVERIFY(Ctx().gb_ServiceMode);
            order << "info:" + m;
        });
        form.show();
        Type(&form, "Txt_Password", "Secret");
        QTest::keyClick(form.findChild<QLineEdit*>("Txt_Password"), Qt::Key_Return);
        QVERIFY(Ctx().gb_ServiceMode);
        QCOMPARE(order, QStringList({"caption:APPID_COMMON_MNUEXITSERVICEMODE",
                                     "info:APPID_INFOSTR_ENTERING_SERVICE_MODE"}));
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void afterThreeWrongEntriesTheNextAttemptWaits() {
        test::ModalAnswerer boxes;
        Frm_ServicePass form;
        form.show();
        auto* submit = form.findChild<QPushButton*>("Cmd_Submit");
        for (int i = 0; i < 3; ++i) {
            Type(&form, "Txt_Password", "wrong");
            submit->click();
        }
        QVERIFY(!submit->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(submit->isEnabled(), 10000);
        // A new dialog of the same run keeps the count.
        Frm_ServicePass again;
        // Disabled from the start, although the first dialog's button is free again by now:
        // opening another window does not shorten the wait.
        QVERIFY(!again.findChild<QPushButton*>("Cmd_Submit")->isEnabled());
    }

    void closeTurnsServiceModeOff() {
        Ctx().gb_ServiceMode = true;
        Frm_ServicePass form;
        form.findChild<QPushButton*>("Cmd_Close")->click();
        QVERIFY(!Ctx().gb_ServiceMode);
    }

    void changingThePasswordStoresOnlyItsHash() {
        test::ModalAnswerer boxes;
        Frm_ChangePassword form;
        QSignalSpy info(&form, &Frm_ChangePassword::InfoMessage);
        form.show();
        auto* ok = form.findChild<QPushButton*>("Cmd_OK");

        // Three refusals in a row: a wrong old password, then two empty new boxes, then new
        // entries that differ in letter case. The old password is not typed again for the third
        // try, so the dialog has to keep the text in that box after a refusal; if it cleared it,
        // the first message would come up again.
        Type(&form, "Txt_OldServicePassword", "Wrong");
        ok->click();
        Type(&form, "Txt_OldServicePassword", "Secret");
        ok->click();  // both new boxes empty
        Type(&form, "Txt_NewServicePassword", "NewOne");
        Type(&form, "Txt_NewServicePassword2", "newone");
        ok->click();
        QCOMPARE(boxes.texts,
                 (std::vector<QString>{"APPID_FRMCHANGEPASSWORD_VERIFYNEWPASSWORD",
                                       "APPID_FRMCHANGEPASSWORD_REENTERSERVICEPASSWORD",
                                       "APPID_FRMCHANGEPASSWORD_REENTERSERVICEPASSWORD"}));
        QVERIFY(gfb_CheckServicePassword("Secret"));

        Type(&form, "Txt_NewServicePassword2", "NewOne");
        QTest::keyClick(form.findChild<QLineEdit*>("Txt_NewServicePassword2"), Qt::Key_Return);
        QCOMPARE(boxes.texts.back(), QString("APPID_FRMCHANGEPASSWORD_PSWCHANGED"));
        QCOMPARE(info.count(), 1);
        const std::string stored = StoredInRegistry();
        // Three views of one value: it has the stored form, does not contain the typed text, and
        // still checks against the new password.
        QVERIFY(IsStoredPasswordForm(stored));
        QVERIFY(stored.find("NewOne") == std::string::npos);
        QVERIFY(CheckStoredPassword(stored, "NewOne"));
        QVERIFY(!gfb_CheckServicePassword("Secret"));
        QVERIFY(!Ctx().gb_ServiceMode);
    }

    void aChangeThatCannotBeStoredSaysSoAndKeepsTheOldPassword() {
        std::vector<BoxRequest> errors;
        // Kept apart from the modal boxes so that the error can be told from the success message,
        // which must not appear.
        Ctx().ShowBox = [&](const BoxRequest& b) { errors.push_back(b); };
        test::ModalAnswerer boxes;
        Frm_ChangePassword form;
        form.show();
        Type(&form, "Txt_OldServicePassword", "Secret");
        Type(&form, "Txt_NewServicePassword", "NewOne");
        Type(&form, "Txt_NewServicePassword2", "NewOne");
        hv::registry::SetMachineReadOnly(true);
        form.findChild<QPushButton*>("Cmd_OK")->click();
        // Reset before the first check: a failing QCOMPARE returns at once and would leave the
        // registry read-only for whatever runs next.
        hv::registry::SetMachineReadOnly(false);
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(errors[0].icon, BoxIcon::Error);
        QVERIFY(boxes.texts.empty());
        QVERIFY(gfb_CheckServicePassword("Secret"));
        QVERIFY(form.isVisible());
    }
};

HV_QTEST_MAIN(ServiceModeTest)
#include "servicemode_test.moc"
