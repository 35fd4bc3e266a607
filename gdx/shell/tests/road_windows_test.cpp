// The windows as a service engineer meets them on the demonstration's devices: questions that
// say what their answers do, address changes that hold, commands that explain themselves.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "controls/splitbar/splitter.h"
#include "controls/vesselview/proppage.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/holding.h"
#include "gdx/comm/channel.h"
#include "gdx/comm/commsettings.h"
#include "gdx/core/language.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/learndialogs.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/general.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/output/output.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/reports/configreport.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/shell/about.h"
#include "gdx/shell/tests/road_fixture.h"
#include "testing/described_registers.h"
#include "testing/layout_check.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The demonstration's two Modbus gauges, the Brask Tank2 at address 1 and the PRN Tank5 at 2,
// and a Brask Tank6 at 5 at the demonstration's version, on busgate's channel as demo-setup.sh
// sets it up, beside the transmitter Tank1.
class RoadWindows : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(
            StartModbusGauges({"type=bsk,address=1,unitid=1001", "type=prn,address=2,unitid=1002",
                               "type=bsk,address=5,unitid=1005,version=2B8"},
                              {"1.bsk", "2.prn", "5.bsk"}));
        Cfg("Tank5", "Modbus", "2", "prn", "1002");
        // A Brask at the demonstration's version.
        Cfg("Tank6", "Modbus", "5", "bsk", "1005", "2B8");
    }

    // The General page of the connected device from the View menu.
    gdx::pages::Frm_General* OpenGeneral(const QString& device) {
        if (!Connect(device)) {
            ADD_FAILURE() << device.toStdString() << " " << testing::PrintToString(Boxes());
            return nullptr;
        }
        Menu("Mnu_General");
        auto* page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
        if (!page) ADD_FAILURE() << "no General page";
        return page;
    }  // The echo window of a device, opened in a main window of the screen's size once its curve
    // and its peak table are read.
    gdx::echo::frm_SpectraCurves* OpenEchoWindow(const QString& device) {
        StartGdx();
        window->resize(1280, 800);
        if (!Connect(device)) {
            ADD_FAILURE() << device.toStdString() << " " << testing::PrintToString(Boxes());
            return nullptr;
        }
        Menu("Mnu_OpenSpectra");
        auto* echo = qobject_cast<gdx::echo::frm_SpectraCurves*>(window->SpectraCurves());
        if (!echo) {
            ADD_FAILURE() << "no echo window";
            return nullptr;
        }
        if (Wait([&] { return echo->m_bLoadComplete && echo->grd_CVPeakInfo->rowCount() > 1; },
                 std::chrono::seconds(90)) != hv::forms::WaitResult::Done) {
            ADD_FAILURE() << echo->sta_Pane1->text().toStdString();
            return nullptr;
        }
        return echo;
    }
    // The echo window closed, then opened again at the place and with the peak table's split
    // a user left: an 800 by 560 window at the top left, the table beside a plot of 40 %.
    gdx::echo::frm_SpectraCurves* ReopenEchoWindowAsLeft(gdx::echo::frm_SpectraCurves* echo) {
        window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(echo->parentWidget()));
        echo->close();
        if (Wait([&] { return window->SpectraCurves() == nullptr; }) !=
            hv::forms::WaitResult::Done) {
            ADD_FAILURE() << "the echo window did not close";
            return nullptr;
        }
        gdx::WindowPlace place = gdx::LoadWindowPlace("frm_SpectraCurves");
        EXPECT_TRUE(place.Width);
        const double tpp = gdx::TwipsPerPixel(window);
        place.Left = place.Top = 0.f;
        place.Width = float(800 * tpp);
        place.Height = float(560 * tpp);
        gdx::SaveWindowPlace("frm_SpectraCurves", place);
        gdx::s_SaveExtraWindowSetting("frm_SpectraCurves", "CVSplitter", std::int32_t(40));
        Menu("Mnu_OpenSpectra");
        return qobject_cast<gdx::echo::frm_SpectraCurves*>(window->SpectraCurves());
    }
};

// Each gauge moved to another Modbus address on the General page (the Brask from 1 to 3, the
// PRN from 2 to 4): the device answers there, the .cfg and the page hold the new address, and
// no box says the change failed. An address beyond 247 is refused with the message that names
// the range.
TEST_F(RoadWindows, AModbusAddressChangeHoldsInTheDeviceTheFileAndThePage) {
    struct Move {
        const char* device;
        int slot;  // the simulator's device
        const char* from;
        const char* to;
        const char* description;           // the shipped one of the simulated device
        std::vector<std::string> changed;  // described registers the move changes
    };
    StartGdx();
    // The pages alone: the Getting Started window a connect opens has a test of its own.
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    const std::string range = gdx::AppText("APPID_FRMGENERAL_INVALIDMADD_ERRMSG");
    for (const Move& m : {Move{"Tank2", 0, "1", "3", "bsk2B8", {"Modbus-Address"}},
                          Move{"Tank5", 1, "2", "4", "prn2A0", {}}}) {
        SCOPED_TRACE(m.device);
        answerer->texts.clear();
        auto* page = OpenGeneral(m.device);
        ASSERT_TRUE(page);
        page->tab_Form->setCurrentIndex(0);
        QLineEdit* address = page->txt_DevAddress;
        ASSERT_FALSE(address->isReadOnly());
        ASSERT_EQ(address->text(), m.from);

        address->setText("250");
        page->cmd_Store_Click();
        EXPECT_EQ(Boxes(), std::vector<std::string>{range});
        EXPECT_EQ(address->text(), m.from);

        // The change moves the device and touches none of its other registers.
        const std::string slot = "dev " + std::to_string(m.slot) + " ";
        const auto registers = hv::testing::DescribedHolding(hv::testing::BuildDir() / "shared" /
                                                             (std::string(m.description) + ".ini"));
        ASSERT_FALSE(registers.empty());
        const auto image = [&] {
            return hv::testing::HoldingImage(
                registers, [&](const std::string& c) { return modbus->Command(slot + c); });
        };
        const hv::testing::RegisterImage before = image();
        address->setText(m.to);
        page->cmd_Store_Click();
        EXPECT_EQ(Boxes(), std::vector<std::string>{range});
        EXPECT_EQ(address->text(), m.to);
        EXPECT_EQ(hv::testing::ChangedRegisters(before, image()), m.changed);
        // The information window says where the device now is.
        const auto info = window->Info().Messages();
        EXPECT_NE(std::find(info.begin(), info.end(),
                            gdx::cls_Language::fc_SubstituteValuesInString(
                                gdx::AppText("APPID_MSG_ADDRESSSUCCESSFULLYCHANGED"), {m.to})),
                  info.end());
        const std::string cfg = RoadRead(config / (std::string(m.device) + ".cfg"));
        EXPECT_NE(cfg.find("Address=" + std::string(m.to) + "\r\n"), std::string::npos) << cfg;
        const std::string status = modbus->Command("dev " + std::to_string(m.slot) + " status");
        EXPECT_EQ(status.rfind("ok address " + std::string(m.to) + " ", 0), 0u) << status;
        const auto d = gdx::o_ActiveDevice();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->DeviceAddress(), std::stoi(m.to));
        // The device is still reached there: a read finds it answering.
        page->cmd_Read_Click();
        EXPECT_TRUE(d->DeviceState());
        EXPECT_TRUE(gdx::Frm_DeviceExplorer::Image(Node(m.device)).startsWith("Connected"))
            << gdx::Frm_DeviceExplorer::Image(Node(m.device)).toStdString();
        EXPECT_EQ(Boxes(), std::vector<std::string>{range});
        page->close();
        Menu("Mnu_DisconnectDevice");
    }
}

// OK with a refused or missing value: the box names the entry and what it takes, the window
// stays open, the channel keeps its value, and the information window does not claim that the
// settings were saved.
TEST_F(RoadWindows, CommunicationSettingsNameTheRefusedEntryAndReportNoSave) {
    using gdx::AppText;
    using gdx::cls_Language;
    struct Case {
        const char* entry;
        const char* typed;
        const char* property;  // the channel's, unchanged
        std::string box;
    };
    const Case* now = nullptr;
    StartGdx([&](QWidget* w) {
        auto* form = qobject_cast<gdx::Frm_CommSettings*>(w);
        if (!form || !now) return;
        const Case* c = std::exchange(now, nullptr);
        form->findChild<QLineEdit*>(c->entry)->setText(c->typed);
        QMetaObject::invokeMethod(
            form, [form] { form->findChild<QPushButton*>("Cmd_Ok")->click(); },
            Qt::QueuedConnection);
    });
    const std::string invalid = AppText("APPID_FRMCOMMSETTINGS_INVALIDPARAM_ERRMSG") + " ";
    const auto range = [](const char* entry, const char* lo, const char* hi) {
        return cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMCOMMSETTINGS_ENTRYRANGE"), {entry, lo, hi});
    };
    const Case kCases[] = {
        {"Txt_hRetries", "0", "NumRetry", invalid + range("Retries", "1", "100")},
        {"Txt_hPreamble", "21", "PreamblesWhenSend", invalid + range("Preamble", "5", "20")},
        {"Txt_hTimeOut", "50", "ResponseTimeOut",
         AppText("APPID_FRMCOMMSETTINGS_REPLY_TIMEOUT_RANGE") + " " +
             range("Response timeout", "100 ms", "2000 ms")},
        {"Txt_hRetries", "", "NumRetry",
         invalid + cls_Language::fc_SubstituteValuesInString(
                       AppText("APPID_FRMCOMMSETTINGS_ENTRYNONUMBER"), {"Retries"})},
    };
    const std::string saved = AppText("APPID_FRMAPPSETTINGS_SERVERPARAMSSAVED");
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.entry) + " = '" + c.typed + "'");
        const long held = gdx::ChannelGet("HART", c.property).ToLong();
        answerer->texts.clear();
        const std::size_t before = window->Info().Messages().size();
        now = &c;
        Menu("Mnu_CommPref");
        ASSERT_EQ(now, nullptr);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        const auto info = window->Info().Messages();
        for (std::size_t i = before; i < info.size(); ++i)
            EXPECT_EQ(info[i].find(saved), std::string::npos) << info[i];
        EXPECT_EQ(gdx::ChannelGet("HART", c.property).ToLong(), held);
    }
}

// The configuration wizard on Tank1, whose device holds a hold-off of 0.45 m: the antenna step
// shows it. Finish with nothing changed asks nothing and says that nothing was stored. After a
// new hold-off, in C and in German, Finish names it with its value as the user's locale writes
// it; No goes back to the wizard with the device untouched, Yes stores it and the information
// window names it among the stored values.
TEST_F(RoadWindows, TheWizardShowsTheDevicesHoldOffAndFinishSaysWhatItStores) {
    ASSERT_EQ(hart->Command("dev 0 setvalue hreg Sip-HoldOffDist 0.45"), "ok\n");
    QString typed;               // the hold-off to type; empty for none
    double shown = -1;           // in metres, whatever the unit the box shows
    std::vector<QString> asked;  // Finish's questions
    double heldAfterNo = -1;     // the device's hold-off once Finish was answered No
    const auto HoldOff = [&] {
        const std::string said = hart->Command("dev 0 value hreg Sip-HoldOffDist");
        return said.rfind("ok ", 0) == 0 ? std::stod(said.substr(3)) : -1.0;
    };
    StartGdx([&](QWidget* w) {
        QPointer<gdx::pages::frm_Wizard> wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard) return;
        bool refuse = !typed.isEmpty();
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (box && box->text().startsWith(gdx::AppQ("APPID_FRMWIZARD_FINISH_LIST"))) {
                asked.push_back(box->text());
                box->button(refuse ? QMessageBox::No : QMessageBox::Yes)->click();
            } else if (m != wizard) {
                gdx::AnswerUnattended(m);
            }
        });
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        for (int step = 0; step < 16 && next->isVisible(); ++step) {
            if (wizard->CurrentFrame() == gdx::pages::kFrAntenna) {
                auto* e = wizard->ctx_txtHoldOffDistance->findChild<QLineEdit*>("txt_TextBox");
                shown = wizard->ctx_txtHoldOffDistance->property("OutputValue").toDouble();
                if (!typed.isEmpty()) {
                    e->setFocus();
                    e->selectAll();
                    QTest::keyClick(e, Qt::Key_Delete);
                    QTest::keyClicks(e, typed);
                    wizard->ctx_txtHoldOffDistance->s_ForceOutputValueUpdate();
                }
            }
            next->click();
        }
        auto* finish = wizard->findChild<QPushButton*>("cmd_Finish");
        finish->click();
        if (!wizard || !refuse) return;
        heldAfterNo = HoldOff();
        EXPECT_TRUE(wizard->isVisible());
        refuse = false;
        finish->click();
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    const std::string stored = gdx::AppText("APPID_FRMINFOWND_VALUESSTOREDTOGUAGE");
    const auto walk = [&](const QString& hold) {
        typed = hold;
        shown = -1;
        asked.clear();
        heldAfterNo = -1;
        const std::size_t before = window->Info().Messages().size();
        Menu("Mnu_ConfigWizard");
        const auto info = window->Info().Messages();
        return std::vector<std::string>(info.begin() + std::ptrdiff_t(before), info.end());
    };
    std::vector<std::string> said = walk({});
    EXPECT_NEAR(shown, 0.45, 1e-6);
    EXPECT_EQ(asked, std::vector<QString>{});
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), gdx::AppText("APPID_FRMWIZARD_FINISHED_NOTHINGSTORED"));
    for (const std::string& line : said) EXPECT_EQ(line.find(stored), std::string::npos) << line;

    const struct {
        const char* name;
        QLocale locale;
        double hold;
        const char* written;
        double held;
    } kLocales[] = {{"C", QLocale::c(), 0.6, "0.600", 0.45},
                    {"de_DE", QLocale(QLocale::German, QLocale::Germany), 0.7, "0,700", 0.6}};
    const struct Restore {
        ~Restore() { QLocale::setDefault(QLocale::c()); }
    } restore;
    for (const auto& c : kLocales) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        said = walk(QLocale().toString(c.hold, 'f', 2));
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], asked[1]);
        EXPECT_TRUE(asked[0].contains(QString("Hold-off distance: %1\u00a0m").arg(c.written)))
            << asked[0].toStdString();
        EXPECT_NEAR(heldAfterNo, c.held, 1e-4);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), gdx::AppText("APPID_FRMWIZARD_FINISHED_INFO"));
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& line) {
            return line.find(stored) != std::string::npos;
        })) << testing::PrintToString(said);
        EXPECT_NEAR(HoldOff(), c.hold, 1e-4) << testing::PrintToString(said);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The PRN gauge Tank5 connected: the configuration pane's buttons are usable exactly where the
// Settings and Tools menus are; a command the step list or a page still asks for says in words
// why it does not run. Offline, the Tools pane's device commands are off as the menu's are.
TEST_F(RoadWindows, ThePanesFollowTheMenusAndADisabledCommandSaysWhy) {
    StartGdx();
    ASSERT_TRUE(Connect("Tank5")) << testing::PrintToString(Boxes());
    QWidget* pane = window->findChild<QWidget*>("Frm_DeviceConfig");
    ASSERT_TRUE(pane);
    const struct {
        const char* button;
        const char* command;
    } kButtons[] = {{"Tank", "Mnu_Tank"},
                    {"Output", "Mnu_Output"},
                    {"Calibration", "Mnu_Calibration"},
                    {"Advanced", "Mnu_Advanced"},
                    {"Guided Setup", "Mnu_GuidedSetup"},
                    {"Wizard", "Mnu_ConfigWizard"},
                    {"General", "Mnu_General"},
                    {"Device Display", "Mnu_TankDisplay"},
                    {"Verify Level", "Mnu_VerifyLevel"},
                    {"Open Spectra Plot", "Mnu_OpenSpectra"},
                    {"SimulationMode", "Mnu_SimulationMode"},
                    {"Diagnostics", "Mnu_Diagnostics"},
                    {"Log Device Registers", "Mnu_LogDeviceRegisters"}};
    const auto agree = [&](const char* state) {
        for (const auto& b : kButtons) {
            auto* button = pane->findChild<QToolButton*>(b.button);
            ASSERT_TRUE(button) << b.button;
            EXPECT_EQ(button->isEnabled(), window->Action(b.command)->isEnabled())
                << state << ": " << b.button;
        }
    };
    agree("on line");
    for (const char* off : {"Mnu_Tank", "Mnu_ConfigWizard", "Mnu_TankDisplay", "Mnu_VerifyLevel"})
        EXPECT_FALSE(window->Action(off)->isEnabled()) << off;
    EXPECT_TRUE(window->Action("Mnu_General")->isEnabled());

    const QString tip = pane->findChild<QToolButton*>("Tank")->toolTip();
    window->MenuCommand("Mnu_Tank");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(tip.endsWith("\n" + QString::fromStdString(Boxes()[0]))) << tip.toStdString();
    // The toolbars' buttons are the commands themselves and carry the same tip.
    EXPECT_EQ(window->Action("Mnu_Tank")->toolTip(), tip);
    EXPECT_EQ(pane->findChild<QToolButton*>("General")->toolTip(),
              gdx::AppQ("APPID_COMMON_GENERAL"));
    EXPECT_EQ(Boxes()[0],
              "Tank is not available for a PRN device: that device family has no such "
              "function.");
    // The simulation mode names the families that have it.
    window->MenuCommand("Mnu_SimulationMode");
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "The simulation mode is available for Kelt & Vorn devices only.");

    Menu("Mnu_DisconnectDevice");
    agree("offline");
    const std::string offline = gdx::AppText("APPID_MDIGDX_CANTOPERATEINOFFLINEMODE");
    // A disabled button's tip says why, as the box of its command does.
    EXPECT_FALSE(pane->findChild<QToolButton*>("Device Display")->isEnabled());
    for (const char* b : {"Diagnostics", "Log Device Registers"}) {
        auto* button = pane->findChild<QToolButton*>(b);
        EXPECT_FALSE(button->isEnabled()) << b;
        EXPECT_TRUE(button->toolTip().endsWith("\n" + QString::fromStdString(offline)))
            << button->toolTip().toStdString();
    }
    window->MenuCommand("Mnu_Diagnostics");
    window->MenuCommand("Mnu_SimulationMode");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Boxes()[0], Boxes()[1], offline, offline}));
}

// Diagnostics on the PRN, once each category is read and shows its tick or triangle: every
// category's name stands whole in the tree ("Analog Output 1 Stat..." was cut by its icon).
TEST_F(RoadWindows, DiagnosticsNamesEachCategoryWholeBesideItsIcon) {
    StartAtPageSize();
    ASSERT_TRUE(Connect("Tank5")) << testing::PrintToString(Boxes());
    Menu("Mnu_Diagnostics");
    QTreeWidget* tree = nullptr;
    ASSERT_EQ(Wait([&] {
                  QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
                  tree = sub ? sub->widget()->findChild<QTreeWidget*>("Tre_DiagList") : nullptr;
                  if (!tree || !tree->topLevelItem(0) || tree->topLevelItem(0)->childCount() == 0)
                      return false;
                  for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
                      if (tree->topLevelItem(0)->child(i)->icon(0).isNull()) return false;
                  return true;
              }),
              hv::forms::WaitResult::Done);
    QCoreApplication::processEvents();
    Shot(tree, "Tank5-diagnostics");
    // What each row needs as its delegate draws it, from where it starts under its root.
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(0)->child(i);
        const QModelIndex index = tree->indexFromItem(item);
        const int needed = tree->visualRect(index).left() + tree->sizeHintForIndex(index).width();
        EXPECT_GE(tree->viewport()->width(), needed) << item->text(0).toStdString();
    }
}

// Output -> Advanced >> on the transmitter Tank1: the frame that opens holds its loop-test and
// trim buttons at their full size inside the window, and << Basic takes it away again.
TEST_F(RoadWindows, TheOutputsAdvancedFrameHoldsItsButtons) {
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_Output");
    QWidget* page = window->OutputPage();
    ASSERT_TRUE(page);
    auto* advanced = page->findChild<QPushButton*>("cmd_AoutAdvanced1");
    QWidget* frame = page->findChild<QWidget*>("fm_CalibrateAout1");
    ASSERT_TRUE(advanced && frame);
    ASSERT_FALSE(frame->isVisible());
    advanced->click();
    const auto whole = [&](const char* name) {
        auto* b = page->findChild<QPushButton*>(name);
        if (!b || !b->isVisible() || b->height() < b->sizeHint().height()) return false;
        // Inside the window, not cut by its lower edge.
        return page->rect().contains(QRect(b->mapTo(page, QPoint(0, 0)), b->size()));
    };
    EXPECT_EQ(Wait([&] { return whole("cmd_AO1LoopTest") && whole("cmd_CalibrateDAC1"); },
                   std::chrono::seconds(10)),
              hv::forms::WaitResult::Done)
        << "frame " << frame->height() << " px of " << frame->minimumSizeHint().height();
    EXPECT_EQ(advanced->text(), gdx::AppQ("APPID_CMDBASIC"));
    advanced->click();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The archive of each Brask, an older 2A0 whose version has none of the curve's settings and
// the demonstration's 2B8: the ZIP file holds the echo movie and the report says the echo part is
// done.
TEST_F(RoadWindows, TheBrasksArchivesHoldTheirEchoCurves) {
    const road_fs::path dir = root / "Archives";
    road_fs::create_directories(dir);
    std::string device;
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            hv::testing::AnswerFileDialog(dlg, QString::fromStdString((dir / device).string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        }
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    Ctx().o_AppSettings->IncludeRegisterLog(false);
    Ctx().o_AppSettings->NumberOfFrames(1);
    for (const char* gauge : {"Tank2", "Tank6"}) {
        SCOPED_TRACE(gauge);
        device = gauge;
        answerer->texts.clear();
        ASSERT_TRUE(Connect(gauge)) << testing::PrintToString(Boxes());
        // A gauge whose tag was never set keeps its name (its tag is packed ASCII's padding).
        EXPECT_TRUE(road_fs::exists(config / (device + ".cfg")));
        const std::size_t infoBefore = window->Info().Messages().size();
        Menu("Mnu_ArchiveDevice");
        const road_fs::path zip = dir / (device + ".zip");
        ASSERT_TRUE(road_fs::exists(zip)) << testing::PrintToString(Boxes());
        long curve = -1;
        if (FILE* p = ::popen(("unzip -l '" + zip.string() + "'").c_str(), "r")) {
            char line[1024];
            while (std::fgets(line, sizeof line, p)) {
                std::istringstream in(line);
                long size = -1;
                std::string date, time, name;
                if (in >> size >> date >> time >> name && name == device + "_Curve.dat")
                    curve = size;
            }
            ::pclose(p);
        }
        const std::string report = Boxes().empty() ? "" : Boxes().back();
        const auto info = window->Info().Messages();
        const std::vector<std::string> told(info.begin() + long(infoBefore), info.end());
        EXPECT_GT(curve, 0);
        EXPECT_NE(report.find(gdx::AppText("APPID_ARCHIVE_ECHO_OK")), std::string::npos)
            << report << testing::PrintToString(told);
        EXPECT_NE(report.find(gdx::AppText("APPID_ARCHIVE_BACKUP_OK")), std::string::npos)
            << report;
        Menu("Mnu_DisconnectDevice");
    }
}

// A tank height stored from the holding-register table in service mode: the device takes it,
// the .cfg's [UPLOADED] keeps it as a page's store does, and the information window names the
// register.
TEST_F(RoadWindows, AHoldingRegisterTableStoreIsKeptAndTold) {
    StartGdx();
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    Menu("Mnu_ViewHoldingRegisters");
    auto* table = qobject_cast<gdx::binding::Frm_Holding*>(window->RegisterTable(false));
    ASSERT_TRUE(table);
    table->Opt_Num->setChecked(true);
    table->Txt_RegStart->setText("7246");
    table->Txt_RegCount->setText("2");
    table->Cmd_Read_Click();
    QTableWidget* grid = table->ctx_MSFlexHolding;
    const auto shown = [&] {
        std::string t;
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c)
                t += (grid->item(r, c) ? grid->item(r, c)->text().toStdString() : "-") + "|";
            t += "\n";
        }
        return t;
    };
    ASSERT_EQ(
        Wait([&] { return shown().find("|20") != std::string::npos; }, std::chrono::seconds(20)),
        hv::forms::WaitResult::Done)
        << shown() << testing::PrintToString(Boxes());
    table->s_SetModified(1, "7.5");
    table->Cmd_Store_Click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(hart->Command("value hreg Sip-TankHeight_R"), "ok 7.5\n");
    const std::string cfg = RoadRead(config / "Tank1.cfg");
    const std::size_t uploaded = cfg.find("[UPLOADED]");
    ASSERT_NE(uploaded, std::string::npos);
    EXPECT_NE(cfg.find("Sip-TankHeight_R=7.5", uploaded), std::string::npos) << cfg;
    const auto info = window->Info().Messages();
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().rfind(
                  gdx::AppText("APPID_FRMINFOWND_VALUESSTOREDTOGUAGE") + ": Tank height", 0),
              0u)
        << info.back();
    // (A closed table lingers and holds gdx open; that is mended with the tables' Close. The
    // test lets the table go itself.)
    delete table;
}

// The holding table's values in hex, wider than in decimal, show whole in their column.
TEST_F(RoadWindows, AHoldingRegisterTablesHexValuesShowWhole) {
    StartGdx();
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    Menu("Mnu_ViewHoldingRegisters");
    auto* table = qobject_cast<gdx::binding::Frm_Holding*>(window->RegisterTable(false));
    ASSERT_TRUE(table);
    table->Opt_Hex->setChecked(true);
    table->Opt_Num->setChecked(true);
    table->Txt_RegStart->setText("1");
    table->Txt_RegCount->setText("40");
    table->Cmd_Read_Click();
    QTableWidget* grid = table->ctx_MSFlexHolding;
    const auto hexRow = [&] {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 2) && grid->item(r, 2)->text().contains("0x")) return r;
        return -1;
    };
    ASSERT_EQ(Wait([&] { return hexRow() >= 0; }, std::chrono::seconds(20)),
              hv::forms::WaitResult::Done)
        << testing::PrintToString(Boxes());
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(grid);
    for (int r = 0; r < grid->rowCount(); ++r)
        EXPECT_GE(grid->columnWidth(2),
                  grid->itemDelegate()->sizeHint(option, grid->model()->index(r, 2)).width())
            << grid->item(r, 2)->text().toStdString();
    delete table;
}

// The service windows on the demonstration's Brask, in service mode entered as a user enters it
// (the menu command, the password box answered with the setting's default): Read shows the
// gauge's values, Store writes a changed one into it, and a device command the window sends
// reaches the gauge.
TEST_F(RoadWindows, TheServiceWindowsReadStoreAndSendOnTheGauge) {
    StartGdx([](QWidget* w) {
        if (w->objectName() != "Frm_ServicePass") return;
        w->findChild<QLineEdit*>("Txt_Password")
            ->setText(QString::fromStdString(gdx::DefaultServicePassword()));
        Click(w, "Cmd_Submit");
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank6")) << testing::PrintToString(Boxes());
    Menu("Mnu_ExitServiceMode");
    ASSERT_TRUE(Ctx().gb_ServiceMode) << testing::PrintToString(Boxes());
    const auto sim = [&](const std::string& c) { return modbus->Command("dev 2 " + c); };

    Menu("Mnu_ViewHoldingRegisters");
    auto* table = qobject_cast<gdx::binding::Frm_Holding*>(window->RegisterTable(false));
    ASSERT_TRUE(table);
    QTableWidget* grid = table->ctx_MSFlexHolding;
    const auto cell = [&](int r, int c) {
        return grid->item(r, c) ? grid->item(r, c)->text().toStdString() : std::string();
    };
    // The first group by name, as the window opens.
    ASSERT_TRUE(table->Opt_Name->isChecked());
    QTest::mouseClick(table->Cmd_Read, Qt::LeftButton);
    const auto filled = [&] {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (cell(r, 2).empty() || cell(r, 2) == "CFail") return false;
        return grid->rowCount() > 0;
    };
    EXPECT_EQ(Wait(filled, std::chrono::seconds(30)), hv::forms::WaitResult::Done)
        << grid->rowCount() << " " << cell(0, 1) << " " << cell(0, 2)
        << testing::PrintToString(Boxes());
    QTest::mouseClick(table->Opt_Num, Qt::LeftButton);
    table->Txt_RegStart->setText("7246");
    table->Txt_RegCount->setText("2");
    ASSERT_EQ(sim("setvalue hreg Sip-TankHeight_R 21.5"), "ok\n");
    QTest::mouseClick(table->Cmd_Read, Qt::LeftButton);
    ASSERT_EQ(Wait([&] { return cell(0, 2) == "21.5"; }, std::chrono::seconds(30)),
              hv::forms::WaitResult::Done)
        << cell(0, 1) << " " << cell(0, 2) << testing::PrintToString(Boxes());
    EXPECT_EQ(cell(0, 1), "Sip-TankHeight_R");
    table->s_SetModified(1, "17.25");
    QTest::mouseClick(table->Cmd_Store, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(sim("value hreg Sip-TankHeight_R"), "ok 17.25\n");

    // Restart, as its caption names it: the gauge counts it.
    Menu("Mnu_GenericCommand");
    QWidget* command = window->GenericCommandWindow();
    ASSERT_TRUE(command);
    auto* list = command->findChild<QComboBox*>("cbo_CommandSelector");
    const int restart = list->findText("RestartDevice");
    ASSERT_GE(restart, 0);
    list->setCurrentIndex(restart);
    emit list->activated(restart);
    const auto restarts = [&] {
        const std::string s = sim("status");
        const auto at = s.find(" restarts ");
        return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 10);
    };
    const int before = restarts();
    auto* send = command->findChild<QPushButton*>("cmd_SendCommand");
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Wait([&] { return restarts() > before; }, std::chrono::seconds(30)),
              hv::forms::WaitResult::Done)
        << sim("status");
    EXPECT_NE(sim("status").find(" command RestartDevice "), std::string::npos) << sim("status");
}

// The configuration report of the Brask gauge's backup over Modbus: the backup's time under a
// caption, the packed texts without their padding, and no HART date for a gauge that is not
// on HART.
TEST_F(RoadWindows, AGaugesConfigurationReportReadsAsWords) {
    bool backingUp = false;
    // The backup's progress window stays while the backup runs, as a user leaves it.
    StartGdx([&](QWidget* w) {
        if (backingUp && !qobject_cast<QMessageBox*>(w))
            Wait([&] { return Ctx().b_BackUpComplete; }, std::chrono::seconds(120));
    });
    ASSERT_TRUE(Connect("Tank2")) << testing::PrintToString(Boxes());
    const road_fs::path bak = root / "Tank2.bak";
    Ctx().b_BackUpComplete = false;
    backingUp = true;
    ASSERT_EQ(gdx::o_ActiveDevice()->fl_Backup(bak.string(), false), 0);
    ASSERT_EQ(Wait([&] { return Ctx().b_BackUpComplete; }, std::chrono::seconds(120)),
              hv::forms::WaitResult::Done);
    ASSERT_TRUE(road_fs::exists(bak))
        << Ctx().b_BackUpSuccess << " " << Ctx().gl_BackupStatus << " "
        << testing::PrintToString(Boxes()) << testing::PrintToString(window->Info().Messages());
    gdx::Frm_ConfigReport report(bak.string());
    ASSERT_TRUE(report.ReportReady());
    std::map<std::string, std::string> rows;
    const QTableWidget* g = report.grd_ConfigReport;
    for (int r = 1; r < g->rowCount(); ++r)
        if (g->item(r, 0))
            rows[g->item(r, 0)->text().toStdString()] =
                g->item(r, 1) ? g->item(r, 1)->text().toStdString() : "";
    // The row's name as a name, without the colon its shared label text has.
    ASSERT_TRUE(rows.count("Backup time")) << testing::PrintToString(rows);
    EXPECT_FALSE(rows["Backup time"].empty());
    EXPECT_FALSE(rows.count("Date"));
    for (const auto& [name, value] : rows) {
        EXPECT_EQ(name.find("APPID_"), std::string::npos) << name;
        EXPECT_EQ(value.find("@@"), std::string::npos) << name << " " << value;
    }
    // On paper every name and value is there whole, the backup's time too: none is cut.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const road_fs::path pdf = root / "Tank2-report.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    report.s_PrintReport(printer);
    const road_fs::path txt = root / "Tank2-report.txt";
    ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + txt.string() + "'").c_str()), 0);
    const std::string paper = RoadRead(txt);
    EXPECT_EQ(paper.find("\u2026"), std::string::npos) << paper;
    for (const auto& [name, value] : rows) {
        std::istringstream words(name + " " + value);
        for (std::string word; words >> word;)
            EXPECT_NE(paper.find(word), std::string::npos) << name << ": " << word << "\n" << paper;
    }
    // On screen, as it opens and made narrower: a value wrapped in its narrow column ("GAUGE
    // SIMULATOR", the backup's time) has the row height its lines take.
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    for (int width : {report.width(), 320}) {
        report.resize(width, report.height());
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        for (int r = 1; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c) {
                if (!g->item(r, c) || g->item(r, c)->text().isEmpty()) continue;
                QStyleOptionViewItem option;
                option.initFrom(g->viewport());
                option.rect = QRect(0, 0, g->columnWidth(c), g->rowHeight(r));
                option.features |= QStyleOptionViewItem::WrapText;
                const int needed =
                    g->itemDelegate()->sizeHint(option, g->model()->index(r, c)).height();
                EXPECT_GE(g->rowHeight(r), needed) << g->item(r, c)->text().toStdString();
            }
    }
}

// The Ysolde, the Vorn and the Kelt on one line.
class RoadThreeFamilies : public RoadWindows {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kThreeFamilies);
    }
};

// The demonstration's five families, each backed up and its configuration report built: a
// register whose description gives no default (the Ysolde's and the Brask's display texts and
// mask, the Vorn's level or interface mode, the HART texts) is never listed as a change; the texts
// among them stand in a block of their own, as words; a real change (the Ysolde's display contrast)
// is listed under its group.
class RoadReports : public RoadThreeFamilies {};

TEST_F(RoadReports, ARegisterWithoutADefaultIsNeverReportedAsChanged) {
    struct Family {
        const char *device, *type, *file;
    };
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    ASSERT_EQ(hart->Command("dev 0 set hreg 63 7").rfind("ok", 0), 0u);  // display contrast
    bool backingUp = false;
    StartGdx([&](QWidget* w) {
        if (backingUp && !qobject_cast<QMessageBox*>(w))
            Wait([&] { return Ctx().b_BackUpComplete; }, std::chrono::seconds(180));
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    const std::string notCompared = gdx::AppText("APPID_CONFGRPT_NOTCOMPARED");
    for (const Family& f : {Family{"Tank1", "ysl", "ysl2A0.ini"},
                            {"Tank3", "vrn", "vrn2L0.ini"},
                            {"Tank4", "klt", "klt2D0.ini"},
                            {"Tank2", "bsk", "bsk2A0.ini"},
                            {"Tank5", "prn", "prn2A0.ini"}}) {
        SCOPED_TRACE(f.device);
        ASSERT_TRUE(Connect(f.device)) << testing::PrintToString(Boxes());
        const auto device = gdx::o_ActiveDevice();
        // The description's registers without a default, by the name a user reads.
        std::map<std::string, std::string> withoutDefault;  // name -> type
        {
            std::ifstream ini(root / "shared" / f.file);
            for (std::string line; std::getline(ini, line);) {
                if (line.rfind("HREG_Entry", 0) != 0) continue;
                std::vector<std::string> v;
                std::istringstream fields(line.substr(line.find('=') + 1));
                for (std::string field; std::getline(fields, field, ',');) v.push_back(field);
                if (v.size() > 4 && (v[4].empty() || v[4] == "~"))
                    withoutDefault[Ctx().o_Language->fc_GetDeviceCSRString(
                        {device->DevCSRRegFileHandle, device->DevCSREntriesFileHandle}, v[1], 1)] =
                        v[3];
            }
        }
        ASSERT_FALSE(withoutDefault.empty());
        const road_fs::path bak = root / (std::string(f.device) + ".bak");
        Ctx().b_BackUpComplete = false;
        backingUp = true;
        ASSERT_EQ(device->fl_Backup(bak.string(), false), 0);
        ASSERT_EQ(Wait([&] { return Ctx().b_BackUpComplete; }, std::chrono::seconds(180)),
                  hv::forms::WaitResult::Done);
        backingUp = false;
        ASSERT_TRUE(road_fs::exists(bak)) << testing::PrintToString(Boxes());
        gdx::Frm_ConfigReport report(bak.string());
        ASSERT_TRUE(report.ReportReady());
        const QTableWidget* g = report.grd_ConfigReport;
        bool inTexts = false;
        std::string heading;
        std::map<std::string, std::string> changes, texts;
        for (int r = 1; r < g->rowCount(); ++r) {
            ASSERT_TRUE(g->item(r, 0)) << "row " << r << " is empty";
            const std::string name = g->item(r, 0)->text().toStdString();
            const std::string value = g->item(r, 1) ? g->item(r, 1)->text().toStdString() : "";
            if (g->item(r, 0)->font().bold()) {
                // Every heading has a row under it.
                EXPECT_FALSE(heading == name) << name;
                ASSERT_LT(r + 1, g->rowCount()) << name << " ends the report";
                EXPECT_FALSE(g->item(r + 1, 0)->font().bold()) << name << " has no row";
                inTexts = name == notCompared;
                heading = name;
                continue;
            }
            (inTexts ? texts : changes)[name] = value;
        }
        for (const auto& [name, value] : changes)
            EXPECT_FALSE(withoutDefault.count(name)) << name << " = " << value << " under "
                                                     << "a change";
        for (const auto& [name, value] : texts) {
            ASSERT_TRUE(withoutDefault.count(name)) << name;
            const std::string& type = withoutDefault[name];
            EXPECT_TRUE(type.rfind("PCKSTR", 0) == 0 || type == "HARTDATE") << name << " " << type;
            EXPECT_EQ(value.find("@@"), std::string::npos) << name << " " << value;
        }
        EXPECT_TRUE(texts.count("Descriptor")) << texts.size();
        if (std::string(f.type) == "ysl") {
            EXPECT_EQ(changes["Display contrast"], "7") << changes.size();
        }
    }
}

// The echo window's peak table ticked on the demonstration's Brask in a window of the
// screen's size: every value of every row reads whole in its column, without a sideways
// scroll, and the plot keeps at least half of the view.
// Every value of a peak table shows whole, without a sideways scroll.
void ExpectWhole(const gdx::echo::grd_ctlPeakInfo* table) {
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << table->width();
    const QFontMetrics m(table->font());
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 1; c < table->columnCount(); ++c) {
            if (table->isColumnHidden(c) || !table->item(r, c)) continue;
            const QString text = table->item(r, c)->text();
            EXPECT_GE(table->columnWidth(c), m.horizontalAdvance(text))
                << r << " " << c << " " << text.toStdString();
        }
}

TEST_F(RoadWindows, TheEchoPeakTableShowsEveryValueWhole) {
    auto* echo = OpenEchoWindow("Tank6");
    ASSERT_TRUE(echo);
    echo->chk_CVModeEchoPeakTable->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_GE(echo->splitter_CVMode->SplitPercent(), 50);
    EXPECT_LT(echo->splitter_CVMode->SplitPercent(), 96);
    Shot(window, "Tank6-peaktable");
    ExpectWhole(echo->grd_CVPeakInfo);
}

// The transmitter's peak table, left shown beside a plot of 40 %, is placed by the window's
// rule when the window opens again at a smaller place: every value whole once more.
TEST_F(RoadWindows, TheEchoPeakTableOpenedAgainIsPlacedByTheRule) {
    auto* echo = OpenEchoWindow("Tank1");
    ASSERT_TRUE(echo);
    echo->chk_CVModeEchoPeakTable->setChecked(true);
    QCoreApplication::processEvents();
    echo = ReopenEchoWindowAsLeft(echo);
    ASSERT_TRUE(echo);
    ASSERT_EQ(Wait([&] { return echo->m_bLoadComplete && echo->grd_CVPeakInfo->rowCount() > 1; },
                   std::chrono::seconds(90)),
              hv::forms::WaitResult::Done);
    QCoreApplication::processEvents();
    EXPECT_TRUE(echo->chk_CVModeEchoPeakTable->isChecked());
    ExpectWhole(echo->grd_CVPeakInfo);
}

// The transmitter's peak table, gone below the plot of a window too narrow for it beside, is
// below the plot again, every value whole, when the window opens again where it was.
TEST_F(RoadWindows, TheEchoPeakTableBelowThePlotOpensAgainBelowIt) {
    auto* echo = OpenEchoWindow("Tank1");
    ASSERT_TRUE(echo);
    echo->chk_CVModeEchoPeakTable->setChecked(true);
    QCoreApplication::processEvents();
    if (!echo->splitter_CVMode->HorizontalSplit()) GTEST_SKIP() << "the table fits beside";
    window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(echo->parentWidget()));
    echo->close();
    ASSERT_EQ(Wait([&] { return window->SpectraCurves() == nullptr; }),
              hv::forms::WaitResult::Done);
    Menu("Mnu_OpenSpectra");
    echo = qobject_cast<gdx::echo::frm_SpectraCurves*>(window->SpectraCurves());
    ASSERT_TRUE(echo);
    ASSERT_EQ(Wait([&] { return echo->m_bLoadComplete && echo->grd_CVPeakInfo->rowCount() > 1; },
                   std::chrono::seconds(90)),
              hv::forms::WaitResult::Done);
    QCoreApplication::processEvents();
    EXPECT_TRUE(echo->chk_CVModeEchoPeakTable->isChecked());
    EXPECT_TRUE(echo->splitter_CVMode->HorizontalSplit()) << "beside the plot";
    ExpectWhole(echo->grd_CVPeakInfo);
}

// The windows of the active device name it in their titles and Window menu entries; a rename
// in the device explorer renames both, and a window opened after it has the new name.
TEST_F(RoadWindows, DeviceWindowsNameTheirDeviceAndFollowARename) {
    StartGdx();
    auto* page = OpenGeneral("Tank1");
    ASSERT_TRUE(page);
    const auto entry = [&](const QWidget* form) {
        for (int i = 0; window->OpenWinItem(i); ++i)
            if (window->OpenWinItem(i)->text().startsWith(
                    form->windowTitle().section(" - [", 0, 0)))
                return window->OpenWinItem(i)->text();
        return QString();
    };
    Menu("Mnu_LogDeviceRegisters");
    QPointer<QWidget> log = window->RegisterLog();
    ASSERT_TRUE(log);
    Menu("Mnu_GuidedSetup");
    QPointer<QWidget> started = window->GuidedSetup();
    ASSERT_TRUE(started);
    for (const QWidget* form : {static_cast<QWidget*>(page), log.data(), started.data()}) {
        EXPECT_TRUE(form->windowTitle().endsWith(" - [Tank1]"))
            << form->windowTitle().toStdString();
        EXPECT_TRUE(entry(form).endsWith("[Tank1]")) << entry(form).toStdString();
    }

    QTreeWidget* tree = window->DeviceExplorer()->Tree();
    const int explorerWidth = tree->width();
    tree->setCurrentItem(Node("Tank1"));
    window->DeviceExplorer()->Mnu_Rename_Click();
    QLineEdit* editor = nullptr;
    Wait([&] {
        for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        return editor != nullptr;
    });
    ASSERT_TRUE(editor);
    editor->setText("NorthTankLevelGauge7");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(Wait([&] { return page->windowTitle().endsWith(" - [NorthTankLevelGauge7]"); },
                   std::chrono::seconds(20)),
              hv::forms::WaitResult::Done)
        << page->windowTitle().toStdString() << " " << testing::PrintToString(Boxes());
    EXPECT_TRUE(entry(page).endsWith("[NorthTankLevelGauge7]")) << entry(page).toStdString();
    // The explorer keeps its width; the line of the long name, cut to it, shows whole in its tip.
    EXPECT_EQ(tree->width(), explorerWidth);
    QTreeWidgetItem* renamed = Node("NorthTankLevelGauge7");
    ASSERT_TRUE(renamed);
    tree->scrollToItem(renamed);
    const QRect line = tree->visualItemRect(renamed);
    QStyleOptionViewItem option;
    option.initFrom(tree);
    const QModelIndex index = tree->indexFromItem(renamed);
    EXPECT_GT(tree->itemDelegate()->sizeHint(option, index).width(),
              line.intersected(tree->viewport()->rect()).width())
        << "not cut: " << renamed->text(0).toStdString();
    const QPoint at(line.left() + 4, line.center().y());
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    EXPECT_EQ(Wait([&] { return QToolTip::text().startsWith(renamed->text(0)); }),
              hv::forms::WaitResult::Done)
        << QToolTip::text().toStdString() << " / " << renamed->text(0).toStdString();
    QToolTip::hideText();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->windowTitle().endsWith(" - [NorthTankLevelGauge7]"))
        << log->windowTitle().toStdString();
    EXPECT_TRUE(entry(log).endsWith("[NorthTankLevelGauge7]")) << entry(log).toStdString();
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->windowTitle().endsWith(" - [NorthTankLevelGauge7]"))
        << started->windowTitle().toStdString();
    EXPECT_TRUE(entry(started).endsWith("[NorthTankLevelGauge7]")) << entry(started).toStdString();
    Menu("Mnu_Tank");
    QWidget* tank = window->TankPage();
    ASSERT_TRUE(tank);
    EXPECT_TRUE(tank->windowTitle().endsWith(" - [NorthTankLevelGauge7]"))
        << tank->windowTitle().toStdString();
}

// In the staged root the About box finds the game below the program folder gdx was started
// from (the root's bin, whose programs are links into the build), and its hidden link shows.
TEST_F(RoadWindows, TheAboutBoxFindsTheGameBelowTheProgramFolder) {
    StartGdx();
    QString game;
    bool shown = false;
    act = [&](QWidget* w) {
        auto* about = qobject_cast<gdx::Frm_About*>(w);
        if (!about) return;
        about->lbl_Echoburst_MouseMove();
        game = about->findChild<QLabel*>("lbl_Echoburst")->text();
        shown = !about->findChild<QLabel*>("img_Echoburst")->isHidden();
        about->accept();
    };
    Menu("Mnu_AboutGDX");
    EXPECT_EQ(game, "Click to play ->");
    EXPECT_TRUE(shown);
}

// The chart's own property sheet, opened as the user opens it (Alt+Enter on the curve): a point
// radius of 1 is refused in the program's box, which names the range, and the chart keeps its
// radius.
TEST_F(RoadWindows, TheChartsSheetRefusesAPointRadiusOutOfItsRangeInTheProgramsBox) {
    auto* echo = OpenEchoWindow("Tank1");
    ASSERT_TRUE(echo);
    hv::vesselview::CVesselViewCtrl* chart = echo->ctxKvr_ConfigViewSpectra;
    const short radius = chart->CircleRadius();
    bool typed = false;
    QString boxClass;
    act = [&](QWidget* w) {
        if (qobject_cast<QMessageBox*>(w)) boxClass = w->objectName();
        auto* sheet = dynamic_cast<hv::vesselview::CVesselViewPropertySheet*>(w);
        if (!sheet || std::exchange(typed, true)) return;
        sheet->findChild<QLineEdit*>("IDC_204")->setText("1");
        Click(sheet, "IDOK");
    };
    answerer->texts.clear();
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(typed);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Please enter an integer between 2 and 15."});
    EXPECT_EQ(boxClass, "StyleMsgBox");
    EXPECT_EQ(chart->CircleRadius(), radius);
}

// A Modbus gauge's properties sheet shows the software versions it reports of itself, not
// "0": its boot software and its own version as its application's.
TEST_F(RoadWindows, DevicePropertiesShowTheGaugesSoftwareVersionsAndUnitCodes) {
    StartGdx();
    ASSERT_TRUE(Connect("Tank6")) << testing::PrintToString(Boxes());
    Menu("Mnu_DeviceProperties");
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    auto* sheet = sub ? qobject_cast<gdx::Frm_DeviceProperties*>(sub->widget()) : nullptr;
    ASSERT_TRUE(sheet);
    for (const auto& entry :
         {std::pair{sheet->ctx_txtBoot, "1B0"}, std::pair{sheet->ctx_txtApplication, "2B8"}}) {
        const auto* box = entry.first;
        const char* shown = entry.second;
        EXPECT_EQ(Wait([&] { return box->OutputValue().toString() == shown; }),
                  hv::forms::WaitResult::Done)
            << box->OutputValue().toString().toStdString() << " for " << shown;
    }
    // The unit codes the gauge holds, as hexadecimal bytes.
    ASSERT_EQ(sheet->ctx_txtUnitCode.size(), 4u);
    EXPECT_EQ(Wait([&] {
                  return sheet->ctx_txtUnitCode[0]->OutputValue().toString() == "0x10 C4 A2 01";
              }),
              hv::forms::WaitResult::Done)
        << sheet->ctx_txtUnitCode[0]->OutputValue().toString().toStdString();
    EXPECT_EQ(sheet->ctx_txtUnitCode[3]->OutputValue().toString(), "0x40 02 33 11");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The echo window on the demonstration's Kelt, first opened in a main window of the screen's
// size: its legend shows whole down to "Surface Search", each column of the seven-column peak
// table, once ticked, is as wide as its values and its header on no more than two lines, and
// the table needs no sideways scroll (it lies below the plot where it does not fit beside); a
// place the user left is kept at the next open.
class RoadKeltEcho : public RoadWindows {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2A0.ini").string(),
                "--device", "type=klt,address=2,id=662318,ini=" + (shared / "klt2D0.ini").string(),
                "--no-hartip"};
    }
};

TEST_F(RoadKeltEcho, TheKeltsEchoWindowOpensWholeWithItsPeakTableReadable) {
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    auto* echo = OpenEchoWindow("Tank4");
    ASSERT_TRUE(echo);
    gdx::echo::grd_ctlPeakInfo* table = echo->grd_CVPeakInfo;
    QCoreApplication::processEvents();
    const QWidget* sub = echo->parentWidget();
    const QSize area = window->MdiArea()->viewport()->size();
    EXPECT_LE(sub->width(), area.width());
    EXPECT_LE(sub->height(), area.height());
    // The advanced rows, where the tank's commands are.
    if (!echo->m_bAdvStateCVMode) echo->findChild<QPushButton*>("cmd_CVModeBasicAdv")->click();
    QCoreApplication::processEvents();
    auto* legend = echo->findChild<QScrollArea*>("fm_CVLegendColumn");
    ASSERT_TRUE(legend);
    const QPushButton* search = echo->cmd_SurfaceSearch;
    ASSERT_TRUE(search->isVisibleTo(echo));
    const QRect onView(search->mapTo(legend->viewport(), QPoint(0, 0)), search->size());
    EXPECT_TRUE(legend->viewport()->rect().contains(onView))
        << onView.y() << "+" << onView.height() << " in " << legend->viewport()->height();

    echo->chk_CVModeEchoPeakTable->setChecked(true);
    QCoreApplication::processEvents();
    int shown = 0;
    const QFontMetrics m(table->font()), hm(table->horizontalHeader()->font());
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->isColumnHidden(c)) continue;
        ++shown;
        const QString head = table->horizontalHeaderItem(c)->text();
        EXPECT_LE(head.count('\n'), 1) << head.toStdString();
        EXPECT_GE(table->columnWidth(c), hm.size(0, head).width()) << head.toStdString();
        for (int r = 0; r < table->rowCount(); ++r) {
            if (c == 0 || !table->item(r, c)) continue;
            const QString text = table->item(r, c)->text();
            EXPECT_GE(table->columnWidth(c), m.horizontalAdvance(text))
                << r << " " << c << " " << text.toStdString();
        }
    }
    EXPECT_EQ(shown, 7);
    // The seven columns fit their pane: no sideways scroll, not even by one column.
    const auto columns = [&] {
        std::ostringstream out;
        for (int c = 0; c < table->columnCount(); ++c)
            if (!table->isColumnHidden(c)) out << table->columnWidth(c) << " ";
        out << "in " << table->viewport()->width() << " of " << table->width();
        return out.str();
    };
    Shot(window, "Tank4-peaktable");
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << columns();
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width()) << columns();
    // The plot keeps a sound share of the view beside or above the table.
    EXPECT_GE(echo->splitter_CVMode->SplitPercent(), 35);

    // A place the user left is kept: the window reopens at it, not at the fitted size.
    echo = ReopenEchoWindowAsLeft(echo);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->size(), QSize(800, 560));
    // The table, shown since the window opened, goes below the plot when the Kelt's optional
    // columns come with its peaks.
    table = echo->grd_CVPeakInfo;
    ASSERT_EQ(Wait([&] { return table->ShownColumns() == 7; }, std::chrono::seconds(90)),
              hv::forms::WaitResult::Done);
    EXPECT_TRUE(echo->splitter_CVMode->HorizontalSplit());
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << columns();
    // The plot keeps at least half of the height: the split kept beside it means nothing here.
    EXPECT_GE(echo->splitter_CVMode->SplitPercent(), 50);
}

// The Vorn and the Kelt, the families that learn, beside the demonstration's first transmitter.
class RoadLearn : public RoadThreeFamilies {};

// Measure and Learn's question, once it has read the tank's state, on each family that learns:
// its information lines whole below the question and picture, and saying what that family
// learns (the Vorn a threshold curve alone, the Kelt the curve and the false echo areas).
TEST_F(RoadLearn, MeasureAndLearnSaysWholeWhatTheFamilyLearns) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    struct Case {
        const char* device;
        bool areas;
    };
    for (const Case c : {Case{"Tank3", false}, Case{"Tank4", true}}) {
        SCOPED_TRACE(c.device);
        auto* echo = OpenEchoWindow(c.device);
        ASSERT_TRUE(echo);
        echo->tab_SpectraCurves->setCurrentIndex(0);  // the configuration tab's commands
        ASSERT_EQ(Wait([&] {
                      return echo->cmd_Learn->isVisibleTo(echo) && echo->cmd_Learn->isEnabled();
                  }),
                  hv::forms::WaitResult::Done);
        QStringList faults, lines;
        bool seen = false;
        act = [&](QWidget* w) {
            auto* d = qobject_cast<gdx::echo::dlg_MeasureAndLearn*>(w);
            // Its options come once it has read the tank's state.
            if (!d || Wait([&] { return d->cmd_Ok->isEnabled(); }, std::chrono::seconds(90)) !=
                          hv::forms::WaitResult::Done)
                return;
            seen = true;
            QCoreApplication::processEvents();
            Shot(d, QString(c.device) + "-learn");
            faults << hv::testing::CutOffTexts(d) << hv::testing::ClippedControls(d)
                   << hv::testing::SqueezedControls(d);
            const int below = std::max(d->pic_DistToSurface->geometry().bottom(),
                                       d->ctx_txtDistToSurface->geometry().bottom());
            for (QLabel* l : {d->lbl_MeasureAndLearnInfo1, d->lbl_MeasureAndLearnInfo2}) {
                lines << l->text();
                if (!l->isVisibleTo(d) || l->text().isEmpty()) faults << l->objectName() + " empty";
                if (l->height() < l->heightForWidth(l->width()))
                    faults << QString("%1 cut: %2 of %3 px high")
                                  .arg(l->objectName())
                                  .arg(l->height())
                                  .arg(l->heightForWidth(l->width()));
                if (l->geometry().top() <= below) faults << l->objectName() + " over the question";
            }
            d->cmd_Cancel->click();
        };
        echo->cmd_Learn->click();
        ASSERT_EQ(Wait([&] { return seen; }, std::chrono::seconds(90)),
                  hv::forms::WaitResult::Done);
        act = {};
        EXPECT_EQ(faults.join("; ").toStdString(), "");
        EXPECT_EQ(lines.join(" ").contains("areas"), c.areas) << lines.join(" ").toStdString();
        Quit();
    }
}

class RoadPageLines : public RoadThreeFamilies {
protected:
    // Where a control stands within a tab.
    static QRect In(QWidget* w, QWidget* tab) { return {w->mapTo(tab, QPoint()), w->size()}; }
    // gdx at a page's size in service mode, entered from its menu with the password's default.
    void StartInServiceMode() {
        StartGdx([](QWidget* w) {
            if (w->objectName() != "Frm_ServicePass") return;
            w->findChild<QLineEdit*>("Txt_Password")
                ->setText(QString::fromStdString(gdx::DefaultServicePassword()));
            Click(w, "Cmd_Submit");
        });
        window->resize(1280, 800);
        gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
        Menu("Mnu_ExitServiceMode");
        ASSERT_EQ(Wait([] { return gdx::Ctx().gb_ServiceMode; }), hv::forms::WaitResult::Done);
    }
    // The page that `menu` opens on the connected `device`, at its tab `tab` once it is read,
    // its picture kept as `shot`; null, with a failure, where it does not open.
    template <class Page>
    Page* OpenAtTab(const char* device, const char* menu, int tab, const QString& shot) {
        if (!Connect(device)) {
            ADD_FAILURE() << device << " " << testing::PrintToString(Boxes());
            return nullptr;
        }
        auto* page = qobject_cast<Page*>(OpenedBy(menu));
        if (!page) {
            ADD_FAILURE() << menu << " opened no page of its kind";
            return nullptr;
        }
        page->tab_Form->setCurrentIndex(tab);
        UntilIdle(menu);
        QCoreApplication::processEvents();
        Shot(page, shot);
        return page;
    }
    // A caption's text, a plain label or a bound one.
    static QString Caption(QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* l = qobject_cast<hv::widgetpack::ctx_GDXLabel*>(w)) return l->LabelCaption();
        return {};
    }
};

// The Output page's start-up text stands right under the control it explains: the Vorn's
// start-up mode, the Kelt's alarm suppression at start-up (not above the suppression's caption,
// in the gap the Vorn's start-up mode leaves).
TEST_F(RoadPageLines, TheOutputPagesStartUpTextStandsUnderTheControlItExplains) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    StartAtPageSize();
    struct Case {
        const char *device, *explained;
    };
    for (const Case c :
         {Case{"Tank3", "ctx_cboStartupOperationMode"}, Case{"Tank4", "ctx_chkSuppressAlarm"}}) {
        SCOPED_TRACE(c.device);
        QPointer<gdx::pages::frm_Output> page = OpenAtTab<gdx::pages::frm_Output>(
            c.device, "Mnu_Output", 0, QString(c.device) + "-output");
        ASSERT_TRUE(page);
        QWidget* tab = page->tab_Form->widget(0);
        auto* info = page->findChild<QLabel*>("lbl_StartupOperationModeInfo");
        auto* control = page->findChild<QWidget*>(c.explained);
        ASSERT_TRUE(info && control);
        ASSERT_TRUE(info->isVisibleTo(tab) && control->isVisibleTo(tab));
        const QRect text = In(info, tab), above = In(control, tab);
        EXPECT_GT(text.top(), above.bottom()) << info->text().toStdString();
        EXPECT_LE(text.top() - above.bottom(), 2 * info->fontMetrics().height());
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
}

// The Vorn's signal quality alerts and reference reflector rows: the captions of one column
// agree on a colon, and the difference of the reflector's distances stands as the distances do,
// right-aligned in an entry as wide as theirs with its unit under theirs.
TEST_F(RoadPageLines, TheVornsAlertAndReflectorRowsLineUpWithTheirNeighbours) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    StartAtPageSize();
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    Menu("Mnu_Advanced");
    auto* page = qobject_cast<gdx::pages::Frm_AdvancedGuided*>(window->AdvancedGuidedPage());
    ASSERT_TRUE(page);
    UntilIdle("reading the Advanced page");
    for (QWidget* frame : {static_cast<QWidget*>(page->fm_SQMAlerts),
                           static_cast<QWidget*>(page->fm_ReflectorMeasDetails)}) {
        SCOPED_TRACE(frame->objectName().toStdString());
        auto* g = qobject_cast<QGridLayout*>(frame->layout());
        ASSERT_TRUE(g);
        QStringList with, without;
        for (int r = 0; r < g->rowCount(); ++r) {
            QLayoutItem* caption = g->itemAtPosition(r, 0);
            if (!caption || !caption->widget() || !g->itemAtPosition(r, 1)) continue;
            const QString t = Caption(caption->widget());
            if (!t.isEmpty()) (t.endsWith(':') ? with : without) << t;
        }
        EXPECT_FALSE(without.isEmpty());
        EXPECT_TRUE(with.isEmpty()) << with.join(" | ").toStdString();
    }
    page->tab_Form->setCurrentIndex(6);
    QCoreApplication::processEvents();
    Shot(page, "Tank3-reflector");
    QWidget* tab = page->tab_Form->widget(6);
    auto* distance = page->ctx_txtRefEchoDist;
    const QRect entry = In(distance->findChild<QLineEdit*>("txt_TextBox"), tab);
    const QRect unit = In(distance->findChild<QLabel*>("lbl_Units"), tab);
    const QRect diff = In(page->txt_diff, tab), diffUnit = In(page->lbl_DiffUnits, tab);
    EXPECT_EQ(diff.left(), entry.left());
    EXPECT_EQ(diff.right(), entry.right());
    EXPECT_EQ(diffUnit.left(), unit.left()) << page->lbl_DiffUnits->text().toStdString();
    EXPECT_TRUE(page->txt_diff->alignment() & Qt::AlignRight);
}

// The captions of a tab, on every tab of the pages a user meets first on the Vorn, the Kelt,
// the Brask and the PRN: they agree on a colon (one ending in one among captions without reads
// as a slip; the output ranges' and display status' plain captions included), and on an output's
// tab a numbered caption names that output, as the tab does (not a "channel" the page shows
// nowhere).
TEST_F(RoadPageLines, TheCaptionsOfATabAgreeOnAColonAndNameItsOutput) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    StartAtPageSize();
    QStringList faults;
    const std::vector<const char*> pages{"Mnu_General", "Mnu_Tank", "Mnu_Output", "Mnu_Advanced"};
    const std::pair<const char*, std::vector<const char*>> devices[] = {
        {"Tank3", pages}, {"Tank4", pages}, {"Tank2", pages}, {"Tank5", {"Mnu_General"}}};
    for (const auto& [device, menus] : devices) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        for (const char* menu : menus) {
            Menu(menu);
            UntilIdle(menu);
            QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
            ASSERT_TRUE(sub);
            QPointer<gdx::pages::DevicePage> page =
                qobject_cast<gdx::pages::DevicePage*>(sub->widget());
            ASSERT_TRUE(page) << menu;
            for (int t = 0; t < page->tab_Form->count(); ++t) {
                if (!page->tab_Form->isTabVisible(t)) continue;
                page->tab_Form->setCurrentIndex(t);
                UntilIdle(menu);
                QWidget* tab = page->tab_Form->widget(t);
                QStringList with, without;
                const QRegularExpressionMatch output =
                    QRegularExpression("^Analog Output (\\d)$").match(page->tab_Form->tabText(t));
                const QRegularExpression numbered("\\b(output|channel) (\\d)\\b",
                                                  QRegularExpression::CaseInsensitiveOption);
                for (auto* l : tab->findChildren<hv::widgetpack::ctx_GDXLabel*>()) {
                    const QString text = l->LabelCaption().trimmed();
                    if (!l->isVisibleTo(tab) || !text.contains(QRegularExpression("[A-Za-z]")))
                        continue;
                    (text.endsWith(':') ? with : without) << text;
                    const QRegularExpressionMatch named = numbered.match(text);
                    if (output.hasMatch() && named.hasMatch() &&
                        named.captured(0).toLower() != "output " + output.captured(1))
                        faults
                            << QString("%1 %2 %3: %4").arg(device, menu, output.captured(0), text);
                }
                // The plain captions of rows set beside the bound ones.
                const QRegularExpression plain(
                    "^lbl_(AOUT\\d(Upper|Lower)Range|LCDStatus|DisplayStatus|RDUStatus)$");
                for (auto* l : tab->findChildren<QLabel*>(plain))
                    if (l->isVisibleTo(tab))
                        (l->text().endsWith(':') ? with : without) << l->text();
                if (!with.isEmpty() && !without.isEmpty())
                    faults << QString("%1 %2 %3: %4 (beside %5)")
                                  .arg(device, menu, page->tab_Form->tabText(t), with.join(" | "),
                                       without.first());
            }
            page->close();
            ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The Vorns of both software lines beside the Kelt.
class RoadTwoVorns : public RoadPageLines {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kHartLine);
    }
    void SetUp() override {
        RoadPageLines::SetUp();
        for (const Transmitter& t : kHartLine)
            Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    }
};

// Every button and check box on every tab of the Advanced pages, on the Vorns, the Kelt, the
// Ysolde and the Brask, says in words what it does: no button is captioned "..." (the older
// Vorn's dielectric chart beside the probe end projection's product DC stood as a wide bar with
// three dots), and no check box by a bit's name in capitals beside its neighbours' phrases
// ("Use Adaptive filter" beside "Use jump filter", "Slow Search").
TEST_F(RoadTwoVorns, EveryButtonAndCheckBoxOfTheAdvancedPagesSaysWhatItDoes) {
    Cfg("Tank7", "Modbus", "5", "bsk", "1005", "2B8");  // the demonstration's Brask
    StartAtPageSize();
    QStringList faults;
    for (const char* device : {"Tank3", "Tank6", "Tank4", "Tank1", "Tank2", "Tank7"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        Menu("Mnu_Advanced");
        UntilIdle("reading the Advanced page");
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub);
        QPointer<gdx::pages::DevicePage> page =
            qobject_cast<gdx::pages::DevicePage*>(sub->widget());
        ASSERT_TRUE(page);
        for (int t = 0; t < page->tab_Form->count(); ++t) {
            if (!page->tab_Form->isTabVisible(t)) continue;
            page->tab_Form->setCurrentIndex(t);
            UntilIdle("Advanced");
            QWidget* tab = page->tab_Form->widget(t);
            for (QAbstractButton* b : tab->findChildren<QPushButton*>())
                if (b->isVisibleTo(tab) && !b->text().contains(QRegularExpression("[A-Za-z]")))
                    faults << QString("%1 %2: %3 \"%4\"")
                                  .arg(device, page->tab_Form->tabText(t), b->objectName(),
                                       b->text());
            // A check box's caption is a phrase in sentence case, as its neighbours': no word
            // after the first capitalised but an abbreviation.
            static const QRegularExpression titled("\\s[A-Z][a-z]+\\b");
            for (QCheckBox* b : tab->findChildren<QCheckBox*>())
                if (b->isVisibleTo(tab) && titled.match(b->text()).hasMatch())
                    faults << QString("%1 %2: %3 \"%4\"")
                                  .arg(device, page->tab_Form->tabText(t), b->objectName(),
                                       b->text());
        }
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The device display's analog outputs, each with its current read: the bar of an output stands
// where the device gives that output's percentage, and not as an empty bar at 0% beside a
// current where it gives none (the Vorn's second output).
TEST_F(RoadPageLines, TheDeviceDisplayShowsAnOutputsBarOnlyWithItsPercentage) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    StartAtPageSize();
    struct Case {
        const char* device;
        bool secondBar;
    };
    for (const Case c : {Case{"Tank3", false}, Case{"Tank4", true}}) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(Connect(c.device)) << testing::PrintToString(Boxes());
        Menu("Mnu_TankDisplay");
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget());
        QPointer<QWidget> display = sub->widget();
        auto* tabs = display->findChild<QTabWidget*>();
        QWidget* bar1 = display->findChild<QWidget*>("ctl_AOutBargraph1");
        QWidget* bar2 = display->findChild<QWidget*>("ctl_AOutBargraph2");
        ASSERT_TRUE(tabs && bar1 && bar2);
        for (int t = 0; t < tabs->count(); ++t)
            if (tabs->widget(t)->isAncestorOf(bar1)) tabs->setCurrentIndex(t);
        QWidget* tab = tabs->currentWidget();
        ASSERT_TRUE(tab->isAncestorOf(bar1));
        for (const char* name : {"ctx_txtAO1Current", "ctx_txtAO2Current"}) {
            auto* box = display->findChild<hv::widgetpack::ctx_GDXTextBox*>(name);
            ASSERT_TRUE(box && box->isVisibleTo(tab)) << name;
            QLineEdit* edit = box->findChild<QLineEdit*>("txt_TextBox");
            // Greyed until its first read has come.
            EXPECT_EQ(Wait([&] { return edit->isEnabled(); }), hv::forms::WaitResult::Done)
                << name << ": " << edit->text().toStdString();
        }
        EXPECT_EQ(Wait([&] { return bar2->isVisibleTo(tab) == c.secondBar; }),
                  hv::forms::WaitResult::Done);
        QCoreApplication::processEvents();
        Shot(display, QString(c.device) + "-outputs");
        EXPECT_TRUE(bar1->isVisibleTo(tab));
        display->close();
        ASSERT_EQ(Wait([&] { return !display; }), hv::forms::WaitResult::Done);
    }
}

// Every entry and list of the Vorn's Expert Setup, entered in service mode with the password's
// default, has its caption beside it or right above it (the probe type stood alone, a list
// of probes with no word of what it sets).
TEST_F(RoadPageLines, EveryEntryOfTheVornsExpertSetupHasItsCaption) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    ASSERT_NO_FATAL_FAILURE(StartInServiceMode());
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    Menu("Mnu_ExpertSetup");
    UntilIdle("reading Expert Setup");
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    ASSERT_TRUE(sub);
    auto* page = qobject_cast<gdx::pages::DevicePage*>(sub->widget());
    ASSERT_TRUE(page);
    QStringList alone;
    for (int t = 0; t < page->tab_Form->count(); ++t) {
        page->tab_Form->setCurrentIndex(t);
        UntilIdle("Expert Setup");
        QWidget* tab = page->tab_Form->widget(t);
        std::vector<QWidget*> entries, captions;
        for (QWidget* w : tab->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(tab)) continue;
            const bool inEntry = qobject_cast<hv::widgetpack::ctx_GDXTextBox*>(w->parentWidget()) ||
                                 qobject_cast<hv::widgetpack::ctx_GDXComboBox*>(w->parentWidget());
            if (qobject_cast<hv::widgetpack::ctx_GDXTextBox*>(w) ||
                qobject_cast<hv::widgetpack::ctx_GDXComboBox*>(w) ||
                (qobject_cast<QComboBox*>(w) && !inEntry))
                entries.push_back(w);
            else if (!inEntry && !Caption(w).trimmed().isEmpty())
                captions.push_back(w);
        }
        const auto beside = [&](QWidget* c, QWidget* e) {
            const QRect l = In(c, tab), r = In(e, tab);
            return l.right() <= r.left() && l.top() <= r.bottom() && l.bottom() >= r.top();
        };
        for (QWidget* e : entries) {
            const QRect r = In(e, tab);
            const bool captioned = std::ranges::any_of(captions, [&](QWidget* c) {
                const QRect l = In(c, tab);
                // A caption over the entry, unless it is the caption of another entry beside it.
                const bool over = l.bottom() <= r.top() && r.top() - l.bottom() < l.height() &&
                                  l.left() < r.right() && l.right() > r.left() &&
                                  std::ranges::none_of(
                                      entries, [&](QWidget* o) { return o != e && beside(c, o); });
                return beside(c, e) || over;
            });
            if (!captioned) alone << page->tab_Form->tabText(t) + ": " + e->objectName();
        }
    }
    EXPECT_TRUE(alone.isEmpty()) << alone.join(", ").toStdString();
}

// The Kelt's alarm suppression is a setting as the damping above it is: its caption, without
// the colon of a heading, beside its check box on a row of the form, no wider gap above it than
// between the form's other rows (the Vorn's start-up row, which the Kelt has not, left one).
TEST_F(RoadPageLines, TheKeltsAlarmSuppressionIsARowOfTheFormAsTheDampingIs) {
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    StartAtPageSize();
    auto* page = OpenAtTab<gdx::pages::frm_Output>("Tank4", "Mnu_Output", 0, "Tank4-suppression");
    ASSERT_TRUE(page);
    QWidget* tab = page->tab_Form->widget(0);
    QLabel* caption = page->lbl_SuppressLabel;
    QWidget* box = page->ctx_chkSuppressAlarm;
    ASSERT_TRUE(caption->isVisibleTo(tab) && box->isVisibleTo(tab));
    EXPECT_FALSE(caption->text().trimmed().endsWith(':')) << caption->text().toStdString();
    const QRect c = In(caption, tab), b = In(box, tab);
    EXPECT_LT(c.right(), b.left());
    EXPECT_TRUE(c.top() <= b.bottom() && c.bottom() >= b.top()) << "caption not on the box's line";
    const QRect damping = In(page->ctx_txtDampingValue, tab);
    const int rowGap = In(page->ctx_cbo4V, tab).top() - In(page->ctx_cboTV, tab).bottom();
    EXPECT_LE(b.top() - damping.bottom(), rowGap + 4)
        << "gap " << b.top() - damping.bottom() << " px, between rows " << rowGap;
}

// The factory alarm currents of each output stand with their unit, as every other value of the
// output's tab does (on the Vorn and the Kelt, which show them).
TEST_F(RoadPageLines, TheFactoryAlarmCurrentsStandWithTheirUnit) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    StartAtPageSize();
    for (const char* device : {"Tank3", "Tank4"}) {
        SCOPED_TRACE(device);
        QPointer<gdx::pages::frm_Output> page = OpenAtTab<gdx::pages::frm_Output>(
            device, "Mnu_Output", 1, QString(device) + "-alarm-currents");
        ASSERT_TRUE(page);
        const auto& o = page->AO[0];
        ASSERT_TRUE(o.lblHighSatLimit->isVisibleTo(page));
        // They show once the output's group has delivered them.
        ASSERT_EQ(
            Wait([&] { return !o.lblLowSatLimit->text().isEmpty(); }, std::chrono::seconds(60)),
            hv::forms::WaitResult::Done);
        for (QLabel* l : {o.lblHighSatLimit, o.lblLowSatLimit})
            EXPECT_TRUE(l->text().contains(QRegularExpression("^\\d+[.,]\\d+ mA$")))
                << l->objectName().toStdString() << ": " << l->text().toStdString();
        const QString caption = qobject_cast<QLabel*>(o.lblAlarmCurrents)->text();
        EXPECT_FALSE(caption.contains("mA")) << caption.toStdString();
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
}

// The Vorn's level supervision: the timeout's unit right beside its entry, as the reflector's
// distances have theirs, and a difference that is not available without a length unit.
TEST_F(RoadPageLines, TheVornsSupervisionUnitsStandBesideValuesThatHaveThem) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    StartAtPageSize();
    auto* page = OpenAtTab<gdx::pages::Frm_AdvancedGuided>("Tank3", "Mnu_Advanced", 6,
                                                           "Tank3-supervision-units");
    ASSERT_TRUE(page);
    QWidget* tab = page->tab_Form->widget(6);
    const QRect entry = In(page->ctx_txtTestModeTimeout->findChild<QLineEdit*>("txt_TextBox"), tab);
    auto* minutes = page->fm_LSOptions->findChild<QLabel*>("min");
    ASSERT_TRUE(minutes && minutes->isVisibleTo(tab));
    const QRect unit = In(minutes, tab);
    // Room for the box's state icon at most between them.
    EXPECT_GE(unit.left(), entry.right());
    EXPECT_LE(unit.left() - entry.right(), 32)
        << "min stands " << unit.left() - entry.right() << " px right of its entry";
    EXPECT_TRUE(unit.top() <= entry.bottom() && unit.bottom() >= entry.top());
    // The demonstration's Vorn has no calibrated reflector: its difference is not available.
    ASSERT_EQ(page->txt_diff->text(), "N/A");
    EXPECT_EQ(page->lbl_DiffUnits->text(), "");
}

// An explanatory text on the Vorn's Advanced page and its Expert Setup stands plain on the
// page: a border would make it look like an entry box.
TEST_F(RoadPageLines, TheVornsInformationTextsAreNotFramedAsEntries) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    ASSERT_NO_FATAL_FAILURE(StartInServiceMode());
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    QStringList framed;
    int texts = 0;
    for (const char* menu : {"Mnu_Advanced", "Mnu_ExpertSetup"}) {
        Menu(menu);
        UntilIdle(menu);
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub);
        QPointer<gdx::pages::DevicePage> page =
            qobject_cast<gdx::pages::DevicePage*>(sub->widget());
        ASSERT_TRUE(page) << menu;
        for (int t = 0; t < page->tab_Form->count(); ++t) {
            QWidget* tab = page->tab_Form->widget(t);
            for (QLabel* l : tab->findChildren<QLabel*>()) {
                if (!l->wordWrap() || l->text().trimmed().isEmpty()) continue;
                ++texts;
                if (l->frameShape() != QFrame::NoFrame)
                    framed << QString("%1 %2: %3")
                                  .arg(menu, page->tab_Form->tabText(t), l->objectName());
            }
        }
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
    EXPECT_GE(texts, 4);
    EXPECT_TRUE(framed.isEmpty()) << framed.join(", ").toStdString();
}

// The Vorn's Environment tab: the chosen mode's picture stands whole within its frame at the
// drawing's own proportions, and the button that opens the mode's further settings stands in
// that frame.
TEST_F(RoadPageLines, TheEnvironmentTabsPictureIsWholeAndItsButtonInItsFrame) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    StartAtPageSize();
    auto* page =
        OpenAtTab<gdx::pages::frm_TankGuided>("Tank3", "Mnu_Tank", 2, "Tank3-environment-mode");
    ASSERT_TRUE(page);
    QWidget* tab = page->tab_Form->widget(2);
    auto* frame = page->findChild<QWidget*>("fm_MeasModeSelected0");
    auto* picture = page->findChild<QLabel*>("img_MeasModeLiquid");
    auto* button = page->findChild<QWidget*>("cmd_EnvironmentAdvanced");
    ASSERT_TRUE(frame && picture && button);
    ASSERT_TRUE(frame->isVisibleTo(tab) && picture->isVisibleTo(tab) && button->isVisibleTo(tab));
    ASSERT_FALSE(picture->pixmap().isNull());
    // Within the frame's border.
    EXPECT_TRUE(frame->rect().adjusted(1, 1, -1, -1).contains(picture->geometry()))
        << "picture " << testing::PrintToString(picture->geometry().width()) << " px wide at "
        << picture->geometry().left() << " in a frame of " << frame->width();
    const QSize drawn = picture->size(), own = picture->pixmap().size();
    EXPECT_NEAR(double(drawn.width()) / drawn.height(), double(own.width()) / own.height(), 0.05)
        << drawn.width() << "x" << drawn.height() << " of " << own.width() << "x" << own.height();
    EXPECT_TRUE(In(frame, tab).contains(In(button, tab))) << "the button stands outside the frame";
}

}  // namespace

// Another device connected while Getting Started is open: Yes to making it the active device
// closes the window and connects that device, without a further word.
TEST_F(RoadWindows, YesToMakingAnotherDeviceActiveClosesGettingStartedAndConnectsIt) {
    int asked = 0;
    StartGdx([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->text().contains("make this device the active device")) return;
        ++asked;
        box->button(QMessageBox::Yes)->click();
    });
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(true);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    QPointer<QWidget> first;
    ASSERT_EQ(Wait([&] {
                  first = window->findChild<QWidget*>("Frm_StartupConnect");
                  return first && first->isVisible();
              }),
              hv::forms::WaitResult::Done);
    const std::size_t boxesBefore = Boxes().size();
    EXPECT_TRUE(Connect("Tank2")) << testing::PrintToString(Boxes());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Boxes().size(), boxesBefore + 1) << testing::PrintToString(Boxes());
    EXPECT_TRUE(first.isNull());
    const auto active = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->LogicalDeviceName(), "Tank2");
}

// Pages of the active device open while the user deletes its folder or archives it: Yes to
// closing them closes them and the command goes on at once (the folder and the device go; the
// archive asks for its file), with no box that says windows stayed open.
TEST_F(RoadWindows, AFolderDeleteOrArchiveGoesOnOnceItsPagesClosed) {
    road_fs::create_directories(config / "Plant");
    road_fs::rename(config / "Tank1.cfg", config / "Plant" / "Tank1.cfg");
    bool dialog = false;
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            dialog = true;
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        }
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    const std::string stayed = gdx::AppText("APPID_GLBAS_PAGESSTAYOPEN_MSGTEXT");
    const auto openPages = [&](const QString& device) {
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        Menu("Mnu_General");
        // A register table leaves the count of open windows only once it is deleted.
        Ctx().gb_ServiceMode = true;
        window->gs_CustomizeDeviceStateOptions();
        Menu("Mnu_ViewHoldingRegisters");
        ASSERT_EQ(Wait([&] { return window->GeneralPage() && window->RegisterTable(false); }),
                  hv::forms::WaitResult::Done);
    };

    ASSERT_NO_FATAL_FAILURE(openPages("Tank2"));
    Ctx().o_AppSettings->IncludeRegisterLog(false);
    Menu("Mnu_ArchiveDevice");
    EXPECT_TRUE(dialog) << testing::PrintToString(Boxes());
    EXPECT_FALSE(window->GeneralPage());
    EXPECT_FALSE(window->RegisterTable(false));

    ASSERT_NO_FATAL_FAILURE(openPages("Tank1"));
    const QString plant = QString::fromStdString((config / "Plant").string());
    QTreeWidgetItem* folder = window->DeviceExplorer()->NodeByKey(plant);
    ASSERT_TRUE(folder);
    window->DeviceExplorer()->Tree()->setCurrentItem(folder);
    window->DeviceExplorer()->Mnu_DeleteFolder_Click();
    EXPECT_FALSE(window->GeneralPage());
    EXPECT_FALSE(window->RegisterTable(false));
    EXPECT_FALSE(road_fs::exists(config / "Plant"));
    EXPECT_FALSE(window->DeviceExplorer()->NodeByKey(plant));
    EXPECT_FALSE(Node("Tank1"));
    for (std::int16_t k = 1; k <= gdx::o_User().DeviceCount(); ++k)
        EXPECT_NE(gdx::o_User().fo_GetDeviceFromList(k)->LogicalDeviceName(), "Tank1");
    for (const std::string& b : Boxes()) EXPECT_EQ(b.find(stayed), std::string::npos) << b;
}

// The main window closed while a register table of the active device is open: the table
// closes and gdx ends at that close, not at a second one.
TEST_F(RoadWindows, ClosingGdxWithARegisterTableOpenEndsItAtOnce) {
    StartGdx();
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Ctx().gb_ServiceMode = true;
    window->gs_CustomizeDeviceStateOptions();
    Menu("Mnu_ViewHoldingRegisters");
    ASSERT_EQ(Wait([&] { return window->RegisterTable(false) != nullptr; }),
              hv::forms::WaitResult::Done);
    window->close();
    EXPECT_EQ(Wait([&] { return !program->MainWindow() || !program->MainWindow()->isVisible(); },
                   std::chrono::seconds(30)),
              hv::forms::WaitResult::Done)
        << testing::PrintToString(Boxes());
}
