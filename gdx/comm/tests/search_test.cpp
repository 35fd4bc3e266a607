// The device search window against the real loopgate with the simulated HART transmitter and
// busgate with the simulated Modbus device; the comparison dialog as the shell shows it.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>

#include <cstdlib>

#include "gdx/comm/configuredevice.h"
#include "gdx/comm/devicecompare.h"
#include "gdx/comm/searchdevice.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/sink.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"
#include "servers/common/registry_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace gdx_test;
using namespace std::chrono_literals;

using gdx::test::MakeApplication;

// Fixture for the search window: it owns the simulated transmitter, the window and the object that
// answers modal boxes. Tests set SearchProtocol and SearchRanges before the window is built,
// because it takes its starting values from them. In SearchRanges, slot 1 belongs to Modbus and
// slot 2 to HART; an entry holds the scan type (0 every address, 1 a range, 2 a tag), first
// address, last address and tag.
class Search : public Model {
protected:
    // The application comes first because Qt allows no widget without one. The question after a
    // search is switched off; the tests about that question switch it on again.
    void SetUp() override {
        MakeApplication();
        Model::SetUp();
        Ctx().o_AppSettings->MessageAfterSearch(false);
        answerer = std::make_unique<gdx::test::ModalAnswerer>();
    }
    // The window is destroyed while the answerer and the model's context still exist. The
    // simulator is a plain member and lives on until the fixture itself is destroyed.
    void TearDown() override {
        form.reset();
        answerer.reset();
        Model::TearDown();
    }
    // The order matters: the simulator must run before the server, which is given its
    // pudo-terminal name, and Tank1 must be stored before the devices are loaded.
    void StartHart() {
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(),
                                     "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        Device("Tank1", "5");  // listed, of unit id 0
        // A fatal assertion inside a helper leaves just that helper, so the macro is needed to
        // stop here as well.
        ASSERT_NO_FATAL_FAILURE(StartHartServer(gdx::o_User(), sim->Pty()));
        ASSERT_EQ(gdx::o_User().fl_LoadDevices(), 0);
    }
    // Finds a control by type and object name. A missing one is recorded as a failure and returned
    // as null.
    template <class W>
    W* Get(const char* name) {
        W* w = form->findChild<W*>(name);
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    // Shows the window, whose first activation starts the scan, and waits for its report.
    void ShowAndScan() {
        form = std::make_unique<gdx::Frm_SearchDevice>();
        form->show();
        WaitScanEnd();
    }
    // An enabled button and an idle window also describe the moment before the scan has begun; the
    // non-empty status text is what tells a finished first scan from one not yet started.
    void WaitScanEnd() {
        auto* start = Get<QPushButton>("Cmd_StartScan");
        ASSERT_EQ(hv::forms::WaitFor(
                      [&] { return start->isEnabled() && !form->Scanning() && !Status().empty(); },
                      5min, nullptr),
                  hv::forms::WaitResult::Done);
    }
    // A cell that does not exist reads as empty text, the same as an empty cell.
    std::string Cell(int row, int col) {
        const QTableWidgetItem* item = Get<QTableWidget>("Ctx_MSFlexGrid")->item(row, col);
        return item ? item->text().toStdString() : std::string();
    }
    std::string Status() {
        return Get<QStatusBar>("Sta_SearchStatus")->currentMessage().toStdString();
    }
    // Sends the key press straight to the widget and returns once it is handled, so the widget
    // needs no keyboard focus.
    void Key(QWidget* w, int key, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }

    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    std::unique_ptr<gdx::Frm_SearchDevice> form;
    std::unique_ptr<gdx::test::ModalAnswerer> answerer;
};

TEST_F(Search, HartRangeFindsTheTransmitterAndOkAddsItWithItsIdentity) {
    StartHart();
    Ctx().SearchProtocol = "hart";
    // A range scan of the four addresses 0 to 3; the simulated transmitter answers at 0.
    Ctx().SearchRanges[2] = {1, 0, 3, {}};
    ShowAndScan();
    // No box is expected during this scan, so the text of any that appeared is reported as a
    // failure.
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    EXPECT_EQ(Get<QComboBox>("Ctx_Protocol")->currentText().toStdString(),
              "HART [" + sim->Pty() + "]");
    auto* grid = Get<QTableWidget>("Ctx_MSFlexGrid");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "Untitled1");
    EXPECT_EQ(Cell(0, 3), "HART");
    EXPECT_EQ(Cell(0, 4), "0");
    // A dash in the version column would mean that the device was found but its version was not
    // read.
    EXPECT_NE(Cell(0, 2), "-");
    EXPECT_EQ(Status(),
              "APPID_FRMSEARCHDEVICE_SCANCOMPLETEDONE APPID_FRMSEARCHDEV_PRESSOKTOCONNECT");
    EXPECT_TRUE(Get<QPushButton>("Cmd_Ok")->isEnabled());
    EXPECT_EQ(Ctx().o_AppSettings->fl_LastSearchedHARTAddress(0), 0);
    // The whole report and every column of the found device show without scrolling.
    QCoreApplication::processEvents();
    auto* bar = Get<QStatusBar>("Sta_SearchStatus");
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->currentMessage()), bar->width() - 12);
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    // The found device is chosen: OK connects it without a click on its row first.
    EXPECT_EQ(grid->currentRow(), 0);

    // Names typed into the grid follow the naming rules; a refused one keeps the cell.
    grid->setCurrentCell(0, 1);
    // The current cell is in column 1, yet the typed text goes to the name in column 0.
    auto* editor = Get<QLineEdit>("txt_DeviceTag");
    struct Case {
        std::vector<std::pair<int, QString>> keys;
        std::string cell;
        std::string box;
    };
    // The cases run in sequence on one row. "12" is stored as "_12", as a name may not start with
    // a digit; "A.B" is then refused, and Delete and an escaped F2 change nothing, so "_12" stays
    // through the remaining cases.
    for (const Case& c : std::vector<Case>{
             {{{Qt::Key_1, "1"}, {Qt::Key_2, "2"}, {Qt::Key_Return, ""}}, "_12", ""},
             {{{Qt::Key_A, "a"}, {Qt::Key_Period, "."}, {Qt::Key_B, "b"}, {Qt::Key_Return, ""}},
              "_12",
              "APPID_FRMDEVEXP_RENAME_ERRMSG"},
             {{{Qt::Key_Delete, ""}}, "_12", ""},
             {{{Qt::Key_F2, ""}, {Qt::Key_Escape, ""}}, "_12", ""},
         }) {
        answerer->texts.clear();
        // The first key goes to the grid, which opens the editor; the rest of the case goes to the
        // editor.
        Key(grid, c.keys[0].first, c.keys[0].second);
        for (size_t i = 1; i < c.keys.size(); ++i) {
            // Return and Escape must arrive as key events to commit or cancel. Other characters
            // are put in as text.
            if (c.keys[i].first == Qt::Key_Return || c.keys[i].first == Qt::Key_Escape)
                Key(editor, c.keys[i].first);
            else
                editor->insert(c.keys[i].second.toUpper());
        }
        // When no box is expected the condition is true at once; otherwise this waits for the
        // refusal to be shown.
        hv::forms::WaitFor([&] { return !answerer->texts.empty() || c.box.empty(); }, 30s, nullptr);
        EXPECT_EQ(Cell(0, 0), c.cell);
        EXPECT_EQ(answerer->texts.empty() ? "" : answerer->texts[0].toStdString(), c.box);
        // An editor still open after a refusal is closed, so that the next case again starts from
        // the grid.
        if (editor->isVisible()) Key(editor, Qt::Key_Escape);
    }
    // The name of a listed device of another unit is taken; the editor opens with the key.
    Key(grid, Qt::Key_T, "t");
    EXPECT_EQ(editor->text().toStdString(), "T");
    // The stored name is "Tank1"; the lower-case spelling shows that names are compared without
    // regard to case.
    editor->setText("tank1");
    Key(editor, Qt::Key_Return);
    hv::forms::WaitFor([&] { return !answerer->texts.empty(); }, 30s, nullptr);
    ASSERT_EQ(answerer->texts.size(), 1u);
    EXPECT_EQ(answerer->texts[0].toStdString(), "APPID_FRMDEVEXP_RENAME_NAMEEXISTS");
    EXPECT_EQ(Cell(0, 0), "_12");

    // OK adds the device under the edited name with the identity found, and connects it.
    const std::string version = Cell(0, 2), unit = Cell(0, 5);
    // OK both closes the window and adds the device. Version and unit id were taken from the grid
    // beforehand and serve as the expected values for the stored device.
    Get<QPushButton>("Cmd_Ok")->click();
    EXPECT_FALSE(form->isVisible());
    gdx::cls_User& session = gdx::o_User();
    // Tank1 from the start is device 1, so the added one is number 2; the list counts from 1.
    ASSERT_EQ(session.DeviceCount(), 2);
    const auto d = session.fo_GetDeviceFromList(2);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->LogicalDeviceName(), "_12");
    EXPECT_EQ(hv::forms::UCase(d->DeviceType()), "YSL");
    EXPECT_EQ(d->DeviceAddress(), 0);
    EXPECT_EQ(d->Protocol(), "HART");
    EXPECT_EQ(d->DeviceVersion(), version);
    EXPECT_EQ(std::to_string(d->DeviceUnitID()), unit);
    EXPECT_EQ(session.ActiveDevice(), 2);
    // The configuration file may lie in the Plant folder or directly in the configuration folder;
    // either is accepted.
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "_12.cfg") || fs::exists(cfg / "_12.cfg"));
    EXPECT_TRUE(d->DeviceState());
}

// Tank1 is stored with unit id 0. If a missing unit id were read as 0, the found device would
// match Tank1 and could take its place instead of being added.
TEST_F(Search, AFoundDeviceWithoutUnitIdIsAddedAndLeavesAStoredDeviceOfUnitIdZeroAlone) {
    StartHart();
    Ctx().SearchProtocol = "HART";
    Ctx().SearchRanges[2] = {1, 0, 0, {}};
    // Taking any device over would answer the comparison with Yes.
    Ctx().Shell.DeviceCompare = [](const auto&, const auto&) { return std::int16_t(6); };
    ShowAndScan();
    auto* grid = Get<QTableWidget>("Ctx_MSFlexGrid");
    ASSERT_EQ(grid->rowCount(), 1);
    // Overwrites the unit id found by the scan with the dash for "none"; OK then works from the
    // grid's text.
    grid->item(0, 5)->setText("-");
    grid->setCurrentCell(0, 0);
    Get<QPushButton>("Cmd_Ok")->click();
    gdx::cls_User& session = gdx::o_User();
    ASSERT_EQ(session.DeviceCount(), 2);
    const auto tank = session.fo_GetDeviceFromList(1);
    EXPECT_EQ(tank->LogicalDeviceName(), "Tank1");
    // Tank1 keeps its address 5, although the found device answers at 0; a takeover would show
    // here.
    EXPECT_EQ(tank->DeviceAddress(), 5);
    EXPECT_EQ(session.fo_GetDeviceFromList(2)->LogicalDeviceName(), "Untitled1");
}

// A device the list holds already (same protocol, type and unit id) is not offered to be added
// again: the information window says under which name it is listed.
TEST_F(Search, ADeviceTheListHoldsIsNotOfferedAgain) {
    // The simulator is given a fixed unit id so that the stored identity below can carry the same
    // number.
    sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
        "hartsim",
        std::vector<std::string>{
            "--device", "type=ysl,id=662316,ini=" + (ini / "ysl2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim->Pty().empty());
    // Protocol, type and unit id agree with the simulator. The file has to be written before
    // fl_LoadDevices, or the list would not hold the device when the scan finds it.
    const hv::linkhub::CCfgFile::Identity id{u"HART", u"0",  u"Tank1", u"ysl",
                                             u"2A0",  false, 662316};
    ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / "Tank1.cfg").string(), id),
              S_OK);
    ASSERT_NO_FATAL_FAILURE(StartHartServer(gdx::o_User(), sim->Pty()));
    ASSERT_EQ(gdx::o_User().fl_LoadDevices(), 0);
    // Switched on because the message shown after a search is what this test looks at.
    Ctx().o_AppSettings->MessageAfterSearch(true);
    Ctx().SearchProtocol = "hart";
    Ctx().SearchRanges[2] = {1, 0, 0, {}};
    ShowAndScan();
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    EXPECT_EQ(Get<QTableWidget>("Ctx_MSFlexGrid")->rowCount(), 1);
    // The text is matched by its beginning, since more may follow the identifier. Exactly one such
    // message must appear; the device still has its row in the grid.
    EXPECT_EQ(std::count_if(info.begin(), info.end(),
                            [](const std::string& t) {
                                return t.rfind("APPID_FRMSEARCHDEVICE_ALREADYLISTED", 0) == 0;
                            }),
              1)
        << testing::PrintToString(info);
}

TEST_F(Search, ATagSearchWaitsForTheTagAndEndsAtTheDeviceFound) {
    StartHart();
    Ctx().SearchProtocol = "HART";
    // A tag search with no tag stored, so the window has nothing it could search for by itself.
    Ctx().SearchRanges[2] = {2, 0, 0, {}};
    form = std::make_unique<gdx::Frm_SearchDevice>();
    form->show();
    auto* tag = Get<QLineEdit>("txt_Tag");
    // Focus in the tag box shows that the window has been activated, the moment at which a scan
    // would start. Checking the empty status earlier would prove nothing.
    ASSERT_EQ(hv::forms::WaitFor([&] { return tag->hasFocus(); }, 30s, nullptr),
              hv::forms::WaitResult::Done);
    EXPECT_TRUE(Status().empty());  // no scan of its own
    // Nothing was searched: the list asks for the tag, it does not say that nothing was found.
    EXPECT_EQ(Cell(0, 0), "APPID_FRMSEARCHDEVICETAG_ENTERTAG");
    EXPECT_TRUE(Get<QRadioButton>("opt_ScanTag")->isChecked());
    // An empty tag and one of nine characters are both refused with the same message; a short HART
    // tag holds eight.
    for (const char* wrong : {"", "ABCDEFGHI"}) {
        answerer->texts.clear();
        tag->setText(wrong);
        Get<QPushButton>("Cmd_StartScan")->click();
        ASSERT_EQ(answerer->texts.size(), 1u) << wrong;
        EXPECT_EQ(answerer->texts[0].toStdString(), "APPID_FRMSEARCHDEVICETAG_WRONGTAG");
    }
    tag->setText("tank1");
    Get<QPushButton>("Cmd_StartScan")->click();
    WaitScanEnd();
    // The typed tag is turned into capitals in the box, in the context and in the stored range.
    EXPECT_EQ(tag->text().toStdString(), "TANK1");
    EXPECT_EQ(Ctx().gc_SearchTag, "TANK1");
    EXPECT_EQ(Status(),
              "APPID_FRMSEARCHDEVICE_SCANCOMPLETEDONE APPID_FRMSEARCHDEV_PRESSOKTOCONNECT");
    ASSERT_EQ(Get<QTableWidget>("Ctx_MSFlexGrid")->rowCount(), 1);
    // The device was reached by tag, not by address, so the address column holds a dash.
    EXPECT_EQ(Cell(0, 4), "-");
    EXPECT_EQ(Ctx().SearchRanges[2].ScanType, 2);
    EXPECT_EQ(Ctx().SearchRanges[2].Tag, "TANK1");

    // The next start's window holds that tag and searches for it by itself.
    Get<QPushButton>("Cmd_Cancel")->click();
    // The new window is built before the assignment destroys the old one. Controls fetched from
    // the old window are then gone, which is why the tag box is looked up again.
    form = std::make_unique<gdx::Frm_SearchDevice>();
    form->show();
    tag = Get<QLineEdit>("txt_Tag");
    EXPECT_EQ(tag->text().toStdString(), "TANK1");
    WaitScanEnd();
    EXPECT_EQ(Status(),
              "APPID_FRMSEARCHDEVICE_SCANCOMPLETEDONE APPID_FRMSEARCHDEV_PRESSOKTOCONNECT");
    ASSERT_EQ(Get<QTableWidget>("Ctx_MSFlexGrid")->rowCount(), 1);

    // A tag that found nothing is not left for the next connect when the window is closed.
    tag->setText("nosuch");
    Get<QPushButton>("Cmd_StartScan")->click();
    WaitScanEnd();
    // The unsuccessful tag stays in the context while the window is open and is cleared by closing
    // it.
    EXPECT_EQ(Ctx().gc_SearchTag, "NOSUCH");
    Get<QPushButton>("Cmd_Cancel")->click();
    EXPECT_EQ(Ctx().gc_SearchTag, "");
}

// A range of one address: the bar is not full while its device's question is still open.
TEST_F(Search, TheProgressIsFullOnlyOnceTheRangeIsAsked) {
    StartHart();
    Ctx().SearchProtocol = "hart";
    Ctx().SearchRanges[2] = {1, 0, 0, {}};
    Ctx().o_AppSettings->MessageAfterSearch(true);
    // Both start at -1, which means that no box has been seen yet.
    int value = -1, most = -1;
    // Replaces the fixture's answerer with one that reads the progress bar while the question is
    // open, then closes the box so that the scan can go on.
    answerer = std::make_unique<gdx::test::ModalAnswerer>([&](QWidget* w) {
        // A box might come up before the window exists, hence the check of form. Once value has
        // been set, later boxes no longer change it.
        if (auto* bar = form ? form->findChild<QProgressBar*>("Prg_SearchStatus") : nullptr;
            bar && value < 0)
            value = bar->value(), most = bar->maximum();
        w->close();
    });
    ShowAndScan();
    // Without a question both numbers would still be -1 and the comparison below would say nothing
    // about the bar.
    ASSERT_GE(value, 0) << "no question on the found device";
    EXPECT_LT(value, most);
}

TEST_F(Search, CancelStopsTheScanWithinOneIdentificationAndASecondCancelCloses) {
    StartHart();
    Ctx().SearchProtocol = "HART";
    Ctx().SearchRanges[2] = {0, 0, 0, {}};  // every address, 0 to 63
    form = std::make_unique<gdx::Frm_SearchDevice>();
    auto* cancel = Get<QPushButton>("Cmd_Cancel");
    std::chrono::steady_clock::time_point asked;
    QTimer stopper;
    // Looks at the status every 5 milliseconds and acts when address 2 is being asked. By then
    // address 0 has been answered, so the stopped scan has one device to show.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (Status().find(": 2 ...") == std::string::npos) return;
        stopper.stop();
        asked = std::chrono::steady_clock::now();
        form->close();  // the close box during a scan asks for the stop
    });
    stopper.start(5);
    form->show();
    WaitScanEnd();
    const auto took = std::chrono::steady_clock::now() - asked;
    // A stop need not interrupt the question already sent, so the limit is one answer timeout plus
    // ten seconds of slack.
    EXPECT_LT(took, gdx::kDeviceAnswerTimeout + 10s);
    EXPECT_EQ(Status().rfind("APPID_FRMSEARCHDEVICE_SCANABORTED", 0), 0u) << Status();
    // The first close ended the scan but left the window open with what it had found; with no scan
    // running, the next Cancel closes it.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Cell(0, 4), "0");
    EXPECT_LE(Get<QTableWidget>("Ctx_MSFlexGrid")->rowCount(), 1);
    cancel->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Search, ModbusRangeFindsTheSimulatedDevice) {
    ASSERT_EQ(hv::testing::RunProgram("busgate", {"regserver"}), 0);
    ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
    CHLVString templates;
    CRegistryHelper::GetTemplatesFolder(templates);
    const fs::path server = fs::path(static_cast<const char*>(templates)) / "Server";
    fs::create_directories(server);
    // Opening the stream creates the file, and it stays empty.
    std::ofstream(server / "Devicedb_bg.mdb").flush();
    hv::linkhub::testclient::SimProgram mb(
        "mbsim", {"--device", "type=vrn,address=7", "--tcp", "-1", "--udp", "-1"});
    ASSERT_FALSE(mb.Pty().empty());
    // HART is listed but not enabled, which leaves Modbus as the one protocol the window can
    // offer.
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", false, false},
             {"Modbus", "Modbus", "OrvikVessonic.busgate", true, true}});
    ASSERT_EQ(gdx::o_User().fl_InitializeServerManager(), 0);
    // The channel is pointed at the simulator's pseudo-terminal before the devices are loaded.
    hv::linkhub::testclient::ConfigureChannel(u"Modbus",
                                              {{"CommDevice", Variant(std::string_view(mb.Pty()))},
                                               {"Baudrate", Variant(LONG(19200))},
                                               {"Enabled", Variant(true)}});
    ASSERT_EQ(gdx::o_User().fl_LoadDevices(), 0);
    // The channel opens on its own time: the first answers may still be failures.
    hv::forms::WaitFor(
        [&] {
            // Asks for the device directly until it answers or an error is noted. A scan begun
            // before the channel is open could pass over address 7 and report nothing.
            const gdx::DeviceIdentity id = gdx::o_User().ft_IdentifyDevice("Modbus", 1, 7);
            return id.Found || Ctx().gl_LastError != 0;
        },
        60s, nullptr);
    Ctx().SearchProtocol = "HART";  // no longer enabled: the first entry
    // The range 6 to 8 has a neighbour on each side of the device at 7, so the single row also
    // shows that the other two addresses were not reported as found.
    Ctx().SearchRanges[1] = {1, 6, 8, {}};
    ShowAndScan();
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    ASSERT_EQ(Get<QTableWidget>("Ctx_MSFlexGrid")->rowCount(), 1) << Status();
    EXPECT_EQ(Cell(0, 1), "Vorn");
    EXPECT_EQ(Cell(0, 3), "Modbus");
    EXPECT_EQ(Cell(0, 4), "7");
    // The window replaced the disabled HART with the entry it actually used.
    EXPECT_EQ(Ctx().SearchProtocol, "Modbus");
    EXPECT_EQ(Get<QLineEdit>("Txt_StartAddress")->text().toStdString(), "6");
}

TEST_F(Search, AddressRangesFollowTheProtocolAndBoxesHoldWholeNumbers) {
    Servers({});
    form = std::make_unique<gdx::Frm_SearchDevice>();
    // With no servers the constructor itself reports that there is no protocol, before the window
    // is shown.
    EXPECT_EQ(answerer->texts.size(), 1u);  // no enabled protocol
    struct Case {
        const char *start, *end, *protocol;
        std::string refusal;
    };
    // The limits depend on the protocol: 1 to 247 for Modbus and 0 to 63 for HART, both ends
    // included, with the protocol's name taken in any case. A start above the end or a text that
    // is no number gets the general message instead.
    for (const Case& c : std::vector<Case>{
             {"0", "5", "Modbus", "APPID_FRMSEARCHDEVICE_MVALIDADDRESSRANGE"},
             {"1", "247", "Modbus", ""},
             {"1", "248", "modbus", "APPID_FRMSEARCHDEVICE_MVALIDADDRESSRANGE"},
             {"0", "63", "HART", ""},
             {"5", "64", "hart", "APPID_FRMSEARCHDEVICE_HVALIDADDRESSRANGE"},
             {"9", "3", "hart", "APPID_FRMSEARCHDEVICE_VALIDADDRESSRANGE"},
             {"x", "3", "ff", "APPID_FRMSEARCHDEVICE_VALIDADDRESSRANGE"},
         }) {
        answerer->texts.clear();
        EXPECT_EQ(form->fb_ValidateAddressRange(c.start, c.end, c.protocol), c.refusal.empty())
            << c.start << "-" << c.end << " " << c.protocol;
        EXPECT_EQ(answerer->texts.empty() ? "" : answerer->texts[0].toStdString(), c.refusal);
    }
    auto* box = Get<QLineEdit>("Txt_StartAddress");
    // The text is corrected as soon as it is set, without a key press or loss of focus. What
    // cannot be read as a number, or is too large, becomes 1.
    for (const auto& [typed, shown] : std::vector<std::pair<QString, QString>>{
             {"007", "7"}, {"2.5", "2"}, {"", "1"}, {"abc", "1"}, {"99999999999", "1"}}) {
        box->setText(typed);
        EXPECT_EQ(box->text(), shown) << typed.toStdString();
    }
}

TEST_F(Search, TheComparisonDialogAnswersYesNoAndClosedAsNo) {
    QWidget owner;
    gdx::gs_InstallDeviceCompare(&owner);
    // The results are 6 for Yes and 7 for No. An empty button name stands for closing the dialog,
    // which must count as No.
    for (const auto& [buttonName, answer] : std::vector<std::pair<std::string, std::int16_t>>{
             {"cmd_Yes", 6}, {"cmd_No", 7}, {"", 7}}) {
        const std::string button = buttonName;  // a lambda cannot capture a structured binding
        std::vector<std::string> shown;
        // Other windows are passed over; the comparison dialog is known by its list of the old
        // device. The list is copied before the dialog is answered, since it may not outlast the
        // answer.
        gdx::test::ModalAnswerer press([&](QWidget* w) {
            auto* oldList = w->findChild<QListWidget*>("lst_OldDevice");
            if (!oldList) return;
            for (int i = 0; i < oldList->count(); ++i)
                shown.push_back(oldList->item(i)->text().toStdString());
            if (button.empty())
                w->close();
            else
                w->findChild<QPushButton*>(QString::fromStdString(button))->click();
        });
        // The fixture's answerer would answer the dialog too, so it is removed. On later rounds it
        // is already gone and this does nothing.
        answerer.reset();
        // -1 is neither answer, so the check below shows that the call stored its result in the
        // context.
        Ctx().DeviceCompareAnswer = -1;
        EXPECT_EQ(gdx::gfi_ShowDeviceCompare({"Version  2A0"}, {"Version  2B0"}), answer) << button;
        EXPECT_EQ(Ctx().DeviceCompareAnswer, answer);
        EXPECT_EQ(shown, std::vector<std::string>{"Version  2A0"});
    }
}

// Adds the configuration dialog to the search fixture, whose model, application and modal answerer
// it uses unchanged.
class ConfigureDevice : public Search {
protected:
    // Each case gets a new dialog. Texts are cleared after it is built, so that a box counted
    // later comes from the click on Configure.
    void Open() {
        dlg = std::make_unique<gdx::Dlg_ConfigureDevice>();
        answerer->texts.clear();
    }
    void Set(const char* name, const char* address, const char* protocol) {
        dlg->findChild<QLineEdit*>("Txt_DeviceLogicalName")->setText(name);
        dlg->findChild<QLineEdit*>("txt_DeviceAddress")->setText(address);
        auto* p = dlg->findChild<QComboBox*>("cbo_DeviceProtocol");
        // findText matches the whole text and its case, so the protocol must be spelled as in the
        // server list.
        p->setCurrentIndex(p->findText(protocol));
        dlg->findChild<QPushButton*>("cmd_Configure")->click();
    }
    std::unique_ptr<gdx::Dlg_ConfigureDevice> dlg;
};

TEST_F(ConfigureDevice, RefusesBadAddressesAndNamesThenStoresBeforeRenamingTheFile) {
    Device("Tank1", "3");
    Device("Tank2", "4");
    // The server manager is started with an empty list, so no server is needed. The three
    // protocols are entered afterwards, just for the dialog to offer.
    Servers({});
    gdx::cls_User& session = gdx::o_User();
    ASSERT_EQ(session.fl_InitializeServerManager(), 0);
    ASSERT_EQ(session.fl_LoadDevices(), 0);
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", false, false},
             {"Modbus", "Modbus", "OrvikVessonic.busgate", false, false},
             {"ff", "ff", "x", false, false}});
    const std::int16_t tank1 = gdx::gfi_FindDeviceByName(session, "Tank1");
    ASSERT_GT(tank1, 0);
    // The dialog edits the active device, so Tank1 has to be chosen before one is opened.
    session.SetActiveDevice(tank1);
    struct Case {
        const char *name, *address, *protocol;
        std::string box;
    };
    // Address 16 is refused here for HART, although the search accepts up to 63. "+5" is refused
    // for its sign, and "tank2" because another device has that name in different case.
    for (const Case& c : std::vector<Case>{
             {"Tank1", "+5", "HART", "APPID_DLGCONFIGUREDEVICE_INVALIDADDR_ERRMSG"},
             {"Tank1", "", "HART", "APPID_DLGCONFIGUREDEVICE_INVALIDADDR_ERRMSG"},
             {"Tank1", "16", "HART", "APPID_DLGCONFIGURE_INVALIDADDRESSHART_ERRMSG"},
             {"Tank1", "0", "Modbus", "APPID_DLGCONFIGURE_INVALIDADDRESSMOD_ERRMSG"},
             {"Tank1", "256", "Modbus", "APPID_DLGCONFIGURE_INVALIDADDRESSMOD_ERRMSG"},
             {"Tank1", "16", "ff", "APPID_DLGCONFIGURE_INVALIDADDRESSFF_ERRMSG"},
             {" Tank 3 ", "-1", "HART", "APPID_FRMDEVEXP_RENAME_ERRMSG"},
             {"tank2", "3", "HART", "APPID_DLGCONFIGURE_INVALIDTAG_ERRMSG"},
         }) {
        Open();
        Set(c.name, c.address, c.protocol);
        ASSERT_EQ(answerer->texts.size(), 1u) << c.name << " " << c.address;
        EXPECT_EQ(answerer->texts[0].toStdString(), c.box);
        // A refused entry must leave the stored file under its old name.
        EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    }
    Open();
    // The blanks around the name are dropped and the leading digit gets an underscore, giving
    // "_7"; 247 is accepted for Modbus.
    Set(" 7 ", "247", "Modbus");
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    const auto d = session.fo_GetDeviceFromList(tank1);
    EXPECT_EQ(d->LogicalDeviceName(), "_7");
    EXPECT_EQ(d->DeviceAddress(), 247);
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    // The new address and protocol must be in the renamed file's INFO section, not merely in the
    // device object in memory.
    const std::string stored = Section(ReadAll(cfg / "Plant" / "_7.cfg"), "INFO");
    EXPECT_NE(stored.find("Address=247"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Protocol=Modbus"), std::string::npos) << stored;
    // Success is reported through the information window, whose texts are collected in info, and
    // not as a box for the answerer.
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_DLGCONFIGDEV_CONFIGSUCCESS"), info.end());
}

}  // namespace
