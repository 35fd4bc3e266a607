// The holding register table against loopgate and the simulated HART transmitter: the user
// edits values in place, and the table writes only what the user changed.
#include <QLineEdit>
#include <QTest>

#include "gdx/binding/holding.h"
#include "gdx/binding/tests/binding_fixture.h"

namespace {

using gdx::binding::Frm_Holding;
using gdx_test::Variant;

class HoldingTable : public gdx_test::BindingEndToEnd {
protected:
    void Open() {
        ASSERT_NO_FATAL_FAILURE(Start());
        user->SetActiveDevice(1);
        gdx::SetSession(std::move(user));
        sim->Command("setvalue hreg Gauge-Offset 10");
        sim->Command("setvalue hreg Gauge-Damping 100");
        table = std::make_unique<Frm_Holding>();
        table->AskUnstoredChanges = [] { return true; };
        table->show();
        const int gauge = table->Ctx_RegStartPrefix->findText("Gauge");
        ASSERT_GE(gauge, 0);
        table->Ctx_RegStartPrefix->setCurrentIndex(gauge);
        table->Cmd_Read_Click();
        QTableWidget* g = table->ctx_MSFlexHolding;
        for (int r = 0; r < g->rowCount(); ++r) {
            if (g->item(r, 1)->text() == "Gauge-Damping") damping = r;
            if (g->item(r, 1)->text() == "Gauge-Offset") offset = r;
        }
        ASSERT_GE(damping, 0);
        ASSERT_GE(offset, 0);
        EXPECT_EQ(g->rowCount(), 4);  // every register of the prefix
        ASSERT_TRUE(WaitShown(damping, "100"));
        ASSERT_TRUE(WaitShown(offset, "10"));
    }
    void TearDown() override {
        table.reset();
        gdx_test::BindingEndToEnd::TearDown();
    }
    QString Cell(int row) { return table->ctx_MSFlexHolding->item(row, 2)->text(); }
    bool WaitShown(int row, const QString& text) {
        return hv::forms::WaitFor([&] { return Cell(row) == text; }, std::chrono::seconds(60),
                                  &gdx::Ctx().gb_EndProgram) == hv::forms::WaitResult::Done;
    }
    // F2 on the value cell, the typed text (none keeps the cell's), then Enter.
    void Edit(int row, const char* typed = nullptr) {
        QTableWidget* g = table->ctx_MSFlexHolding;
        g->setFocus();
        g->setCurrentCell(row, 2);
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(table->Txt_EditHReg->isVisible());
        if (typed) {
            table->Txt_EditHReg->selectAll();
            QTest::keyClicks(table->Txt_EditHReg, typed);
        }
        QTest::keyClick(table->Txt_EditHReg, Qt::Key_Return);
    }
    // A value report of the table's group, as the device object delivers it.
    void Report(int row, LONG value, LONG quality) {
        d->Callback(gdx::VariantArray({Variant(value)}), 80, 80, 1,
                    gdx::VariantArray({Variant(LONG(row + 1))}),
                    gdx::VariantArray({Variant(quality)}));
    }
    std::string Value(const char* id) { return sim->Command(std::string("value hreg ") + id); }

    std::unique_ptr<Frm_Holding> table;
    int damping = -1, offset = -1;
};

TEST_F(HoldingTable, StoresOnlyTheRowTheUserChanged) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Another user changes a register meanwhile: the table shows it and does not write it back.
    sim->Command("setvalue hreg Gauge-Offset 123");
    Report(offset, 123, 192);
    EXPECT_EQ(Cell(offset), "123");

    Edit(damping, "77");
    EXPECT_TRUE(table->RowModified(damping + 1));
    EXPECT_FALSE(table->RowModified(offset + 1));
    EXPECT_EQ(table->ctx_MSFlexHolding->item(damping, 2)->background().color(),
              QColor(255, 255, 0));
    // The device's value arrives again, but the row keeps the user's.
    Report(damping, 43, 192);
    EXPECT_EQ(Cell(damping), "77");

    table->Cmd_Store_Click();
    EXPECT_NE(Value("Gauge-Damping").find("77"), std::string::npos);
    EXPECT_NE(Value("Gauge-Offset").find("123"), std::string::npos);
    EXPECT_FALSE(table->RowModified(damping + 1));
    ASSERT_TRUE(WaitShown(damping, "77"));
}

TEST_F(HoldingTable, HexViewRedrawsAndReadsEntriesInTheShownBase) {
    ASSERT_NO_FATAL_FAILURE(Open());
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
    EXPECT_NE(Value("Gauge-Damping").find("18"), std::string::npos);
}

TEST_F(HoldingTable, BadQualityReplacesTheShownValue) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Report(damping, 5, 24);
    EXPECT_EQ(Cell(damping), "CFail");
    EXPECT_EQ(Cell(offset), "10");
}

}  // namespace
