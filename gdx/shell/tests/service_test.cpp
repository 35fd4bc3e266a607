// The main window's View, Tools and Service commands in offscreen windows: panes and toolbars
// and their state at the next start, service mode, the clipboard buttons, and the lock and
// restart commands against the simulated HART transmitter.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <map>
#include <set>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/activate.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/pages/advanced/familyconfig.h"
#include "gdx/shell/deviceconfig.h"
#include "gdx/shell/diagnostics.h"
#include "gdx/shell/lockdialog.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/steplist.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx::AppQ;
using gdx::Ctx;
using gdx::Mdi_GDX;

using gdx_test::MakeApplication;

// Compares whole lines, so a message that merely contains the text does not count as found; an
// empty list gives false.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The window without a connected device. Load() hides the base's overload that takes names, so
// these tests load with an empty list and reach the other form only through its qualified name.
class ShellCommands : public gdx_test::ShellWindow {
protected:
    void Load() { ShellWindow::Load({}); }
};

// Plays two program starts in one process. The first window changes panes and toolbars and writes
// its state when it is closed; then a new settings object and a second window must show the same
// state from what was stored.
TEST_F(ShellCommands, PanesAndToolbarsToggledAreInForceAtTheNextStart) {
    // Both settings are made before Load(), because the window takes the panes' first state from
    // them and the test needs both panes open to begin with.
    Ctx().o_AppSettings->InfoWindowVisible(true);
    Ctx().o_AppSettings->DeviceExplorerVisible(true);
    Load();
    window->show();
    // The pane and action pointers belong to this first window and die with it at the reset below;
    // after the restart every check asks the new window for its own.
    QDockWidget* info = window->Pane("FDPane_InfoWind");
    QAction* infoItem = window->Action("Mnu_InfoWind");
    ASSERT_FALSE(info->isHidden());
    // One command has to move three things together: the pane, the item's check mark and the
    // stored setting. The setting is what the second start goes by.
    window->MenuCommand("Mnu_InfoWind");
    EXPECT_TRUE(info->isHidden());
    EXPECT_FALSE(infoItem->isChecked());
    EXPECT_FALSE(Ctx().o_AppSettings->InfoWindowVisible());

    // Closed with its own button: the mark follows, the setting stays, the item shows it again.
    QDockWidget* explorer = window->Pane("FDPane_DevList");
    explorer->close();
    EXPECT_FALSE(window->Action("Mnu_DeviceExplorer")->isChecked());
    EXPECT_TRUE(Ctx().o_AppSettings->DeviceExplorerVisible());
    window->MenuCommand("Mnu_DeviceExplorer");
    EXPECT_FALSE(explorer->isHidden());
    EXPECT_TRUE(window->Action("Mnu_DeviceExplorer")->isChecked());

    // All five toolbars off one after the other: only the last one leaves none shown.
    const char* items[] = {"Mnu_View_DeviceToolbar", "Mnu_View_DeviceConfigToolbar",
                           "Mnu_View_ViewToolbar", "Mnu_View_ServiceToolbar",
                           "Mnu_View_GeneralToolBar"};
    // The commands toggle, so only items that carry a mark are run; running one whose toolbar is
    // already off would switch it on and b_DisableAllTools would not be reached.
    for (const char* item : items)
        if (window->Action(item)->isChecked()) window->MenuCommand(item);
    EXPECT_TRUE(window->b_DisableAllTools);
    // One toolbar back is enough to clear the flag. It also leaves an uneven state for the
    // restart, Tb_Tools shown and the other four hidden, which a start with plain defaults for all
    // bars could not imitate.
    window->MenuCommand("Mnu_View_ServiceToolbar");
    EXPECT_FALSE(window->b_DisableAllTools);
    EXPECT_TRUE(window->b_ServiceToolbarOn);
    EXPECT_FALSE(window->Toolbar("Tb_Tools")->isHidden());
    EXPECT_TRUE(window->Toolbar("Tb_General")->isHidden());

    // The next start reads what the unload wrote.
    ASSERT_TRUE(window->close());
    // The flag sits in the shared context and outlives the window, so it is cleared before a
    // second window is made in the same process.
    Ctx().gb_EndProgram = false;
    // The old window goes before the settings object is replaced further down, so it never lives
    // on beside settings it was not loaded with.
    window.reset();
    // The machine-wide values are laid down before fl_ReadAppSettings runs. Languages are numbered
    // subkeys: a LanguageCount of 1 goes with the single subkey Languages\1, so the count and the
    // subkeys must be changed together.
    gdx::cls_RegOp machine;
    machine.Root(HKEY_LOCAL_MACHINE);
    machine.Key("Software\\Orvik\\GDX");
    machine.Value("SharedFilePath", gdx::RegValue(ini.string()));
    gdx::cls_RegOp languages;
    languages.Root(HKEY_LOCAL_MACHINE);
    languages.Key("Software\\Orvik\\GDX\\Languages");
    languages.Value("LanguageCount", gdx::RegValue(std::string("1")));
    gdx::cls_RegOp english;
    english.Root(HKEY_LOCAL_MACHINE);
    english.Key("Software\\Orvik\\GDX\\Languages\\1");
    english.Value("LanguageName", gdx::RegValue(std::string("English")));
    english.Value("LocalExt", gdx::RegValue(std::string("eng")));
    // A fresh object holds nothing from the first run in memory, so whatever the second window
    // restores can only have come from the stored values.
    Ctx().o_AppSettings = std::make_unique<gdx::cls_AppSettings>();
    ASSERT_EQ(Ctx().o_AppSettings->fl_ReadAppSettings(""), 0);
    // Set after the read, so that nothing read can replace the test's own configuration directory.
    Ctx().o_AppSettings->ConfigFilePath(cfg.string());
    window = std::make_unique<Mdi_GDX>();
    window->MDIForm_Load();
    window->show();
    EXPECT_TRUE(window->Pane("FDPane_InfoWind")->isHidden());
    EXPECT_FALSE(window->Action("Mnu_InfoWind")->isChecked());
    // The explorer was closed by its button and then shown again by its command, and its setting
    // stayed true all along, so it is open at the next start.
    EXPECT_FALSE(window->Pane("FDPane_DevList")->isHidden());
    EXPECT_FALSE(window->Toolbar("Tb_Tools")->isHidden());
    EXPECT_TRUE(window->Action("Mnu_View_ServiceToolbar")->isChecked());
    for (const char* bar : {"Tb_Device", "Tb_Settings", "Tb_View", "Tb_General"})
        EXPECT_TRUE(window->Toolbar(bar)->isHidden()) << bar;
}

// Goes through the mode's whole cycle: a refused password, an accepted one, a declined exit and a
// confirmed exit. After each stage the flag is compared, and at the stages that matter the menu
// text, the status panel and the messages too, since all of them have to change together.
TEST_F(ShellCommands, ServiceModeIsEnteredWithTheRightPasswordOnly) {
    Load();
    // The settings keep the password in the form MakeStoredPassword gives it, while the dialog is
    // handed the plain text.
    Ctx().o_AppSettings->ServicePassword(gdx::MakeStoredPassword("Secret"));
    QAction* item = window->Action("Mnu_ExitServiceMode");
    const QString enter = item->text();
    // Types the password into the dialog; the wrong-password box is answered, then Close.
    const auto typing = [](const QString& password) {
        // The handler meets the same dialog more than once, so it counts its visits. With
        // "secret", visit one types and queues the submit, the box is then answered, and visit two
        // finds tries at 1 and presses Close. Each call of typing() returns a handler whose count
        // starts at 0.
        return [password, tries = 0](QWidget* w) mutable {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->button(QMessageBox::Ok)->click();
            } else if (w->objectName() == "Frm_ServicePass") {
                if (tries++ > 0) return w->findChild<QPushButton*>("Cmd_Close")->click();
                w->findChild<QLineEdit*>("Txt_Password")->setText(password);
                // Queued: the wrong-password box it opens is answered by the next tick.
                QMetaObject::invokeMethod(w->findChild<QPushButton*>("Cmd_Submit"), "click",
                                          Qt::QueuedConnection);
            }
        };
    };
    {
        gdx::test::ModalAnswerer answer(typing("secret"));  // letter case counts
        window->MenuCommand("Mnu_ExitServiceMode");
        // The texts hold message boxes only: the password dialog passes through the same handler,
        // yet the one refusal gives a count of 1.
        EXPECT_EQ(answer.texts.size(), 1u);
    }
    EXPECT_FALSE(Ctx().gb_ServiceMode);
    EXPECT_EQ(item->text(), enter);
    EXPECT_EQ(window->Panel(4)->text(), AppQ("APPID_MDIGDX_STAUSER"));
    {
        gdx::test::ModalAnswerer answer(typing("Secret"));
        window->MenuCommand("Mnu_ExitServiceMode");
    }
    EXPECT_TRUE(Ctx().gb_ServiceMode);
    EXPECT_EQ(item->text(), AppQ("APPID_COMMON_MNUEXITSERVICEMODE"));
    EXPECT_EQ(window->Panel(4)->text(), AppQ("APPID_MDIGDX_SERVICEMODE"));
    EXPECT_TRUE(
        Has(window->Info().Messages(), gdx::AppText("APPID_INFOSTR_ENTERING_SERVICE_MODE")));

    // Leaving asks first: No keeps it, Yes leaves and says so.
    int exits = 0;
    // Counts how often the exit is announced. After a No and a Yes the count must be 1, which
    // shows that declining announces nothing.
    Ctx().o_AppSettings->OnExitServiceMode([&] { ++exits; });
    // No has to come first: once Yes has left service mode, the same command would ask for the
    // password instead of asking whether to leave.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        gdx::test::ModalAnswerer box(
            [answer](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(answer)->click(); });
        window->MenuCommand("Mnu_ExitServiceMode");
    }
    EXPECT_FALSE(Ctx().gb_ServiceMode);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(item->text(), AppQ("APPID_MDIGDX_ENTERSERVICEMODE"));
    EXPECT_EQ(window->Panel(4)->text(), AppQ("APPID_MDIGDX_STAUSER"));
    EXPECT_TRUE(Has(window->Info().Messages(), gdx::AppText("APPID_INFOSTR_EXITING_SERVICE_MODE")));
}

TEST_F(ShellCommands, ClipboardButtonsWorkOnTheFocusedControlByItsKind) {
    Load();
    // The form is declared on the stack and is the parent of all the controls, so they are deleted
    // with it and need no clean-up of their own.
    QWidget form;
    auto* edit = new QLineEdit("level 12", &form);
    auto* locked = new QLineEdit("fixed", &form);
    locked->setReadOnly(true);
    auto* combo = new QComboBox(&form);
    combo->addItems({"metre", "feet"});
    auto* list = new QListWidget(&form);
    list->addItem("first");
    auto* input = new hv::widgetpack::ctx_GDXTextBox(&form);
    // Register type 1 makes this entry widget one for an input register, the case checked near the
    // end of the test.
    input->setProperty("RegisterType", 1);
    auto* button = new QPushButton("OK", &form);
    form.show();
    // Qt gives the keyboard focus only to a control in the active window; without this call
    // setFocus() below would not make any of these controls the focused one.
    QApplication::setActiveWindow(&form);
    QClipboard* clip = QApplication::clipboard();
    // The focus events are processed before the command runs, because the command carries no
    // target and has to find the control that has the focus.
    const auto run = [&](QWidget* focus, const char* command) {
        focus->setFocus();
        QCoreApplication::processEvents();
        window->MenuCommand(command);
    };

    // Five characters from position 0 of "level 12" select "level". Copy leaves the text alone;
    // Cut takes the selection out and leaves " 12" with its leading blank.
    edit->setSelection(0, 5);
    run(edit, "Tb_General_Copy");
    EXPECT_EQ(clip->text(), "level");
    run(edit, "Tb_General_Cut");
    EXPECT_EQ(clip->text(), "level");
    EXPECT_EQ(edit->text(), " 12");

    // The clipboard still holds "level" here, so finding it empty shows that Cut on a read-only
    // field clears it rather than leaving the old content, while the field keeps its text.
    locked->selectAll();
    run(locked, "Tb_General_Cut");
    EXPECT_TRUE(clip->text().isEmpty());
    EXPECT_EQ(locked->text(), "fixed");

    // Copy takes the current entry's text. Cut cannot remove a choice, so it empties the clipboard
    // and leaves the selection where it was.
    combo->setCurrentIndex(1);
    run(combo, "Tb_General_Copy");
    EXPECT_EQ(clip->text(), "feet");
    run(combo, "Tb_General_Cut");
    EXPECT_TRUE(clip->text().isEmpty());
    EXPECT_EQ(combo->currentText(), "feet");

    // Pasting into a list appends a row: the one entry becomes two, and the new one stands at
    // index 1.
    clip->setText("second");
    run(list, "Tb_General_Paste");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "second");

    // An entry widget bound to an input register takes nothing.
    const QString before = input->property("SelectedText").toString();
    // The focus goes to the line edit inside the composite widget, so the command must recognise
    // the outer widget from its child. The clipboard still holds "second", so there is something
    // that could be pasted.
    run(input->findChild<QLineEdit*>(), "Tb_General_Paste");
    EXPECT_EQ(input->property("SelectedText").toString(), before);

    // A push button has no text to give, and Copy then clears the clipboard, which held "second"
    // until now.
    run(button, "Tb_General_Copy");
    EXPECT_TRUE(clip->text().isEmpty());
}

// The simulated transmitter with the shipped YSL's commands (the lock among them) and the status
// word's write-protect bit.
class ShellDevice : public gdx_test::ShellTransmitter {
protected:
    // The first argument adds the status word to the input registers, the second appends the
    // sections it needs. Each SBT entry pairs a text with a bit number: a word of 9 is 1 + 8, bits
    // 0 and 3, and so reads Sensor_Fault and Temperature_High. Bit 4, the write protection, has no
    // entry here and is not listed as a fault.
    ShellDevice()
        : ShellTransmitter(
              "IREG_Entry30=0,Status-DeviceStatus,2,SBT,,Status-DeviceStatus",
              std::string("\n[IREG_SBT:Status-DeviceStatus]\nSBT_Entry0=Sensor_Fault,0\n"
                          "SBT_Entry1=Echo_Lost,1\nSBT_Entry2=Supply_Low,2\n"
                          "SBT_Entry3=Temperature_High,3\n") +
                  hv::testing::ShippedSection("ysl2A0.ini", "Device_Capabilities")) {}
    // Hides the base's method to bring the window's commands in line with the connected device as
    // well. Tests that change a capability or the service mode afterwards must call
    // gs_CustomizeDeviceStateOptions again, or the commands keep their former state.
    void StartActive() {
        ShellTransmitter::StartActive();
        window->gs_CustomizeDeviceStateOptions();
    }
};

// The dialog offers the opposite of the state the transmitter reports, so one menu command serves
// for both locking and unlocking. The status word set in the simulator decides which one is sent.
TEST_F(ShellDevice, LockAndUnlockReachTheTransmitterByTheStateItReports) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    d->CapabilityLockDevice = true;
    window->gs_CustomizeDeviceStateOptions();
    QString state;
    const auto lockWith = [&](const QString& password) {
        // The picture is read before the click, since the click may end the dialog. The password
        // is captured by value because the handler outlives the call that makes it; state belongs
        // to the test and is captured by reference.
        return [&state, password](QWidget* w) {
            if (auto* lock = qobject_cast<gdx::Frm_Lock*>(w)) {
                state = gdx::ReadAttributes(lock->pic_Lock).picture;
                lock->Txt_Password->setText(password);
                lock->Cmd_Lock->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->button(QMessageBox::Ok)->click();
            }
        };
    };
    // One row is a full round. Word 0 has the write-protect bit clear, so "Lock" is offered and
    // the registers get the command, the password 1234 and a 1. Word 16 is bit 4 alone, so
    // "Unlock" is offered and the last register gets 0.
    struct Case {
        const char* statusWord;
        const char* shown;
        std::vector<LONG> sent;
        bool lockedAfter;
    };
    // 4099: the shipped lock command.
    for (const Case& c :
         {Case{"0", "Lock", {4099, 1234, 1}, true}, Case{"16", "Unlock", {4099, 1234, 0}, false}}) {
        // The word is set before the command runs, because the dialog goes by what the transmitter
        // reports at that time and not by the previous round's LockState.
        sim->Command(std::string("set ireg 2 ") + c.statusWord);
        gdx::test::ModalAnswerer answer(lockWith("1234"));
        window->MenuCommand("Mnu_LockDevice");
        EXPECT_EQ(state, c.shown) << c.statusWord;
        EXPECT_EQ(CommandRegisters(), c.sent) << c.statusWord;
        EXPECT_EQ(d->LockState, c.lockedAfter) << c.statusWord;
    }

    // A password that is no number is refused with an error and nothing is sent.
    sim->Command("set ireg 2 0");
    // Holds what the unlock round left in the command registers; the refused password must leave
    // exactly these values.
    const std::vector<LONG> before = CommandRegisters();
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* lock = qobject_cast<gdx::Frm_Lock*>(w)) {
                // The fixture's boxes list tells the visits apart. On the first it is empty, so
                // the password is typed and sent; once the refusal is recorded there, the next
                // visit closes the dialog. This relies on the two rounds above having recorded no
                // box.
                if (!boxes.empty()) {
                    lock->close();
                    return;
                }
                lock->Txt_Password->setText("secret");
                lock->Cmd_Lock->click();
            }
        });
        window->MenuCommand("Mnu_LockDevice");
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(CommandRegisters(), before);
    EXPECT_FALSE(d->LockState);
}

// Runs the command twice, declined and then confirmed, and checks that declining has no effect at
// all before the confirmed run is judged.
TEST_F(ShellDevice, RestartAsksFirstAndTellsOfTheRestartedDevice) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    d->CapabilityRestartDevice = true;
    window->gs_CustomizeDeviceStateOptions();
    int succeeded = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::RestartSucceed, [&] { ++succeeded; });
    bool progressSeen = false;
    // The progress bar is up only while the command is running, so it cannot be checked
    // afterwards. The timer looks every 20 ms from within the command's own event processing, and
    // the flag, once set, stays set.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { progressSeen = progressSeen || window->ProgressBarShown(); });
    watch.start(20);
    const std::string restarted = gdx::AppText("APPID_COMMON_DEVICE_RESTARTED");
    {
        gdx::test::ModalAnswerer no([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::No)->click();
        });
        window->MenuCommand("Mnu_RestartDevice");
    }
    EXPECT_FALSE(progressSeen);
    EXPECT_EQ(succeeded, 0);
    {
        gdx::test::ModalAnswerer yes([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
        });
        window->MenuCommand("Mnu_RestartDevice");
    }
    EXPECT_TRUE(progressSeen);
    EXPECT_FALSE(window->ProgressBarShown());
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(Has(window->Info().Messages(), restarted));
    // The confirmation answered above does not enter boxes, so an empty list means that no further
    // message came up during the restart.
    EXPECT_TRUE(boxes.empty());
    // The command returns with the device on line again, not merely with the restart sent.
    EXPECT_TRUE(d->DeviceState());
}

TEST_F(ShellDevice, ARestartedDeviceThatNeverAnswersAgainIsNotReportedAsRestarted) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    d->CapabilityRestartDevice = true;
    window->gs_CustomizeDeviceStateOptions();
    int succeeded = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::RestartSucceed, [&] { ++succeeded; });
    // Given before the restart, so the simulator already knows to stay silent when it comes. The
    // reply is checked because a refused command would leave an ordinary restart, and the test
    // would then judge the wrong case.
    ASSERT_EQ(sim->Command("restartsilence 600"), "ok\n");
    QStringList warnings;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            // The Yes button tells the two boxes apart: the question has one, the warning does
            // not. Only the warning's text is collected, so the list must end up with exactly one
            // entry.
            if (box->button(QMessageBox::Yes)) {
                box->button(QMessageBox::Yes)->click();
            } else {
                warnings << box->text();
                box->close();
            }
        });
        window->MenuCommand("Mnu_RestartDevice");
    }
    EXPECT_EQ(succeeded, 0);
    EXPECT_FALSE(Has(window->Info().Messages(), gdx::AppText("APPID_COMMON_DEVICE_RESTARTED")));
    EXPECT_TRUE(Has(window->Info().Messages(), gdx::AppText("APPID_ERRSTR_RESTART_NOANSWER")));
    EXPECT_EQ(warnings, QStringList{gdx::AppQ("APPID_ERRSTR_RESTART_NOANSWER")});
    // The bar has to be taken down on the failing path too, not only after a successful restart.
    EXPECT_FALSE(window->ProgressBarShown());
}

TEST_F(ShellDevice, DiagnosticsCheckListsTheSetStatusBitsOnceAfterAConnect) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("set ireg 2 9");  // bits 0 and 3
    // The check needs the wish in the settings as well as the device's own flag, and live values
    // to deliver the status word. All are set before s_PresentingLiveValues starts the delivery.
    Ctx().o_AppSettings->PresentLiveValues(true);
    Ctx().o_AppSettings->CheckDiagnosticsAfterConnect(true);
    d->CheckDiagnosticsAfterConnect = true;
    int shown = 0;
    QStringList listed;
    // shown and listed are declared before the answerer, so they outlive the handler that writes
    // to them.
    gdx::test::ModalAnswerer answer([&](QWidget* w) {
        auto* check = qobject_cast<gdx::dlg_CheckDiagnostics*>(w);
        // The dialog may be met before its list is filled, so the handler leaves it open until
        // both texts for the word 9 are there. Only the visit that gets past this line is counted
        // in shown.
        if (!check || check->lst_DeviceStatus->count() < 2) return;
        ++shown;
        // The button that opens the diagnostics shows its picture.
        EXPECT_FALSE(check->cmd_Diagnostics->icon().isNull());
        for (int i = 0; i < check->lst_DeviceStatus->count(); ++i)
            listed << check->lst_DeviceStatus->item(i)->text();
        // The box is ticked before closing, because the dialog's end is what carries it over: both
        // the device's flag and the application's setting are off afterwards.
        check->chk_DoNotShowAgain->setChecked(true);
        check->cmd_Close->click();
    });
    window->s_PresentingLiveValues();
    // The status word arrives with a later delivery, not within the call above, so the event loop
    // runs until the dialog has been handled or the time is up.
    ASSERT_EQ(hv::forms::WaitFor([&] { return shown > 0; }, std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(listed, (QStringList{"Sensor_Fault", "Temperature_High"}));
    EXPECT_FALSE(d->CheckDiagnosticsAfterConnect);
    EXPECT_FALSE(Ctx().o_AppSettings->CheckDiagnosticsAfterConnect());

    // Later deliveries of the same connect open no second check.
    sim->Command("set ireg 2 3");
    ASSERT_EQ(hv::forms::WaitFor([&] { return window->WarningCount() == 2; },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    window->s_RemoveLiveValGrp();
}

TEST_F(ShellDevice, RegisterTablesOpenOnceInServiceModeAndCloseWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    // Sets the flag directly instead of going through the password dialog; the call after it then
    // lets the commands follow the new mode.
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    const auto openTable = [&](bool input) -> QWidget* {
        window->MenuCommand(input ? "Mnu_ViewInputRegisters" : "Mnu_ViewHoldingRegisters");
        return window->RegisterTable(input);
    };
    // QPointer turns null when its widget is deleted, so a table that has gone shows as null
    // instead of leaving a stale address.
    QPointer<QWidget> input = openTable(true), holding = openTable(false);
    ASSERT_TRUE(input && holding);
    EXPECT_TRUE(input->inherits("gdx::binding::Frm_InputReg"));
    EXPECT_EQ(openTable(true), input);  // the open table comes to the front
    // Three commands have run by now, input, holding and input again, yet there are two windows:
    // the repeated one made no second table.
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 2);

    {
        gdx::test::ModalAnswerer yes([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
        });
        window->MenuCommand("Mnu_ExitServiceMode");
    }
    EXPECT_FALSE(Ctx().gb_ServiceMode);
    EXPECT_EQ(hv::forms::WaitFor(
                  [&] {
                      // Looks at visibility rather than at an empty list, since a closed subwindow
                      // can stay in the list until it is deleted.
                      for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
                          if (sub->isVisible()) return false;
                      return true;
                  },
                  std::chrono::seconds(10), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_FALSE(window->Action("Mnu_ViewInputRegisters")->isEnabled());
}

TEST_F(ShellDevice, ARegisterTableClosedByItsButtonGoesWithItsWindow) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    // Taken before the table opens, as the count to which closing it must return.
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    window->MenuCommand("Mnu_ViewHoldingRegisters");
    QPointer<QWidget> table = window->RegisterTable(false);
    ASSERT_TRUE(table);
    table->findChild<QPushButton*>("Cmd_Close")->click();
    EXPECT_EQ(hv::forms::WaitFor(
                  [&] {
                      // Deferred deletions are not sure to be delivered by ordinary event
                      // processing at this loop level, so each look sends them itself; otherwise
                      // the table could stay pending and the wait run out.
                      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                      return table.isNull() && window->MdiArea()->subWindowList().isEmpty();
                  },
                  std::chrono::seconds(10), nullptr),
              hv::forms::WaitResult::Done);
    // Closed, not hidden: the open forms the program's end waits for are one fewer again.
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
    // Opening it again must give a new table in a window of its own, with no empty frame left over
    // from the first: the count is 1, not 2.
    window->MenuCommand("Mnu_ViewHoldingRegisters");
    EXPECT_TRUE(window->RegisterTable(false));
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
}

TEST_F(ShellDevice, ConfigurationPaneButtonsRunTheirCommands) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    auto* pane = window->findChild<gdx::Frm_DeviceConfig*>("Frm_DeviceConfig");
    ASSERT_TRUE(pane);
    pane->findChild<QToolButton*>("Guided Setup")->click();
    EXPECT_TRUE(window->GuidedSetup());

    // Output for a fieldbus klt: not available, no page; on HART the command opens the page.
    d->SetDeviceType("klt");
    // The refused case runs first, while no output page exists. The other way round, the page
    // opened for HART would still be there when its absence is checked.
    for (const bool fieldbus : {true, false}) {
        d->SetProtocol(fieldbus ? "FF" : "HART");
        gdx::test::ModalAnswerer answer;
        pane->Ctx_DeviceConfigOutlookBar_ButtonClick("Output");
        ASSERT_EQ(answer.texts.size(), fieldbus ? 1u : 0u);
        if (fieldbus) {
            EXPECT_EQ(answer.texts[0], AppQ("APPID_FUNC_NOT_AVAILABLE"));
        }
        EXPECT_EQ(window->OutputPage() != nullptr, !fieldbus);
    }
    // Closes the page and has it deleted here, while the window and the device are still alive.
    window->OutputPage()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The codes name steps, not positions: 6 comes before 3 in the vrn list. The type is matched in
// either letter case, and for a vrn step 6 appears at 2A2 and 3A0 but not at 2A1, so the version
// decides as well.
TEST(StepList, EachFamilyGetsItsStepsInOrder) {
    using Codes = std::vector<std::int16_t>;
    struct Case {
        const char* type;
        const char* version;
        Codes codes;
    };
    for (const Case& c : {Case{"VRN", "2A2", {1, 6, 3, 7, 5}}, Case{"vrn", "3A0", {1, 6, 3, 7, 5}},
                          Case{"vrn", "2A1", {1, 3, 7, 5}}, Case{"klt", "1A0", {1, 2, 3, 7, 5}},
                          Case{"ysl", "2A0", {1, 2, 3, 4, 5}}, Case{"prn", "1A0", {1, 2, 3, 4, 5}}})
        EXPECT_EQ(gdx::StepCodesOf(c.type, c.version), c.codes) << c.type << " " << c.version;
}

// The demonstration's Vorn recommends its device-specific configuration: Getting Started's step
// opens the page instead of saying that none is needed.
TEST_F(ShellDevice, TheDemonstrationsVornOpensItsDeviceSpecificConfiguration) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    window = std::make_unique<gdx::Mdi_GDX>();
    window->gs_CustomizeDeviceStateOptions();
    // The size is fixed because the check at the end measures whether the buttons fit into the
    // area; another size would give another answer.
    window->resize(1280, 800);
    window->show();
    window->MenuCommand("Mnu_GuidedSetup");
    auto* list = qobject_cast<gdx::Frm_StartupConnect*>(window->GuidedSetup());
    ASSERT_TRUE(list);
    const auto codes = list->StepCodes();
    // Step 6 must be in the list before its button is pressed below. Codes differ by family and
    // version, so this guards the assumption for this one.
    ASSERT_NE(std::find(codes.begin(), codes.end(), 6), codes.end());
    std::vector<QString> infos;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                infos.push_back(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        list->StepButton(6)->click();
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(infos.empty()) << infos.front().toStdString();
    EXPECT_TRUE(
        hv::forms::WaitFor([&] { return window->findChild<gdx::pages::frm_DevSpecificConfig*>(); },
                           std::chrono::seconds(30), nullptr) == hv::forms::WaitResult::Done);
    // Every section it recommends stands taller than the child area: its buttons stay in view
    // and the sections scroll.
    auto* page = window->findChild<gdx::pages::frm_DevSpecificConfig*>();
    ASSERT_TRUE(page);
    // Lets the layout settle first; the positions measured below are not final before that.
    QCoreApplication::processEvents();
    QWidget* area = window->MdiArea()->viewport();
    // Each button's corner is mapped into the area's coordinates and its whole rectangle must lie
    // inside, so a button cut off at the edge fails as well.
    for (const QPushButton* b : {page->cmd_Store, page->cmd_Close})
        EXPECT_TRUE(area->rect().contains(QRect(b->mapTo(area, QPoint(0, 0)), b->size())))
            << b->objectName().toStdString() << " outside the area of " << area->width() << "x"
            << area->height();
}

TEST_F(ShellDevice, StepListTicksOnlyTheCurrentStepAndKeepsItsProgressWhenRaised) {
    // The texts the suite ships: each step's description is read.
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->MenuCommand("Mnu_GuidedSetup");
    auto* list = qobject_cast<gdx::Frm_StartupConnect*>(window->GuidedSetup());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->StepCodes(), (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(list->lbl_More->isHidden());  // ysl: no more-options group
    EXPECT_TRUE(window->b_GuidedSetupOpened);
    // Each step's button shows a mark and names its step: none is an empty box.
    for (std::int16_t code : list->StepCodes()) {
        const QPushButton* b = list->StepButton(code);
        EXPECT_FALSE(b->icon().isNull() && b->text().isEmpty()) << b->objectName().toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    }
    // The current step is marked in both looks of its blink: the marker covers that step's
    // number at every turn, never leaving the plain number.
    const auto* marker = list->findChild<QLabel*>("Img_steps_5");
    const auto* first = list->findChild<QLabel*>("Img_steps_0");
    ASSERT_TRUE(marker && first);
    std::set<bool> looks;
    for (int turn = 0; turn < 3; ++turn) {
        // Each turn waits for the look to change from the one just seen, so three turns see both
        // looks whichever comes first: framed, plain, framed gives a set of 2.
        const bool was = marker->property("framed").toBool();
        ASSERT_EQ(hv::forms::WaitFor([&] { return marker->property("framed").toBool() != was; },
                                     std::chrono::seconds(10), nullptr),
                  hv::forms::WaitResult::Done);
        looks.insert(marker->property("framed").toBool());
        // isVisibleTo asks whether the marker would show if the list were shown, so the answer
        // does not depend on the window being on screen.
        EXPECT_TRUE(marker->isVisibleTo(list)) << "turn " << turn;
        EXPECT_EQ(marker->geometry(), first->geometry()) << "turn " << turn;
    }
    EXPECT_EQ(looks.size(), 2u);  // it still blinks
    // In either look the place shows the step's number.
    EXPECT_EQ(marker->text().toStdString(), "1");
    EXPECT_FALSE(marker->geometry().intersects(list->lbl_StepHeader->geometry()));

    // Each step's description speaks of that step, whichever family lists it.
    const std::map<std::int16_t, QString> topics = {
        {1, "wizard"},          {2, "echo"}, {3, "restart"}, {4, "display"}, {5, "archive"},
        {6, "device-specific"}, {7, "level"}};
    for (const auto& [code, topic] : topics)
        EXPECT_TRUE(AppQ("APPID_FRMSTARTUPCONNECT_LBLSTEPINFO_" + std::to_string(code))
                        .contains(topic, Qt::CaseInsensitive))
            << code;
    EXPECT_TRUE(list->lbl_StepInfo->text().contains("wizard", Qt::CaseInsensitive))
        << list->lbl_StepInfo->text().toStdString();

    gdx::cls_User& user = gdx::o_User();
    user.s_RestartSucceed();  // step 3 while step 1 is due: nothing
    EXPECT_EQ(list->CurrentStep(), 1);
    EXPECT_TRUE(list->CheckMark(1)->isHidden());
    // Finishing the wizard is step 1's own event, so it ticks that step and moves on to 2. The
    // restart above belonged to step 3 and was dropped, not remembered for later.
    user.s_WizardComplete();
    EXPECT_EQ(list->CurrentStep(), 2);
    EXPECT_FALSE(list->CheckMark(1)->isHidden());
    EXPECT_FALSE(list->CheckMark(1)->pixmap().isNull());  // a tick, not an empty place
    EXPECT_TRUE(list->lbl_StepInfo->text().contains("echo", Qt::CaseInsensitive))
        << list->lbl_StepInfo->text().toStdString();

    // The menu command again brings the same list with its tick.
    window->MenuCommand("Mnu_GuidedSetup");
    EXPECT_EQ(window->GuidedSetup(), list);
    EXPECT_EQ(list->CurrentStep(), 2);

    // The events stand in the order of steps 2, 3, 4 and 5. An event counts only while its step is
    // due, so a different order would lose some and the list would not reach its end.
    for (auto event : {&gdx::cls_User::s_ConfigureThreshHolds, &gdx::cls_User::s_RestartSucceed,
                       &gdx::cls_User::s_DeviceDisplayOpen, &gdx::cls_User::s_ArchiveComplete})
        (user.*event)();
    EXPECT_EQ(list->CurrentStep(), gdx::kStepsFinished);
    const QString finished = AppQ("APPID_FRMSTARTUPCONNECT_LBLSTEPHEADERFINISHED");
    // The header's text follows later than the step number, so it is waited for, while
    // CurrentStep() can be checked at once.
    EXPECT_EQ(hv::forms::WaitFor([&] { return list->lbl_StepHeader->text() == finished; },
                                 std::chrono::seconds(10), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_TRUE(list->lbl_StepInfo->text().isEmpty());

    // A disconnect closes the list.
    QPointer<QWidget> open = list;
    d->DeviceDisconnected();
    EXPECT_EQ(hv::forms::WaitFor([&] { return open.isNull(); }, std::chrono::seconds(10), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_FALSE(window->b_GuidedSetupOpened);
    // The context is shared and outlives the test, so the texts loaded at the start are dropped
    // again.
    Ctx().o_Language.reset();
}

// The step list still open when the program quits goes with the device's pages: the quit
// deletes the closed windows at once, the list among them.
TEST_F(ShellDevice, TheStepListOpenAtQuitGoesWithTheDevicesPages) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->MenuCommand("Mnu_GuidedSetup");
    QPointer<QWidget> list = window->GuidedSetup();
    ASSERT_TRUE(list);
    // No events are processed after this close, so the list may still be waiting for its deletion
    // when the pages are closed, which is the situation at a quit.
    list->close();
    EXPECT_TRUE(gdx::gfb_CloseDevicePages(*d, "APPID_PROGRAMTITLE", 0));
    // Checked straight after the call, without a wait: the call itself must have deleted the list,
    // not left it to a later event loop.
    EXPECT_TRUE(list.isNull());
}

}  // namespace

#pragma GCC visibility pop
