/*
 * Checks how Frm_SelectDir picks its first folder and where the chosen one goes. Init() takes a
 * short key such as "bak" or "arc" that ties the dialog to one text box of the preferences form;
 * OK writes the folder there, and Cancel leaves the box as it was. The preferences form has to
 * exist first, since the dialog reads and writes its boxes.
 */
#include "gdx/core/ui/selectdir.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gdx/core/settings.h"
#include "gdx/core/ui/preferences.h"
#include "gdx/core/ui/tests/support.h"
#include "platform/win/root.h"
#include "testing/qtest_main.h"
#include "testing/root.h"

using namespace gdx;

namespace {
QString Folder(const char* name) {
    const QString p = QString::fromStdString((hv::testing::Root() / name).string());
    QDir().mkpath(p);
    return p;
}
}  // namespace

class SelectDirTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetContext();
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        Ctx().o_AppSettings->BackupFilePath(Folder("stored").toStdString());
    }

    void startsFromTheTextBoxThenTheStoredFolderThenTheProgramFolder() {
        Frm_AppSettings prefs;
        auto* box = prefs.findChild<QLineEdit*>("Txt_Backup");
        box->setText(Folder("shown"));
        // The rows differ only in the text box: an existing folder wins, while a missing one gives
        // way to the stored path. Init() gets the key with spaces around it and still finds the
        // right box.
        struct Case {
            QString text;
            QString expected;
        } cases[] = {{Folder("shown"), Folder("shown")}, {Folder("x") + "/gone", Folder("stored")}};
        for (const auto& c : cases) {
            box->setText(c.text);
            Frm_SelectDir dir(&prefs);
            dir.Init("  bak ", "Backups");
            QCOMPARE(dir.SelectedFolder(), c.expected);
            QCOMPARE(dir.windowTitle(), QString("Backups"));
        }
        Ctx().o_AppSettings->BackupFilePath("/no/such/folder");
        // The text box still holds the missing folder from the last row, so both earlier choices
        // fail here; the program folder is created so that the last choice exists.
        QDir().mkpath(QString::fromStdString(hv::ProgramDir().string()));
        Frm_SelectDir dir(&prefs);
        dir.Init("bak", "");
        QCOMPARE(dir.SelectedFolder(), QString::fromStdString(hv::ProgramDir().string()));
    }

    void okWritesTheTextBoxAndCancelLeavesIt() {
        Frm_AppSettings prefs;
        auto* box = prefs.findChild<QLineEdit*>("Txt_Archive");
        box->setText("before");
        {
            Frm_SelectDir dir(&prefs);
            dir.Init("arc", "");
            dir.SetFolder(Folder("picked"));
            dir.findChild<QPushButton*>("Cmd_Cancel")->click();
        }
        QCOMPARE(box->text(), QString("before"));
        Frm_SelectDir dir(&prefs);
        dir.Init("arc", "");
        dir.SetFolder(Folder("picked"));
        dir.findChild<QPushButton*>("Cmd_OK")->click();
        QCOMPARE(box->text(), Folder("picked"));

        // With a key other than the ones used above, OK must not fall back on the archive box,
        // which keeps the earlier pick.
        Frm_SelectDir other(&prefs);
        other.Init("xyz", "");
        other.SetFolder(Folder("elsewhere"));
        other.findChild<QPushButton*>("Cmd_OK")->click();
        QCOMPARE(box->text(), Folder("picked"));
    }

    void thePreferencesBrowseButtonOpensIt() {
        Frm_AppSettings prefs;
        // The click below blocks in the modal dialog, so the answer is prepared first; the cast
        // lets other modal windows pass untouched.
        test::ModalAnswerer pick([](QWidget* w) {
            if (auto* dir = dynamic_cast<Frm_SelectDir*>(w)) {
                dir->SetFolder(Folder("browsed"));
                dir->findChild<QPushButton*>("Cmd_OK")->click();
            }
        });
        prefs.findChild<QPushButton*>("Cmd_CommLog")->click();
        QCOMPARE(prefs.findChild<QLineEdit*>("Txt_CommLog")->text(), Folder("browsed"));
    }
};

HV_QTEST_MAIN(SelectDirTest)
#include "selectdir_test.moc"
