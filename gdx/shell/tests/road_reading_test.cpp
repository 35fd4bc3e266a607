// The windows as a service engineer reads them on the demonstration's devices: lists that hold
// only what they name, entries shown whole with their notes beside them, and boxes that tell a
// step not yet taken from a fault.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <set>
#include <string>
#include <vector>

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/dates.h"
#include "gdx/comm/searchdevice.h"
#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/reports/logs/reglog.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The demonstration's two Modbus gauges, the Brask Tank2 at address 1 and the PRN Tank5 at 2, on
// busgate's channel as demo-setup.sh sets it up, beside the transmitter Tank1.
class RoadReading : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(StartModbusGauges(
            {"type=bsk,address=1,unitid=1001,version=2B8", "type=prn,address=2,unitid=1002"},
            {"1.bsk", "2.prn"}));
        Cfg("Tank2", "Modbus", "1", "bsk", "1001", "2B8");
        Cfg("Tank5", "Modbus", "2", "prn", "1002");
    }
};

// A row of the found list as the user sees it: its cells joined by "|".
std::string RowText(const QTableWidget* grid, int row) {
    std::string text;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem* item = grid->item(row, c);
        text += (c ? "|" : "") + (item ? item->text().toStdString() : std::string());
    }
    return text;
}

// The Modbus device search, over the range that holds both gauges and over one that holds
// none: while it runs and when it has ended, the list shows no empty row; each found device
// stands in a row the user can choose, and the row of a search that found nothing says so and
// is no device to choose.
TEST_F(RoadReading, TheModbusSearchListsNoEmptyRow) {
    struct Case {
        std::int16_t first, last;
        std::vector<std::string> rows;  // device type and address of each row the user can choose
        bool saysNone;
    };
    const std::vector<Case> cases = {
        {1, 3, {"Brask 1", "PRN 2"}, false},
        {4, 5, {}, true},
    };
    StartGdx();
    Ctx().o_AppSettings->MessageAfterSearch(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        Ctx().SearchProtocol = "Modbus";
        Ctx().SearchRanges[1] = {1, c.first, c.last, {}};
        // The search starts as its window opens; its rows are looked at as they come.
        gdx::Frm_SearchDevice form(window);
        auto* grid = form.findChild<QTableWidget*>("Ctx_MSFlexGrid");
        auto* start = form.findChild<QPushButton*>("Cmd_StartScan");
        auto* status = form.findChild<QStatusBar*>("Sta_SearchStatus");
        ASSERT_TRUE(grid && start && status);
        std::set<std::string> emptyRows;
        const auto look = [&](const char* when) {
            for (int r = 0; r < grid->rowCount(); ++r)
                if (!grid->isRowHidden(r) &&
                    RowText(grid, r).find_first_not_of('|') == std::string::npos)
                    emptyRows.insert(std::string(when) + " row " + std::to_string(r));
        };
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] { look("during the search:"); });
        during.start(5);
        form.show();
        ASSERT_EQ(Wait([&] {
                      return start->isEnabled() && !form.Scanning() &&
                             !status->currentMessage().isEmpty();
                  }),
                  hv::forms::WaitResult::Done)
            << status->currentMessage().toStdString();
        during.stop();
        look("after the search:");
        std::vector<std::string> chosen;
        bool none = false;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->isRowHidden(r)) continue;
            const QTableWidgetItem* type = grid->item(r, 1);
            const QTableWidgetItem* address = grid->item(r, 4);
            if (type && address && (type->flags() & Qt::ItemIsSelectable))
                chosen.push_back(type->text().toStdString() + " " + address->text().toStdString());
            else
                none = none || RowText(grid, r).find("No devices found.") != std::string::npos;
        }
        EXPECT_EQ(emptyRows, std::set<std::string>{});
        EXPECT_EQ(chosen, c.rows);
        EXPECT_EQ(none, c.saysNone);
        form.close();
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// Start Log before an entry of the register log window is made: a box with the information
// picture, not the error one, names the entry and what to do; the log does not start.
TEST_F(RoadReading, StartLogWithAnEntryNotYetMadeSaysWhatToDo) {
    std::vector<std::pair<QMessageBox::Icon, std::string>> told;
    StartGdx([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            told.emplace_back(box->icon(), box->text().toStdString());
    });
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_LogDeviceRegisters");
    auto* log = qobject_cast<gdx::logs::frm_Log*>(window->RegisterLog());
    ASSERT_TRUE(log);
    // The boxes filled by the buttons beside them look read-only and leave the keyboard to the
    // controls that take it.
    QCoreApplication::processEvents();
    for (const QLineEdit* box : log->findChildren<QLineEdit*>()) {
        if (!box->isReadOnly()) continue;
        EXPECT_NE(QApplication::focusWidget(), box) << box->objectName().toStdString();
        EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Window))
            << box->objectName().toStdString();
    }
    log->cmd_StartLog->click();
    ASSERT_EQ(Wait([&] { return !told.empty(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(told[0].first, QMessageBox::Information);
    EXPECT_NE(told[0].second.find("\"File name\""), std::string::npos) << told[0].second;
    EXPECT_NE(told[0].second.find("then click Start Log"), std::string::npos) << told[0].second;
    EXPECT_TRUE(log->cmd_StartLog->isEnabled());
    EXPECT_FALSE(gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice())->LogStatus);
}

// The wizard's tag step on the Brask: each "(up to N characters)" note and the date's example
// stand on their own line under their entry, at its left edge, in one column, as on the
// General page.
TEST_F(RoadReading, TheWizardsTagNotesStandUnderTheirEntries) {
    std::vector<std::string> misplaced;
    int notes = 0;
    QString example;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || notes) return;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) gdx::AnswerUnattended(m);
        });
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        for (int step = 0; step < 4 && wizard->CurrentFrame() != gdx::pages::kFrDeviceTag; ++step)
            next->click();
        ASSERT_EQ(wizard->CurrentFrame(), gdx::pages::kFrDeviceTag);
        const std::pair<QWidget*, QLabel*> rows[] = {
            {wizard->ctx_txtDeviceTag, wizard->lbl_DeviceTagEg},
            {wizard->ctx_txtLongTag, wizard->lbl_LongTagEg},
            {wizard->ctx_txtDeviceMessage, wizard->lbl_DeviceMsgEg},
            {wizard->ctx_txtDeviceDescriptor, wizard->lbl_TagDescriptorEg},
            {wizard->ctx_txtDeviceDate, wizard->lbl_DateEg}};
        for (auto [entry, note] : rows) {
            if (!entry->isVisibleTo(wizard)) continue;
            ++notes;
            const QRect e(entry->mapTo(wizard, QPoint()), entry->size());
            const QRect n(note->mapTo(wizard, QPoint()), note->size());
            if (!note->isVisibleTo(wizard) || n.left() != e.left() || n.top() < e.bottom() ||
                n.top() - e.bottom() > e.height())
                misplaced.push_back(note->text().toStdString());
        }
        // The date's example is written as the entry writes its date, and reads as one.
        example = wizard->lbl_DateEg->text();
        w->grab().save(QString::fromStdString((hv::testing::Root() / "wizard-tag.png").string()));
    });
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank2")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    EXPECT_EQ(notes, 4);  // the Brask has no long tag
    EXPECT_EQ(misplaced, std::vector<std::string>{});
    const QString date = gdx::binding::ShowDate(QDateTime(QDate(2003, 2, 21), QTime(0, 0)));
    EXPECT_TRUE(example.contains(date) && !example.contains("%s")) << example.toStdString();
}

}  // namespace
