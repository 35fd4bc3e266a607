// What a user sees of gdx's windows on the staged root: each window shows what it is for,
// in the room it has.
#include <map>

#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/shell/about.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// A picture of the window beside the test's root, to look at when a case fails.
void Picture(QWidget* w, const char* name) {
    w->grab().save(QString::fromStdString((hv::testing::Root() / name).string()));
}

QWidget* ActiveChild(gdx::Mdi_GDX* window) {
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

// Every window's title bar shows the program's own icon, not the toolkit's: the main window
// and the child windows a connect and a page open.
TEST_F(Road, EveryWindowShowsTheProgramsIcon) {
    StartGdx();
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_Advanced");
    const QImage own = gdx::ProgramIcon().pixmap(16).toImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(window->windowIcon().pixmap(16).toImage(), own);
    const auto subs = window->MdiArea()->subWindowList();
    ASSERT_FALSE(subs.empty());
    for (QMdiSubWindow* sub : subs) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), own);
    }
}

// The About box names the installed description package's version.
TEST_F(Road, AboutBoxNamesTheDescriptionPackagesVersion) {
    QString shown;
    StartGdx([&](QWidget* w) {
        auto* about = qobject_cast<gdx::Frm_About*>(w);
        if (!about) return;
        shown = about->findChild<QLabel*>("Lbl_IniVersion")->text();
        Picture(about, "about.png");
    });
    EXPECT_NE(Ctx().o_AppSettings->VersionIniFilePackage(), "Unknown version");
    Menu("Mnu_AboutGDX");
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains("Unknown")) << shown.toStdString();
}

// A transmitter without interface fields: the device display ends beside its tank picture,
// with no empty column kept for fields it never shows; its buttons stay inside.
TEST_F(Road, DeviceDisplayOfATransmitterWithoutInterfaceFieldsHasNoEmptyColumn) {
    StartGdx();
    // The display alone: the Getting Started window a connect opens has a test of its own.
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_TankDisplay");
    auto* display = qobject_cast<gdx::pages::frm_TankDisp*>(ActiveChild(window));
    ASSERT_TRUE(display) << (ActiveChild(window) ? ActiveChild(window)->objectName().toStdString()
                                                 : "none")
                         << testing::PrintToString(Boxes());
    Picture(display->parentWidget(), "display.png");
    const int tankRight =
        display->ctl_Tank1->mapTo(display, QPoint(display->ctl_Tank1->width(), 0)).x();
    // The window is as wide as its widest tab needs: the level tab's tank or the frames of
    // the device's two outputs, side by side.
    const auto* output2 = display->findChild<QWidget*>("fm_AnalogOutput2");
    ASSERT_TRUE(output2);
    const int outputsRight = output2->mapTo(display, QPoint(output2->width(), 0)).x();
    EXPECT_LT(display->width() - std::max(tankRight, outputsRight), 80)
        << display->width() << " " << tankRight << " " << outputsRight;
    for (const char* b : {"cmd_Close", "cmd_Help"}) {
        auto* button = display->findChild<QPushButton*>(b);
        EXPECT_LE(button->geometry().right(), display->width()) << b;
        EXPECT_GE(button->x(), tankRight / 2) << b;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The device display's temperature tab of a gauge with sensors: every caption stands clear
// of every value box, and no empty frame stands where a drawing would be.
TEST_F(Road, TheTemperatureTabsCaptionsStandClearOfTheirValues) {
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_TankDisplay");
    auto* display = qobject_cast<gdx::pages::frm_TankDisp*>(ActiveChild(window));
    ASSERT_TRUE(display);
    display->tab_DeviceDisplay->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QWidget* tab = display->tab_DeviceDisplay->widget(1);
    Picture(display->parentWidget(), "temperature.png");
    const auto at = [tab](QWidget* w) { return QRect(w->mapTo(tab, QPoint()), w->size()); };
    int captions = 0;
    for (QLabel* label : tab->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(tab)) continue;
        SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
        EXPECT_FALSE(label->text().isEmpty() && label->pixmap().isNull() &&
                     label->frameShape() != QFrame::NoFrame);
        if (label->text().isEmpty()) continue;
        ++captions;
        // The caption's text, not the room its label was given.
        const QRect text(at(label).topLeft(),
                         QSize(label->fontMetrics().horizontalAdvance(label->text()),
                               label->fontMetrics().height()));
        for (QLineEdit* value : tab->findChildren<QLineEdit*>()) {
            if (!value->isVisibleTo(tab)) continue;
            EXPECT_FALSE(text.intersects(at(value)))
                << value->parentWidget()->objectName().toStdString();
        }
    }
    EXPECT_GT(captions, 6);
}

// The configuration wizard on a transmitter: its title is whole, and its status pictures
// show the device's state rather than a register the description lacks.
TEST_F(Road, ConfigurationWizardShowsItsWholeTitleAndTheDevicesStatus) {
    QString title;
    int width = 0, needed = 0;
    std::map<std::string, bool> notFound;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard) return;
        Picture(wizard, "wizard.png");
        title = wizard->windowTitle();
        width = wizard->width();
        QFont bold = wizard->font();
        bold.setBold(true);
        // Beside the title a window manager draws the icon and three buttons.
        needed = QFontMetrics(bold).horizontalAdvance(title) + 130;
        for (const char* n : {"ctx_imgDeviceStatus", "ctx_imgDeviceError", "ctx_imgDeviceWarn"})
            notFound[n] = wizard->findChild<QObject*>(n)->property("DeviceTagNotFound").toBool();
    });
    window->resize(1280, 800);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_ConfigWizard");
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GE(width, needed) << title.toStdString() << ": " << width << " px";
    EXPECT_EQ(notFound, (std::map<std::string, bool>{{"ctx_imgDeviceError", false},
                                                     {"ctx_imgDeviceStatus", false},
                                                     {"ctx_imgDeviceWarn", false}}));
}

// The device properties sheet's advanced view of the road's transmitter: its hardware and
// software options listed, its unit codes counted from 1 and its operation time in hours; its
// title names the device and its saved text names the options as the lists do.
TEST_F(Road, DevicePropertiesListTheOptionsAndNameUnitCodesAndHours) {
    const road_fs::path saved = root / "props.txt";
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w))
            hv::testing::AnswerFileDialog(dlg, QString::fromStdString(saved.string()));
    });
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_DeviceProperties");
    auto* sheet = qobject_cast<gdx::Frm_DeviceProperties*>(ActiveChild(window));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->windowTitle().endsWith(" - [Tank1]")) << sheet->windowTitle().toStdString();
    const auto items = [](const QListWidget* l) {
        QStringList t;
        for (int i = 0; i < l->count(); ++i) t << l->item(i)->text();
        return t.join(", ").toStdString();
    };
    EXPECT_EQ(Wait([&] {
                  return sheet->lst_DeviceHwConfig->count() > 0 &&
                         sheet->lst_DeviceSwConfig2->count() > 0;
              }),
              hv::forms::WaitResult::Done);
    Picture(sheet->parentWidget(), "properties.png");
    EXPECT_EQ(items(sheet->lst_DeviceHwConfig),
              "Primary analog output, Secondary analog output, Display, Temperature, Prior use "
              "safety device");
    EXPECT_EQ(items(sheet->lst_DeviceSwConfig2), "Volume calculation, Strapping table, Echo fixer");
    std::vector<std::string> codes;
    for (const auto* l : sheet->ctx_lblUnitCode) codes.push_back(l->LabelCaption().toStdString());
    EXPECT_EQ(codes, (std::vector<std::string>{"Unit code 1", "Unit code 2", "Unit code 3",
                                               "Unit code 4"}));
    QStringList units;
    for (const QLabel* l : sheet->ctx_txtOperationTime->findChildren<QLabel*>())
        if (l->isVisibleTo(sheet)) units << l->text();
    EXPECT_TRUE(units.contains("h")) << units.join("|").toStdString();
    sheet->cmd_SaveAs->click();
    const std::string text = RoadRead(saved);
    // The word as the file always had it, then the names the sheet lists.
    for (const char* row :
         {" (Primary analog output, Secondary analog output, Display, Temperature, Prior use "
          "safety device)\r\n",
          " (Volume calculation, Strapping table, Echo fixer)\r\n"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    for (const char* name : {"\r\nDevice hardware configuration=0x", "\r\nSoftware options=0x"})
        EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
