// The words of the tank page and the configuration wizard on the staged root: each tab and
// step is captioned and explained by what it holds, and a refused entry says why.
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <map>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/pages/tank/volume.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

void Picture(QWidget* w, const QString& name) {
    w->grab().save(QString::fromStdString((hv::testing::Root() / name.toStdString()).string()));
}

void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
    QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
    e->selectAll();
    QTest::keyClicks(e, text);
    c->s_ForceOutputValueUpdate();
}

// The marks of a drawing stand beside it at their heights, whole, and none covers a line of it.
void ExpectMarksBesideTheDrawing(QLabel* box, const std::string& view) {
    SCOPED_TRACE(box->objectName().toStdString() + " " + view);
    ASSERT_FALSE(box->pixmap().isNull());
    // Where the drawing's file stands in what the box shows.
    const QSize file =
        QPixmap(QString::fromStdString((hv::testing::Root() / "bin" / "images").string()) + "/" +
                gdx::ReadAttributes(box).picture)
            .size();
    ASSERT_FALSE(file.isEmpty());
    const QRect drawing(box->contentsRect().left() + box->pixmap().width() - file.width(),
                        box->contentsRect().top(), file.width(), file.height());
    int shown = 0;
    for (QLabel* mark : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!mark->isVisibleTo(box)) continue;
        ++shown;
        SCOPED_TRACE(mark->text().toStdString());
        EXPECT_FALSE(mark->text().isEmpty());
        EXPECT_GE(mark->width(), mark->sizeHint().width());
        EXPECT_GE(mark->x(), 0);
        EXPECT_FALSE(mark->geometry().intersects(drawing));
        EXPECT_LE(mark->geometry().bottom(), drawing.bottom());
    }
    EXPECT_GT(shown, 0);
}

class RoadTank : public Road {
protected:
    void OpenTank() {
        StartGdx();
        window->resize(1280, 800);
        ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
        Menu("Mnu_Tank");
        tank = qobject_cast<gdx::pages::frm_Tank*>(window->TankPage());
        ASSERT_TRUE(tank);
    }
    // The caption of the tab that holds w.
    QString TabOf(QWidget* w) const {
        for (int i = 0; i < tank->tab_Form->count(); ++i)
            if (tank->tab_Form->widget(i)->isAncestorOf(w)) return tank->tab_Form->tabText(i);
        return "(no tab)";
    }
    QPointer<gdx::pages::frm_Tank> tank;
};

TEST_F(RoadTank, EachTabIsCaptionedByWhatItHolds) {
    ASSERT_NO_FATAL_FAILURE(OpenTank());
    EXPECT_EQ(TabOf(tank->ctx_cboAntennaType), "Antenna");
    EXPECT_EQ(TabOf(tank->ctx_txtTankHeight), "Geometry");
    EXPECT_EQ(TabOf(tank->ctx_chkFoam), "Environment");
    EXPECT_EQ(TabOf(tank->fm_Volume), "Volume");
    EXPECT_EQ(tank->fm_Volume->fm_InterpolationMethod->title(), "Interpolation Method");
    for (int i = 0; i < 4; ++i) {
        tank->tab_Form->setCurrentIndex(i);
        Picture(tank, QString("tank-%1.png").arg(i));
    }
}

// The marks of the antenna and tank drawings stand beside the drawing at their heights, whole,
// and none covers a line of it, in the geometry's Basic and Advanced views alike.
TEST_F(RoadTank, TheDrawingsMarksStandBesideTheDrawing) {
    ASSERT_NO_FATAL_FAILURE(OpenTank());
    tank->tab_Form->setCurrentIndex(0);
    ASSERT_EQ(Wait([&] { return tank->Group(0).DataReceived; }), hv::forms::WaitResult::Done);
    ExpectMarksBesideTheDrawing(tank->pic_Antenna, "");
    tank->tab_Form->setCurrentIndex(1);
    ASSERT_EQ(Wait([&] { return tank->Group(1).DataReceived; }), hv::forms::WaitResult::Done);
    for (const char* view : {"first", "other"}) {
        ExpectMarksBesideTheDrawing(tank->pic_TankGeometry, view);
        Picture(tank, QString("tank-marks-%1.png").arg(view));
        tank->cmd_GeomAdvanced->click();
    }
}

// Letters or a value beyond the register's limits: the box says why in one sentence with both
// limits and the unit, and Store names the entry it refused while it stores the others.
TEST_F(RoadTank, ARefusedEntrySaysWhyAndStoreNamesIt) {
    ASSERT_NO_FATAL_FAILURE(OpenTank());
    struct Case {
        int tab;
        hv::widgetpack::ctx_GDXTextBox* box;
        const char* typed;
        const char* name;  // as its label shows it
        bool number;       // a number outside the limits, not text that is no number
    };
    for (const Case& c :
         {Case{1, tank->ctx_txtTankHeight, "abc", "Tank height", false},
          Case{1, tank->ctx_txtTankHeight, "250", "Tank height", true},
          Case{0, tank->ctx_txtHoldOffDistance, "999", "Hold-off distance", true}}) {
        SCOPED_TRACE(c.typed);
        tank->tab_Form->setCurrentIndex(c.tab);
        ASSERT_EQ(Wait([&] { return tank->Group(c.tab).DataReceived; }),
                  hv::forms::WaitResult::Done);
        const std::size_t before = Boxes().size();
        const QString held = c.box->findChild<QLineEdit*>("txt_TextBox")->text();
        Type(c.box, c.typed);
        ASSERT_TRUE(c.box->property("InvalidEntry").toBool());
        const QString why = c.box->findChild<QLineEdit*>("txt_TextBox")->toolTip();
        // Text that is no number is told so, as typed, with the numbers the box takes.
        if (c.number) {
            EXPECT_TRUE(why.startsWith("Invalid entry; the value must be between "))
                << why.toStdString();
            EXPECT_TRUE(why.contains(QRegularExpression(" m and [0-9.]+ m$"))) << why.toStdString();
        } else {
            EXPECT_TRUE(why.startsWith(QString("Invalid entry: \"%1\" is not a number; enter a "
                                               "number between ")
                                           .arg(c.typed)))
                << why.toStdString();
            EXPECT_TRUE(why.contains(QRegularExpression(" m and [0-9.]+ m\\.$")))
                << why.toStdString();
        }
        tank->cmd_Store_Click();
        const std::vector<std::string> boxes = Boxes();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_NE(boxes.back().find("were not stored"), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find(c.name), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find(why.toStdString()), std::string::npos) << boxes.back();
        Type(c.box, held);
        EXPECT_FALSE(c.box->property("DataModified").toBool());
    }
}

// Each step of the wizard explains its own step: the antenna step speaks of the antenna, the
// geometry step of the tank height, and so on; the drawings' marks stand beside them. The finish
// step's areas are further pages, each with a picture of its own subject: no row of alike marks
// that reads as steps done.
TEST_F(Road, TheWizardsHelpTextsSpeakOfTheirOwnStep) {
    std::map<int, QString> help;
    std::map<int, int> room;  // a step's help text's height beyond what its lines need
    std::vector<int> pictureLefts;
    std::vector<QImage> subjects;  // each picture without its lowest quarter (a caption's place)
    int drawn = 0, drawings = 0;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || !help.empty()) return;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) gdx::AnswerUnattended(m);
        });
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        for (int step = 0; step < 16; ++step) {
            help[wizard->CurrentFrame()] = wizard->lbl_Help->text();
            // The text stands right above its frame, not amid room the tallest step needs.
            const QLabel* h = wizard->lbl_Help;
            room[wizard->CurrentFrame()] = h->height() - h->heightForWidth(h->width());
            for (QLabel* p : {wizard->pic_Antenna, wizard->pic_TankGeometry})
                if (p->isVisibleTo(wizard)) {
                    ExpectMarksBesideTheDrawing(p, "step " + std::to_string(step));
                    ++drawings;
                }
            Picture(wizard, QString("wizard-%1.png").arg(wizard->CurrentFrame()));
            if (!next->isVisible()) {
                // The finish step's areas: each picture drawn, all in one column.
                for (QLabel* p : wizard->img_Finish) {
                    pictureLefts.push_back(p->mapTo(wizard, QPoint()).x());
                    drawn += !p->pixmap().isNull();
                    const QImage i = p->pixmap().toImage();
                    subjects.push_back(i.copy(0, 0, i.width(), i.height() * 3 / 4));
                }
                break;
            }
            next->click();
        }
    });
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    const std::map<int, const char*> words{
        {2, "antenna"}, {4, "tank height"},     {6, "process conditions"},
        {8, "volume"},  {9, "analog output 1"}, {11, "units"},
        {12, "Finish"}};
    for (const auto& [frame, word] : words) {
        ASSERT_TRUE(help.count(frame)) << frame;
        EXPECT_TRUE(help[frame].contains(word)) << frame << ": " << help[frame].toStdString();
    }
    for (const auto& [frame, extra] : room) EXPECT_LE(extra, 20) << "step frame " << frame;
    EXPECT_EQ(drawings, 2);  // the antenna's and the tank's
    ASSERT_EQ(pictureLefts.size(), 5u);
    EXPECT_EQ(drawn, 5);
    EXPECT_EQ(std::count(pictureLefts.begin(), pictureLefts.end(), pictureLefts[0]), 5)
        << testing::PrintToString(pictureLefts);
    for (std::size_t i = 0; i < subjects.size(); ++i)
        for (std::size_t j = i + 1; j < subjects.size(); ++j)
            EXPECT_NE(subjects[i], subjects[j]) << "areas " << i << " and " << j << " look alike";
}

// A device that answers with another identity than the list's: the question names each field
// that differs, with both values.
TEST_F(Road, AnIdentityMismatchNamesWhatDiffers) {
    Cfg("Tank1", "HART", "0", "ysl", "662399");
    StartGdx();
    EXPECT_FALSE(Connect("Tank1"));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Unit ID: 662399 in the list, 662316 found"), std::string::npos)
        << boxes.back();
    EXPECT_EQ(boxes.back().find("Version:"), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("Do you want to search for the device?"), std::string::npos);
}

// A unit beside a box is said once: the caption before the box does not repeat it.
TEST_F(Road, CommunicationSettingsSayEachUnitOnce) {
    std::vector<std::pair<QString, QString>> rows;
    StartGdx([&](QWidget* w) {
        if (w->objectName() != "Frm_CommSettings" || !rows.empty()) return;
        for (const auto& [caption, unit] : {std::pair{"Lbl_hResponseTimeout", "Lbl_hTimeoutUnit"},
                                            std::pair{"Lbl_mbTimeout", "Lbl_mbTimeoutUnit"}})
            rows.emplace_back(w->findChild<QLabel*>(caption)->text(),
                              w->findChild<QLabel*>(unit)->text());
        QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    });
    Menu("Mnu_CommPref");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [caption, unit] : rows) {
        EXPECT_EQ(unit, "ms");
        EXPECT_FALSE(caption.contains(unit)) << caption.toStdString();
    }
}

// With its preference on, a connect opens the Getting Started window; off, it does not.
TEST_F(Road, GettingStartedOpensAfterAConnectWhenItsPreferenceIsOn) {
    StartGdx();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(on);
        ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
        QWidget* steps = nullptr;
        Wait(
            [&] {
                steps = window->findChild<QWidget*>("Frm_StartupConnect");
                return steps && steps->isVisible();
            },
            std::chrono::seconds(on ? 30 : 2));
        EXPECT_EQ(steps != nullptr && steps->isVisible(), on);
        if (steps) steps->parentWidget()->close();
        Menu("Mnu_DisconnectDevice");
        ASSERT_EQ(Wait([&] { return !window->findChild<QWidget*>("Frm_StartupConnect"); }),
                  hv::forms::WaitResult::Done);
    }
}

// Feet chosen on the wizard's Units step: with the matching of display units on, the later
// steps and, after Finish, the program show feet.
TEST_F(Road, FeetChosenInTheWizardAreShownOnItsLaterStepsAndAfterFinish) {
    int heightUnit = -1;
    QStringList unitNames;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard || heightUnit != -1) return;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) gdx::AnswerUnattended(m);
        });
        heightUnit = -2;
        auto* next = wizard->findChild<QPushButton*>("cmd_Next");
        for (int step = 0; step < 16 && next->isVisible(); ++step) {
            if (wizard->CurrentFrame() == 11) {
                for (QComboBox* list : {wizard->ctx_cboLength->findChild<QComboBox*>(),
                                        wizard->ctx_cboVolume->findChild<QComboBox*>()})
                    for (int i = 0; i < list->count(); ++i) unitNames << list->itemText(i);
                wizard->ctx_cboLength->setProperty("ModifiedValue", 44);  // ft
            }
            if (wizard->CurrentFrame() == 4)
                heightUnit = wizard->ctx_txtTankHeight->property("OutputUnit").toInt();
            next->click();
        }
        wizard->findChild<QPushButton*>("cmd_Finish")->click();
    });
    gdx::Ctx().o_AppSettings->AutoMatchUnits(true);
    gdx::Ctx().o_AppSettings->LengthUnit(1);
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    // The units read as words, all alike.
    for (const char* name : {"metres", "centimetres", "inches", "feet", "cubic metres", "litres"})
        EXPECT_TRUE(unitNames.contains(name)) << name << ": " << unitNames.join(", ").toStdString();
    EXPECT_EQ(heightUnit, 6);
    EXPECT_EQ(gdx::Ctx().o_AppSettings->LengthUnit(), 6);
}

// The arrow keys of a page's tab bar walk the tabs it shows, never one the device lacks.
TEST_F(Road, TheArrowKeysOfAPagesTabsSkipTheHiddenOnes) {
    StartGdx();
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    for (const char* command : {"Mnu_Advanced", "Mnu_Tank", "Mnu_TankDisplay"}) {
        SCOPED_TRACE(command);
        Menu(command);
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget());
        auto* tabs = sub->widget()->findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        int hidden = 0;
        for (int i = 0; i < tabs->count(); ++i) hidden += !tabs->isTabVisible(i);
        for (const int key : {Qt::Key_Right, Qt::Key_Left})
            for (int i = 0; i < tabs->count(); ++i) {
                QTest::keyClick(tabs->tabBar(), Qt::Key(key));
                EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << tabs->currentIndex();
            }
        if (std::string(command) == "Mnu_Tank") {
            EXPECT_GT(hidden, 0);
        }
        sub->close();
        Wait([&] { return window->MdiArea()->subWindowList().empty(); });
    }
}

// The Advanced page of the transmitter in the demonstration's window: whichever tab the user
// clicks, every tab stays in sight with its whole caption, on two lines where one is too
// narrow (the tab tall enough for both), and that caption on one line as its tooltip.
TEST_F(Road, EveryTabOfTheAdvancedPageStaysInSightWhicheverIsClicked) {
    StartGdx();
    window->resize(1280, 1024);
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_Advanced");
    auto* p = qobject_cast<gdx::pages::DevicePage*>(window->AdvancedPage());
    ASSERT_TRUE(p);
    QTabBar* bar = p->tab_Form->tabBar();
    std::vector<int> shown;
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) shown.push_back(i);
    ASSERT_GT(shown.size(), 4u);
    for (int clicked : shown) {
        SCOPED_TRACE(clicked);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(clicked).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(p->tab_Form->currentIndex(), clicked);
        for (int i : shown) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
            const QString text = bar->tabText(i);
            for (const QString& line : text.split('\n'))
                EXPECT_LT(bar->fontMetrics().horizontalAdvance(gdx::WithoutAccelerator(line)),
                          bar->tabRect(i).width())
                    << text.toStdString();
            EXPECT_EQ(bar->tabToolTip(i), gdx::WithoutAccelerator(text).replace('\n', ' '));
            // Every line of the caption inside its tab, descenders too.
            EXPECT_GE(bar->tabRect(i).height(),
                      bar->fontMetrics().size(Qt::TextShowMnemonic, text).height() + 6)
                << text.toStdString();
        }
    }
}

}  // namespace
