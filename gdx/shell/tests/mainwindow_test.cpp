// The main window and the program start in offscreen windows over a staged root: start-up
// with and without a configuration folder, the device list, menu enabling, the information
// window, the dock layout, the close request and the second copy.
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>

#include "gdx/core/busy.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/splash.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "platform/win/root.h"
#include "testing/layout_check.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::AppQ;
using gdx::Ctx;
using gdx::Mdi_GDX;

using gdx_test::MakeApplication;

using gdx_test::Shell;

TEST_F(Shell, StartsOnStagedRootWithTheDeviceListAndMenusByDeviceState) {
    Load({"Tank1", "Tank2"});
    ASSERT_NE(gdx::o_User().SMApp(), nullptr);
    ASSERT_EQ(gdx::o_User().DeviceCount(), 2);
    auto* tree = window->findChild<QTreeWidget*>("Tre_DeviceList");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The devices lie in the folder Plant of the configuration folder.
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    QTreeWidgetItem* plant = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(plant->text(0), "Plant");
    ASSERT_EQ(plant->childCount(), 2);
    QStringList nodes;
    for (int i = 0; i < 2; ++i) nodes << plant->child(i)->text(0);
    nodes.sort();
    EXPECT_TRUE(nodes[0].startsWith("Tank1 [ ")) << nodes[0].toStdString();
    EXPECT_TRUE(nodes[1].startsWith("Tank2 [ ")) << nodes[1].toStdString();
    EXPECT_EQ(window->windowTitle(), AppQ("APPID_GDXMDI"));
    // Devices listed, none chosen yet.
    EXPECT_EQ(window->Panel(2)->text(), AppQ("APPID_MDIGDX_STA_NODEVICESELECTED"));
    // No active device: of the buttons only the echo-curve window's is enabled.
    const auto button = [&](const char* bar, const char* command) {
        return window->Toolbar(bar)->widgetForAction(window->Action(command));
    };
    EXPECT_FALSE(button("Tb_Device", "Mnu_ConnectDevice")->isEnabled());
    EXPECT_TRUE(button("Tb_Tools", "Mnu_OpenSpectra")->isEnabled());
    EXPECT_FALSE(button("Tb_Tools", "Mnu_Diagnostics")->isEnabled());
    EXPECT_TRUE(button("Tb_Device", "Mnu_SearchDevice")->isEnabled());

    // An offline active device: the menus and the caption follow through the shell services.
    gdx::o_User().SetActiveDevice(2);
    const QString second = gdx::Q(gdx::o_User().fo_GetDeviceFromList(2)->LogicalDeviceName());
    gdx::RefreshDeviceDisplay1();
    EXPECT_TRUE(window->Action("Mnu_ConnectDevice")->isEnabled());
    EXPECT_TRUE(button("Tb_Device", "Mnu_ConnectDevice")->isEnabled());
    EXPECT_FALSE(button("Tb_Device", "Mnu_DisconnectDevice")->isEnabled());
    EXPECT_TRUE(button("Tb_Settings", "Mnu_General")->isEnabled());
    EXPECT_EQ(window->windowTitle(),
              AppQ("APPID_GDXMDI") + " - [" + second + "] - " + AppQ("APPID_GLBLS_DEVOFFLINE"));
    EXPECT_EQ(window->Panel(1)->text(), AppQ("APPID_COMMON_OFFLINE"));
}

TEST_F(Shell, CommandsRunOnlyWhenEnabledAndNotBusy) {
    Load({"Tank1"});
    window->show();
    gdx::test::ModalAnswerer answerer;
    // Disabled: nothing opens, and the box says why.
    window->MenuCommand("Mnu_ConnectDevice");
    EXPECT_EQ(answerer.texts, std::vector<QString>{AppQ("APPID_MDIGDX_SELECTDEVICE")});
    answerer.texts.clear();
    // Enabled: the echo-curve window opens, once (its chart finds its texts where the
    // installer's settings say).
    gdx::WriteInstallerSettings();
    window->MenuCommand("Mnu_OpenSpectra");
    QPointer<QWidget> spectra = window->SpectraCurves();
    ASSERT_TRUE(spectra) << (answerer.texts.empty() ? "" : answerer.texts[0].toStdString());
    window->MenuCommand("Mnu_OpenSpectra");
    EXPECT_EQ(window->SpectraCurves(), spectra);
    spectra->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(spectra.isNull());
    // Busy while the progress display is shown: the command does not start, and says why.
    window->gs_ProgressBarShow(30, "Connect");
    EXPECT_TRUE(window->gfb_IsSystemBusy());
    window->MenuCommand("Mnu_OpenSpectra");
    EXPECT_FALSE(window->SpectraCurves());
    EXPECT_EQ(answerer.texts.size(), 1u);
    answerer.texts.clear();
    // A close is refused, in words that name what runs.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(answerer.texts,
              std::vector<QString>{gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
                  gdx::AppText("APPID_MDIGDX_CLOSE_WAITRUNS"), {"Connect"}))});
    window->gs_ProgressBarHide();
    EXPECT_FALSE(window->gfb_IsSystemBusy());
}

// A command started while the program is busy, by any of its ways, does not start and says in
// one box which command waits, what keeps the program busy and what to do.
TEST_F(Shell, ACommandStartedWhileBusySaysWhatItWaitsFor) {
    Load({"Tank1"});
    window->show();
    QTreeWidget* tree = window->DeviceExplorer()->Tree();
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(0)->child(0);
    ASSERT_TRUE(gdx::Frm_DeviceExplorer::IsDeviceNode(node));
    tree->setCurrentItem(node);
    gdx::o_User().SetActiveDevice(1);
    gdx::RefreshDeviceDisplay1();
    const auto words = [](QString caption) {
        caption.remove('&');
        if (caption.endsWith("...")) caption.chop(3);
        return caption;
    };
    const struct {
        const char* way;
        std::function<void()> start;
        QString caption;
    } ways[] = {
        {"menu", [&] { window->MenuCommand("Mnu_ArchiveDevice"); },
         words(window->Action("Mnu_ArchiveDevice")->text())},
        {"handler", [&] { window->Mnu_BackupConfig_Click(); },
         words(window->Action("Mnu_BackupConfig")->text())},
        {"explorer", [&] { window->DeviceExplorer()->MenuItem("Mnu_Rename")->trigger(); },
         words(window->DeviceExplorer()->MenuItem("Mnu_Rename")->text())},
    };
    const struct {
        const char* state;
        std::function<void()> enter, leave;
        QString what;
    } states[] = {
        {"progress", [&] { window->gs_ProgressBarShow(30, "Connecting to the device..."); },
         [&] { window->gs_ProgressBarHide(); }, "Connecting to the device"},
        {"section", [] { gdx::gs_EnterCriticalSection(gdx::bsMeasureAndLearn); },
         [] { gdx::gs_ExitCriticalSection(gdx::bsMeasureAndLearn); },
         AppQ("APPID_MDIGDX_BUSY_LEARN")},
    };
    gdx::test::ModalAnswerer answerer;
    for (const auto& state : states)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(state.state) + " " + way.way);
            answerer.texts.clear();
            state.enter();
            way.start();
            state.leave();
            const QString expected = gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
                gdx::AppText("APPID_MDIGDX_BUSY_MSG"), {gdx::S(way.caption), gdx::S(state.what)}));
            EXPECT_EQ(answerer.texts, std::vector<QString>{expected});
            EXPECT_FALSE(expected.contains('%')) << expected.toStdString();
            // Nothing of the command ran: no window, no edit of the node's name.
            EXPECT_EQ(window->WindowCount(), 0);
            EXPECT_FALSE(tree->findChild<QLineEdit*>());
        }
    EXPECT_FALSE(window->gfb_IsSystemBusy());
}

// A child window opens inside the main area; one larger than the area keeps its top left
// corner (title and first controls) in view.
TEST_F(Shell, TheEchoWindowOpensInsideTheMainArea) {
    Load({"Tank1"});
    window->resize(640, 480);
    window->show();
    gdx::test::ModalAnswerer answerer;
    gdx::WriteInstallerSettings();
    window->MenuCommand("Mnu_OpenSpectra");
    QPointer<QWidget> spectra = window->SpectraCurves();
    ASSERT_TRUE(spectra);
    auto* sub = qobject_cast<QMdiSubWindow*>(spectra->parentWidget());
    ASSERT_TRUE(sub);
    const auto where = [&] {
        const QRect area = window->MdiArea()->viewport()->rect();
        return QString("%1,%2 %3x%4 in %5x%6")
            .arg(sub->x())
            .arg(sub->y())
            .arg(sub->width())
            .arg(sub->height())
            .arg(area.width())
            .arg(area.height())
            .toStdString();
    };
    EXPECT_GE(sub->x(), 0) << where();
    EXPECT_GE(sub->y(), 0) << where();
    // Not below its content's least size: the area scrolls to the buttons, none is cut.
    EXPECT_EQ(sub->size().expandedTo(sub->minimumSizeHint()), sub->size()) << where();
    const QStringList clipped = hv::testing::ClippedControls(sub);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    spectra->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window->resize(1600, 1000);
    window->MenuCommand("Mnu_OpenSpectra");
    spectra = window->SpectraCurves();
    ASSERT_TRUE(spectra);
    sub = qobject_cast<QMdiSubWindow*>(spectra->parentWidget());
    EXPECT_TRUE(window->MdiArea()->viewport()->rect().contains(sub->geometry())) << where();
    spectra->close();
}

TEST_F(Shell, ProgressShownFromADialogDisablesItUntilHidden) {
    Load({});
    window->show();
    QDialog dialog(window.get());
    bool disabledWhileShown = true, enabledAfter = false;
    QTimer::singleShot(0, &dialog, [&] {
        window->gs_ProgressBarShow(5, "Restart");
        disabledWhileShown = !dialog.isEnabled() && window->ProgressBarShown();
        window->gs_ProgressBarHide();
        enabledAfter = dialog.isEnabled() && !window->ProgressBarShown();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(disabledWhileShown);
    EXPECT_TRUE(enabledAfter);
}

TEST_F(Shell, InformationWindowShowsTheNewestFiftyAlsoWhileHidden) {
    Load({});
    window->Pane("FDPane_InfoWind")->hide();
    for (int i = 1; i <= 51; ++i) gdx::gs_AddInfoText("line " + std::to_string(i));
    window->Pane("FDPane_InfoWind")->show();
    auto* list = window->findChild<QListWidget*>("Lst_InfoWind");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 50);
    EXPECT_EQ(list->item(0)->text(), "line 2");
    EXPECT_EQ(list->item(49)->text(), "line 51");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // A key the language file lacks shows as it is.
    gdx::gs_AddInfoMessage("APPID_NO_SUCH_KEY_HERE");
    EXPECT_EQ(list->item(49)->text(), "APPID_NO_SUCH_KEY_HERE");
}

TEST_F(Shell, CloseAsksForEachRunningRegisterLogAndNoKeepsTheWindow) {
    Load({"Tank1", "Tank2"});
    window->resize(800, 700);
    window->show();
    for (std::int16_t i = 1; i <= 2; ++i) gdx::o_User().fo_GetDeviceFromList(i)->LogStatus = true;
    std::vector<QString> titles;
    int asked = 0;
    {
        // Yes to the first question, No to the second.
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            titles.push_back(w->windowTitle());
            Answer(++asked == 1 ? QMessageBox::Yes : QMessageBox::No)(w);
        });
        EXPECT_FALSE(window->close());
    }
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(titles.size(), 2u);
    for (std::int16_t i = 1; i <= 2; ++i)
        EXPECT_TRUE(titles[std::size_t(i - 1)].endsWith(
            "-> " + gdx::Q(gdx::o_User().fo_GetDeviceFromList(i)->LogicalDeviceName())));
    EXPECT_FALSE(gdx::o_User().fo_GetDeviceFromList(1)->LogStatus);
    EXPECT_TRUE(gdx::o_User().fo_GetDeviceFromList(2)->LogStatus);
    EXPECT_FALSE(Ctx().gb_EndProgram);
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        EXPECT_TRUE(window->close());
    }
    EXPECT_TRUE(Ctx().gb_EndProgram);
}

// A device file whose address is no number leaves its device out, named in one box; the other
// devices are listed and the window is whole.
TEST_F(Shell, ADamagedDeviceFileIsNamedAndTheOtherDevicesAreListed) {
    Device("Tank1", "1");
    Device("Tank2", "not a number");
    Device("Tank3", "3");
    QStringList boxes;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) boxes << box->text();
            w->close();
        });
        Load({});
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(gdx::AppQ("APPID_ERRSTR_LOAD_DEVICES_BADFILES")));
    EXPECT_TRUE(boxes[0].contains("Tank2.cfg"));
    EXPECT_EQ(gdx::o_User().DeviceCount(), 2);
    EXPECT_FALSE(window->menuBar()->actions().isEmpty());
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank2.cfg")) << "the damaged file is left for the user";
}

// The first start fills the screen; a start after a normal-sized close keeps that place.
TEST_F(Shell, FirstStartFillsTheScreenAndALaterStartKeepsItsPlace) {
    Load({});
    window->ShowAtStart();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // 800x600 at 96 dots per inch: the smallest place the main window comes back at.
    gdx::SaveWindowPlace("Mdi_GDX", {gdx::kWindowNormal, 0.f, 0.f, 12000.f, 9000.f});
    window.reset();
    window = std::make_unique<Mdi_GDX>();
    window->MDIForm_Load();
    window->ShowAtStart();
    EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->width(), static_cast<int>(12000 / gdx::TwipsPerPixel(window.get()) + 0.5));
}

// The start-up's search opens before the main window shows: centred on it where it will show,
// whole on the screen, both on a first start and after a maximised close (no place stored).
TEST_F(Shell, AStartUpDialogOpensCentredOnTheScreenTheMainWindowWillFill) {
    for (const bool closedMaximised : {false, true}) {
        SCOPED_TRACE(closedMaximised ? "after a maximised close" : "first start");
        if (closedMaximised) {
            gdx::SaveWindowPlace("Mdi_GDX", {gdx::kWindowMaximised, {}, {}, {}, {}});
            window.reset();
            window = std::make_unique<Mdi_GDX>();
            window->MDIForm_Load();
        } else {
            Load({});
        }
        ASSERT_FALSE(window->isVisible());
        QDialog search(window.get());
        search.resize(520, 380);
        search.show();
        const QRect free = window->screen()->availableGeometry();
        EXPECT_TRUE(free.contains(search.frameGeometry())) << search.frameGeometry().y();
        EXPECT_LE((search.frameGeometry().center() - free.center()).manhattanLength(), 4);
        search.close();
        window->ShowAtStart();
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    }
}

TEST_F(Shell, DockLayoutIsSavedAtCloseAndRestoredAtLoad) {
    Load({});
    window->resize(800, 700);
    window->show();
    window->addDockWidget(Qt::LeftDockWidgetArea, window->Pane("FDPane_InfoWind"));
    EXPECT_TRUE(window->close());
    gdx::cls_RegOp r;
    r.Root(HKEY_CURRENT_USER);
    r.Key("Software\\Orvik\\GDX\\DockState");
    const std::string saved = gdx::TextOf(r.Value("Top"));
    EXPECT_FALSE(saved.empty());

    Ctx().gb_EndProgram = false;
    window.reset();
    window = std::make_unique<Mdi_GDX>();
    window->MDIForm_Load();
    EXPECT_EQ(window->dockWidgetArea(window->Pane("FDPane_InfoWind")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(window->Pane("FDPane_DevList")), Qt::LeftDockWidgetArea);

    // A window at its smallest (4000 twips) leaves the saved layout as it was.
    window->addDockWidget(Qt::RightDockWidgetArea, window->Pane("FDPane_InfoWind"));
    window->show();
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->close());
    gdx::cls_RegOp again;
    again.Root(HKEY_CURRENT_USER);
    again.Key("Software\\Orvik\\GDX\\DockState");
    EXPECT_EQ(gdx::TextOf(again.Value("Top")), saved);
}

TEST_F(Shell, UnloadEndsOnlyTheFieldbusServerOfTheProgramFolder) {
    // Two processes named as the server: the program folder's, and another program's.
    const fs::path ours = hv::testing::Root() / "bin" / "fieldgate";
    const fs::path other = hv::testing::Root() / "elsewhere" / "fieldgate";
    fs::create_directories(other.parent_path());
    fs::copy_file("/bin/sleep", ours);
    fs::copy_file("/bin/sleep", other);
    QProcess server, stranger;
    server.start(gdx::Q(ours.string()), {"60"});
    stranger.start(gdx::Q(other.string()), {"60"});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(stranger.waitForStarted(10000));
    Load({});
    window->resize(800, 700);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished(10000);
}

TEST_F(Shell, StartWithoutConfigurationFolderOpensThePreferencesOverTheSplash) {
    gdx::SetRestartedMark();
    Ctx().o_AppSettings.reset();  // Main reads the settings of the empty root
    std::vector<QString> opened;
    bool splashVisible = false;
    gdx::GdxProgram program;
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        opened.push_back(w->objectName());
        if (w->objectName() == "Frm_AppSettings")
            splashVisible = program.Splash() && program.Splash()->isVisible();
        Answer(QMessageBox::Ok)(w);
    });
    EXPECT_FALSE(program.Main());
    EXPECT_FALSE(Ctx().gb_ConfigFolderExists);
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[0], "ConfigFolderBox");
    EXPECT_EQ(opened[1], "Frm_AppSettings");
    EXPECT_TRUE(splashVisible);
    EXPECT_TRUE(Ctx().gb_EndProgram);
}

TEST_F(Shell, StartRefusesWithoutRestartAndRefusesASecondCopy) {
    std::vector<QString> opened;
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        opened.push_back(w->objectName());
        Answer(QMessageBox::Ok)(w);
    });
    {
        gdx::GdxProgram program;
        EXPECT_FALSE(program.Main());
        EXPECT_EQ(opened, std::vector<QString>{"RestartBox"});
        EXPECT_FALSE(program.Splash());
    }
    gdx::SetRestartedMark();
    opened.clear();
    gdx::SingleCopyLock first(hv::RunDir() / "gdx.lock");
    ASSERT_TRUE(first.Held());
    gdx::GdxProgram second;
    EXPECT_FALSE(second.Main());
    EXPECT_EQ(opened, std::vector<QString>{"SecondCopyBox"});
    EXPECT_FALSE(second.Splash());
    // Where no lock file can be made (a read-only root), no other copy holds one: not a second
    // copy.
    EXPECT_TRUE(gdx::SingleCopyLock(fs::path("/proc/self/gdx.lock")).Held());
}

TEST_F(Shell, ProgramStartLoadsTheMainWindowFromTheSplash) {
    gdx::SetRestartedMark();
    // Main reads the settings again: the configuration folder is the installation's.
    const fs::path config = hv::ProgramDir() / "Config";
    fs::create_directories(config);
    Device("Tank1", "0", config);
    gdx::SetSession(std::move(user));
    std::vector<QString> opened;
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        opened.push_back(w->objectName());
        QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    });
    gdx::GdxProgram program;
    ASSERT_TRUE(program.Main());
    ASSERT_TRUE(program.Splash());
    EXPECT_EQ(program.Splash()->LoadEvent(), "Loading application...");
    ASSERT_EQ(hv::forms::WaitFor([&] { return program.MainWindow() && !program.Splash(); },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_TRUE(program.MainWindow()->isVisible());
    EXPECT_EQ(gdx::o_User().DeviceCount(), 1);
    EXPECT_TRUE(opened.empty());
}

// The main window over the real loopgate and the simulated transmitter, whose description
// gives the status register with three bits and the status read after a restart.
class ShellEndToEnd : public gdx_test::ShellTransmitter {
protected:
    ShellEndToEnd() : ShellTransmitter("IREG_Entry30=0,Status-DeviceStatus,2,INT,,", "") {}
};

TEST_F(ShellEndToEnd, StatusBarShowsTheDeviceStatusAndItsWarnings) {
    Start();
    sim->Command("set ireg 2 0");
    gdx::SetSession(std::move(user));
    gdx::o_User().SetActiveDevice(1);
    Ctx().o_AppSettings->PresentLiveValues(true);
    window = std::make_unique<Mdi_GDX>();
    const QString head = AppQ("APPID_MDIFRM_LIVEVAL_DEVSTATUS") + " ";
    const auto shows = [&](const QString& text) {
        return hv::forms::WaitFor([&] { return window->Panel(5)->text() == text; },
                                  std::chrono::seconds(30), nullptr) == hv::forms::WaitResult::Done;
    };
    window->s_PresentingLiveValues();
    ASSERT_TRUE(shows(head + gdx::WithoutAccelerator(AppQ("APPID_CMDOK"))))
        << window->Panel(5)->text().toStdString();
    EXPECT_EQ(window->Panel(5)->toolTip(), AppQ("APPID_MDIFRM_LIVEVAL"));
    EXPECT_FALSE(d->LockState);

    // Two warnings and the write protection: the warnings show, the lock follows the bit.
    sim->Command("set ireg 2 19");
    ASSERT_EQ(hv::forms::WaitFor([&] { return window->WarningCount() == 3; },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_TRUE(window->Panel(5)->text().startsWith(head));
    EXPECT_NE(window->Panel(5)->text(), head + gdx::WithoutAccelerator(AppQ("APPID_CMDOK")));
    EXPECT_TRUE(d->LockState);

    window->s_RemoveLiveValGrp();
    EXPECT_TRUE(window->Panel(5)->text().isEmpty());
    EXPECT_TRUE(window->Panel(5)->toolTip().isEmpty());

    // Live values off: the panel stays empty and no group is made.
    Ctx().o_AppSettings->PresentLiveValues(false);
    window->s_PresentingLiveValues();
    hv::forms::SleepDoEvents(std::chrono::milliseconds(500), nullptr);
    EXPECT_TRUE(window->Panel(5)->text().isEmpty());
}

TEST_F(ShellEndToEnd, RestartedDeviceIsWaitedForUntilItAnswers) {
    StartActive();
    EXPECT_TRUE(window->s_ReadDeviceStatus());
}

TEST_F(ShellEndToEnd, RestartWaitEndsAtItsBoundWhenTheDeviceStaysSilent) {
    StartActive();
    sim.reset();  // the transmitter no longer answers: the wait ends at HART's 25 s
    EXPECT_FALSE(window->s_ReadDeviceStatus());
}

}  // namespace

#pragma GCC visibility pop

namespace {

// The Window menu lists the child windows in the order they opened, follows them by identity
// and puts a new device name into their captions.
TEST_F(Shell, WindowListFollowsTheChildWindows) {
    Load({"Tank1"});
    const auto texts = [&] {
        std::vector<QString> out;
        for (int i = 0; i < std::max(1, window->WindowCount()); ++i)
            out.push_back(window->OpenWinItem(i)->text());
        return out;
    };
    const QString placeholder = window->OpenWinItem(0)->text();
    QWidget a, b, c, twin;
    a.setWindowTitle("General - [Tank1]");
    b.setWindowTitle("Tank - [Tank1]");
    c.setWindowTitle("Output - [Tank1]");
    twin.setWindowTitle("Tank - [Tank1]");

    window->s_SetWindowStatus(&a, true);
    EXPECT_EQ(texts(), (std::vector<QString>{"General - [Tank1]"}));
    EXPECT_TRUE(window->OpenWinItem(0)->isChecked());
    window->s_SetWindowStatus(&b, true);
    window->s_SetWindowStatus(&c, true);
    EXPECT_FALSE(window->OpenWinItem(0)->isChecked());
    EXPECT_TRUE(window->OpenWinItem(2)->isChecked());

    window->s_SetWindowStatus(&b, false);  // the middle one: the last moves up
    EXPECT_EQ(texts(), (std::vector<QString>{"General - [Tank1]", "Output - [Tank1]"}));
    QWidget stranger;
    stranger.setWindowTitle("General - [Tank1]");
    window->s_SetWindowStatus(&stranger, false);  // not listed: nothing changes
    EXPECT_EQ(window->WindowCount(), 2);

    window->s_SetAsActive(&c);
    EXPECT_TRUE(window->OpenWinItem(1)->isChecked());
    EXPECT_FALSE(window->OpenWinItem(0)->isChecked());

    // Two windows of one caption keep their own entries: closing the second leaves the first.
    window->s_SetWindowStatus(&b, true);
    window->s_SetWindowStatus(&twin, true);
    window->s_SetWindowStatus(&twin, false);
    window->s_SetWindowStatus(&a, false);
    window->s_SetWindowStatus(&c, false);
    ASSERT_EQ(window->WindowCount(), 1);
    window->s_ChangeFormCaptions("Tank9");
    EXPECT_EQ(b.windowTitle(), "Tank - [Tank9]");
    EXPECT_EQ(texts(), (std::vector<QString>{"Tank - [Tank9]"}));

    window->s_SetWindowStatus(&b, false);
    EXPECT_EQ(window->WindowCount(), 0);
    EXPECT_EQ(window->OpenWinItem(0)->text(), placeholder);
    EXPECT_FALSE(window->OpenWinItem(0)->isChecked());
}

}  // namespace
