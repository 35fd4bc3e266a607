// Decimal values on the user's road: typed with the locale's decimal sign into the Tank and
// Output pages of the demonstration's transmitter, stored, and found exact in the simulator's
// registers; a value read from the device shows with the same sign. The servers that gdx
// starts run in the same locale as gdx.
#include <algorithm>
#include <clocale>
#include <cstdlib>

#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <charconv>
#include <sstream>

#include "controls/widgetpack/textbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/pages/devicepage.h"
#include "gdx/reports/logs/reglog.h"
#include "gdx/shell/tests/road_fixture.h"
#include "testing/file_dialog.h"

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
    // The demonstration's Ysolde, its Kelt at address 2 and its Vorn at 1.
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {
            "--device",   "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2A0.ini").string(),
            "--device",   "type=klt,address=2,id=662318,ini=" + (shared / "klt2D0.ini").string(),
            "--device",   "type=vrn,address=1,id=662317,ini=" + (shared / "vrn2L0.ini").string(),
            "--no-hartip"};
    }
    // The simulator's value of a register of its device `dev`, read as the C locale writes it.
    double Register(const std::string& tag, int dev = 0) {
        const std::string a = hart->Command("dev " + std::to_string(dev) + " value hreg " + tag);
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
        const char* device;
        int dev;  // the simulator's device
        const char* menu;
        QWidget* (gdx::Mdi_GDX::*page)() const;
        int tab;
        const char* control;
        const char* tag;
        const char* held;  // in the device before
        double typed;      // by the user, in the page's unit (metres)
    };
    const Row rows[] = {
        {"Tank1", 0, "Mnu_Tank", &gdx::Mdi_GDX::TankPage, 1, "ctx_txtTankHeight",
         "Sip-TankHeight_R", "19.25", 18.5},
        {"Tank1", 0, "Mnu_Tank", &gdx::Mdi_GDX::TankPage, 0, "ctx_txtHoldOffDistance",
         "Sip-HoldOffDist", "0.25", 0.75},
        {"Tank1", 0, "Mnu_Output", &gdx::Mdi_GDX::OutputPage, 1, "ctx_txtAO1UpperRange",
         "Aout-Level_HiRange", "16.25", 17.5},
        {"Tank4", 1, "Mnu_Output", &gdx::Mdi_GDX::OutputPage, 1, "ctx_txtAO1UpperRange",
         "Aout-UpperRangeValue_CH0", "16.25", 17.5},
        {"Tank3", 2, "Mnu_Output", &gdx::Mdi_GDX::OutputPage, 1, "ctx_txtAO1UpperRange",
         "Aout-UpperRangeValue_CH0", "16.25", 17.5},
    };
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    StartGdx();
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    std::string connected;
    std::vector<QPointer<QWidget>> pages;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        if (connected != r.device) {
            // The pages of the device before closed, as the user closes them.
            for (QPointer<QWidget>& w : pages)
                if (w) w->close();
            ASSERT_EQ(Wait([&] { return std::ranges::none_of(pages, [](auto& w) { return w; }); }),
                      hv::forms::WaitResult::Done);
            ASSERT_TRUE(Connect(r.device)) << testing::PrintToString(Boxes());
            connected = r.device;
        }
        // The page reads the device when it opens: the value set before shows.
        Menu(r.menu);
        auto* p = qobject_cast<gdx::pages::DevicePage*>((window->*r.page)());
        ASSERT_TRUE(p);
        pages.emplace_back(p);
        p->SelectTab(r.tab);
        auto* box = p->findChild<hv::widgetpack::ctx_GDXTextBox*>(r.control);
        ASSERT_TRUE(box);
        const std::string tag = r.tag;
        ASSERT_EQ(
            hart->Command("dev " + std::to_string(r.dev) + " setvalue hreg " + tag + " " + r.held),
            "ok\n");
        p->cmd_Read->click();
        const QString shown = QLocale().toString(QString(r.held).toDouble(), 'f', 3);
        EXPECT_EQ(Wait([&] { return Edit(box)->text() == shown; }), hv::forms::WaitResult::Done)
            << Edit(box)->text().toStdString() << " for " << shown.toStdString();

        Type(box, QLocale().toString(r.typed));
        p->cmd_Store_Click();
        // Shown at once as the field shows every value, with its decimals.
        EXPECT_EQ(Edit(box)->text(), QLocale().toString(r.typed, 'f', 3));
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        EXPECT_EQ(Wait([&] { return Register(tag, r.dev) == r.typed; }),
                  hv::forms::WaitResult::Done)
            << tag << " holds " << Register(tag, r.dev) << " after " << r.typed << " was typed";
        // Shown again after the Store as the field shows every value, with its decimals.
        const QString stored = QLocale().toString(r.typed, 'f', 3);
        EXPECT_EQ(Wait([&] { return Edit(box)->text() == stored && !box->DataModified(); }),
                  hv::forms::WaitResult::Done)
            << Edit(box)->text().toStdString() << " for " << stored.toStdString();
    }
}

// A value typed with the other decimal sign is refused for that sign, not for its limits, and
// the message shows the value as this computer writes it; the device keeps its value.
TEST_P(RoadDecimals, AnEntryWithTheOtherDecimalSignIsRefusedForItsSign) {
    StartGdx();
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_Tank");
    auto* p = qobject_cast<gdx::pages::DevicePage*>(window->TankPage());
    ASSERT_TRUE(p);
    p->SelectTab(1);
    auto* box = p->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtTankHeight");
    ASSERT_TRUE(box);
    const double held = Register("Sip-TankHeight_R");
    // The page has read the device: the value held shows.
    ASSERT_EQ(Wait([&] { return Edit(box)->text() == QLocale().toString(held, 'f', 3); }),
              hv::forms::WaitResult::Done)
        << Edit(box)->text().toStdString();
    const QChar sign = GetParam().qt.decimalPoint().at(0);
    const QString other = sign == '.' ? "12,5" : "12.5";
    const QString own = QString("12") + sign + "5";
    Type(box, other);
    p->cmd_Store_Click();
    const std::string told = gdx::cls_Language::fc_SubstituteValuesInString(
        gdx::AppText("MSG_INVALIDENTRYDECIMAL"),
        {std::string(1, char(sign.unicode())), own.toStdString()});
    const auto boxes = Boxes();
    EXPECT_TRUE(std::ranges::any_of(
        boxes, [&](const std::string& b) { return b.find(told) != std::string::npos; }))
        << told << " in " << testing::PrintToString(boxes);
    EXPECT_EQ(Register("Sip-TankHeight_R"), held);
    // The entry undone as the user undoes it, so that the page closes without a question.
    QAction* undo = box->findChild<QAction*>("mnu_UndoEdit");
    ASSERT_TRUE(undo);
    undo->trigger();
    EXPECT_FALSE(box->DataModified());
}

// The echo window's peak table writes its levels and distances with the locale's decimal
// sign, as the pages beside it do: a German "2.231 m" reads as two thousand metres.
TEST_P(RoadDecimals, ThePeakTableWritesDecimalsInTheUsersSign) {
    StartGdx();
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    QAction* open = window->Action("Mnu_OpenSpectra");
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    auto* echo = qobject_cast<gdx::echo::frm_SpectraCurves*>(window->SpectraCurves());
    ASSERT_TRUE(echo);
    gdx::echo::grd_ctlPeakInfo* table = echo->grd_CVPeakInfo;
    ASSERT_EQ(Wait([&] { return echo->m_bLoadComplete && table->rowCount() > 1; },
                   std::chrono::seconds(90)),
              hv::forms::WaitResult::Done);
    const QChar sign = GetParam().qt.decimalPoint().at(0);
    const QChar other = sign == '.' ? ',' : '.';
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c : {1, 2}) {  // level and distance
            const QString text = table->item(r, c) ? table->item(r, c)->text() : QString();
            if (text.isEmpty()) continue;
            EXPECT_TRUE(text.contains(sign) && !text.contains(other)) << text.toStdString();
        }
}

// The register log started from the menus writes its file for a reader: each register under
// its name, its unit as the user shows it, and the temperature of 0.1 C units in degrees with
// the locale's decimal sign, the columns still split by tabs.
TEST_P(RoadDecimals, TheRegisterLogFileNamesItsRegistersAndWritesValuesInTheirUnits) {
    const road_fs::path chosen = root / "Logs" / "tank.log";
    road_fs::create_directories(chosen.parent_path());
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w))
            hv::testing::AnswerFileDialog(dlg, QString::fromStdString(chosen.string()));
    });
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    // The model's clock held where its temperature has decimals (about 15.7 C).
    ASSERT_EQ(hart->Command("dev 0 freeze 250"), "ok\n");
    Menu("Mnu_LogDeviceRegisters");
    auto* log = qobject_cast<gdx::logs::frm_Log*>(window->RegisterLog());
    ASSERT_TRUE(log);
    log->cmd_SelectLogFile->click();
    ASSERT_EQ(log->txt_FileName->text().toStdString(), chosen.string());
    log->cmd_StartLog->click();
    const road_fs::path file = root / "Logs" / "tank0.log";
    const auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(RoadRead(file));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    ASSERT_EQ(Wait([&] { return lines().size() >= 7; }), hv::forms::WaitResult::Done)
        << RoadRead(file) << testing::PrintToString(Boxes());
    log->cmd_StopLog->click();
    const std::vector<std::string> got = lines();
    const auto cells = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
        return out;
    };
    const std::vector<std::string> heads = cells(got[4]), units = cells(got[5]),
                                   values = cells(got[6]);
    ASSERT_EQ(heads.size(), 6u) << got[4];
    ASSERT_EQ(units.size(), 6u) << got[5];
    ASSERT_EQ(values.size(), 6u) << got[6];
    EXPECT_EQ(heads[0], "Sample No");
    EXPECT_EQ(units[0], "#");
    EXPECT_EQ(values[0], "1");
    // Names in words, not register ids.
    for (size_t k = 1; k < heads.size(); ++k)
        EXPECT_EQ(heads[k].find_first_of("-_"), std::string::npos) << heads[k];
    EXPECT_EQ(units[4],
              "\xC2\xB0"
              "C");
    // Temp-Average is input register 28.
    long raw = 0;
    const std::string held = hart->Command("dev 0 get ireg 28");
    ASSERT_EQ(held.rfind("ok ", 0), 0u) << held;
    std::from_chars(held.data() + 3, held.data() + held.size(), raw);
    EXPECT_EQ(values[4], QLocale().toString(double(std::int16_t(raw)) / 10, 'f', 1).toStdString())
        << held;
    // The level in the user's length unit with its decimals and sign.
    EXPECT_EQ(units[1], "m");
    const QString level = QString::fromStdString(values[1]);
    EXPECT_EQ(level.size() - level.indexOf(QLocale().decimalPoint()), 4) << values[1];
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The device display's signal quality and surface noise margin on the Vorn and the Kelt: with
// the one decimal the Advanced page shows their alert limits with, in the user's locale, not
// five.
TEST_P(RoadDecimals, TheSignalQualityShowsWithTheDecimalOfItsLimits) {
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    StartAtPageSize();
    const QRegularExpression oneDecimal(
        QString("^-?\\d+%1\\d$").arg(QRegularExpression::escape(GetParam().qt.decimalPoint())));
    for (const char* device : {"Tank3", "Tank4"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        Menu("Mnu_TankDisplay");
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget());
        QPointer<QWidget> display = sub->widget();
        display->findChild<QTabWidget*>()->setCurrentIndex(2);
        for (const char* name :
             {"ctx_txtCurrentValue", "ctx_txtMinMeasuredValue", "ctx_txtMaxMeasuredValue",
              "ctx_txtCurrentValue1", "ctx_txtMinMeasuredValue1", "ctx_txtMaxMeasuredValue1"}) {
            auto* box = display->findChild<hv::widgetpack::ctx_GDXTextBox*>(name);
            ASSERT_TRUE(box) << name;
            EXPECT_EQ(Wait([&] { return oneDecimal.match(Edit(box)->text()).hasMatch(); },
                           std::chrono::seconds(30)),
                      hv::forms::WaitResult::Done)
                << name << ": " << Edit(box)->text().toStdString();
        }
        display->close();
        ASSERT_EQ(Wait([&] { return !display; }), hv::forms::WaitResult::Done);
    }
}

// The demonstration's Ysolde at its latest version, whose Advanced page has the CFAR threshold.
class RoadShownValues : public RoadDecimals {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2B8.ini").string(),
                "--no-hartip"};
    }
};

INSTANTIATE_TEST_SUITE_P(Locales, RoadShownValues, ::testing::ValuesIn(kLocales),
                         [](const auto& info) {
                             return std::string(info.param.name[0] == 'C' ? "C" : "German");
                         });

// What the Ysolde's pages show of a value the device holds: a count whole, a register kept in
// tenths of a decibel in decibels, a temperature with its unit; each in the user's locale.
TEST_P(RoadShownValues, EachValueShowsInItsUnitWithTheDecimalsItHas) {
    struct Row {
        const char* menu;
        int tab;
        const char* control;
        const char* kind;  // the register's, at the simulator
        const char* tag;
        const char* held;  // in the device
        double shown;
        int decimals;
        const char* unit;  // "": none shown
    };
    const Row rows[] = {
        {"Mnu_Advanced", 5, "ctx_txtHRegMedFilterSize", "hreg", "Echo-MedFilterSize", "7", 7, 0,
         ""},
        {"Mnu_Advanced", 5, "ctx_txtHRegCFARThresh", "hreg", "Sip-CFARThreshold", "455", 45.5, 1,
         "dB"},
        {"Mnu_TankDisplay", 1, "ctx_txtSensor1", "ireg", "Temp_Info-Temp_1", "21.5", 21.5, 1,
         "\u00B0C"},
        {"Mnu_TankDisplay", 1, "ctx_txtAvgTemp", "ireg", "Temp_Info-Average_Liq_Temp", "19.5", 19.5,
         1, "\u00B0C"},
    };
    Cfg("Tank1", "HART", "0", "ysl", "662316", "2B8");
    StartAtPageSize();
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    for (const Row& r : rows)
        ASSERT_EQ(hart->Command(std::string("setvalue ") + r.kind + " " + r.tag + " " + r.held),
                  "ok\n")
            << r.tag;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        Menu(r.menu);
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget());
        QWidget* page = sub->widget();
        if (auto* p = qobject_cast<gdx::pages::DevicePage*>(page))
            p->SelectTab(r.tab);
        else
            page->findChild<QTabWidget*>()->setCurrentIndex(r.tab);
        auto* box = page->findChild<hv::widgetpack::ctx_GDXTextBox*>(r.control);
        ASSERT_TRUE(box);
        const QString shown = QLocale().toString(r.shown, 'f', r.decimals);
        EXPECT_EQ(Wait([&] { return Edit(box)->text() == shown; }), hv::forms::WaitResult::Done)
            << Edit(box)->text().toStdString() << " for " << shown.toStdString();
        const QLabel* unit = box->findChild<QLabel*>("lbl_Units");
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->isVisibleTo(box) ? unit->text() : QString(), QString(r.unit));
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The explanation of the device display's output status: titled by the register's name once,
// and wide enough for that title beside the title bar's buttons (openbox cuts a title in its
// middle: "Status - Sta...log output 1").
TEST_P(RoadShownValues, TheOutputStatusBoxStandsUnderItsWholeTitle) {
    Cfg("Tank1", "HART", "0", "ysl", "662316", "2B8");
    QString title;
    int width = 0, needed = 0;
    StartGdx([&](QWidget* w) {
        if (!qobject_cast<QMessageBox*>(w)) return;
        title = w->windowTitle();
        // Openbox's icon and three buttons take some 150 px of a frame beside its title. The
        // box may be seen modal a moment before its layout gave it its size.
        needed = QFontMetrics(QApplication::font()).horizontalAdvance(title) + 150;
        (void)QTest::qWaitFor([&] { return w->width() >= needed; }, 10000);
        width = w->width();
    });
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_TankDisplay");
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    ASSERT_TRUE(sub && sub->widget());
    sub->widget()->findChild<QTabWidget*>()->setCurrentIndex(2);
    auto* image = sub->widget()->findChild<QWidget*>("ctx_imgAO1Status");
    ASSERT_TRUE(image);
    auto* icon = image->findChild<QLabel*>("img_State");
    ASSERT_TRUE(icon);
    ASSERT_EQ(Wait([&] { return icon->isEnabled(); }), hv::forms::WaitResult::Done);
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_EQ(Wait([&] { return !title.isEmpty(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(title.toStdString(), "Status analog output 1");
    EXPECT_GE(width, needed);
}

}  // namespace
