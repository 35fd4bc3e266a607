// The strapping-table grid on its own, as the user sees it: a table loaded in device units
// (m and m3) and shown in display units, its checks and looks, and the editing by keys, menu
// and clipboard. The device description is the session's (no servers).
#include <functional>

#include <QClipboard>
#include <QTest>

#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/pages/tank/tests/tank_fixture.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx::pages::grd_ctlStrapTable;
using gdx::pages::kOleButtonFace;
using gdx::pages::kOleGreyText;
using gdx::pages::kOleRed;
using gdx::pages::kOleWindow;
using gdx::pages::kOleYellow;

class StrapGrid : public gdx_tank_test::TankSession {
protected:
    void SetUp() override {
        TankSession::SetUp();
        Units(0, 20);  // mm, m3
        grid = std::make_unique<grd_ctlStrapTable>();
        grid->resize(400, 300);
        grid->setTableLengthMax(4);
        grid->setDeviceTagLevel(" Vol-StrapTable.Level_0 ");
        grid->setDeviceTagVolume("Vol-StrapTable.Volume_0");
    }
    void TearDown() override {
        grid.reset();
        TankSession::TearDown();
    }
    void Units(int length, int volume) {
        Ctx().o_AppSettings->LengthUnit(length);
        Ctx().o_AppSettings->VolumeUnit(volume);
    }
    // Loads the table as the page does: the length first, then every point.
    void Load(const std::vector<std::pair<double, double>>& rows, bool cfail = false) {
        grid->s_SetValue(0, 0, double(rows.size()), cfail, false, false);
        for (int n = 1; n <= grid->TableLengthMax(); ++n) {
            const auto r = n <= int(rows.size()) ? rows[std::size_t(n - 1)] : std::pair{0.0, 0.0};
            grid->s_SetValue(0, n, r.first, false, false, false);
            grid->s_SetValue(1, n, r.second, false, false, false);
        }
        grid->s_UpdateGrid();
    }
    void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target = grid->Editing() ? static_cast<QWidget*>(grid->txt_Edit)
                                          : static_cast<QWidget*>(grid->grd_Table);
        QTest::keyClick(target, Qt::Key(key), m);
    }
    void Type(int row, int col, const QString& text) {
        grid->SetCurrentCell(row, col);
        grid->s_StartEdit("DELETE");
        QTest::keyClicks(grid->txt_Edit, text);
        Key(Qt::Key_Return);
    }
    std::vector<QString> Column(int col) {
        std::vector<QString> v;
        for (int r = 1; r <= grid->RowCount(); ++r) v.push_back(grid->CellText(col, r));
        return v;
    }
    std::unique_ptr<grd_ctlStrapTable> grid;
};

TEST_F(StrapGrid, ShowsDeviceValuesInTheDisplayUnitsWithTheUnitsDecimals) {
    // 1.2344 m and 12.5 m3 in the units a user may choose.
    struct Case {
        int length, volume;
        const char* level;
        const char* volumeText;
    } cases[] = {{0, 20, "1,234", "12.500"}, {1, 22, "1.234", "78.62"}, {7, 25, "123.4", "12,500"}};
    Load({{1.2344, 12.5}});
    for (const Case& c : cases) {
        Units(c.length, c.volume);
        grid->s_ChangeOutputUnits();
        EXPECT_EQ(grid->CellText(0, 1), c.level) << c.length;
        EXPECT_EQ(grid->CellText(1, 1), c.volumeText) << c.volume;
        EXPECT_EQ(grid->HeaderText(0), gdx::AppQ("APPID_COMMON_LEVEL") + " [" +
                                           gdx::AppQ(gdx::fc_GetUnitCaptionID(c.length)) + "]");
    }
    // The table comes in unmodified, in the window's colours; values beyond the loaded
    // length stay blank whatever they carry.
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_FALSE(grid->DataModified());
    EXPECT_EQ(grid->BackColor(), kOleWindow);
    EXPECT_EQ(grid->StatusPicture(), 0);
    EXPECT_TRUE(grid->Cell(0, 2).b_Empty);
}

TEST_F(StrapGrid, TypedEntriesAreStoredInDeviceUnitsAndOnlyRealChangesCount) {
    Load({{1, 10}, {2, 20}});
    grid->SetCurrentCell(1, 0);
    Key(Qt::Key_5);  // opens the editor with the digit
    ASSERT_TRUE(grid->Editing());
    EXPECT_EQ(grid->txt_Edit->text(), "5");
    QTest::keyClicks(grid->txt_Edit, "00");
    Key(Qt::Key_Return);  // stores and moves on to the volume
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(grid->CurrentCol(), 1);
    EXPECT_DOUBLE_EQ(grid->Cell(0, 1).d_Value, 0.5);
    EXPECT_TRUE(grid->DataModified());
    EXPECT_EQ(grid->BackColor(), kOleYellow);
    Key(Qt::Key_Return);  // to the level of the next row
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_EQ(grid->CurrentCol(), 0);

    // The loaded value again, to within 0.0001 m: no longer modified.
    Type(1, 0, "1,000.04");
    EXPECT_FALSE(grid->Cell(0, 1).b_DataModified);
    // Esc leaves the cell as it was; a text that is no number is kept and marked.
    grid->SetCurrentCell(2, 1);
    grid->s_StartEdit("");
    QTest::keyClicks(grid->txt_Edit, "9");
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->CellText(1, 2), "20.000");
    Type(2, 1, "abc");
    EXPECT_EQ(grid->CellText(1, 2), "abc");
    EXPECT_TRUE(grid->InvalidEntry());
    EXPECT_EQ(grid->StatusText(), gdx::AppText("APPID_STRAPTABLE_INVALIDENTRY"));
    double v = 0;
    bool modified = false, invalid = false;
    grid->s_GetValue(1, 2, v, modified, invalid);
    EXPECT_TRUE(invalid);
    EXPECT_DOUBLE_EQ(v, 20);
}

TEST_F(StrapGrid, ChecksOrderHalfRowsAndLength) {
    grid->setTableLengthMin(2);
    struct Case {
        std::vector<std::pair<double, double>> rows;
        bool outOfOrder;
    } cases[] = {{{{0, 0}, {1, 1}, {1, 1}, {2, 3}}, false},
                 {{{0, 0}, {2, 2}, {1, 3}}, true},
                 {{{0, 5}, {1, 4}}, true},
                 {{{-100000000, 0}, {0, 1}}, true}};
    for (const Case& c : cases) {
        Load(c.rows);
        EXPECT_EQ(grid->InvalidEntry(), c.outOfOrder) << c.rows.size();
        if (c.outOfOrder) {
            EXPECT_EQ(grid->StatusText(), gdx::AppText("APPID_STRAPTABLE_INVALIDVALUEORDER"));
        }
    }

    // A row blank in one cell: skipped by the order check, reported by the validation and
    // cleared as soon as it is filled.
    Load({{0, 0}, {1, 1}, {2, 2}});
    Type(2, 1, "");
    EXPECT_FALSE(grid->InvalidEntry());
    grid->s_ValidateGrid();
    EXPECT_TRUE(grid->InvalidEntry());
    EXPECT_EQ(grid->StatusText(), gdx::AppText("APPID_STRAPTABLE_EMPTYFIELDS"));
    Type(2, 1, "1.5");
    EXPECT_FALSE(grid->InvalidEntry());

    // Rows blank in both cells go; too few rows are reported until rows come back.
    Load({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    for (int r : {1, 3})
        for (int c : {0, 1}) Type(r, c, "");
    grid->s_ValidateGrid();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(Column(0), (std::vector<QString>{"1,000", "3,000"}));
    grid->mnu_Clear_Click();
    grid->s_ValidateGrid();
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_TRUE(grid->InvalidEntry());
    EXPECT_EQ(grid->StatusText(), gdx::AppText("APPID_STRAPTABLE_MINTWOROWS"));
    grid->SetCurrentCell(0, 0);
    grid->mnu_AddRow_Click();
    grid->mnu_AddRow_Click();
    EXPECT_FALSE(grid->InvalidEntry());
    double length = 0;
    bool modified = false, invalid = false;
    grid->s_GetValue(0, 0, length, modified, invalid);
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(modified);
}

TEST_F(StrapGrid, StatesDecideTheLooksAndWhetherTheUserMayEdit) {
    Load({{0, 0}, {2, 1}}, true);  // a communication failure on the length
    Type(2, 0, "1");               // refused: the editor does not open
    EXPECT_EQ(grid->CellText(0, 2), "2,000");
    EXPECT_EQ(grid->ForeColor(), kOleRed);
    EXPECT_TRUE(grid->FontBold());
    EXPECT_EQ(grid->StatusPicture(), 1);
    // A picture, not a lone letter.
    EXPECT_EQ(grid->img_Status->text(), "");
    EXPECT_FALSE(grid->img_Status->pixmap().isNull());

    Load({{0, 0}, {2, 1}});
    grid->setReadOnly(true);
    grid->grd_Table_DblClick();
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(grid->BackColor(), kOleButtonFace);
    grid->ShowPopupMenu({0, 0});
    EXPECT_FALSE(grid->mnu_PopupMenu->isVisible());
    grid->setReadOnly(false);

    grid->setWaitingForData(true);
    grid->SetCurrentCell(1, 0);
    grid->s_StartEdit("");
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(grid->ForeColor(), kOleGreyText);
    EXPECT_EQ(grid->StatusPicture(), 0);
    grid->setWaitingForData(false);

    // The icon's text in a box: the warning icon for a warning.
    Type(1, 1, "x");
    EXPECT_EQ(grid->StatusPicture(), 2);
    EXPECT_EQ(grid->img_Status->text(), "");
    EXPECT_FALSE(grid->img_Status->pixmap().isNull());
    grid->img_Status_Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second & 0xF0, 48);
}

TEST_F(StrapGrid, RowsAreInsertedDeletedUndoneAndGrowAtTheEnd) {
    grid->setTableLengthMax(6);
    Load({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    grid->SetCurrentCell(3, 0);
    grid->mnu_AddRow_Click();
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(Column(0), (std::vector<QString>{"1,000", "2,000", "", "3,000", "4,000", "5,000"}));
    EXPECT_TRUE(grid->Cell(0, 4).b_DataModified);  // compared with the value loaded for row 4
    EXPECT_TRUE(grid->DataModified());
    grid->mnu_Undo_Click();
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(Column(0), (std::vector<QString>{"1,000", "2,000", "3,000", "4,000", "5,000"}));
    EXPECT_FALSE(grid->DataModified());
    EXPECT_EQ(grid->BackColor(), kOleWindow);

    Load({{1, 1}, {2, 2}, {3, 3}});
    grid->SetCurrentCell(2, 0);
    grid->mnu_DeleteRow_Click();
    EXPECT_EQ(Column(0), (std::vector<QString>{"1,000", "3,000"}));
    EXPECT_TRUE(grid->DataModified());

    // Entering the last row offers an empty row below it, up to the maximum.
    grid->setTableLengthMax(3);
    Load({{1, 1}, {2, 2}});
    grid->SetCurrentCell(1, 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->RowCount(), 3);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->RowCount(), 3);
    grid->s_ValidateGrid();
    EXPECT_EQ(grid->RowCount(), 2);
}

// The device keeps values in the points beyond the table's length. Deleting, inserting or
// dropping the empty row that Enter offers below the last row leaves those points as the
// device holds them, so that a store does not rewrite them.
TEST_F(StrapGrid, UnusedPointsBeyondTheTableAreNeverMovedOrMarked) {
    grid->setTableLengthMax(6);
    const auto load = [&] {
        grid->s_SetValue(0, 0, 3, false, false, false);
        for (int n = 1; n <= 6; ++n) {
            grid->s_SetValue(0, n, n, false, false, false);
            grid->s_SetValue(1, n, 10 * n, false, false, false);
        }
        grid->s_UpdateGrid();
    };
    const auto unusedUntouched = [&](int from) {
        for (int r = from; r <= 6; ++r)
            for (int c = 0; c < 2; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                double v = -1;
                bool modified = true, invalid = true;
                grid->s_GetValue(c, r, v, modified, invalid);
                EXPECT_FALSE(modified);
                EXPECT_EQ(v, c == 0 ? r : 10 * r);
            }
    };
    const struct {
        const char* what;
        std::function<void()> act;
        int rows, firstUnused;
    } cases[] = {
        {"Enter on the last row, then a store's check",
         [&] {
             grid->SetCurrentCell(3, 1);
             Key(Qt::Key_Return);
             ASSERT_GT(grid->RowCount(), 3);
             grid->s_ValidateGrid();
         },
         3, 4},
        {"a row deleted",
         [&] {
             grid->SetCurrentCell(2, 0);
             grid->mnu_DeleteRow_Click();
         },
         2, 4},
        {"a row inserted",
         [&] {
             grid->SetCurrentCell(2, 0);
             grid->mnu_AddRow_Click();
         },
         4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        c.act();
        EXPECT_EQ(grid->RowCount(), c.rows);
        unusedUntouched(c.firstUnused);
    }
}

TEST_F(StrapGrid, ClipboardCopiesShownTextsAndPastesRowsOfTabbedFields) {
    Load({{1.5, 2}});
    grid->SetCurrentCell(1, 0);
    grid->mnu_Copy_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "1,500");
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid->CellText(0, 1), "");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(grid->Cell(0, 1).d_Value, 1.5);

    // Two lines at row 1 of a one-row table: rows 1 and 2 and two blank rows (the empty text
    // after the last line ends counts as a line); fields beyond the volume are dropped.
    QApplication::clipboard()->setText("10\t1\t99\r\n20\t2\r\n");
    grid->SetCurrentCell(1, 0);
    grid->mnu_Paste_Click();
    EXPECT_EQ(Column(0), (std::vector<QString>{"10", "20", "", ""}));
    EXPECT_EQ(Column(1), (std::vector<QString>{"1.000", "2.000", "", ""}));
    grid->s_ValidateGrid();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_DOUBLE_EQ(grid->Cell(0, 2).d_Value, 0.02);
    EXPECT_FALSE(grid->InvalidEntry());
}

}  // namespace
