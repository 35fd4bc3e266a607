// The holding register table against loopgate and the simulated HART transmitter: the user
// edits values in place, and the table writes only what the user changed.
#include <QApplication>
#include <QFontMetrics>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "gdx/binding/editors.h"
#include "gdx/binding/holding.h"
#include "gdx/binding/tests/binding_fixture.h"
#include "testing/described_registers.h"

namespace {

using gdx::binding::Frm_Holding;
using gdx_test::Variant;

// Tests share one path: Open prepares the description, the simulator, the session and a shown
// table with the Gauge group read; Edit plays the user, Report plays the device, and Value asks
// the simulator what really arrived. Rows here count from 0 as in the grid, while RowModified and
// the handles in Report count from 1, hence the "+ 1" in many checks. Tests that need another
// group or device call Start or StartShipped themselves and build their own table.
class HoldingTable : public gdx_test::BindingEndToEnd {
protected:
    // The description lists Gauge-Config's bits out of order.
    void ShuffleBits() {
        // The two replacements swap the entries but keep each bit's own number: Entry0 becomes
        // "Temperature on" with bit 1, Entry1 "Invert level" with bit 0. An editor that took the
        // entry's position for the bit number would then name both bits wrongly.
        const auto path = ini / "ysl2A0.ini";
        std::string text = gdx_test::ReadAll(path);
        for (auto [from, to] : {std::pair<std::string, std::string>{"Entry0=Invert level,0",
                                                                    "Entry0=Temperature on,1"},
                                {"Entry1=Temperature on,1", "Entry1=Invert level,0"}}) {
            // Text that is not found would make the replace below throw. The assertion leaves just
            // this function, so Open wraps the call in ASSERT_NO_FATAL_FAILURE to stop as well.
            ASSERT_NE(text.find(from), std::string::npos);
            text.replace(text.find(from), from.size(), to);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // Finds the grid row by the register name in column 1, or gives -1 when no row has it, also
    // for an empty grid. The rows come from a read, so it is called after Cmd_Read_Click, and
    // callers assert the result before using it as an index.
    int Row(const char* id) {
        QTableWidget* g = table->ctx_MSFlexHolding;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1)->text() == id) return r;
        return -1;
    }
    // The order matters: the description is changed before Start, the active device is set while
    // the fixture still holds the user, and the registers get known values before the read, so
    // that the waits at the end have something definite to wait for.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(ShuffleBits());
        ASSERT_NO_FATAL_FAILURE(Start());
        // 3 sets bits 0 and 1, the two that ShuffleBits has exchanged in the description.
        sim->Command("setvalue hreg Gauge-Config 3");
        user->SetActiveDevice(1);
        // Ownership of the user passes to the session here; from this line on the fixture's
        // pointer must not be used.
        gdx::SetSession(std::move(user));
        sim->Command("setvalue hreg Gauge-Offset 10");
        sim->Command("setvalue hreg Gauge-Damping 100");
        table = std::make_unique<Frm_Holding>();
        // True lets unstored changes go, so a test may end with an edited row. Answering false
        // keeps the window open.
        table->AskUnstoredChanges = [] { return true; };
        table->show();
        const int gauge = table->Ctx_RegStartPrefix->findData("Gauge");
        ASSERT_GE(gauge, 0);
        table->Ctx_RegStartPrefix->setCurrentIndex(gauge);
        table->Cmd_Read_Click();
        // Row numbers are looked up after the read, since that is what fills the grid.
        damping = Row("Gauge-Damping");
        offset = Row("Gauge-Offset");
        ASSERT_GE(damping, 0);
        ASSERT_GE(offset, 0);
        EXPECT_EQ(table->ctx_MSFlexHolding->rowCount(), 4);  // every register of the prefix
        // Rows are there as soon as the read returns, but their values arrive later. Tests start
        // from 100 and 10, so Open ends once both are shown.
        ASSERT_TRUE(WaitShown(damping, "100"));
        ASSERT_TRUE(WaitShown(offset, "10"));
    }
    void TearDown() override {
        // The table goes first, while what the base fixture set up still exists.
        table.reset();
        gdx_test::BindingEndToEnd::TearDown();
    }
    QString Cell(int row) { return table->ctx_MSFlexHolding->item(row, 2)->text(); }
    // Compares the cell's whole text, so in the hexadecimal view the prefix would have to be part
    // of it. Gives false when 60 seconds pass or the wait ends in another way than Done.
    bool WaitShown(int row, const QString& text) {
        return hv::forms::WaitFor([&] { return Cell(row) == text; }, std::chrono::seconds(60),
                                  &gdx::Ctx().gb_EndProgram) == hv::forms::WaitResult::Done;
    }
    // F2 on the value cell, the typed text (none keeps the cell's), then Enter.
    void Edit(int row, const char* typed = nullptr) {
        // Goes through real key events rather than setting the cell, so the table's own opening,
        // parsing and refusing of entries is what the tests exercise.
        QTableWidget* g = table->ctx_MSFlexHolding;
        g->setFocus();
        g->setCurrentCell(row, 2);
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(table->Txt_EditHReg->isVisible());
        if (typed) {
            // Selecting the text first makes the typed characters replace it; otherwise "77" would
            // be added to the value already in the box.
            table->Txt_EditHReg->selectAll();
            QTest::keyClicks(table->Txt_EditHReg, typed);
        }
        QTest::keyClick(table->Txt_EditHReg, Qt::Key_Return);
    }
    // A value report of the table's group, as the device object delivers it.
    void Report(int row, LONG value, LONG quality) {
        // The handle is the row counted from 1, so row 0 reports as 1. Value, handle and quality
        // are parallel arrays with one element here. In these tests a quality of 192 lets the
        // value be shown, and 24 puts "CFail" in its place.
        d->Callback(gdx::VariantArray({Variant(value)}), 80, 80, 1,
                    gdx::VariantArray({Variant(LONG(row + 1))}),
                    gdx::VariantArray({Variant(quality)}));
    }
    // Returns the simulator's whole answer, so callers search it for the number.
    std::string Value(const char* id) { return sim->Command(std::string("value hreg ") + id); }

    std::unique_ptr<Frm_Holding> table;
    // Both stay -1 in tests that do not go through Open.
    int damping = -1, offset = -1;
};

// Follows one edit through its whole life: it survives a device report, a refused end of service
// mode and a refused Store, is then written, and no longer holds the window open.
TEST_F(HoldingTable, StoresOnlyTheRowTheUserChanged) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Another user changes a register meanwhile: the table shows it and does not write it back.
    sim->Command("setvalue hreg Gauge-Offset 123");
    // Delivering the report directly makes the change visible at once, without waiting for the
    // next poll.
    Report(offset, 123, 192);
    EXPECT_EQ(Cell(offset), "123");

    Edit(damping, "77");
    EXPECT_TRUE(table->RowModified(damping + 1));
    EXPECT_FALSE(table->RowModified(offset + 1));
    // Yellow marks a row with an unstored change.
    EXPECT_EQ(table->ctx_MSFlexHolding->item(damping, 2)->background().color(),
              QColor(255, 255, 0));
    // The device's value arrives again, but the row keeps the user's.
    Report(damping, 43, 192);
    EXPECT_EQ(Cell(damping), "77");

    // The end of service mode asks before unstored changes are lost; No keeps the window.
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), 1);
    bool asked = false;
    // The assignment records that the question was asked, and its negation answers No.
    table->AskUnstoredChanges = [&] { return !(asked = true); };
    gdx::Ctx().o_AppSettings->s_RaiseExitServiceMode();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(table->isVisible());

    const auto registers = hv::testing::DescribedHolding(ini / "ysl2A0.ini");
    // Reads the described holding registers from the simulator itself, not from the table, so a
    // write to a register outside the shown group would be noticed too.
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    // Taken after the other user's change to Gauge-Offset, so that 123 belongs to the starting
    // state and does not count as a difference later.
    const hv::testing::RegisterImage before = image();
    // Write-protected, Store writes nothing and says why, with OK and Cancel.
    std::vector<std::pair<std::string, std::int32_t>> told;
    // Records text and style instead of opening a box, and answers 1. Even with that answer the
    // protected Store must write nothing.
    gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t style, const std::string&) {
        told.emplace_back(text, style);
        return 1;
    };
    gdx::o_ActiveDevice()->DeviceReadOnly = true;
    table->Cmd_Store_Click();
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::int32_t>>{
                        {gdx::AppText("APPID_FRMHOLDING_MSGWRITEPROTECTED"), 1 | 48}}));
    EXPECT_TRUE(hv::testing::ChangedRegisters(before, image()).empty());
    gdx::o_ActiveDevice()->DeviceReadOnly = false;
    // The edit is not typed again: the refused Store has kept it pending, and this one writes the
    // same 77.
    table->Cmd_Store_Click();
    EXPECT_NE(Value("Gauge-Damping").find("77"), std::string::npos);
    EXPECT_NE(Value("Gauge-Offset").find("123"), std::string::npos);
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              std::vector<std::string>{"Gauge-Damping"});
    EXPECT_FALSE(table->RowModified(damping + 1));
    // After storing, the row follows the device again, so the cell is waited for rather than read
    // at once.
    ASSERT_TRUE(WaitShown(damping, "77"));
    // AskUnstoredChanges still answers No from above. The window can close now because no row is
    // modified and the answer no longer matters.
    gdx::Ctx().o_AppSettings->s_RaiseExitServiceMode();
    EXPECT_FALSE(table->isVisible());
    table.reset();
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), 0);
}

// The view's frame and inputs are captioned in words, the groups read by name, the count steps
// within what a read asks for, the bit-field and enumeration marks are readable, and Tab keeps
// to the grid's cells while the grid has the focus.
TEST_F(HoldingTable, ViewControlsReadAsWordsAndTheCountStepsWithinItsRange) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(table->windowIcon().isNull());  // the device family's picture
    for (QWidget* w :
         {static_cast<QWidget*>(table->Fm_Holding), static_cast<QWidget*>(table->Fm_ShowVal),
          static_cast<QWidget*>(table->Lbl_StartReg), static_cast<QWidget*>(table->Lbl_NumVal)}) {
        // Labels keep their caption in "text" and group boxes in "title". The Tag property holds
        // the key of the application text the caption must equal.
        const QString shown = w->property(qobject_cast<QLabel*>(w) ? "text" : "title").toString();
        EXPECT_EQ(shown.toStdString(), gdx::AppText(w->property("Tag").toString().toStdString()))
            << w->objectName().toStdString();
    }
    QComboBox* groups = table->Ctx_RegStartPrefix;
    const int gauge = groups->findData("Gauge");
    EXPECT_EQ(groups->itemText(gauge).toStdString(),
              gdx::AppText("APPID_REGGROUP_GAUGE") + " (Gauge)");

    // The count and its up-down control serve the number view only.
    const auto countEnabled = [&] {
        return table->Txt_RegCount->isEnabled() && table->Upd_NumVal->isEnabled() &&
               table->Lbl_NumVal->isEnabled();
    };
    EXPECT_FALSE(countEnabled());
    table->Opt_Num->click();
    EXPECT_TRUE(countEnabled());
    auto* up = table->Upd_NumVal->findChild<QToolButton*>("Upd_NumVal_Up");
    auto* down = table->Upd_NumVal->findChild<QToolButton*>("Upd_NumVal_Down");
    ASSERT_TRUE(up && down);
    // The range is 1 to 1000, and a step at either end stays there. Text that is no number steps
    // up to 1, while an empty box steps down to 1000. The text is set anew for each step, so the
    // rows do not depend on one another.
    const struct {
        const char* from;
        QToolButton* button;
        const char* to;
    } steps[] = {{"10", up, "11"},
                 {"1000", up, "1000"},
                 {"1", down, "1"},
                 {"abc", up, "1"},
                 {"", down, "1000"}};
    for (const auto& st : steps) {
        table->Txt_RegCount->setText(st.from);
        st.button->click();
        EXPECT_EQ(table->Txt_RegCount->text().toStdString(), st.to) << st.from;
    }
    table->Opt_Name->click();
    EXPECT_FALSE(countEnabled());
    // Back in the name view, the group is chosen and read again, so that the grid holds the Gauge
    // rows for the checks below.
    groups->setCurrentIndex(gauge);
    table->Cmd_Read_Click();

    // The bit-field row's mark in the unit column reads at the contrast text needs.
    QTableWidgetItem* mark = table->ctx_MSFlexHolding->item(Row("Gauge-Config"), 3);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->text(), "Bitfield");
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
    // 0.05 of the contrast formula is already added, so the contrast is a plain quotient: white
    // gives 1.05 and black 0.05, a ratio of 21.
    const auto luminance = [](const QColor& c) {
        const auto f = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * f(c.redF()) + 0.7152 * f(c.greenF()) + 0.0722 * f(c.blueF()) + 0.05;
    };
    const double a = luminance(mark->background().color()),
                 b = luminance(mark->foreground().color());
    // Dividing the larger by the smaller makes it irrelevant whether the mark is dark on light or
    // the reverse. 4.5 is the WCAG minimum for normal text.
    EXPECT_GE(std::max(a, b) / std::min(a, b), 4.5);

    // Tab in the focused grid moves between its cells; leaving it gives the tab stops back.
    QTableWidget* g = table->ctx_MSFlexHolding;
    // A disabled widget cannot take the focus, so the grid must be enabled before the focus
    // checks.
    ASSERT_TRUE(hv::forms::WaitFor([&] { return g->isEnabled(); }, std::chrono::seconds(60),
                                   nullptr) == hv::forms::WaitResult::Done);
    table->activateWindow();
    // hasFocus is true only in an active window, so activation is awaited and not just requested.
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    g->setFocus();
    g->setCurrentCell(damping, 2);
    ASSERT_TRUE(g->hasFocus());
    // While the grid has the focus, the other controls give up their tab stop so that Tab stays
    // among the cells; the edit box keeps its own because it belongs to the grid's editing.
    EXPECT_FALSE(table->Opt_Name->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(table->Txt_EditHReg->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_EQ(g->currentColumn(), 3);
    // Moving the focus out of the grid must restore the tab stops, or the keyboard could no longer
    // reach the option buttons.
    table->Cmd_Read->setFocus();
    EXPECT_TRUE(table->Opt_Name->focusPolicy() & Qt::TabFocus);
}

// Shift+Tab, Up and Down leave the edit box like Enter does, the value kept, and move the cell.
TEST_F(HoldingTable, ShiftTabUpAndDownLeaveTheEditBoxAndMove) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableWidget* g = table->ctx_MSFlexHolding;
    // With three rows, row 1 has a neighbour above and below, and the last row is a different one.
    ASSERT_GE(g->rowCount(), 3);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        int row, toRow, toCol;
    };
    const int last = g->rowCount() - 1;
    // Up and Down keep the column and stop at the first and last row. Shift+Tab from the value
    // column goes to the unit column of the row above, so (1, 2) leads to (0, 3); in row 0 there
    // is nothing before the value cell and the cell stays.
    for (const Case& c : {Case{Qt::Key_Up, {}, 1, 0, 2}, Case{Qt::Key_Up, {}, 0, 0, 2},
                          Case{Qt::Key_Down, {}, 1, 2, 2}, Case{Qt::Key_Down, {}, last, last, 2},
                          Case{Qt::Key_Backtab, Qt::ShiftModifier, 1, 0, 3},
                          Case{Qt::Key_Backtab, Qt::ShiftModifier, 0, 0, 2}}) {
        g->setFocus();
        g->setCurrentCell(c.row, 2);
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(table->Txt_EditHReg->isVisible());
        QTest::keyClick(table->Txt_EditHReg, c.key, c.shift);
        EXPECT_FALSE(table->Txt_EditHReg->isVisible()) << c.key << " " << c.row;
        EXPECT_EQ(g->currentRow(), c.toRow) << c.key << " " << c.row;
        EXPECT_EQ(g->currentColumn(), c.toCol) << c.key << " " << c.row;
    }
    EXPECT_NE(table->Cmd_Help, nullptr);
    EXPECT_TRUE(table->Cmd_Help->isEnabled());
    EXPECT_GE(table->minimumWidth(), 400);
}

// The keys as the user presses them, into the active window's focus: F2 then Enter commits and
// goes to the unit column, F2 then Escape stays on the value, and Enter, Tab and Shift+Tab in
// the grid walk over the value and unit columns alone.
TEST_F(HoldingTable, KeysInTheActiveWindowWalkTheValueAndUnitColumnsAlone) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableWidget* g = table->ctx_MSFlexHolding;
    table->activateWindow();
    // The keys below go to the application's focus widget, which is null while no window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    ASSERT_GE(g->rowCount(), 3);
    const int last = g->rowCount() - 1;
    struct Case {
        std::vector<Qt::Key> keys;
        int row, col, toRow, toCol;
    };
    // Columns 2 and 3 form one walk through the rows: forward from (1, 3) leads to (2, 2),
    // backward from (1, 2) to (0, 3). Both ends hold: Tab on the last unit cell and Shift+Tab on
    // the first value cell do not move and do not leave the grid.
    const Case cases[] = {
        {{Qt::Key_F2, Qt::Key_Return}, 1, 2, 1, 3},
        {{Qt::Key_F2, Qt::Key_Escape}, 1, 2, 1, 2},
        {{Qt::Key_F2, Qt::Key_Tab}, 1, 2, 1, 3},
        {{Qt::Key_Return}, 1, 3, 2, 2},
        {{Qt::Key_Tab}, 1, 2, 1, 3},
        {{Qt::Key_Tab}, 1, 3, 2, 2},
        {{Qt::Key_Tab}, last, 3, last, 3},
        {{Qt::Key_Backtab}, 1, 2, 0, 3},
        {{Qt::Key_Backtab}, 1, 3, 1, 2},
        {{Qt::Key_Backtab}, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        const std::string what = testing::PrintToString(c.keys) + " from " + std::to_string(c.row) +
                                 "," + std::to_string(c.col);
        g->setFocus();
        g->setCurrentCell(c.row, c.col);
        // The focus widget is asked for again before each key, because F2 moves the focus from the
        // grid to the edit box and the next key has to go there. Qt reports Shift+Tab as
        // Key_Backtab with Shift held.
        for (Qt::Key k : c.keys)
            QTest::keyClick(QApplication::focusWidget(), k,
                            k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(table->Txt_EditHReg->isVisible()) << what;
        // Closing the edit box must hand the focus back, or the next key would miss the grid.
        EXPECT_EQ(QApplication::focusWidget(), g) << what;
        EXPECT_EQ(g->currentRow(), c.toRow) << what;
        EXPECT_EQ(g->currentColumn(), c.toCol) << what;
    }
}

TEST_F(HoldingTable, HexViewRedrawsAndReadsEntriesInTheShownBase) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Switching the base redraws the value already read: 100 is 0x64.
    table->Opt_Hex->setChecked(true);
    EXPECT_EQ(Cell(damping), " (Hex)  0x64");
    // F2 and Enter on the shown value change nothing.
    Edit(damping);
    EXPECT_FALSE(table->RowModified(damping + 1));

    // Refused entries: not hexadecimal, and beyond 32 bits.
    boxes.clear();
    Edit(damping, "G");
    EXPECT_FALSE(table->RowModified(damping + 1));
    EXPECT_EQ(boxes.size(), 1u);
    // Nine hexadecimal digits need more than 32 bits; this is the second refusal. The decimal
    // 99999999999 below, above 4294967295, is the third.
    Edit(damping, "123456789");
    EXPECT_FALSE(table->RowModified(damping + 1));
    table->Opt_Dec->setChecked(true);
    Edit(damping, "99999999999");
    EXPECT_FALSE(table->RowModified(damping + 1));
    EXPECT_EQ(boxes.size(), 3u);

    // In hexadecimal, 12 is 18.
    table->Opt_Hex->setChecked(true);
    Edit(damping, "12");
    EXPECT_TRUE(table->RowModified(damping + 1));
    table->Cmd_Store_Click();
    // The simulator answers in decimal, so 0x12 appears as 18.
    EXPECT_NE(Value("Gauge-Damping").find("18"), std::string::npos);
}

// A date is taken as the table shows it, in the user's format, and as the refusal's example
// writes it, and reaches the transmitter as that date.
TEST_F(HoldingTable, DatesAreTakenAsShownAndAsTheMessageWritesThem) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2A0"));
    // The first register packs month and day as month * 256 + day, the second counts years from
    // 1900: 271 is 1 * 256 + 15, and 126 gives 2026.
    ASSERT_EQ(sim->Command("set hreg 7120 271 126"), "ok\n");  // 15 January 2026
    table = std::make_unique<Frm_Holding>();
    table->AskUnstoredChanges = [] { return true; };
    table->show();
    table->Ctx_RegStartPrefix->setCurrentIndex(table->Ctx_RegStartPrefix->findData("HART"));
    table->Cmd_Read_Click();
    const int date = Row("HART-Date");
    ASSERT_GE(date, 0);
    // Waits for the year alone, since the order and separators of the rest depend on the user's
    // format.
    ASSERT_EQ(hv::forms::WaitFor([&] { return Cell(date).contains("2026"); },
                                 std::chrono::seconds(60), &gdx::Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);

    boxes.clear();
    Edit(date);  // the shown text as it stands
    EXPECT_TRUE(boxes.empty()) << Cell(date).toStdString();
    struct Case {
        const char* typed;
        const char* registers;  // month and day, then the year from 1900
    };
    // With dots the day comes first, with slashes the month: 21.02.2003 becomes 2 * 256 + 21 = 533
    // and 103, and 3/7/2024 becomes 3 * 256 + 7 = 775 and 124.
    for (const Case& c : {Case{"21.02.2003", "ok 533 103\n"}, Case{"3/7/2024", "ok 775 124\n"}}) {
        Edit(date, c.typed);
        EXPECT_TRUE(boxes.empty()) << c.typed;
        table->Cmd_Store_Click();
        EXPECT_EQ(sim->Command("get hreg 7120 2"), c.registers) << c.typed;
        ASSERT_FALSE(table->RowModified(date + 1)) << c.typed;
        // The next Edit needs the edit box enabled, so the loop waits for that after a Store.
        ASSERT_EQ(hv::forms::WaitFor([&] { return table->Txt_EditHReg->isEnabled(); },
                                     std::chrono::seconds(60), &gdx::Ctx().gb_EndProgram),
                  hv::forms::WaitResult::Done);
    }
    Edit(date, "no date");
    // The accepted dates raised no message, so the one counted here comes from this refusal.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(table->RowModified(date + 1));
}

// On the shipped Vorn, whose hand-written and generated registers share groups, the name view
// offers each group once, and a group's read lists every register the description gives it.
TEST_F(HoldingTable, TheNameViewListsEachGroupOnceWithAllItsRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    const std::string text = gdx_test::ReadAll(ini / "vrn2L0.ini");
    // Builds the expected names straight from the description, independently of the table. In a
    // line such as "HREG_Entry22=0,Bulk-R0,1000,DWORD" the name is the second field of the value,
    // between the first and second comma.
    const auto described = [&](const std::string& kind, const std::string& group) {
        std::set<std::string> ids;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(kind + "_Entry", 0) != 0) continue;
            const std::string value = line.substr(line.find('=') + 1);
            const size_t from = value.find(',') + 1;
            const std::string id = value.substr(from, value.find(',', from) - from);
            // The hyphen belongs to the comparison, so a group whose name merely begins with the
            // wanted one is not taken in.
            if (id.rfind(group + "-", 0) == 0) ids.insert(id);
        }
        return ids;
    };
    struct Case {
        bool input;
        const char* group;
    };
    for (const Case& c : {Case{false, "Vol"}, Case{false, "Aout"}, Case{false, "HART"},
                          Case{true, "Standard"}, Case{true, "SysInfo"}}) {
        // The input table is used through the holding table's type, as both share the controls
        // needed here. Each view is destroyed at the end of its pass.
        std::unique_ptr<Frm_Holding> view = c.input ? std::make_unique<gdx::binding::Frm_InputReg>()
                                                    : std::make_unique<Frm_Holding>();
        view->show();
        QComboBox* groups = view->Ctx_RegStartPrefix;
        std::set<QString> seen;
        for (int k = 0; k < groups->count(); ++k)
            EXPECT_TRUE(seen.insert(groups->itemData(k).toString().toLower()).second)
                << groups->itemText(k).toStdString() << " is offered twice";
        const int at = groups->findData(c.group);
        ASSERT_GE(at, 0) << c.group;
        groups->setCurrentIndex(at);
        view->Cmd_Read_Click();
        std::set<std::string> listed;
        for (int r = 0; r < view->ctx_MSFlexHolding->rowCount(); ++r)
            listed.insert(view->ctx_MSFlexHolding->item(r, 1)->text().toStdString());
        const auto want = described(c.input ? "IREG" : "HREG", c.group);
        // Without this, an empty expectation would match an empty grid and prove nothing.
        EXPECT_GT(want.size(), 1u) << c.group;
        EXPECT_EQ(listed, want) << c.group;
    }
}

TEST_F(HoldingTable, BadQualityReplacesTheShownValue) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The reported 5 must not appear, since its quality rules it out, and the other row keeps its
    // value.
    Report(damping, 5, 24);
    EXPECT_EQ(Cell(damping), "CFail");
    EXPECT_EQ(Cell(offset), "10");
}

TEST_F(HoldingTable, BitFieldEditorNamesBitsInAnyOrderAndWritesTheRow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int config = Row("Gauge-Config");
    ASSERT_GE(config, 0);
    ASSERT_TRUE(WaitShown(config, "3"));
    table->Opt_Hex->setChecked(true);
    // The returned pointer owns the dialog; bits is a second view of it, and the cast also proves
    // that this register gets the bit-field editor.
    auto editor = table->EditorFor(config);
    auto* bits = dynamic_cast<gdx::binding::dlg_BitFieldEdit*>(editor.get());
    ASSERT_TRUE(bits);
    QListWidget* list = bits->lst_BitField;
    ASSERT_EQ(list->count(), 32);
    // A line's position is its bit number, though the description now lists bit 1 first. Bits
    // without a name still have a line, so the list always covers the register's width.
    EXPECT_EQ(list->item(0)->text(), "0, Invert level");
    EXPECT_EQ(list->item(1)->text(), "1, Temperature on");
    EXPECT_EQ(list->item(3)->text(), "3, Undefined");
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(4)->isSelected());
    // Bit 4 adds 16 to the 3 already set: 19, shown as 0x13 and answered by the simulator as 19.
    list->item(4)->setSelected(true);
    bits->Cmd_Ok->click();
    EXPECT_EQ(Cell(config), " (Hex)  0x13");
    EXPECT_TRUE(table->RowModified(config + 1));
    table->Cmd_Store_Click();
    EXPECT_NE(Value("Gauge-Config").find("19"), std::string::npos) << Value("Gauge-Config");

    // The value with only the sign bit set comes back unchanged.
    EXPECT_EQ(gdx::binding::ValueText(std::int32_t(0x80000000), true), " (Hex)  0x80000000");
    std::int32_t v = 0;
    // 0x80000000 is above the largest signed 32-bit value but still fits 32 bits. It must be taken
    // as a bit pattern, giving the most negative number, and not be refused as too large.
    ASSERT_TRUE(gdx::binding::ParseValueText(" (Hex)  0x80000000", true, v));
    EXPECT_EQ(v, std::int32_t(0x80000000));
}

TEST_F(HoldingTable, EnumEditorSelectsTheValueAndWritesTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Start());
    user->SetActiveDevice(1);
    gdx::SetSession(std::move(user));
    // Set before the read, so that the editor has a definite value to select.
    sim->Command("setvalue hreg Modbus-Parity 1");
    table = std::make_unique<Frm_Holding>();
    table->show();
    table->Ctx_RegStartPrefix->setCurrentIndex(table->Ctx_RegStartPrefix->findData("Modbus"));
    table->Cmd_Read_Click();
    const int parity = Row("Modbus-Parity");
    ASSERT_GE(parity, 0);
    ASSERT_TRUE(WaitShown(parity, "1"));
    auto editor = table->EditorFor(parity);
    auto* e = dynamic_cast<gdx::binding::dlg_EnumFieldEdit*>(editor.get());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->cmb_Enum->count(), 3);
    // Each entry carries its register value as data, so the checks and the choice below go by
    // value and not by position in the list.
    EXPECT_EQ(e->cmb_Enum->currentData().toInt(), 1);
    // Its title reads whole beside the frame's buttons, it has Help, and it opens again where
    // the user left it.
    e->show();
    EXPECT_TRUE(e->Cmd_Help->isVisible());
    EXPECT_GT(e->width(), QFontMetrics(QApplication::font()).horizontalAdvance(e->windowTitle()))
        << e->windowTitle().toStdString();
    e->move(210, 170);
    // The position is read back after the move, so the comparison uses the place the dialog really
    // has.
    const QPoint left = e->pos();
    e->cmb_Enum->setCurrentIndex(e->cmb_Enum->findData(2));
    e->Cmd_Ok->click();
    EXPECT_EQ(Cell(parity), "2");
    // This is a new dialog object, so the position has to be remembered outside the dialog itself.
    auto again = table->EditorFor(parity);
    again->show();
    EXPECT_EQ(again->pos(), left);
    // Cancelling the second dialog leaves the 2 chosen in the first one pending for the Store.
    again->reject();
    table->Cmd_Store_Click();
    EXPECT_NE(Value("Modbus-Parity").find("2"), std::string::npos) << Value("Modbus-Parity");
}

}  // namespace

namespace {

TEST_F(HoldingTable, InputTableShowsValuesAndOpensEditorsForViewingOnly) {
    ASSERT_NO_FATAL_FAILURE(Start());
    user->SetActiveDevice(1);
    gdx::SetSession(std::move(user));
    auto input = std::make_unique<gdx::binding::Frm_InputReg>();
    input->show();
    EXPECT_FALSE(input->Cmd_Store->isVisible());
    input->Ctx_RegStartPrefix->setCurrentIndex(input->Ctx_RegStartPrefix->findData("Gauge"));
    input->Cmd_Read_Click();
    QTableWidget* g = input->ctx_MSFlexHolding;
    EXPECT_EQ(g->objectName(), "ctx_MSFlexInputReg");
    int level = -1, status = -1;
    for (int r = 0; r < g->rowCount(); ++r) {
        if (g->item(r, 1)->text() == "Gauge-Level16") level = r;
        if (g->item(r, 1)->text() == "Gauge-Status") status = r;
    }
    ASSERT_GE(level, 0);
    ASSERT_GE(status, 0);
    // Accepts whatever real value arrives; an empty cell has had no report yet, and "CFail" marks
    // one of bad quality.
    const auto shown = [&](int row) {
        const QString t = g->item(row, 2)->text();
        return !t.isEmpty() && t != "CFail";
    };
    ASSERT_EQ(hv::forms::WaitFor([&] { return shown(level) && shown(status); },
                                 std::chrono::seconds(60), &gdx::Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    // The button colour, unlike the yellow of an edited holding row, marks the value as not
    // editable.
    EXPECT_EQ(g->item(level, 2)->background().color(), input->palette().color(QPalette::Button));
    // No key opens an edit box.
    g->setFocus();
    g->setCurrentCell(level, 2);
    QTest::keyClick(g, Qt::Key_F2);
    EXPECT_FALSE(input->Txt_EditHReg->isVisible());

    // The value is noted before the editor opens, as the reference for the checks below.
    const std::int32_t value = g->item(status, 2)->text().toInt();
    auto editor = input->EditorFor(status);
    auto* bits = dynamic_cast<gdx::binding::dlg_BitFieldEdit*>(editor.get());
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->lst_BitField->count(), 16);  // SBT
    // The dialog is never shown here, so isVisible would be false for any of its buttons.
    // isVisibleTo tells whether the button would appear together with the dialog.
    EXPECT_FALSE(bits->Cmd_Ok->isVisibleTo(bits));
    EXPECT_EQ(bits->SelectedValue(), value);
    // A click changes nothing.
    QListWidgetItem* line = bits->lst_BitField->item(3);
    // Changing the selection from code does not emit itemClicked, so the signal is sent by hand to
    // act out a whole click. The editor must then still give the original value.
    line->setSelected(!line->isSelected());
    emit bits->lst_BitField->itemClicked(line);
    EXPECT_EQ(bits->SelectedValue(), value);
}

}  // namespace
