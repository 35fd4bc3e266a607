// Decimal values on the user's road: typed with the locale's decimal sign into the Tank and
// Output pages of the demonstration's transmitter, stored, and found exact in the simulator's
// registers; a value read from the device shows with the same sign. The servers that gdx
// starts run in the same locale as gdx.
#include <clocale>
#include <cstdlib>

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <charconv>

#include "controls/widgetpack/textbox.h"
#include "gdx/pages/devicepage.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

struct Locale {
    const char* name;  // as setlocale knows it
    QLocale qt;
};

const Locale kLocales[] = {
    {"C", QLocale::c()},
    {"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany)},
};

class RoadDecimals : public Road, public ::testing::WithParamInterface<Locale> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::setlocale(LC_ALL, GetParam().name))
            << "run scripts/setup.sh (" << GetParam().name << ")";
        QLocale::setDefault(GetParam().qt);
        // As a German user's session starts them: loopgate and busgate take the locale too.
        setenv("LC_ALL", GetParam().name, 1);
        Road::SetUp();
    }
    void TearDown() override {
        Road::TearDown();
        unsetenv("LC_ALL");
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    // The simulator's value of a register, read as the C locale writes it.
    double Register(const std::string& tag) {
        const std::string a = hart->Command("value hreg " + tag);
        double v = -1;
        if (a.rfind("ok ", 0) == 0) std::from_chars(a.data() + 3, a.data() + a.size(), v);
        return v;
    }
    static QLineEdit* Edit(hv::widgetpack::ctx_GDXTextBox* box) {
        return box->findChild<QLineEdit*>("txt_TextBox");
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* box, const QString& text) {
        QLineEdit* e = Edit(box);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        box->s_ForceOutputValueUpdate();
    }
};

INSTANTIATE_TEST_SUITE_P(Locales, RoadDecimals, ::testing::ValuesIn(kLocales),
                         [](const auto& info) {
                             return std::string(info.param.name[0] == 'C' ? "C" : "German");
                         });

// A value with decimals shows as the locale writes it, and one typed with the locale's
// decimal sign reaches the register whole, not cut at the sign.
TEST_P(RoadDecimals, ADecimalValueShowsAndStoresExactlyInTheUsersLocale) {
    struct Row {
        const char* menu;
        QWidget* (gdx::Mdi_GDX::*page)() const;
        int tab;
        const char* control;
        const char* tag;
        const char* held;  // in the device before
        double typed;      // by the user, in the page's unit (metres)
    };
    const Row rows[] = {
        {"Mnu_Tank", &gdx::Mdi_GDX::TankPage, 1, "ctx_txtTankHeight", "Sip-TankHeight_R", "19.25",
         18.5},
        {"Mnu_Tank", &gdx::Mdi_GDX::TankPage, 0, "ctx_txtHoldOffDistance", "Sip-HoldOffDist",
         "0.25", 0.75},
        {"Mnu_Output", &gdx::Mdi_GDX::OutputPage, 1, "ctx_txtAO1UpperRange", "Aout-Level_HiRange",
         "16.25", 17.5},
    };
    bool connected = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        if (!connected) {
            StartGdx();
            ASSERT_TRUE(connected = Connect("Tank1")) << testing::PrintToString(Boxes());
        }
        // The page reads the device when it opens: the value set before shows.
        Menu(r.menu);
        auto* p = qobject_cast<gdx::pages::DevicePage*>((window->*r.page)());
        ASSERT_TRUE(p);
        p->SelectTab(r.tab);
        auto* box = p->findChild<hv::widgetpack::ctx_GDXTextBox*>(r.control);
        ASSERT_TRUE(box);
        const std::string tag = r.tag;
        ASSERT_EQ(hart->Command("setvalue hreg " + tag + " " + r.held), "ok\n");
        p->cmd_Read->click();
        const QString shown = QLocale().toString(QString(r.held).toDouble(), 'f', 3);
        EXPECT_EQ(Wait([&] { return Edit(box)->text() == shown; }), hv::forms::WaitResult::Done)
            << Edit(box)->text().toStdString() << " for " << shown.toStdString();

        Type(box, QLocale().toString(r.typed));
        p->cmd_Store_Click();
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        EXPECT_EQ(Wait([&] { return Register(tag) == r.typed; }), hv::forms::WaitResult::Done)
            << tag << " holds " << Register(tag) << " after " << r.typed << " was typed";
    }
}

}  // namespace
