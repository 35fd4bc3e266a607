/*
 * Drives the preferences dialog Frm_AppSettings by its control names and compares what ends up in
 * the controls, in the cls_AppSettings object held by Ctx(), and in the registry. The form takes
 * its values from that object, so init() fills it first, and a test that needs another setting
 * changes it before creating the form. Apply stores the tab on display, OK stores all tabs, and
 * Cancel stores nothing, which is why several tests pick a tab before clicking. Message boxes are
 * modal, so a ModalAnswerer is in place where one is expected.
 */
#include "gdx/core/ui/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/tests/support.h"
#include "testing/qtest_main.h"
#include "testing/root.h"

using namespace gdx;

namespace {

// Reads past the settings object with a fresh cls_RegOp, so a value found here was really written.
// An empty key means the application's own key; "MeasurementUnits" goes one level below it.
RegValue UserValue(const std::string& key, const std::string& name) {
    cls_RegOp r;
    r.Key("Software\\Orvik\\GDX" + (key.empty() ? "" : "\\" + key));
    return r.Value(name);
}

// Creates the folder as well as naming it, so the path exists when the form checks it. A missing
// folder is made by adding a further part, as in Folder("x") + "/missing".
QString Folder(const char* name) {
    const QString p = QString::fromStdString((hv::testing::Root() / name).string());
    QDir().mkpath(p);
    return p;
}

// A misspelt name and a wrong widget type both make findChild return null; qFatal then stops the
// run with the name instead of passing the null on.
template <class W>
W* Get(QWidget* form, const char* name) {
    auto* w = form->findChild<W*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}

// The lists carry the unit code as item data, not as row number. A code that is not offered makes
// findData return -1, which clears the selection.
void SelectCode(QWidget* form, const char* list, int code) {
    auto* box = Get<QComboBox>(form, list);
    box->setCurrentIndex(box->findData(code));
}

}  // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetContext();
        // One root serves the whole run: each test starts without user settings.
        cls_RegOp user;
        user.Key("Software\\Orvik\\GDX");
        // cancelWritesNothing depends on this: it expects no LengthUnits value, while the Apply
        // test before it has written 6.
        user.DeleteKey();
        auto s = std::make_unique<cls_AppSettings>();
        s->UnitSystem("Metric");
        // Pairs unit type with unit code by position: type 0 gets 1, which the tests read back as
        // LengthUnit, and type 5 gets 33.
        for (int t : {0, 1, 2, 3, 4, 5}) s->s_SetUnits(t, std::array{1, 11, 15, 20, 28, 33}[t]);
        s->AutoMatchUnits(true);
        s->NumberOfFrames(3);
        s->PresentLiveValues(true);
        s->CheckDiagnosticsAfterConnect(true);
        s->SetLanguages({"English", "German"}, {"", ""});
        s->Language("English");
        s->LanguageFilePath((hv::testing::BuildDir() / "shared").string());
        // All five folders exist and differ, so a path check on OK can complain only about a
        // folder the test itself changed.
        for (auto [type, name] : {std::pair{ftBackup, "bak"},
                                  {ftRegLog, "log"},
                                  {ftSpectraPlot, "sct"},
                                  {ftCommLog, "comm"},
                                  {ftArchive, "arc"}})
            s->fl_SetFilePath(type, Folder(name).toStdString());
        Ctx().o_AppSettings = std::move(s);
    }

    void opensOnTheUnitsTabWithoutTheWarning() {
        Frm_AppSettings form;
        form.show();
        auto* tabs = Get<QTabWidget>(&form, "Tab_Settings");
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(4), QString("APPID_COMMON_TABFILEPATHS"));
        QVERIFY(!Get<QLabel>(&form, "lbl_AutoMatchWarnig")->isVisible());
        QVERIFY(Get<QCheckBox>(&form, "chk_AutoMatchUnits")->isChecked());
        QCOMPARE(Get<QComboBox>(&form, "cbo_LengthUnit")->currentData().toInt(), 1);
        QCOMPARE(Get<QComboBox>(&form, "cbo_LengthUnit")->count(), 5);
        QCOMPARE(Get<QComboBox>(&form, "cbo_VolumeUnit")->count(), 8);
        QCOMPARE(form.windowTitle(), QString("APPID_COMMON_APPPREF"));
        // A key of more than 50 characters falls back to its first 50.
        QCOMPARE(Get<QLabel>(&form, "Lbl_Pressure")->text(),
                 QString("APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLPRESSU"));
        // A unit list click while auto-match is on warns.
        SelectCode(&form, "cbo_LengthUnit", 6);
        QVERIFY(Get<QLabel>(&form, "lbl_AutoMatchWarnig")->isVisible());
        QCOMPARE(Get<QLabel>(&form, "lbl_AutoMatchWarnig")->text(),
                 QString("APPID_APPSETTINGS_AUTOMATCHWARNING2"));
    }

    void applyStoresTheTabOnDisplayAndWritesTheWholeSet() {
        auto& s = *Ctx().o_AppSettings;
        int unitEvents = 0;
        s.OnOutputUnitsChange([&] { ++unitEvents; });
        Frm_AppSettings form;
        QSignalSpy info(&form, &Frm_AppSettings::InfoMessage);
        SelectCode(&form, "cbo_LengthUnit", 6);
        Get<QCheckBox>(&form, "Chk_CommLog")->setChecked(true);  // tab 1, not on display
        Get<QPushButton>(&form, "Cmd_Apply")->click();
        QCOMPARE(unitEvents, 1);
        QCOMPARE(s.LengthUnit(), 6);
        QVERIFY(!s.CommLogOnStartup());
        QCOMPARE(info.count(), 1);
        // The whole set is in the registry, not only the tab's values.
        QCOMPARE(std::get<std::int32_t>(UserValue("MeasurementUnits", "LengthUnits")), 6);
        QCOMPARE(std::get<std::string>(UserValue("", "Language")), std::string("English"));
        // Written from the settings object: 0, although the box on the other tab is ticked.
        QCOMPARE(std::get<std::int32_t>(UserValue("ConfigFileOptions", "CommLogOnStartup")), 0);
        QCOMPARE(std::get<std::string>(UserValue("FileSettings", "ArchiveFilePath")),
                 Folder("arc").toStdString());
    }

    void cancelWritesNothing() {
        auto& s = *Ctx().o_AppSettings;
        int unitEvents = 0;
        s.OnOutputUnitsChange([&] { ++unitEvents; });
        Frm_AppSettings form;
        SelectCode(&form, "cbo_LengthUnit", 6);
        Get<QCheckBox>(&form, "Chk_CommLog")->setChecked(true);
        Get<QPushButton>(&form, "Cmd_Cancel")->click();
        QCOMPARE(s.LengthUnit(), 1);
        QVERIFY(!s.CommLogOnStartup());
        QCOMPARE(unitEvents, 0);
        QVERIFY(IsEmpty(UserValue("MeasurementUnits", "LengthUnits")));
        // Language is checked too because Apply would have written it with the whole set, even
        // from the units tab.
        QVERIFY(IsEmpty(UserValue("", "Language")));
    }

    void okStoresEveryTabAndReportsAMissingFolderOnce() {
        auto& s = *Ctx().o_AppSettings;
        int unitEvents = 0;
        s.OnOutputUnitsChange([&] { ++unitEvents; });
        test::ModalAnswerer boxes;
        Frm_AppSettings form;
        form.show();
        SelectCode(&form, "cbo_TempUnit", 16);
        Get<QCheckBox>(&form, "Chk_CommLog")->setChecked(true);
        Get<QLineEdit>(&form, "txt_NumberOfFrames")->setText("7");
        Get<QLineEdit>(&form, "Txt_LogFiles")->setText(Folder("newlog"));
        // Only the last part of the path is missing. This one entry is refused and the stored
        // folder stays as init() set it, while the other changes go through and the dialog still
        // closes.
        Get<QLineEdit>(&form, "Txt_Archive")->setText(Folder("x") + "/missing");
        Get<QPushButton>(&form, "Cmd_Ok")->click();
        QCOMPARE(boxes.texts, std::vector<QString>{"APPID_FRMAPPSETTINGS_MSGFILEPATHINVALID"});
        QCOMPARE(unitEvents, 1);
        QCOMPARE(s.TemperatureUnit(), 16);
        QVERIFY(s.CommLogOnStartup());
        QCOMPARE(s.NumberOfFrames(), std::int16_t{7});
        QCOMPARE(QString::fromStdString(s.RegLogFilePath()), Folder("newlog"));
        QCOMPARE(QString::fromStdString(s.ArchiveFilePath()), Folder("arc"));
        QVERIFY(form.isHidden());
        QCOMPARE(std::get<std::int32_t>(UserValue("ConfigFileOptions", "NumberOfFrames")), 7);
    }

    void theNumberOfFramesIsChecked() {
        // The accepted range is 1 to 10. 99999 does not fit a 16-bit number yet gets the range
        // message, while text that is not a whole number gets the other one. The null row means
        // accepted and has to stay last: it stores 10, and the refused rows expect the 3 from
        // init() to be untouched.
        const std::pair<const char*, const char*> cases[] = {
            {"0", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALIDRANGE"},
            {"11", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALIDRANGE"},
            {"99999", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALIDRANGE"},
            {"abc", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALID"},
            {"2.5", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALID"},
            {"2,5", "APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALID"},
            {"10", nullptr},
        };
        for (const auto& [text, message] : cases) {
            test::ModalAnswerer boxes;
            Frm_AppSettings form;
            Get<QTabWidget>(&form, "Tab_Settings")->setCurrentIndex(2);
            Get<QLineEdit>(&form, "txt_NumberOfFrames")->setText(text);
            Get<QPushButton>(&form, "Cmd_Apply")->click();
            if (message) {
                QCOMPARE(boxes.texts, std::vector<QString>{message});
                QCOMPARE(Ctx().o_AppSettings->NumberOfFrames(), std::int16_t{3});
            } else {
                QVERIFY(boxes.texts.empty());
                QCOMPARE(Ctx().o_AppSettings->NumberOfFrames(), std::int16_t{10});
            }
        }
    }

    void theArrowsStepTheFramesWithinOneToTen() {
        Frm_AppSettings form;
        auto* text = Get<QLineEdit>(&form, "txt_NumberOfFrames");
        auto* up = Get<QToolButton>(&form, "UpButton");
        auto* down = Get<QToolButton>(&form, "DownButton");
        // At the ends the arrows change nothing: 10 stays 10 and 1 stays 1. Text that is not a
        // number turns into 0 with either arrow, a value that Apply then refuses as out of range.
        const std::tuple<const char*, QToolButton*, const char*> cases[] = {
            {"10", up, "10"}, {"9", up, "10"},  {"1", down, "1"},
            {"2", down, "1"}, {"abc", up, "0"}, {"abc", down, "0"}};
        for (const auto& [before, button, after] : cases) {
            text->setText(before);
            button->click();
            QCOMPARE(text->text(), QString(after));
        }
    }

    // Code 2 has no row, so the list shows no selection. Qt's currentData() would then convert to
    // 0, so Apply must leave the setting alone rather than store what the list holds.
    void aUnitTheListDoesNotOfferIsKept() {
        Ctx().o_AppSettings->LengthUnit(2);
        Frm_AppSettings form;
        QCOMPARE(Get<QComboBox>(&form, "cbo_LengthUnit")->currentIndex(), -1);
        Get<QPushButton>(&form, "Cmd_Apply")->click();
        QCOMPARE(Ctx().o_AppSettings->LengthUnit(), 2);
    }

    void defaultUnitsFollowTheUnitSystem() {
        Ctx().o_AppSettings->UnitSystem("US");
        Frm_AppSettings form;
        // Cleared first so that the check below can see the button tick it again.
        Get<QCheckBox>(&form, "chk_AutoMatchUnits")->setChecked(false);
        Get<QPushButton>(&form, "cmd_DefaultMeasUnits")->click();
        QCOMPARE(Get<QComboBox>(&form, "cbo_LengthUnit")->currentData().toInt(), 6);
        QCOMPARE(Get<QComboBox>(&form, "cbo_VolumetricFlow")->currentData().toInt(), 34);
        QVERIFY(Get<QCheckBox>(&form, "chk_AutoMatchUnits")->isChecked());
        QCOMPARE(Ctx().o_AppSettings->LengthUnit(), 1);  // nothing stored yet
    }

    void liveValuesDriveTheDiagnosticsBox() {
        Frm_AppSettings form;
        QSignalSpy live(&form, &Frm_AppSettings::LiveValuesChanged);
        Get<QTabWidget>(&form, "Tab_Settings")->setCurrentIndex(1);
        auto* diag = Get<QCheckBox>(&form, "chk_OpenCheckDiagnosticsAfterConnect");
        QVERIFY(diag->isChecked());
        // One click changes two boxes: diagnostics depends on live values, so it is cleared and
        // greyed, and Apply then stores false for it though it was never clicked.
        Get<QCheckBox>(&form, "chk_PresentLiveVal")->setChecked(false);
        QVERIFY(!diag->isChecked());
        QVERIFY(!diag->isEnabled());
        Get<QPushButton>(&form, "Cmd_Apply")->click();
        QCOMPARE(live.count(), 1);
        QVERIFY(!Ctx().o_AppSettings->CheckDiagnosticsAfterConnect());
    }

    void anotherLanguageReplacesTheLanguageObject() {
        Ctx().o_Language = std::make_unique<cls_Language>();
        const cls_Language* before = Ctx().o_Language.get();
        test::ModalAnswerer boxes;
        {
            Frm_AppSettings form;
            Get<QTabWidget>(&form, "Tab_Settings")->setCurrentIndex(3);
            Get<QListWidget>(&form, "Lst_Language")->setCurrentRow(0);  // the one in use
            Get<QPushButton>(&form, "Cmd_Apply")->click();
            QVERIFY(boxes.texts.empty());
            QCOMPARE(Ctx().o_Language.get(), before);
            Get<QListWidget>(&form, "Lst_Language")->setCurrentRow(1);
            Get<QPushButton>(&form, "Cmd_Apply")->click();
            QCOMPARE(Ctx().o_AppSettings->Language(), std::string("German"));
            QCOMPARE(Get<QLineEdit>(&form, "Txt_CurrLanguage")->text(), QString("German"));
        }
        // One box in total, from the switch to German, and counted after the form has gone so that
        // one raised on closing would show as well.
        QCOMPARE(boxes.texts.size(), std::size_t{1});
        QVERIFY(Ctx().o_Language);
    }

    void theFolderButtonStartsFromTheRowsFolder() {
        Frm_AppSettings form;
        QString started;
        // Takes the place of the folder dialog: the start folder is recorded and the answer is
        // given at once, without a window.
        form.SelectFolder = [&](const QString& start, const QString&) {
            started = start;
            return Folder("chosen");
        };
        Get<QPushButton>(&form, "Cmd_Backup")->click();
        QCOMPARE(started, Folder("bak"));
        QCOMPARE(Get<QLineEdit>(&form, "Txt_Backup")->text(), Folder("chosen"));
        // The pick reaches the text box only; the stored path stays until the tab is applied.
        QCOMPARE(QString::fromStdString(Ctx().o_AppSettings->BackupFilePath()), Folder("bak"));
    }
};

HV_QTEST_MAIN(PreferencesTest)
#include "preferences_test.moc"
