// The device tree's build over staged folder layouts, the folder delete with the active device
// in it, and the main window's backup, upload and archive commands: their checks and dialogs
// over offline devices, and what reaches the simulated transmitter's registers and the files.
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include <signal.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#ifdef HV_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "gdx/comm/channel.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/progress.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/echo/tests/echo_registers.h"
#include "gdx/reports/configreport.h"
#include "gdx/shell/closerequest.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "platform/forms/wait.h"
#include "testing/wait.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::AppQ;
using gdx::Ctx;
using gdx::Frm_DeviceExplorer;
using gdx::Q;
using gdx::S;

// Answers the file dialog with the path (empty: Cancel) and every box with `button`.
std::function<void(QWidget*)> Dialogs(const std::function<QString()>& path,
                                      QMessageBox::StandardButton button = QMessageBox::Yes) {
    return [path, button](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            // One answer per dialog shown.
            if (!dlg->property("answer").isValid()) dlg->setProperty("answer", path());
            const QString p = dlg->property("answer").toString();
            if (p.isEmpty()) {
                dlg->reject();
                return;
            }
            gdx::test::AnswerFileDialog(dlg, p);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* b = box->button(button);
            (b ? b : box->button(QMessageBox::Ok))->click();
        } else if (!qobject_cast<gdx::Frm_ProgressBar*>(w)) {
            w->close();
        }
    };
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (::pclose(p) != 0) out += "\nFAILED";
    }
    return out;
}

bool Has(const std::vector<QString>& texts, const QString& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& t) { return t.contains(part); });
}

// ---- the tree and the folder delete, over offline devices ----

class DeviceTree : public gdx_test::Shell {
protected:
    void LoadTanks() {
        fs::create_directories(cfg / "Plant" / "North");
        fs::create_directories(cfg / "A");
        fs::create_directories(cfg / "B");
        Load({"Tank1", "Tank2"});
        ex = window->DeviceExplorer();
        ASSERT_TRUE(ex);
    }
    QTreeWidgetItem* Node(const fs::path& key) { return ex->NodeByKey(Q(key.string())); }
    Frm_DeviceExplorer* ex = nullptr;
};

TEST_F(DeviceTree, MirrorsTheFoldersAndTellsOfStrayAndDoubleFiles) {
    ASSERT_NO_FATAL_FAILURE(LoadTanks());
    struct Case {
        const char* layout;
        bool plantFile;                 // Tank1's own file in Plant stays
        std::vector<fs::path> copies;   // more files of Tank1, relative to the folder
        std::vector<fs::path> tank1In;  // the folders one of which holds its node
        const char* box;                // the key of the one box the build shows, or none
        std::vector<fs::path> boxIn;    // the folders one of which the box names
        const char* boxFile;
    } cases[] = {
        {"plain", true, {}, {"Plant"}, nullptr, {}, nullptr},
        // Sub-folders are walked first: the deeper file wins, the folder's own is the double.
        {"in a folder and below it",
         true,
         {"Plant/North/Tank1.cfg"},
         {"Plant/North"},
         "APPID_FRMDEVEXPLORER_DUPLICATEFILE",
         {"Plant"},
         "Tank1.cfg"},
        // Listing order decides between siblings.
        {"in two sibling folders",
         false,
         {"A/Tank1.cfg", "B/Tank1.cfg"},
         {"A", "B"},
         "APPID_FRMDEVEXPLORER_DUPLICATEFILE",
         {"A", "B"},
         "Tank1.cfg"},
        // Names compare with their letter case: tank1 is no device's file.
        {"a name in other letters",
         true,
         {"A/tank1.cfg"},
         {"Plant"},
         "APPID_FRMDEVEXPLORER_INVALIDTAG",
         {"A"},
         "tank1.cfg"},
    };
    const fs::path own = cfg / "Plant" / "Tank1.cfg", kept = cfg / "Tank1.keep";
    for (const Case& c : cases) {
        fs::copy_file(own, kept);
        if (!c.plantFile) fs::remove(own);
        for (const fs::path& f : c.copies) fs::copy_file(kept, cfg / f);
        gdx::test::ModalAnswerer answer;
        ex->gs_LoadDeviceTree();
        const std::vector<QString> boxes = answer.texts;
        QTreeWidgetItem* tank1 = ex->NodeByKey("Tank1");
        ASSERT_TRUE(tank1) << c.layout;
        const QString parent = Frm_DeviceExplorer::Key(tank1->parent());
        EXPECT_TRUE(std::any_of(c.tank1In.begin(), c.tank1In.end(),
                                [&](const fs::path& f) { return parent == Q((cfg / f).string()); }))
            << c.layout << ": " << S(parent);
        EXPECT_TRUE(ex->NodeByKey("Tank2")) << c.layout;
        // Folders without devices keep their nodes.
        for (const char* folder : {"Plant", "Plant/North", "A", "B"})
            EXPECT_TRUE(Node(cfg / folder)) << c.layout << " " << folder;
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.layout;
            // The box names the file and its folder.
            EXPECT_TRUE(std::any_of(c.boxIn.begin(), c.boxIn.end(),
                                    [&](const fs::path& f) {
                                        return boxes[0] ==
                                               Q(gdx::cls_Language::fc_SubstituteValuesInString(
                                                   gdx::AppText(c.box),
                                                   {c.boxFile, (cfg / f).string(), ""}));
                                    }))
                << c.layout << ": " << S(boxes[0]);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.layout;
        }
        for (const fs::path& f : c.copies) fs::remove(cfg / f);
        fs::remove(own);
        fs::rename(kept, own);
    }
}

TEST_F(DeviceTree, MarkingFindsTheDeviceByItsLabelAndActionSevenOpensItsFolders) {
    fs::create_directories(cfg / "Plant" / "North" / "East");
    Device("Tank3", "0", cfg / "Plant" / "North" / "East");
    ASSERT_NO_FATAL_FAILURE(LoadTanks());
    gdx::cls_User& user = gdx::o_User();
    std::int16_t tank3 = 0;
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (user.fo_GetDeviceFromList(i)->LogicalDeviceName() == "Tank3") tank3 = i;
    ASSERT_GT(tank3, 0);
    user.SetActiveDevice(tank3);
    user.fo_GetDeviceFromList(tank3)->SetDeviceState(true);
    ex->gs_MarkActiveDeviceNode(tank3);
    QTreeWidgetItem* node = ex->NodeByKey("Tank3");
    EXPECT_TRUE(node->font(0).bold());
    EXPECT_EQ(Frm_DeviceExplorer::Image(node), "ConnectedYSL");
    ex->gs_RefreshDeviceTree(7, "Tank3", "", false, 0);
    for (const char* f : {"Plant", "Plant/North", "Plant/North/East"})
        EXPECT_TRUE(Node(cfg / f)->isExpanded()) << f;
    // A node whose label no longer matches keeps its marks.
    user.fo_GetDeviceFromList(tank3)->SetDeviceState(false);
    node->setText(0, "Tank3 [ old ]");
    ex->gs_MarkActiveDeviceNode(tank3);
    EXPECT_EQ(Frm_DeviceExplorer::Image(node), "ConnectedYSL");
}

TEST_F(DeviceTree, DeletingAFolderKeepsTheActiveDeviceTheUserKeepsAndGoesOnWithTheOthers) {
    fs::create_directories(cfg / "Plant" / "North");
    Device("Tank3", "0", cfg / "Plant" / "North");
    ASSERT_NO_FATAL_FAILURE(LoadTanks());
    gdx::cls_User& user = gdx::o_User();
    std::int16_t tank3 = 0;
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (user.fo_GetDeviceFromList(i)->LogicalDeviceName() == "Tank3") tank3 = i;
    ASSERT_GT(tank3, 0);
    user.SetActiveDevice(tank3);
    Ctx().o_AppSettings->FormCount(1);
    ex->Tree()->setCurrentItem(Node(cfg / "Plant"));
    {
        // Yes to the folder, No to closing the active device's forms.
        int asked = 0;
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            box->button(asked++ == 0 ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        ex->Mnu_DeleteFolder_Click();
        EXPECT_EQ(asked, 2);
    }
    // The kept device holds its folder and the parent; Plant's own devices went all the same.
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "North" / "Tank3.cfg"));
    EXPECT_TRUE(ex->NodeByKey("Tank3"));
    EXPECT_TRUE(Node(cfg / "Plant" / "North"));
    EXPECT_TRUE(Node(cfg / "Plant"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    EXPECT_FALSE(ex->NodeByKey("Tank1"));
    ASSERT_EQ(user.DeviceCount(), 1);
    // Tank3 moved up in the list and is still the active device.
    EXPECT_EQ(user.fo_GetDeviceFromList(user.ActiveDevice())->LogicalDeviceName(), "Tank3");

    // Both questions answered Yes: the device, its folders and their directories go.
    Ctx().o_AppSettings->FormCount(0);
    ex->Tree()->setCurrentItem(Node(cfg / "Plant"));
    {
        gdx::test::ModalAnswerer answer(Answer(QMessageBox::Yes));
        ex->Mnu_DeleteFolder_Click();
        EXPECT_EQ(answer.texts.size(), 2u);  // the folder, and removing the active device
    }
    EXPECT_EQ(user.DeviceCount(), 0);
    EXPECT_EQ(user.ActiveDevice(), 0);
    EXPECT_FALSE(fs::exists(cfg / "Plant"));
    EXPECT_FALSE(Node(cfg / "Plant"));
}

// ---- the commands' checks over offline devices ----

class FileCommands : public gdx_test::Shell {
protected:
    void SetUp() override {
        Shell::SetUp();
        Load({"Tank1"});
    }
    // Tank1 active and taken as on line, with the three commands enabled.
    std::shared_ptr<gdx::cls_VIDevice> Online() {
        gdx::o_User().SetActiveDevice(1);
        auto dev = gdx::o_User().fo_GetDeviceFromList(1);
        dev->SetDeviceState(true);
        for (const char* c : {"Mnu_BackupConfig", "Mnu_UploadConfig", "Mnu_ArchiveDevice"})
            window->Action(c)->setEnabled(true);
        return dev;
    }
    using Command = void (gdx::Mdi_GDX::*)();
    inline static const std::map<std::string, const char*> kItems = {
        {"backup", "BackupConfig"}, {"upload", "UploadConfig"}, {"archive", "ArchiveDevice"}};
    static constexpr std::pair<const char*, Command> kCommands[] = {
        {"backup", &gdx::Mdi_GDX::Mnu_BackupConfig_Click},
        {"upload", &gdx::Mdi_GDX::Mnu_UploadConfig_Click},
        {"archive", &gdx::Mdi_GDX::Mnu_ArchiveDevice_Click},
    };
};

TEST_F(FileCommands, SayWhyWhenBusyOrWithoutAnOnlineActiveDeviceAndEndSilentlyWhenDisabled) {
    struct Case {
        const char* state;
        std::function<void()> arrange;
        const char* box;  // the one box shown, or none
    } cases[] = {
        {"busy",
         [&] {
             Online();
             Ctx().BusySections[0] = 1;
         },
         "APPID_MDIGDX_BUSY_MSG"},
        {"no active device", [&] { gdx::o_User().SetActiveDevice(0); },
         "APPID_MDIGDX_SELECTDEVICE"},
        {"off line", [&] { Online()->SetDeviceState(false); },
         "APPID_MDIGDX_CANTOPERATEINOFFLINEMODE"},
        {"item disabled",
         [&] {
             Online();
             for (const char* c : {"Mnu_BackupConfig", "Mnu_UploadConfig", "Mnu_ArchiveDevice"})
                 window->Action(c)->setEnabled(false);
         },
         nullptr},
    };
    for (const Case& c : cases)
        for (const auto& [name, command] : kCommands) {
            Ctx().BusySections[0] = 0;
            c.arrange();
            bool dialog = false;
            gdx::test::ModalAnswerer answer([&](QWidget* w) {
                dialog = dialog || qobject_cast<QFileDialog*>(w);
                Dialogs([] { return QString(); }, QMessageBox::No)(w);
            });
            (window.get()->*command)();
            EXPECT_FALSE(dialog) << c.state << " " << name;
            if (c.box) {
                ASSERT_EQ(answer.texts.size(), 1u) << c.state << " " << name;
                // The busy box names the command and the connect that keeps the program busy.
                const std::string item = std::string("Mnu_") + kItems.at(name);
                const QString expected =
                    c.box == std::string("APPID_MDIGDX_BUSY_MSG")
                        ? gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
                              gdx::AppText(c.box), {gdx::S(window->CommandCaption(gdx::Q(item))),
                                                    gdx::AppText("APPID_MDIGDX_BUSY_CONNECT")}))
                        : AppQ(c.box);
                EXPECT_EQ(answer.texts[0], expected) << c.state << " " << name;
            } else {
                EXPECT_TRUE(answer.texts.empty()) << c.state << " " << name;
            }
            EXPECT_FALSE(Ctx().b_ArchiveInProgress) << c.state << " " << name;
        }
    Ctx().BusySections[0] = 0;
}

TEST_F(FileCommands, ACancelInTheFileDialogEndsQuietly) {
    Online();
    Ctx().o_AppSettings->BackupFilePath("/nowhere/before");
    for (const auto& [name, command] : kCommands) {
        int dialogs = 0;
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w)) ++dialogs;
            Dialogs([] { return QString(); })(w);
        });
        (window.get()->*command)();
        EXPECT_EQ(dialogs, 1) << name;
        // The archive asks its duration question first; nothing else shows.
        EXPECT_EQ(answer.texts.size(), std::string(name) == "archive" ? 1u : 0u) << name;
        EXPECT_EQ(Ctx().o_AppSettings->BackupFilePath(), "/nowhere/before") << name;
        EXPECT_FALSE(Ctx().b_ArchiveInProgress) << name;
        EXPECT_FALSE(window->OperationProgress()) << name;
    }
}

TEST_F(FileCommands, UploadRefusesFilesOfAnotherDeviceOrKindBeforeAnythingIsWritten) {
    const auto dev = Online();
    const fs::path dir = hv::testing::Root() / "Files";
    fs::create_directories(dir);
    const auto write = [&](const char* name, const std::string& info) {
        std::ofstream(dir / name, std::ios::binary) << "[INFO]\r\n" << info << "[HREG]\r\n";
        return Q((dir / name).string());
    };
    struct Case {
        const char* file;
        QString path;
        const char* box;  // the box the command shows for it
    } cases[] = {
        {"another type", write("Other.cfg", "DeviceType=vrn\r\nVersion=2A0\r\nUnitID=0\r\n"),
         "APPID_MDIFRM_DEVICETYPEMISMATCH"},
        {"extension in capitals", write("Tank.BAK", "DeviceType=ysl\r\n"),
         "APPID_MDIFRM_FILE_WRONG_EXT"},
        {"missing", Q((dir / "none.bak").string()), "APPID_MDIFRM_FILE_DOESNT_EXIST"},
        {"unit id no number", write("Bad.bak", "DeviceType=YSL\r\nVersion=2A0\r\nUnitID=x1\r\n"),
         "APPID_ERRSTR_UPLOAD_CONFIG_FAILED"},
    };
    for (const Case& c : cases) {
        int dialogs = 0;
        // The file first; a dialog shown again is cancelled.
        gdx::test::ModalAnswerer answer(
            Dialogs([&] { return dialogs++ == 0 ? c.path : QString(); }));
        boxes.clear();
        window->Mnu_UploadConfig_Click();
        // Error reports show through the program's box.
        const bool reported = std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) {
            return b.find(gdx::AppText(c.box)) != std::string::npos;
        });
        EXPECT_TRUE(Has(answer.texts, AppQ(c.box)) || reported)
            << c.file << ": " << S(QStringList(answer.texts.begin(), answer.texts.end()).join("|"))
            << " / " << (boxes.empty() ? "" : boxes.back()) << " dialogs " << dialogs;
        // No confirmation was asked: nothing went to the device.
        EXPECT_FALSE(Has(answer.texts, AppQ("APPID_MDIFRM_UPLOADVERIFICATION"))) << c.file;
        EXPECT_FALSE(window->OperationProgress()) << c.file;
    }

    // A write-protected device is told so before any file is chosen.
    dev->DeviceReadOnly = true;
    bool dialog = false;
    gdx::test::ModalAnswerer answer([&](QWidget* w) {
        dialog = dialog || qobject_cast<QFileDialog*>(w);
        Dialogs([] { return QString(); })(w);
    });
    window->Mnu_UploadConfig_Click();
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(Has(answer.texts, AppQ("APPID_MDIGDX_CANTOPERATEWRITEPROTECTED")));
}

TEST(ArchiveNames, TrailingDotsGoAndZipIsAddedOnce) {
    struct Case {
        const char* chosen;
        const char* zip;
        const char* base;
        const char* folder;
    } cases[] = {
        {"/d/Tank1", "/d/Tank1.zip", "Tank1", "/d/Tank1"},
        {"/d/Tank1..", "/d/Tank1.zip", "Tank1", "/d/Tank1"},
        {"/d/Tank1.ZIP", "/d/Tank1.ZIP", "Tank1", "/d/Tank1"},
        {"/d/a.b", "/d/a.b.zip", "a.b", "/d/a.b"},
    };
    for (const Case& c : cases) {
        const gdx::ArchiveNames n = gdx::gft_ArchiveNames(c.chosen);
        EXPECT_EQ(n.zip, c.zip) << c.chosen;
        EXPECT_EQ(n.base, c.base) << c.chosen;
        EXPECT_EQ(n.folder, c.folder) << c.chosen;
    }
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    EXPECT_EQ(gdx::gfc_DefaultArchiveName("Tank1", "VRN", "2A0", 1234, when),
              "Tank1_Vorn_2A0_#1234_2024-03-05_0907");
    EXPECT_EQ(gdx::gfc_DefaultArchiveName("T", "xyz", "1", 0, when), "T_xyz_1_#0_2024-03-05_0907");
    for (const auto& [chosen, path] :
         {std::pair{"/d/t", "/d/t.bak"}, {"/d/t.BAK", "/d/t.BAK"}, {"/d/t.cfg", "/d/t.cfg.bak"}})
        EXPECT_EQ(gdx::gfc_BackupPath(chosen), path) << chosen;
}

// ---- against the simulated transmitter ----

class DeviceFiles : public gdx_test::ShellTransmitter {
protected:
    DeviceFiles()
        : ShellTransmitter("IREG_Entry30=0,Status-DeviceStatus,2,SBT,,Status-DeviceStatus", "") {}
    void StartActive() {
        ShellTransmitter::StartActive();
        window->gs_CustomizeDeviceStateOptions();
        ASSERT_TRUE(window->Action("Mnu_BackupConfig")->isEnabled());
        QObject::connect(&progressSeen, &QTimer::timeout, [this] {
            if (window && window->OperationProgress()) sawProgress = true;
        });
        progressSeen.start(5);
    }
    std::string Damping(const fs::path& file) {
        const std::string hreg = gdx_test::Section(gdx_test::ReadAll(file), "HREG");
        const size_t at = hreg.find("Gauge-Damping=");
        if (at == std::string::npos) return {};
        return hreg.substr(at + 14, hreg.find_first_of("\r\n", at) - at - 14);
    }
    // The echo registers and the chart's texts, so that the archive can record its echo movie.
    void WithEchoCurves() {
        gdx_echo_test::EchoRegisters regs(21, 31);
        regs.YslEchoes();
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        ASSERT_NO_FATAL_FAILURE(regs.AddTo(text));
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
        gdx_echo_test::InstallChartTexts();
        echoRegisters = regs;
    }
    gdx_echo_test::EchoRegisters echoRegisters;
    QTimer progressSeen;
    bool sawProgress = false;
};

TEST_F(DeviceFiles, BackupHoldsTheRegistersAndAnUploadOfItsChangeReachesTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("set hreg 5 77");
    const fs::path dir = hv::testing::Root() / "Backups";
    fs::create_directories(dir);
    int backups = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::BackupComplete, [&] { ++backups; });
    QStringList filters;  // what the save dialog offers
    {
        const auto answerBackup = Dialogs([&] { return Q((dir / "Tank1").string()); });
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* dlg = qobject_cast<QFileDialog*>(w)) filters = dlg->nameFilters();
            answerBackup(w);
        });
        window->Mnu_BackupConfig_Click();
    }
    EXPECT_EQ(filters, QStringList{AppQ("APPID_COMMON_BACKUPFILES") + " (*.bak)"});
    const fs::path bak = dir / "Tank1.bak";
    ASSERT_TRUE(fs::exists(bak));
    EXPECT_EQ(Damping(bak), "77");
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(Ctx().o_AppSettings->BackupFilePath(), dir.string());

    // The same name again: No brings the dialog back, then Cancel; the file stays.
    {
        int dialogs = 0;
        gdx::test::ModalAnswerer answer(
            Dialogs([&] { return dialogs++ == 0 ? Q(bak.string()) : QString(); }, QMessageBox::No));
        window->Mnu_BackupConfig_Click();
        EXPECT_EQ(dialogs, 2);
        EXPECT_TRUE(Has(answer.texts, AppQ("APPID_GDXMDI_BAKEXISTS_ERRMSG")));
    }
    EXPECT_EQ(backups, 1);

    // The backup changed and uploaded after the confirmation, the channel synchronous during it.
    gdx::ChannelSet("HART", "Async", hv::Variant(false));
    std::string text = gdx_test::ReadAll(bak);
    text.replace(text.find("Gauge-Damping=77"), 16, "Gauge-Damping=58");
    std::ofstream(bak, std::ios::binary) << text;
    {
        gdx::test::ModalAnswerer answer(Dialogs([&] { return Q(bak.string()); }));
        window->Mnu_UploadConfig_Click();
        EXPECT_TRUE(Has(answer.texts, AppQ("APPID_MDIFRM_UPLOADVERIFICATION")));
    }
    EXPECT_NE(sim->Command("get hreg 5").find("58"), std::string::npos);
    // The channel answers asynchronously again.
    EXPECT_TRUE(gdx::ChannelGet("HART", "Async").ToBool());
}

// The server dies while the upload's writes wait for the silent transmitter: the box says that
// the server is gone, not that the device did not answer, and the window works again.
TEST_F(DeviceFiles, AnUploadWhoseServerDiesSaysTheServerIsGone) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    {
        gdx::test::ModalAnswerer answer(Dialogs([&] { return Q(bak.string()); }));
        window->Mnu_BackupConfig_Click();
    }
    ASSERT_TRUE(fs::exists(bak));
    gdx::InstallMessageBoxes();  // as the program's start has it
    sim->Command("fault silent cmd 136");
    sim->Command("clearhistory");
    std::thread killer = lhtest::KillServerOnceUnanswered(*sim, "loopgate");
    std::vector<QString> texts;
    {
        gdx::test::ModalAnswerer answer(Dialogs([&] { return Q(bak.string()); }));
        window->Mnu_UploadConfig_Click();
        texts = answer.texts;
    }
    killer.join();
    EXPECT_TRUE(Has(texts, AppQ("APPID_ERRWHY_SERVERGONE")));
    EXPECT_FALSE(Has(texts, AppQ("APPID_ERRWHY_NOANSWER")));
    EXPECT_FALSE(window->OperationProgress());
    EXPECT_FALSE(window->gfb_IsSystemBusy());
}

TEST_F(DeviceFiles, CancelStopsTheBackupWithoutAReport) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = hv::testing::Root() / "Cancelled.bak";
    int backups = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::BackupComplete, [&] { ++backups; });
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (gdx::Frm_ProgressBar* bar = window->OperationProgress())
            if (auto* b = bar->findChild<QPushButton*>("cmd_Cancel"); b && b->isEnabled())
                b->click();
    });
    cancel.start(20);
    gdx::test::ModalAnswerer answer(Dialogs([&] { return Q(bak.string()); }));
    window->Mnu_BackupConfig_Click();
    EXPECT_EQ(backups, 0);
    EXPECT_TRUE(Ctx().b_BackUpCancelInvoked);
    EXPECT_FALSE(window->OperationProgress());
    EXPECT_FALSE(window->gfb_IsSystemBusy());
}

TEST_F(DeviceFiles, ArchiveIsAZipOfTheCommunicationLogTheBackupAndTheEchoMovie) {
    ASSERT_NO_FATAL_FAILURE(WithEchoCurves());
    ASSERT_NO_FATAL_FAILURE(StartActive());
    // A curve of 1 cm bins over the 20 m: a movie of three frames well above the size below
    // which the archive counts a part as failed.
    std::vector<float> curve;
    for (int i = 0; i < 2000; ++i) curve.push_back(100.0f + float(i % 300));
    ASSERT_NO_FATAL_FAILURE(gdx_echo_test::SetSpectrum(*sim, curve, 2000, 0.01f));
    // As the stored settings have it unless the user changed it: the movie holds the curve.
    Ctx().o_AppSettings->SpectrumCVMode(gdx::EchoViewFlag::EchoCurve, true);
    // The description has no register log area: that part fails and the run goes on.
    Ctx().o_AppSettings->IncludeRegisterLog(true);
    Ctx().o_AppSettings->NumberOfFrames(3);
    const fs::path dir = hv::testing::Root() / "Archives";
    fs::create_directories(dir);
    int archives = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::ArchiveComplete, [&] { ++archives; });
    gdx::test::ModalAnswerer answer(Dialogs([&] { return Q((dir / "Tank1..").string()); }));
    window->Mnu_ArchiveDevice_Click();
    const fs::path zip = dir / "Tank1.zip";
    ASSERT_TRUE(fs::exists(zip));
    EXPECT_EQ(Output("unzip -tqq '" + zip.string() + "'"), "") << "not a valid zip";
    const std::string listing = Output("unzip -Z1 '" + zip.string() + "'");
    EXPECT_NE(listing.find("Tank1_Comm.log"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Tank1.bak"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Tank1_Curve.dat"), std::string::npos) << listing;
    EXPECT_FALSE(fs::exists(dir / "Tank1"));  // the recording folder is gone
    EXPECT_EQ(archives, 1);
    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(Ctx().b_ArchiveInProgress);
    EXPECT_TRUE(window->isEnabled());
    // The communication log holds the backup's traffic.
    const std::string comm = Output("unzip -p '" + zip.string() + "' Tank1_Comm.log");
    EXPECT_FALSE(comm.empty());
    const std::string backup = Output("unzip -p '" + zip.string() + "' Tank1.bak");
    EXPECT_NE(gdx_test::Section(backup, "HREG").find("Gauge-Damping=42"), std::string::npos);
    const std::vector<std::string> lines = window->Info().Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), gdx::AppText("APPID_ARCHIVE_LOGREGSFAILED")),
              lines.end());
    // The question names NumberOfFrames + 5 minutes and one for the register log; the report tells
    // each part: a small file that holds its recording is done.
    ASSERT_GE(answer.texts.size(), 2u);
    EXPECT_EQ(answer.texts.front(), Q(gdx::cls_Language::fc_SubstituteValuesInString(
                                        gdx::AppText("APPID_COMMON_ARCHIVEDEVICEXXMIN"), {"9"})));
    const QString report = answer.texts.back();
    const QString expected =
        AppQ("APPID_ARCHIVEDEVICECOMPLETED") + "\r\n\r\n" + AppQ("APPID_ARCHIVE_REGISTER_FAIL") +
        "\r\n" + AppQ("APPID_ARCHIVE_BACKUP_OK") + "\r\n" + AppQ("APPID_ARCHIVE_ECHO_OK") + "\r\n" +
        AppQ("APPID_ARCHIVE_COMMLOG_OK");
    ASSERT_LE(backup.size(), 4095u) << "the case is a small backup";
    EXPECT_EQ(S(report), S(expected));
}

TEST_F(DeviceFiles, CancelledArchiveLeavesNoFilesBehind) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Ctx().o_AppSettings->IncludeRegisterLog(false);
    const fs::path dir = hv::testing::Root() / "Archives";
    fs::create_directories(dir);
    int archives = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::ArchiveComplete, [&] { ++archives; });
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (gdx::Frm_ProgressBar* bar = window->OperationProgress())
            if (auto* b = bar->findChild<QPushButton*>("cmd_Cancel"); b && b->isEnabled()) {
                bar->ArchiveStopWait = std::chrono::milliseconds(0);
                b->click();
            }
    });
    cancel.start(20);
    gdx::test::ModalAnswerer answer(Dialogs([&] { return Q((dir / "Tank1").string()); }));
    window->Mnu_ArchiveDevice_Click();
    EXPECT_FALSE(fs::exists(dir / "Tank1.zip"));
    EXPECT_FALSE(fs::exists(dir / "Tank1"));
    EXPECT_EQ(archives, 0);
    EXPECT_FALSE(Ctx().b_ArchiveInProgress);
    EXPECT_FALSE(Ctx().b_ArchiveCancelInvoked);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(answer.texts.size(), 1u);  // the duration question, no report
}

// The archive's register log is the file the register log window writes: the registers by
// their names under a line of units, a temperature kept in tenths of a degree written in
// degrees with the user's decimal sign.
TEST_F(DeviceFiles, TheArchivesRegisterLogNamesItsRegistersAndWritesValuesInTheUsersUnits) {
    std::ofstream(ini / "ysl2A0.ini", std::ios::binary | std::ios::app)
        << "\n[LogArea2]\nLog1=0,1,Gauge-Level16\nLog2=0,2,Temp-Element0\n";
    ASSERT_NO_FATAL_FAILURE(StartActive());
    // The temperature follows the simulated time; held still, every sample reads the same.
    ASSERT_EQ(sim->Command("freeze 37"), "ok\n");
    std::istringstream held(sim->Command("get ireg 19"));
    std::string ok;
    long tenths = -1;
    held >> ok >> tenths;
    ASSERT_EQ(ok, "ok");
    ASSERT_GT(tenths, 200);  // about 23.5 degrees
    Ctx().o_AppSettings->IncludeRegisterLog(true);
    Ctx().o_AppSettings->NumberOfFrames(1);
    Ctx().o_AppSettings->TemperatureUnit(15);  // degrees Celsius
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct Restore {
        ~Restore() { QLocale::setDefault(QLocale::c()); }
    } restore;
    const fs::path dir = hv::testing::Root() / "Archives";
    fs::create_directories(dir);
    gdx::test::ModalAnswerer answer(Dialogs([&] { return Q((dir / "Tank1").string()); }));
    window->Mnu_ArchiveDevice_Click();
    const fs::path zip = dir / "Tank1.zip";
    ASSERT_TRUE(fs::exists(zip));
    const std::string log = Output("unzip -p '" + zip.string() + "' Tank1_Registers0.log");
    EXPECT_NE(log.find("Sample No\tLevel16\tElement0\r\n#\tmm\t\u00b0C\r\n"), std::string::npos)
        << log;
    const std::string degrees =
        "\t" + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + "\r\n";
    EXPECT_NE(log.find(degrees), std::string::npos) << degrees << log;
    EXPECT_EQ(log.find("Temp-Element0"), std::string::npos) << log;
}

#ifdef HV_HAVE_XCB
// The window manager's close of the main window during a backup, as the X server delivers it:
// the modal progress window would have it dropped unseen; the main window stays open, says
// why and what to do, and the backup runs to its end. The same request after the backup is
// left to the toolkit. A close during an archive, whose window holds only the main window,
// is refused in words too, and the archive can still be cancelled.
TEST_F(DeviceFiles, ClosingTheMainWindowDuringABackupSaysWhyItStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    constexpr std::uint32_t kProtocols = 301, kDelete = 302, kTakeFocus = 303;
    gdx::MainCloseFilter filter(*window, kProtocols, kDelete);
    const auto request = [&](std::uint32_t what) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = xcb_window_t(window->windowHandle()->winId());
        e.type = kProtocols;
        e.data.data32[0] = what;
        return filter.nativeEventFilter("xcb_generic_event_t", &e, nullptr);
    };
    window->show();
    const fs::path bak = hv::testing::Root() / "Closing.bak";
    std::vector<bool> consumed;  // the close request, then another message of the protocol
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (!consumed.empty() || !window->OperationProgress()) return;
        consumed = {request(kDelete), request(kTakeFocus)};
    });
    close.start(5);
    {
        gdx::test::ModalAnswerer answer(Dialogs([&] { return Q(bak.string()); }));
        window->Mnu_BackupConfig_Click();
        close.stop();
        EXPECT_EQ(consumed, (std::vector<bool>{true, false}));
        EXPECT_TRUE(Has(answer.texts, AppQ("APPID_MDIGDX_CLOSE_BACKUPRUNS")))
            << testing::PrintToString(answer.texts);
    }
    EXPECT_TRUE(fs::exists(bak));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(request(kDelete));

    Ctx().o_AppSettings->IncludeRegisterLog(false);
    std::vector<bool> closed;
    QTimer archiveClose;
    QObject::connect(&archiveClose, &QTimer::timeout, [&] {
        gdx::Frm_ProgressBar* bar = window->OperationProgress();
        auto* cancel = bar ? bar->findChild<QPushButton*>("cmd_Cancel") : nullptr;
        if (!cancel || !cancel->isEnabled() || !closed.empty()) return;
        closed.push_back(window->close());
        bar->ArchiveStopWait = std::chrono::milliseconds(0);
        cancel->click();
    });
    archiveClose.start(20);
    const fs::path dir = hv::testing::Root() / "Archives";
    fs::create_directories(dir);
    gdx::test::ModalAnswerer answer(Dialogs([&] { return Q((dir / "Tank1").string()); }));
    window->Mnu_ArchiveDevice_Click();
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_TRUE(Has(answer.texts, AppQ("APPID_MDIGDX_CLOSE_ARCHIVERUNS")))
        << testing::PrintToString(answer.texts);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(Ctx().b_ArchiveInProgress);
}
#endif

// With the setting on, a backup that ran to its end opens the configuration report on the new
// file.
TEST_F(DeviceFiles, ABackupOpensTheConfigurationReportOnItsFile) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Ctx().o_AppSettings->CfgReportAfterBackUp(true);
    // The report reads its texts from the language folder.
    Ctx().o_AppSettings->LanguageFilePath((hv::testing::BuildDir() / "shared").string());
    const fs::path dir = hv::testing::Root() / "Backups";
    fs::create_directories(dir);
    {
        gdx::test::ModalAnswerer answer(Dialogs([&] { return Q((dir / "Report").string()); }));
        window->Mnu_BackupConfig_Click();
    }
    ASSERT_TRUE(fs::exists(dir / "Report.bak"));
    EXPECT_EQ(window->c_BackUpCfgReport, (dir / "Report.bak").string());
    EXPECT_EQ(window->findChildren<gdx::Frm_ConfigReport*>().size(), 1);
}

}  // namespace

#pragma GCC visibility pop
