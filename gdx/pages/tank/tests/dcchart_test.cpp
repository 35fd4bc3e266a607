// The dielectric-constant chart over a small "DCList.xml" in the description folder.
#include <QFile>
#include <QTest>

#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/tank/tests/tank_fixture.h"
#include "testing/root.h"

namespace {

using gdx::Ctx;
using gdx::pages::dlg_DCChart;

// Each product covers a case of the reader: state letters in either case, several points per
// state, an unknown state without points (Wax), a range in place of a number (Fuel oil) and a
// product without any state (Ash). Together they give seven rows, on whose order the tests below
// rely.
constexpr const char* kList = R"(<?xml version="1.0"?>
<DCList>
  <Product name="Water">
    <State type="l"><Point tempC="20" val="80"/><Point tempC="100" val="55.3"/></State>
    <State type="G"><Point tempC="100.0" val="1.006"/></State>
  </Product>
  <Product name="Crude Oil">
    <State type="L"><Point tempC="-10" val="2.5"/></State>
  </Product>
  <Product name="Wax"><State type="X"/></Product>
  <Product name="Fuel oil"><State type="S"><Point tempC="20" val="1.7-2.2"/></State></Product>
  <Product name="Ash"/>
</DCList>
)";

class DCChart : public gdx_tank_test::TankSession {
protected:
    void SetUp() override {
        TankSession::SetUp();
        // The list holds °C, so a different display unit makes the conversion visible: 20 becomes
        // 20 * 1.8 + 32 = 68.
        Ctx().o_AppSettings->TemperatureUnit(16);  // °F
    }
    void TearDown() override {
        chart.reset();
        TankSession::TearDown();
    }
    // The list has to be on disk before Form_Load() reads it; the temporary stream is closed at
    // the end of its statement, which flushes the file. A second call overwrites the list and
    // replaces the chart.
    void Open(const std::string& list = kList) {
        std::ofstream(ini / "DCList.xml", std::ios::binary) << list;
        chart = std::make_unique<dlg_DCChart>();
        chart->Form_Load();
        chart->s_Init(false, 0);
        chart->show();
    }
    // Text() counts rows from 1, so the loop includes rowCount(). The returned vector counts from
    // 0: its element 3 is row 4.
    std::vector<QString> Column(int c) {
        std::vector<QString> v;
        for (int r = 1; r <= chart->flx_Chart->rowCount(); ++r) v.push_back(chart->Text(r, c));
        return v;
    }
    std::unique_ptr<dlg_DCChart> chart;
};

TEST_F(DCChart, ListsEveryPointWithItsProductAndState) {
    Open();
    // A product has one row per point, yet Wax and Ash, which have no points, still get one row
    // each with the remaining cells empty.
    EXPECT_EQ(Column(0), (std::vector<QString>{"Water", "Water", "Water", "Crude Oil", "Wax",
                                               "Fuel oil", "Ash"}));
    const QString liquid = gdx::AppQ("APPID_COMMON_LIQUID");
    // Known state letters become captions regardless of case; an unknown one such as "X" is shown
    // as it stands.
    EXPECT_EQ(Column(1), (std::vector<QString>{liquid, liquid, gdx::AppQ("APPID_COMMON_GAS"),
                                               liquid, "X", gdx::AppQ("APPID_COMMON_SOLID"), ""}));
    // "100" is converted to 212.00°F, while the point written "100.0" appears unchanged.
    EXPECT_EQ(Column(2), (std::vector<QString>{
                             QString::fromUtf8("68.00°F"), QString::fromUtf8("212.00°F"), "100.0",
                             QString::fromUtf8("14.00°F"), "", QString::fromUtf8("68.00°F"), ""}));
    // Plain numbers are shown with two decimals, 1.006 as 1.01, and a range keeps its text.
    EXPECT_EQ(Column(3),
              (std::vector<QString>{"80.00", "55.30", "1.01", "2.50", "", "1.7-2.2", ""}));
    // At activation row 1 is selected and both boxes are empty; OK needs a writable device.
    EXPECT_EQ(chart->CurrentRow(), 1);
    EXPECT_TRUE(chart->txt_Product->text().isEmpty());
    EXPECT_TRUE(chart->cmd_OK->isEnabled());
}

TEST_F(DCChart, FindsProductsByBeginningAndByPartOfTheName) {
    Open();
    // Typing selects the first product that begins with the text, ignoring case, and fills in its
    // constant. The typed text is left alone so that typing can go on; only Return completes it to
    // the full name.
    QTest::keyClicks(chart->txt_Product, "cR");
    EXPECT_EQ(chart->CurrentRow(), 4);
    EXPECT_EQ(chart->txt_Product->text(), "cR");
    EXPECT_EQ(chart->txt_DC->text(), "2.50");
    QTest::keyClick(chart->txt_Product, Qt::Key_Return);
    EXPECT_EQ(chart->txt_Product->text(), "Crude Oil");

    // The replaced hook supplies the search text, so no input prompt has to be answered.
    chart->AskSearchText = [] { return QString("OIL"); };
    chart->cmd_Find_Click();
    // The search also considers the row already selected: row 4 matches again, and only FindNext()
    // moves past it, to row 6.
    EXPECT_EQ(chart->CurrentRow(), 4);
    chart->FindNext();
    EXPECT_EQ(chart->CurrentRow(), 6);
    EXPECT_EQ(chart->txt_DC->text(), "1.7-2.2");
    chart->FindNext();  // no further match: the message, the selection stays
    // The search does not wrap round to row 4 after the last match.
    EXPECT_EQ(chart->CurrentRow(), 6);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, gdx::AppText("APPID_DLGDCCHART_PRODNOTFOUND"));
}

TEST_F(DCChart, HeaderClickSortsAndSelectsTheProductAgain) {
    Open();
    // The table widget counts rows from 0, so its row 3 is row 4 of the chart, Crude Oil.
    chart->flx_Chart->setCurrentCell(3, 0);
    chart->flx_Chart_Click();  // Crude Oil in the box
    chart->flx_Chart_HeaderClick(3);
    EXPECT_EQ(Column(3).back(), "80.00");  // numbers, not texts: 80 after 55.3
    // Sorting moves the rows, so the selection has to follow the product and not the row number.
    EXPECT_EQ(chart->Text(chart->CurrentRow(), 0), "Crude Oil");
    chart->flx_Chart_HeaderClick(0);
    EXPECT_EQ(Column(0).front(), "Ash");
    EXPECT_EQ(Column(0)[1], "Crude Oil");  // case does not count
}

TEST_F(DCChart, OkTakesANumberOfAtLeastOne) {
    Open();
    // The limit is inclusive: 1 is taken, 0.5 refused. Both accepted values are exact as float,
    // which allows comparing them with EXPECT_EQ.
    struct Case {
        const char* text;
        const char* refusal;  // nullptr: taken
        float dc;
    } cases[] = {{"abc", "APPID_DLGDCCHART_DCNOTNUMERIC", 0},
                 {"0.5", "APPID_DLGDCCHART_MSGEQUALORMORETHANONE", 0},
                 {"1", nullptr, 1},
                 {"2.75", nullptr, 2.75f}};
    for (const Case& c : cases) {
        // Each case needs an empty message list, so that the count of one below is its own, and a
        // chart initialised and shown again, since an accepted value closes it.
        shown.clear();
        chart->s_Init(false, 0);
        chart->show();
        chart->txt_DC->setText(c.text);
        chart->cmd_OK_Click();
        // A refusal keeps the chart open for a correction and leaves the result at 0.
        EXPECT_EQ(chart->isVisible(), c.refusal != nullptr) << c.text;
        EXPECT_EQ(chart->fsn_GetDC(), c.dc) << c.text;
        if (c.refusal) {
            ASSERT_EQ(shown.size(), 1u) << c.text;
            EXPECT_EQ(shown[0].first, gdx::AppText(c.refusal));
        }
    }
    // Cancel gives nothing; viewing only hides OK and shows Close.
    chart->s_Init(false, 0);
    chart->txt_DC->setText("3");
    chart->cmd_Cancel_Click();
    EXPECT_EQ(chart->fsn_GetDC(), 0);
    chart->s_Init(true, 0);
    EXPECT_TRUE(chart->cmd_OK->isHidden());
    EXPECT_EQ(chart->cmd_Cancel->text(), gdx::AppQ("APPID_CMDCLOSE"));
    // The flag is set before show() because OK is enabled or disabled when the chart is activated.
    d->DeviceReadOnly = true;
    chart->show();
    EXPECT_FALSE(chart->cmd_OK->isEnabled());
}

TEST_F(DCChart, ABadListIsReportedAndTheChartStaysUsable) {
    Open("<DCList><Product name=\"A\"><State type=\"L\"/>");  // not well-formed
    // The unclosed elements make the whole list unreadable: no rows and a message box, but a
    // constant typed by hand can still be accepted.
    EXPECT_EQ(chart->flx_Chart->rowCount(), 0);
    ASSERT_FALSE(boxes.empty());
    chart->txt_DC->setText("2");
    chart->cmd_OK_Click();
    EXPECT_EQ(chart->fsn_GetDC(), 2);

    // A node without its level's attribute stops the fill there; the rows before it stay.
    boxes.clear();
    Open("<DCList><Product name=\"A\"/><!-- note --><Product name=\"B\"/></DCList>");
    // The comment node has no product name, so reading ends between the two products and B never
    // gets a row.
    EXPECT_EQ(Column(0), (std::vector<QString>{"A"}));
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

namespace {

// The list the suite ships: every node carries its level's attributes, every value is a
// dielectric constant of at least 1.
TEST(ShippedDCList, EveryProductHasStatesWithValues) {
    QFile f(QString::fromStdString((hv::testing::SourceDir() / "data" / "DCList.xml").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Starts as true so that the check below passes only if ReadDCList() itself clears it.
    bool stopped = true;
    // The letters are passed as the state captions, so the rows carry them back and an unknown
    // state would show up as something else. Unit 15 is °C, the unit of the list itself.
    const auto rows = gdx::pages::ReadDCList(f.readAll(), 15, {"L", "S", "G"}, &stopped);
    ASSERT_TRUE(rows);
    EXPECT_FALSE(stopped);
    ASSERT_GT(rows->size(), 30u);
    bool water = false;
    for (const auto& r : *rows) {
        EXPECT_FALSE(r.name.isEmpty());
        EXPECT_TRUE(r.state == "L" || r.state == "S" || r.state == "G") << r.name.toStdString();
        bool number = false;
        EXPECT_GE(r.dc.toDouble(&number), 1.0) << r.name.toStdString();
        EXPECT_TRUE(number) << r.name.toStdString() << " " << r.dc.toStdString();
        water = water || (r.name == "Water" && r.state == "L" && r.dc == "80.10");
    }
    // Looks for one known entry, with its value in the two-decimal form the reader produces.
    EXPECT_TRUE(water);
}

}  // namespace
