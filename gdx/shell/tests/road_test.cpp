// The faults a user met on the road through gdx on the root the README stages, each run as
// the user met it: through the main window's menus, on the staged root with the
// demonstration's devices and channels.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/comm/channel.h"
#include "gdx/comm/commsettings.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/echo/echowindow.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/shell/tests/road_fixture.h"
#include "testing/file_dialog.h"
#include "testing/layout_check.h"

namespace {

using namespace gdx_test;
using gdx::AppQ;
using gdx::Ctx;

// The staged root lists HART first and Modbus second, as "gdx regserver" and the servers'
// registration write them; the HART channel is the demonstration's.
TEST_F(Road, CommunicationSettingsShowAndStoreEachProtocolsOwnChannel) {
    std::vector<std::string> seen;
    bool saved = false;
    StartGdx([&](QWidget* w) {
        auto* form = qobject_cast<gdx::Frm_CommSettings*>(w);
        if (!form || saved) return;
        saved = true;
        auto* tabs = form->findChild<QTabWidget*>("Tab_CommSettings");
        EXPECT_EQ(tabs->currentIndex(), 1);  // the enabled HART channel's tab
        auto* port = form->findChild<QComboBox*>("Ctx_hPorts");
        seen.push_back(port->currentText().toStdString());
        seen.push_back(form->findChild<QComboBox*>("Ctx_hModem")->currentText().toStdString());
        seen.push_back(form->findChild<QLineEdit*>("Txt_hRetries")->text().toStdString());
        form->findChild<QLineEdit*>("Txt_hRetries")->setText("5");
        // Queued: a box that OK opens would wait on the answer that is running it.
        Click(form, "Cmd_Ok");
    });
    ASSERT_EQ(Ctx().o_AppSettings->ft_GetServer(1).ProtocolName, "HART");
    Menu("Mnu_CommPref");
    ASSERT_TRUE(saved);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find(hart->Pty()), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1], "RS-232");
    EXPECT_EQ(seen[2], "3");
    EXPECT_EQ(gdx::ChannelGet("HART", "NumRetry").ToLong(), 5);
    // The Modbus channel, switched off, keeps busgate's own settings.
    EXPECT_EQ(gdx::ChannelGet("Modbus", "NumRetry").ToLong(), 3);
    EXPECT_EQ(gdx::ChannelGet("Modbus", "ModemType").ToLong(), 4);
    EXPECT_EQ(gdx::ChannelGet("HART", "CommDevice").ToString(), hart->Pty());
}

// Tank1 of the demonstration connected through the explorer: the status bar shows its state
// in words, without the OK button's accelerator.
TEST_F(Road, ConnectedTransmittersStatusBarReadsOK) {
    StartGdx();
    Ctx().o_AppSettings->PresentLiveValues(true);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    const QString head = AppQ("APPID_MDIFRM_LIVEVAL_DEVSTATUS") + " ";
    window->s_PresentingLiveValues();
    EXPECT_EQ(Wait([&] { return window->Panel(5)->text().startsWith(head + "O"); }),
              hv::forms::WaitResult::Done)
        << window->Panel(5)->text().toStdString();
    EXPECT_EQ(window->Panel(5)->text(), head + "OK");
    // The staged root names the product's version, as the installer does.
    EXPECT_NE(Ctx().o_AppSettings->VersionQVLProduct(), "Unknown version");
}

// New device, offline: the type list holds the families the installation describes, each
// with its description versions; the explanation says what an offline device is and what
// the window needs, whole without scrolling.
TEST_F(Road, NewDeviceOfflineListsTheInstalledDeviceTypes) {
    std::vector<std::string> types;
    std::string versions;
    QString explanation;
    int hiddenLines = -1;
    StartGdx([&](QWidget* w) {
        if (w->objectName() == "Frm_NewDevice") {
            w->findChild<QRadioButton*>("Opt_Offline")->setChecked(true);
            Click(w, "Cmd_Ok");
        } else if (w->objectName() == "Frm_DevInfo") {
            auto* info = w->findChild<QPlainTextEdit*>("Txt_Information");
            explanation = info->toPlainText();
            hiddenLines = info->verticalScrollBar()->maximum();
            auto* list = w->findChild<QComboBox*>("Ctx_DevType");
            for (int i = 0; i < list->count(); ++i) {
                types.push_back(list->itemText(i).toStdString());
                list->setCurrentIndex(i);
                emit list->activated(i);
                // Every version the installed descriptions offer for the type.
                auto* version = w->findChild<QComboBox*>("Ctx_DevVersion");
                for (int k = 0; k < version->count(); ++k)
                    versions += list->itemText(i).toStdString() + ":" +
                                version->itemText(k).toStdString() + " ";
            }
            Click(w, "Cmd_Cancel");
        }
    });
    Menu("Mnu_NewDevice");
    ASSERT_EQ(Wait([&] { return !types.empty() || opened.size() >= 2; }),
              hv::forms::WaitResult::Done);
    EXPECT_NE(std::find(types.begin(), types.end(), "Brask"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "YSL"), types.end());
    EXPECT_NE(versions.find("Brask:2A0"), std::string::npos) << versions;
    EXPECT_NE(versions.find("YSL:2A0"), std::string::npos) << versions;
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    for (const char* point : {"without a physical device", "configuration file", "when you connect",
                              "type, version, name and protocol"})
        EXPECT_TRUE(explanation.contains(point)) << point << ": " << explanation.toStdString();
    EXPECT_EQ(explanation.count('\n'), 3) << "one line a point";
    EXPECT_EQ(hiddenLines, 0) << explanation.toStdString();
}

// A transmitter that does not answer: the connect says so in words, with the line and the
// address, the explorer marks its node meanwhile, and Retry connects once the device answers
// again.
TEST_F(Road, ConnectToASilentTransmitterSaysSoAndRetries) {
    hart->Command("fault silent");
    std::vector<std::string> asked;
    QString markedImage, markedTip;
    StartGdx([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        asked.push_back(box->text().toStdString());
        if (QTreeWidgetItem* n = Node("Tank1")) {
            markedImage = gdx::Frm_DeviceExplorer::Image(n);
            markedTip = n->toolTip(0);
        }
        if (QAbstractButton* retry = box->button(QMessageBox::Retry)) {
            hart->Command("fault none");
            retry->click();
        }
    });
    ASSERT_TRUE(Connect("Tank1"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Tank1 does not answer on " + hart->Pty() +
                            " (HART address 0): check the cable, the address and the power, then "
                            "choose Retry.");
    EXPECT_EQ(markedImage, "NoAnswerYSL");
    // The node's tip names no Retry, which only the question offers.
    EXPECT_EQ(markedTip.toStdString(),
              asked[0].substr(0, asked[0].find("choose Retry")) + "try again.");
    QTreeWidgetItem* node = Node("Tank1");
    ASSERT_TRUE(node);
    EXPECT_EQ(gdx::Frm_DeviceExplorer::Image(node), "ConnectedYSL");
    EXPECT_EQ(node->toolTip(0), "");
}

// The device properties sheet of the Device menu shows the transmitter's identity registers,
// which the descriptions hold as input registers.
TEST_F(Road, DevicePropertiesShowTheTransmittersIdentityRegisters) {
    ASSERT_EQ(hart->Command("setvalue ireg DevInfo-BootSWVerNum 21037824"), "ok\n");  // 1A3
    StartGdx();
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_DeviceProperties");
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    auto* sheet = sub ? qobject_cast<gdx::Frm_DeviceProperties*>(sub->widget()) : nullptr;
    ASSERT_TRUE(sheet);
    auto* boot = sheet->ctx_txtBoot;
    EXPECT_EQ(Wait([&] { return boot->OutputValue().toString() == "1A3"; }),
              hv::forms::WaitResult::Done)
        << boot->OutputValue().toString().toStdString();
    EXPECT_FALSE(boot->DeviceTagNotFound());
    EXPECT_FALSE(sheet->ctx_lblBoot->DeviceTagNotFound());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The DC chart of the Tools menu in a decimal-comma locale: the DC column sorts by number.
TEST_F(Road, DCChartSortsItsDCColumnByNumberInAGermanLocale) {
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "run scripts/setup.sh (de_DE.UTF-8)";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::ofstream(root / "shared" / "DCList.xml", std::ios::binary) << R"(<?xml version="1.0"?>
<DCList>
  <Product name="A"><State type="L"><Point tempC="20" val="2.5"/></State></Product>
  <Product name="B"><State type="L"><Point tempC="20" val="2.1"/></State></Product>
  <Product name="C"><State type="L"><Point tempC="20" val="9.5"/></State></Product>
  <Product name="D"><State type="L"><Point tempC="20" val="10"/></State></Product>
</DCList>
)";
    std::vector<QString> column;
    StartGdx([&](QWidget* w) {
        auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(w);
        if (!chart) return;
        chart->flx_Chart_HeaderClick(3);
        for (int r = 1; r <= chart->flx_Chart->rowCount(); ++r) column.push_back(chart->Text(r, 3));
        Click(w, "cmd_Cancel");
    });
    Menu("Mnu_ViewDCChart");
    EXPECT_EQ(column, (std::vector<QString>{"2,10", "2,50", "9,50", "10,00"}));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

// Each page of the device menu opens as a child window at the page's own size: its buttons
// lie inside the window, not under a bare title bar.
TEST_F(Road, DevicePagesOpenAtTheirOwnSize) {
    StartGdx();
    // The pages alone: the Getting Started window a connect opens has a test of its own.
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    for (const char* command :
         {"Mnu_General", "Mnu_Tank", "Mnu_Output", "Mnu_Advanced", "Mnu_TankDisplay"}) {
        SCOPED_TRACE(command);
        Menu(command);
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget());
        EXPECT_GE(sub->width(), 300);
        EXPECT_GE(sub->height(), 200);
        int buttons = 0;
        for (const QPushButton* b : sub->widget()->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(sub)) continue;
            ++buttons;
            const QRect at(b->mapTo(sub, QPoint()), b->size());
            EXPECT_TRUE(sub->rect().contains(at))
                << b->objectName().toStdString() << " at " << at.x() << "," << at.y() << " in "
                << sub->width() << "x" << sub->height();
        }
        EXPECT_GT(buttons, 0);
        sub->close();
        Wait([&] { return window->MdiArea()->subWindowList().empty(); });
    }
}

// The device archive with the General page open: both questions, the page closes, the file
// dialog comes, and the report names as done every part the ZIP file holds with content.
TEST_F(Road, ArchiveWithAPageOpenClosesItAndReportsThePartsItPacked) {
    const road_fs::path dir = root / "Archives";
    road_fs::create_directories(dir);
    bool dialog = false;
    std::vector<QString> questions;
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            dialog = true;
            hv::testing::AnswerFileDialog(dlg, QString::fromStdString((dir / "Tank1").string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                questions.push_back(box->text());
                yes->click();
            }
        }
    });
    Ctx().o_AppSettings->IncludeRegisterLog(false);
    Ctx().o_AppSettings->NumberOfFrames(1);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_General");
    ASSERT_EQ(Wait([&] { return window->GeneralPage() != nullptr; }), hv::forms::WaitResult::Done);
    Menu("Mnu_ArchiveDevice");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(window->GeneralPage(), nullptr);
    ASSERT_TRUE(dialog) << testing::PrintToString(Boxes());
    const road_fs::path zip = dir / "Tank1.zip";
    ASSERT_TRUE(road_fs::exists(zip)) << testing::PrintToString(Boxes());
    // What the ZIP file holds, by size.
    std::map<std::string, long> sizes;
    if (FILE* p = ::popen(("unzip -l '" + zip.string() + "'").c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            std::istringstream in(line);
            long size = -1;
            std::string date, time, name;
            if (in >> size >> date >> time >> name && time.find(':') != std::string::npos)
                sizes[name] = size;
        }
        ::pclose(p);
    }
    EXPECT_GT(sizes["Tank1_Comm.log"], 0) << testing::PrintToString(sizes);
    const std::string report = Boxes().empty() ? "" : Boxes().back();
    const std::vector<std::string> info = window->Info().Messages();
    const auto says = [&](const char* key) {
        return report.find(gdx::AppText(key)) != std::string::npos;
    };
    const auto told = [&](const std::string& line) {
        return std::find(info.begin(), info.end(), line) != info.end();
    };
    // Each part is done exactly when its recording ended well and its file holds it, however
    // small; the report and the information window agree.
    EXPECT_TRUE(says("APPID_ARCHIVE_COMMLOG_OK")) << report;
    EXPECT_EQ(says("APPID_ARCHIVE_BACKUP_OK"),
              sizes["Tank1.bak"] > 0 && told(gdx::AppText("APPID_INFOSTR_DEV_BACKUP_SUCCESSFUL")))
        << report << testing::PrintToString(info);
    EXPECT_NE(says("APPID_ARCHIVE_BACKUP_OK"), told(gdx::AppText("APPID_ARCHIVE_BACKUPFAILED")))
        << report << testing::PrintToString(info);
    EXPECT_EQ(says("APPID_ARCHIVE_ECHO_OK"),
              sizes["Tank1_Curve.dat"] > 0 && !told("Echo Curve recording failed"))
        << report << testing::PrintToString(info);
    EXPECT_FALSE(says("APPID_ARCHIVE_REGISTER_OK") || says("APPID_ARCHIVE_REGISTER_FAIL"))
        << report;
}

// A page whose own load step fails (a description without the strapping table's size) says
// so, and is still whole: every tab has its caption, nothing lies on anything else, and a
// tab change reads the tab.
TEST_F(Road, APageWhoseLoadFailsStillShowsItsTabsAndReadsOnATabChange) {
    // The transmitter's full description, but for the strapping table's size.
    const road_fs::path ysl = root / "shared" / "ysl2A0.ini";
    std::string ini = RoadRead(hv::testing::SourceDir() / "data" / "ysl2A0.ini");
    if (const auto at = ini.find("StrapPoints="); at != std::string::npos)
        ini.erase(at, ini.find('\n', at) - at);
    std::ofstream(ysl, std::ios::binary | std::ios::trunc) << ini;
    StartGdx();
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_Tank");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("StrapPoints"), std::string::npos) << Boxes()[0];
    auto* page = qobject_cast<gdx::pages::DevicePage*>(window->TankPage());
    ASSERT_TRUE(page);
    std::vector<int> shown;
    for (int i = 0; i < page->tab_Form->count(); ++i)
        if (page->TabShown(i)) {
            shown.push_back(i);
            EXPECT_FALSE(page->tab_Form->tabText(i).isEmpty()) << "tab " << i;
        }
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(hv::testing::CutOffTexts(page->window()).join("; ").toStdString(), "");
    // The shown tab reads; a tab change switches its reads off, and the way back on again.
    const int first = page->CurrentTab();
    ASSERT_FALSE(page->Tab(first).Groups.empty());
    const std::string group = page->Group(page->Tab(first).Groups[0]).GroupName;
    EXPECT_EQ(Wait([&] { return page->Group(page->Tab(first).Groups[0]).DataReceived; }),
              hv::forms::WaitResult::Done)
        << group;
    const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->fb_GetCallBackStatus(group));
    page->tab_Form->setCurrentIndex(first == shown[0] ? shown[1] : shown[0]);
    EXPECT_FALSE(device->fb_GetCallBackStatus(group));
    page->tab_Form->setCurrentIndex(first);
    EXPECT_TRUE(device->fb_GetCallBackStatus(group));
}

// The configuration wizard's Next walks its steps up to Finish; the wizard stays open.
TEST_F(Road, TheConfigurationWizardsNextWalksItsStepsToFinish) {
    std::vector<QString> titles, boxes;
    bool open = true, finish = false;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || !titles.empty()) return;
        titles.push_back(wizard->windowTitle());
        // What Next shows on the way is answered as a user would; the wizard is left to Next.
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) boxes.push_back(gdx::AnswerUnattended(m));
        });
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        auto* done = wizard->findChild<QPushButton*>("cmd_Finish");
        ASSERT_TRUE(next && done);
        for (int step = 0; step < 16 && open && next->isVisible(); ++step) {
            ASSERT_TRUE(next->isEnabled()) << titles.back().toStdString();
            next->click();
            open = wizard->isVisible();
            titles.push_back(wizard->windowTitle());
        }
        finish = done->isVisible();
    });
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    std::string walked;
    for (const QString& t : titles) walked += t.toStdString() + " | ";
    EXPECT_TRUE(open) << walked << testing::PrintToString(boxes);
    EXPECT_TRUE(finish) << walked;
    ASSERT_GE(titles.size(), 3u);
    EXPECT_NE(titles[1], titles[0]);
    EXPECT_EQ(boxes, std::vector<QString>{});
}

// The echo-curve window on the road's transmitter, whose description lacks the configuration
// registers the window reads first: the window says in words that the device has none of them,
// and ends its first read usable again.
TEST_F(Road, TheEchoWindowEndsAFirstReadThatHasNoConfigurationToRead) {
    road_fs::copy_file(hv::testing::SmallDescription("bsk2A0.ini"), root / "shared" / "ysl2A0.ini",
                       road_fs::copy_options::overwrite_existing);
    StartGdx();
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_OpenSpectra");
    auto* echo = qobject_cast<gdx::echo::frm_SpectraCurves*>(window->SpectraCurves());
    ASSERT_TRUE(echo);
    EXPECT_EQ(Wait([&] { return echo->cmd_PlayOnline->isEnabled(); }, std::chrono::seconds(90)),
              hv::forms::WaitResult::Done)
        << echo->sta_Pane1->text().toStdString();
    EXPECT_FALSE(echo->sta_Pane1->text().contains(AppQ("APPID_FRMSPECTRA_CONFIGPARAMS")))
        << echo->sta_Pane1->text().toStdString();
    EXPECT_TRUE(echo->sta_Pane2->text().startsWith(AppQ("APPID_FRMSPECTRA_CONFIG_NOTINDEVICE")))
        << echo->sta_Pane2->text().toStdString();
    EXPECT_EQ(hv::testing::CutOffTexts(echo->window()).join("; ").toStdString(), "");
}

}  // namespace
