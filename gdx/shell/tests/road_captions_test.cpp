// The Tank pages as a service engineer reads them on the demonstration's families: the modes,
// conditions and volume methods in sentence case as the captions beside them, the Vorn's
// Environment frames one under the other with even edges, and the buttons beside its
// dielectric constants saying what they do within their frame.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <map>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
namespace w = hv::widgetpack;

// The Ysolde, both Vorns and the Kelt on the HART line, the Brask on the Modbus line, as the
// demonstration has them.
class RoadCaptions : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(StartModbusGauges({"type=bsk,address=1,unitid=1001"}, {"1.bsk"}));
        Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
        Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
        Cfg("Tank6", "HART", "3", "vrn", "662319", "2A0");
        StartAtPageSize();
    }
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kHartLine);
    }
    // The Tank page of the connected device, read.
    gdx::pages::DevicePage* TankPage(bool vorn) {
        Menu("Mnu_Tank");
        UntilIdle("reading the Tank page");
        return qobject_cast<gdx::pages::DevicePage*>(vorn ? window->TankGuided()
                                                          : window->TankPage());
    }
};

// Every option and check box of every tab, the chosen mode's frame title with them, reads in
// sentence case: "Product And Interface", "Rapid Changes" and "Use Strapping Table" were the
// entries' readable forms beside captions such as "Product dielectric range".
TEST_F(RoadCaptions, TheTankPagesChoicesReadInSentenceCase) {
    struct Case {
        const char* device;
        bool vorn;
    };
    // A word after the first in capitals; an abbreviation ("DC", "HART") is no fault.
    const QRegularExpression titleCase("\\s[A-Z][a-z]");
    for (const Case c : {Case{"Tank3", true}, Case{"Tank6", true}, Case{"Tank1", false},
                         Case{"Tank2", false}, Case{"Tank4", false}}) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(Connect(c.device)) << testing::PrintToString(Boxes());
        QPointer<gdx::pages::DevicePage> page = TankPage(c.vorn);
        ASSERT_TRUE(page);
        QStringList read, faults;
        for (int t = 0; t < page->tab_Form->count(); ++t) {
            page->SelectTab(t);
            QCoreApplication::processEvents();
            Shot(page, QString("%1-tank-%2").arg(c.device).arg(t));
            QWidget* tab = page->tab_Form->widget(t);
            const auto judge = [&](const QString& shown) {
                const QString text = QString(shown).remove('&').trimmed();
                if (text.isEmpty()) return;
                read << text;
                if (text.contains(titleCase)) faults << page->tab_Form->tabText(t) + ": " + text;
            };
            // The bound boxes' own buttons, where the page shows the box (a section closed
            // or another mode's frame hidden still holds what the user opens).
            for (QAbstractButton* b : tab->findChildren<QAbstractButton*>()) {
                QWidget* box = b->parentWidget();
                const bool bound = qobject_cast<w::ctx_GDXOptionButton*>(box) ||
                                   qobject_cast<w::ctx_GDXCheckBox*>(box);
                if (bound && !box->isHidden()) judge(b->text());
            }
            for (QGroupBox* f :
                 tab->findChildren<QGroupBox*>(QRegularExpression("^fm_MeasModeSelected\\d$")))
                judge(f->title());
        }
        EXPECT_FALSE(read.isEmpty());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
}

// The Vorn's Environment tab with its further settings open: the frames share one left and one
// right edge (they ended where each one's texts had pushed it), each mode's picture stands at
// its frame's right, and the buttons beside the dielectric constants, "..." and "=" at 20 px
// before, say in words what they open, whole, within their frame and clear of its other
// controls.
TEST_F(RoadCaptions, TheVornsEnvironmentFramesAlignAndItsDcButtonsSayWhatTheyOpen) {
    const char* const frames[] = {"fm_MeasMode",           "fm_ProcessCond",
                                  "fm_MeasModeSelected0",  "fm_MeasModeSelected1",
                                  "fm_MeasModeSelected2",  "fm_MeasModeSelected3",
                                  "fm_EnvironmentAdvanced"};
    const char* const pictures[] = {"img_MeasModeLiquid", "img_MeasModeSolid",
                                    "img_MeasModeSubmerged", "img_MeasModeLevelInterface"};
    const char* const buttons[] = {"cmd_GetVaporDC",   "cmd_CalcVaporDC", "cmd_GetUpperDC0",
                                   "cmd_CalcUpperDC0", "cmd_GetUpperDC1", "cmd_CalcUpperDC1"};
    for (const char* device : {"Tank3", "Tank6"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        QPointer<gdx::pages::frm_TankGuided> page =
            qobject_cast<gdx::pages::frm_TankGuided*>(TankPage(true));
        ASSERT_TRUE(page);
        page->SelectTab(2);
        if (!page->SectionOpen(2)) page->cmd_EnvironmentAdvanced_Click();
        QCoreApplication::processEvents();
        Shot(page, QString("%1-environment").arg(device));
        QWidget* tab = page->tab_Form->widget(2);
        std::map<std::pair<int, int>, QStringList> edges;
        for (const char* name : frames) {
            auto* f = page->findChild<QWidget*>(name);
            ASSERT_TRUE(f) << name;
            const QRect r(f->mapTo(tab, QPoint()), f->size());
            edges[{r.left(), r.right()}] << name;
        }
        std::string seen;
        for (const auto& [e, names] : edges)
            seen += "\n" + names.join(", ").toStdString() + ": " + std::to_string(e.first) + ".." +
                    std::to_string(e.second);
        EXPECT_EQ(edges.size(), 1u) << seen;
        for (const char* name : pictures) {
            auto* p = page->findChild<QLabel*>(name);
            ASSERT_TRUE(p) << name;
            const QWidget* f = p->parentWidget();
            EXPECT_TRUE(f->rect().contains(p->geometry())) << name;
            EXPECT_LE(f->width() - p->geometry().right(), 12) << name << " stands off the right";
        }
        for (const char* name : buttons) {
            auto* b = page->findChild<QPushButton*>(name);
            ASSERT_TRUE(b) << name;
            const QString text = b->text().remove('&');
            EXPECT_TRUE(text.contains(QRegularExpression("[A-Za-z]{4}")))
                << name << " reads \"" << text.toStdString() << "\"";
            EXPECT_GE(b->width(), b->sizeHint().width()) << name << " cuts its text";
            const QWidget* f = b->parentWidget();
            EXPECT_TRUE(f->rect().contains(b->geometry())) << name << " leaves its frame";
            for (const QWidget* other : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == b || other->isHidden()) continue;
                // A bound box's room for its unit and state stands empty: its field counts.
                QRect r = other->geometry();
                if (auto* box = qobject_cast<const w::ctx_GDXTextBox*>(other)) {
                    const auto* field = box->findChild<QLineEdit*>("txt_TextBox");
                    r = QRect(field->mapTo(f, QPoint()), field->size());
                }
                if (r.intersects(b->geometry()))
                    ADD_FAILURE() << name << " lies over " << other->objectName().toStdString();
            }
        }
        page->close();
        ASSERT_EQ(Wait([&] { return !page; }), hv::forms::WaitResult::Done);
    }
}

// The device display of each family, at the size it opens with and resized by the user: the
// whole tank picture stands inside its tab, its bottom edge too.
TEST_F(RoadCaptions, TheDeviceDisplayShowsTheWholeTank) {
    // Each device connected becomes the active one, as the user answers.
    act = [](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    };
    for (const char* device : {"Tank2", "Tank1", "Tank3", "Tank4", "Tank6"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        Menu("Mnu_TankDisplay");
        UntilIdle("opening the device display");
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        auto* display = sub ? qobject_cast<gdx::pages::frm_TankDisp*>(sub->widget()) : nullptr;
        ASSERT_TRUE(display) << testing::PrintToString(Boxes());
        QWidget* page = display->tab_DeviceDisplay->widget(0);
        const auto whole = [&] {
            QCoreApplication::processEvents();
            const QRect tank(display->ctl_Tank1->mapTo(page, QPoint()), display->ctl_Tank1->size());
            return page->rect().contains(tank) && page->visibleRegion().contains(tank);
        };
        ASSERT_EQ(Wait([&] { return page->isVisible(); }), hv::forms::WaitResult::Done);
        Shot(display, QString(device) + "-display");
        EXPECT_TRUE(whole()) << page->height() << " " << display->ctl_Tank1->height();
        for (const QSize size : {QSize(sub->width(), sub->height() - 60),
                                 QSize(sub->width() + 80, sub->height() + 120)}) {
            sub->resize(size);
            EXPECT_TRUE(whole()) << size.width() << "x" << size.height();
        }
        Shot(display, QString(device) + "-display-resized");
        Menu("Mnu_DisconnectDevice");
        UntilIdle("disconnecting");
    }
}

}  // namespace
