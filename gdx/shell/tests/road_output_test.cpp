// The Output page's analog output tab of the demonstration's Kelt and Vorns, as a service
// engineer reads it: every field has its caption in words and its unit, nothing stands on the
// tab without a caption, and the Advanced frame holds its buttons.
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

class RoadOutput : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kLine);
    }
    static constexpr const auto& kLine = kTwoVorns;
};

// A text a user does not read as words: a register's name ("Aout-AlarmModeMeas_CH0").
bool RegisterName(const QString& text) {
    static const QRegularExpression name("^[A-Za-z]+[A-Za-z0-9]*-[A-Za-z0-9_#]+$");
    return name.match(text.trimmed()).hasMatch();
}

// On the Vorn Tank3, whose analog output carries the primary variable, the General tab's PV list
// is locked and looks it, and the tab says where that variable is chosen.
TEST_F(RoadOutput, ThePrimaryVariableOfAnOutputIsLockedAndSaysWhereItIsChosen) {
    const Transmitter& t = kLine[0];
    Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
    Menu("Mnu_Output");
    auto* page = qobject_cast<gdx::pages::DevicePage*>(window->OutputPage());
    ASSERT_TRUE(page);
    page->SelectTab(0);
    auto* pv = page->findChild<QWidget*>("ctx_cboPV");
    ASSERT_TRUE(pv);
    QComboBox* list = pv->findChild<QComboBox*>("cbo_ComboBox");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isEnabled());
    // Drawn as the style draws a locked list, not as a white one that takes input.
    EXPECT_EQ(list->palette().color(QPalette::Disabled, QPalette::Button),
              QApplication::palette(list).color(QPalette::Disabled, QPalette::Button));
    auto* info = page->findChild<QLabel*>("lbl_VarAssgnInfo");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisibleTo(page));
    EXPECT_TRUE(info->text().contains("output source")) << info->text().toStdString();
    EXPECT_TRUE(info->text().contains("that output's tab")) << info->text().toStdString();
}

TEST_F(RoadOutput, TheAnalogOutputTabCaptionsEveryFieldInWordsWithItsUnit) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    for (const Transmitter& t : kLine) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
        Menu("Mnu_Output");
        auto* page = qobject_cast<gdx::pages::DevicePage*>(window->OutputPage());
        ASSERT_TRUE(page);
        page->resize(page->sizeHint().expandedTo(QSize(640, 480)));
        page->SelectTab(1);
        QWidget* tab = page->findChild<QWidget*>("fm_AnalogOut1");
        ASSERT_TRUE(tab);
        auto* current = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtAO1OutputCurrent");
        ASSERT_TRUE(current);
        auto* upper = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtAO1UpperRange");
        ASSERT_TRUE(upper);
        // The page has read the output and its range.
        ASSERT_EQ(Wait([&] {
                      return !current->findChild<QLineEdit*>()->text().isEmpty() &&
                             upper->isEnabled() && !upper->WaitingForData();
                  }),
                  hv::forms::WaitResult::Done);
        // The Advanced frame with its two buttons.
        page->findChild<QPushButton*>("cmd_AoutAdvanced1")->click();
        Wait([] { return false; }, std::chrono::seconds(1));
        page->grab().save(
            QString::fromStdString((root / (std::string(t.name) + "-output.png")).string()));

        for (auto* label : tab->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(page) || label->objectName() == "lbl_Units") continue;
            EXPECT_FALSE(RegisterName(label->text()))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
        for (auto* box : tab->findChildren<hv::widgetpack::ctx_GDXTextBox*>()) {
            if (!box->isVisibleTo(page)) continue;
            const QString field = box->objectName();
            auto* caption = box->property("FieldLabel").value<QObject*>();
            const QString text = !caption ? QString()
                                 : qobject_cast<QLabel*>(caption)
                                     ? qobject_cast<QLabel*>(caption)->text()
                                     : caption->property("LabelCaption").toString();
            EXPECT_FALSE(text.trimmed().isEmpty()) << field.toStdString() << " has no caption";
            EXPECT_FALSE(RegisterName(text)) << field.toStdString() << ": " << text.toStdString();
            if (box->UnitType() != 0) {
                auto* unit = box->findChild<QLabel*>("lbl_Units");
                EXPECT_TRUE(unit && unit->isVisibleTo(page) && !unit->text().isEmpty())
                    << field.toStdString() << " has no unit";
            }
        }
        // The device's own currents and limits, each at its own end and in its unit.
        const auto shown = [&](const char* field) {
            auto* box = page->findChild<hv::widgetpack::ctx_GDXTextBox*>(field);
            if (!box) return std::string("(no ") + field + ")";
            auto* unit = box->findChild<QLabel*>("lbl_Units");
            return box->findChild<QLineEdit*>()->text().toStdString() + " " +
                   (unit && unit->isVisibleTo(page) ? unit->text().toStdString() : "");
        };
        EXPECT_EQ(shown("ctx_txtAO1HighSatCurrent"), "20.50 mA");
        EXPECT_EQ(shown("ctx_txtAO1LowSatCurrent"), "3.80 mA");
        EXPECT_EQ(shown("ctx_txtAO1USL"), "20.000 m");
        EXPECT_EQ(shown("ctx_txtAO1LSL"), "0.000 m");
        // Never trimmed by a user: the hours since the factory did.
        const std::string elapsed = shown("ctx_txtAO1ElapsedTime");
        EXPECT_TRUE(QRegularExpression("^2143[6-9] \\S+$")
                        .match(QString::fromStdString(elapsed))
                        .hasMatch())
            << elapsed;
        const auto label = [&](const char* name) {
            auto* l = page->findChild<QLabel*>(name);
            return l ? l->text().toStdString() : std::string("(none)");
        };
        EXPECT_EQ(label("lbl_HighSatLimitAO1"), "21.75 mA");
        EXPECT_EQ(label("lbl_LowSatLimitAO1"), "3.60 mA");
        // No bare, empty entry on the tab: every box a user sees is a device's value.
        for (auto* edit : tab->findChildren<QLineEdit*>()) {
            if (!edit->isVisibleTo(page) || edit->width() == 0) continue;
            if (qobject_cast<hv::widgetpack::ctx_GDXTextBox*>(edit->parentWidget())) continue;
            ADD_FAILURE() << edit->objectName().toStdString() << " is an empty box";
        }
        // The factory alarm currents under a caption of their own.
        auto* currents = page->findChild<QLabel*>("lbl_AO1AlarmCurrents");
        EXPECT_TRUE(currents && currents->isVisibleTo(page) && !currents->text().isEmpty());
        for (const char* button : {"cmd_AO1LoopTest", "cmd_CalibrateDAC1"}) {
            auto* b = page->findChild<QPushButton*>(button);
            EXPECT_TRUE(b && b->isVisibleTo(page)) << button;
        }
        page->close();
        ASSERT_EQ(Wait([&] { return !window->OutputPage(); }), hv::forms::WaitResult::Done);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The Vorn Tank3's Output page with Advanced open, in a main window of the screen's size: the
// page stays within the main window's child area with its buttons in view, the tab scrolls to
// the frame, and the rows keep the spacing they have with the frame closed.
TEST_F(RoadOutput, TheOutputWithAdvancedOpenStaysWithinTheChildArea) {
    // The offscreen screen holds a main window narrower than a page's own width.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "judged on a screen of X";
    const Transmitter& t = kLine[0];
    Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartAtPageSize();
    ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
    Menu("Mnu_Output");
    auto* page = qobject_cast<gdx::pages::DevicePage*>(window->OutputPage());
    ASSERT_TRUE(page);
    page->SelectTab(1);
    auto* upper = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtAO1UpperRange");
    auto* lower = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtAO1LowerRange");
    ASSERT_TRUE(upper && lower);
    ASSERT_EQ(Wait([&] { return upper->isEnabled() && !upper->WaitingForData(); }),
              hv::forms::WaitResult::Done);
    const auto gap = [&] {
        return std::abs(upper->mapTo(page, QPoint(0, 0)).y() -
                        lower->mapTo(page, QPoint(0, 0)).y());
    };
    // With the frame closed the page stands as tall as its rows: nothing to scroll.
    QWidget* column = upper->parentWidget();
    while (column && !qobject_cast<QScrollArea*>(column)) column = column->parentWidget();
    ASSERT_TRUE(column);
    QScrollBar* rowsBar = qobject_cast<QScrollArea*>(column)->verticalScrollBar();
    EXPECT_EQ(Wait([&] { return rowsBar->maximum() == 0; }, std::chrono::seconds(10)),
              hv::forms::WaitResult::Done)
        << "the closed rows scroll by " << rowsBar->maximum();
    const int closedGap = gap();
    EXPECT_GE(upper->height(), upper->sizeHint().height()) << "rows squeezed";
    auto* sub = qobject_cast<QWidget*>(page->parentWidget());
    ASSERT_TRUE(sub);
    const int closedWidth = sub->width();
    page->findChild<QPushButton*>("cmd_AoutAdvanced1")->click();
    QWidget* area = window->MdiArea()->viewport();
    const auto inside = [&](const QWidget* w) {
        return w->isVisible() &&
               area->rect().contains(QRect(w->mapTo(area, QPoint(0, 0)), w->size()));
    };
    auto* loop = page->findChild<QPushButton*>("cmd_AO1LoopTest");
    ASSERT_TRUE(loop);
    // Once the page has handled the frame's layout request: its size holds still.
    QSize last;
    int still = 0;
    const auto settled = [&] {
        still = sub->size() == last ? still + 1 : 0;
        last = sub->size();
        return still >= 40;
    };
    EXPECT_EQ(Wait([&] { return settled() && inside(sub) && gap() == closedGap; },
                   std::chrono::seconds(10)),
              hv::forms::WaitResult::Done)
        << "main " << window->width() << "x" << window->height() << " window " << sub->width()
        << "x" << sub->height() << " at " << sub->x() << "," << sub->y() << " in " << area->width()
        << "x" << area->height();
    // Once fitted the page holds still: its fit does not ask for the next one.
    struct Watch : QObject {
        int laidOut = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            laidOut += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } watch;
    auto* tabs = page->findChild<QTabWidget*>();
    tabs->installEventFilter(&watch);
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    tabs->removeEventFilter(&watch);
    EXPECT_LT(watch.laidOut, 5) << "the tabs laid out " << watch.laidOut << " times in 20 rounds";
    for (const char* b : {"cmd_Read", "cmd_Store", "cmd_Close", "cmd_Help"})
        EXPECT_TRUE(inside(page->findChild<QPushButton*>(b))) << b;
    EXPECT_EQ(gap(), closedGap);
    EXPECT_EQ(sub->width(), closedWidth) << "the page grew wider";
    // The frame's buttons are reached by the tab's scroll.
    qobject_cast<QScrollArea*>(column)->ensureWidgetVisible(loop);
    EXPECT_EQ(Wait([&] { return inside(loop); }, std::chrono::seconds(5)),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The alarm mode's picture beside its list, on each device's first output tab with Advanced
// closed: drawn whole, in its own proportions, within the tab's width, not pressed to a sliver
// by the list beside it.
TEST_F(RoadOutput, TheAlarmModePictureStandsWholeBesideItsList) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    for (const Transmitter& t : kLine) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
        Menu("Mnu_Output");
        auto* page = qobject_cast<gdx::pages::DevicePage*>(window->OutputPage());
        ASSERT_TRUE(page);
        page->SelectTab(1);
        auto* picture = page->findChild<QLabel*>("pic_AnalogOut1");
        auto* upper = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtAO1UpperRange");
        ASSERT_TRUE(picture && upper);
        // The page has read the output: the picture is the mode the device holds.
        ASSERT_EQ(Wait([&] { return upper->isEnabled() && !upper->WaitingForData(); }),
                  hv::forms::WaitResult::Done);
        QSize last;
        int still = 0;
        const auto settled = [&] {
            still = picture->size() == last ? still + 1 : 0;
            last = picture->size();
            return still >= 40;
        };
        ASSERT_EQ(Wait([&] {
                      return !picture->pixmap().isNull() &&
                             !gdx::ReadAttributes(picture).picture.isEmpty() && settled();
                  }),
                  hv::forms::WaitResult::Done);
        const QSize drawn = picture->pixmap().deviceIndependentSize().toSize();
        const QRect shown = picture->contentsRect();
        EXPECT_TRUE(picture->isVisible());
        EXPECT_GE(shown.width(), drawn.width())
            << "shown " << shown.width() << "x" << shown.height() << " of " << drawn.width() << "x"
            << drawn.height();
        EXPECT_GE(shown.height(), drawn.height());
        // The drawings are 200 by 180.
        EXPECT_NEAR(drawn.width() * 180.0 / drawn.height(), 200.0, 3.0);
        // Whole within the tab's view, with nothing to scroll sideways to.
        QWidget* view = picture->parentWidget();
        while (view && !qobject_cast<QScrollArea*>(view)) view = view->parentWidget();
        ASSERT_TRUE(view);
        auto* rows = qobject_cast<QScrollArea*>(view);
        QWidget* port = rows->viewport();
        EXPECT_TRUE(
            port->rect().contains(QRect(picture->mapTo(port, shown.topLeft()), shown.size())));
        EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0);
        page->close();
        ASSERT_EQ(Wait([&] { return !window->OutputPage(); }), hv::forms::WaitResult::Done);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The wizard configures the analog outputs at polling address 0 only: a Kelt there.
class RoadWizardOutput : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        struct Row {
            const char *type, *address, *unit, *file;
        };
        static constexpr Row kKelt[] = {{"klt", "0", "662318", "klt2D0.ini"}};
        return HartLine(shared, kKelt);
    }
};

// The wizard's analog output step shows the output's sensor limits as the device reports them,
// each with its unit, and no empty stand-in box beside them.
TEST_F(RoadWizardOutput, TheAnalogOutputStepShowsTheDevicesSensorLimitsWithUnits) {
    Cfg("Tank4", "HART", "0", "klt", "662318", "2D0");
    std::string usl, lsl, alarms;
    bool apart = false;
    std::vector<std::string> empty, boxes;
    bool reached = false;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || reached) return;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m == wizard) return;
            const std::string text = gdx::AnswerUnattended(m).toStdString();
            // Only what the output step says counts here.
            if (reached) boxes.push_back(text);
        });
        const gdx::pages::WizardAnalogOut& ao = wizard->AO[0];
        QWidget* frame = wizard->fm_Frame[std::size_t(gdx::pages::kFrAnalogOut1)];
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        ASSERT_TRUE(next);
        for (int step = 0; step < 16 && !frame->isVisible() && next->isVisible(); ++step) {
            const QString was = wizard->windowTitle();
            next->click();
            // A step may store before it moves on.
            Wait([&] { return wizard->windowTitle() != was; }, std::chrono::seconds(10));
        }
        ASSERT_TRUE(frame->isVisible()) << wizard->windowTitle().toStdString();
        reached = true;
        Wait([&] { return !ao.txtUSL->ShownText().isEmpty(); });
        const auto shown = [&](hv::widgetpack::ctx_GDXTextBox* box) {
            auto* unit = box->findChild<QLabel*>("lbl_Units");
            return (box->isVisibleTo(wizard) ? box->ShownText().toStdString() : "(hidden)") + " " +
                   (unit && unit->isVisibleTo(wizard) ? unit->text().toStdString() : "");
        };
        usl = shown(ao.txtUSL);
        lsl = shown(ao.txtLSL);
        for (auto* edit : frame->findChildren<QLineEdit*>()) {
            if (!edit->isVisibleTo(wizard) || edit->width() == 0) continue;
            if (qobject_cast<hv::widgetpack::ctx_GDXTextBox*>(edit->parentWidget())) continue;
            empty.push_back(edit->objectName().toStdString());
        }
        // The factory alarm currents on the alarm picture, apart from each other.
        alarms = ao.lbl_HighAlarmLimit->text().toStdString() + " " +
                 ao.lbl_LowAlarmLimit->text().toStdString();
        apart = !ao.lbl_HighAlarmLimit->geometry().intersects(ao.lbl_LowAlarmLimit->geometry());
        wizard->grab().save(QString::fromStdString((root / "wizard-ao1.png").string()));
        wizard->findChild<QPushButton*>("cmd_Cancel")->click();
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank4")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    ASSERT_TRUE(reached);
    EXPECT_EQ(usl, "20.000 m");
    EXPECT_EQ(lsl, "0.000 m");
    EXPECT_EQ(alarms, "21.75 mA 3.60 mA");
    EXPECT_TRUE(apart);
    EXPECT_EQ(empty, std::vector<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// The wizard's analog output step on the Ysolde, whose range registers are those of the chosen
// source: each end's entry stands on its label's line, at its right, in the column of the
// lists, and the label marks no register as missing (it names none).
TEST_F(Road, TheWizardsOutputRangeEntriesStandBesideTheirLabels) {
    struct End {
        std::string label;
        int top = -1, bottom = -1, right = -1;       // the label's
        int boxTop = -1, boxBottom = -1, left = -1;  // the shown entry's
        int column = -1;                             // where the step's lists start
        bool marked = true;                          // the label marks a register as not found
        QString caption = {};
    };
    std::vector<End> ends;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || !ends.empty()) return;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) gdx::AnswerUnattended(m);
        });
        QWidget* frame = wizard->fm_Frame[std::size_t(gdx::pages::kFrAnalogOut1)];
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        for (int step = 0; step < 16 && !frame->isVisible() && next->isVisible(); ++step) {
            const QString was = wizard->windowTitle();
            next->click();
            Wait([&] { return wizard->windowTitle() != was; }, std::chrono::seconds(10));
        }
        ASSERT_TRUE(frame->isVisible()) << wizard->windowTitle().toStdString();
        const gdx::pages::WizardAnalogOut& ao = wizard->AO[0];
        const auto shownOf = [&](const auto& boxes) -> QWidget* {
            for (QWidget* b : boxes)
                if (b->isVisibleTo(wizard)) return b;
            return nullptr;
        };
        Wait([&] { return shownOf(ao.txtURVs) && shownOf(ao.txtLRVs); });
        wizard->grab().save(QString::fromStdString((root / "wizard-ao1-ysl.png").string()));
        for (const auto& [label, box] :
             {std::pair<QWidget*, QWidget*>{ao.lblUpperRange, shownOf(ao.txtURVs)},
              std::pair<QWidget*, QWidget*>{ao.lblLowerRange, shownOf(ao.txtLRVs)}}) {
            End e{.label = label->objectName().toStdString()};
            e.column = ao.cboOutputSource->mapTo(wizard, QPoint()).x();
            if (auto* l = qobject_cast<hv::widgetpack::ctx_GDXLabel*>(label)) {
                e.marked = l->DeviceTagNotFound();
                e.caption = l->LabelCaption();
            }
            const QRect l(label->mapTo(wizard, QPoint()), label->size());
            e.top = l.top();
            e.bottom = l.bottom();
            e.right = l.right();
            if (box) {
                const QRect b(box->mapTo(wizard, QPoint()), box->size());
                e.boxTop = b.top();
                e.boxBottom = b.bottom();
                e.left = b.left();
            }
            ends.push_back(e);
        }
        wizard->findChild<QPushButton*>("cmd_Cancel")->click();
    });
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    ASSERT_EQ(ends.size(), 2u);
    // In the Output page's words, which say which end is 20 mA.
    EXPECT_EQ(ends[0].caption, gdx::AppQ("APPID_FRMOUTPUT_LBLAOUTUPPERRANGE"));
    EXPECT_EQ(ends[1].caption, gdx::AppQ("APPID_FRMOUTPUT_LBLAOUTLOWERRANGE"));
    for (const End& e : ends) {
        EXPECT_TRUE(e.boxTop <= e.bottom && e.boxBottom >= e.top)
            << e.label << ": label " << e.top << "-" << e.bottom << ", entry " << e.boxTop << "-"
            << e.boxBottom;
        EXPECT_GT(e.left, e.right) << e.label;
        EXPECT_EQ(e.left, e.column) << e.label;
        EXPECT_FALSE(e.marked) << e.label << " names no register";
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A transmitter that stopped answering after the connect: its Tank page shows no value it
// never read (no "0.000 m", no first antenna of the list), only the failure.
TEST_F(Road, APageOfADeviceThatHasGoneShowsNoValueItNeverRead) {
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    ASSERT_EQ(hart->Command("fault silent"), "ok\n");
    Menu("Mnu_Tank");
    auto* page = qobject_cast<gdx::pages::DevicePage*>(window->TankPage());
    ASSERT_TRUE(page);
    auto* holdOff = page->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtHoldOffDistance");
    auto* antenna = page->findChild<hv::widgetpack::ctx_GDXComboBox*>("ctx_cboAntennaType");
    ASSERT_TRUE(holdOff && antenna);
    ASSERT_EQ(Wait([&] { return holdOff->CFail() && antenna->CFail(); }),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(holdOff->findChild<QLineEdit*>()->text().toStdString(), "");
    EXPECT_EQ(antenna->findChild<QComboBox*>()->currentText().toStdString(), "");
    // Shown so, not changed by the user: nothing to store.
    EXPECT_FALSE(holdOff->DataModified() || antenna->DataModified());

    // Back again: a Read shows the device's values.
    ASSERT_EQ(hart->Command("fault none"), "ok\n");
    page->cmd_Read->click();
    EXPECT_EQ(Wait([&] {
                  return !holdOff->CFail() && !holdOff->findChild<QLineEdit*>()->text().isEmpty() &&
                         !antenna->findChild<QComboBox*>()->currentText().isEmpty();
              }),
              hv::forms::WaitResult::Done);
}

}  // namespace
