// The diagnostics window against the simulated transmitter: which categories it offers, the
// messages of the set bits with their detail lines, the summary, and how it follows changes.
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include "gdx/binding/controlprops.h"
#include "gdx/core/language.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/reports/diagnostics.h"
#include "gdx/reports/tests/reports_fixture.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx::Ctx;
using gdx::Frm_Diagnostics;

class Diagnostics : public gdx_test::ReportsTransmitter {
protected:
    static QStringList Lines(const Frm_Diagnostics& w) {
        QStringList lines;
        for (int i = 0; i < w.Lst_DiagMsgs->count(); ++i) lines << w.Lst_DiagMsgs->item(i)->text();
        return lines;
    }
    static bool Until(const std::function<bool()>& done) {
        return hv::forms::WaitFor(done, std::chrono::seconds(30), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    // Node index of a category key, 0 when the tree has none.
    static int NodeOf(const Frm_Diagnostics& w, const QString& key) {
        for (int i = 2; w.Node(i); ++i)
            if (w.Node(i)->data(0, Qt::UserRole + 1).toString() == key) return i;
        return 0;
    }
};

TEST_F(Diagnostics, ListsTheMessagesOfTheSetBitsAndFollowsTheirChanges) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("set ireg 60 5");  // bits 0 and 2; bit 1 is reserved
    sim->Command("set ireg 62 7");  // Sensor_Fault, Echo_Lost and a set RESERVED bit
    sim->Command("set ireg 64 0");
    sim->Command("set ireg 66 2");  // detail of Sensor_Fault: Cable_Broken
    sim->Command("set ireg 68 1");  // no bit field: no messages
    sim->Command("set ireg 72 1");
    sim->Command("set ireg 74 1");
    d->SetAOut2Available(false);

    Frm_Diagnostics w;
    QStringList keys;
    for (int i = 2; w.Node(i); ++i) keys << w.Node(i)->data(0, Qt::UserRole + 1).toString();
    EXPECT_EQ(keys, (QStringList{"DeviceStat", "Errors", "Warnings", "MeasureStat", "AO1Stat"}));
    // Nothing read yet: no category claims to hold no indications.
    if (!w.Status().DataReady()) {
        for (int i = 2; w.Node(i); ++i) {
            EXPECT_TRUE(w.Node(i)->icon(0).isNull()) << i;
        }
    }
    ASSERT_TRUE(Until([&] { return w.Status().DataReady() && Lines(w).size() > 2; }));

    struct Case {
        const char* key;
        int picture;
        QStringList lines;  // after the heading and the blank line
    };
    const QString none = "APPID_FRMDIAGNOSTICS_NOINDICATIONS";
    const std::vector<Case> cases = {
        {"DeviceStat", 2, {"- Write Protected", "- Simulation Active"}},
        {"Errors", 3, {"- Sensor Fault", "\t- Cable Broken", "- Echo Lost"}},
        // A category without indications says so.
        {"Warnings", 12, {none}},
        {"MeasureStat", 13, {none}},
        {"AO1Stat", 8, {"- Output Saturated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int node = NodeOf(w, c.key);
        ASSERT_NE(node, 0);
        EXPECT_EQ(w.NodePicture(node), c.picture);
        w.Tre_DiagList_NodeClick(w.Node(node));
        EXPECT_EQ(Lines(w), QStringList({w.Node(node)->text(0) + ":", " "}) + c.lines);
    }

    // The pictures tell the user which categories hold messages: those without show a tick,
    // no warning.
    const auto shown = [&](const char* key) {
        return w.Node(NodeOf(w, key))->icon(0).pixmap(16).toImage();
    };
    const QImage warning =
        w.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16).toImage();
    const QImage tick = w.style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16).toImage();
    ASSERT_NE(warning, tick);
    EXPECT_EQ(shown("DeviceStat"), warning);
    EXPECT_EQ(shown("Warnings"), tick);
    EXPECT_EQ(shown("MeasureStat"), tick);

    // The summary pads every name to just over the widest before the counts.
    w.Tre_DiagList_NodeClick(w.Node(1));
    const QStringList summary = Lines(w);
    ASSERT_EQ(summary.size(), 2 + 5 + 2);
    EXPECT_EQ(summary[0], "APPID_FRMDIAGNOSTICS_LSTITEM_DIAGNOSTIC_SUMMARY:");
    EXPECT_EQ(summary.last(), "APPID_FRMDIAGNOSTICS_CLICK_NODE");
    const QStringList counts = {
        "2 APPID_FRMDIAGNOSTICS_LSTITEM_INDICATIONS", "2 APPID_FRMDIAGNOSTICS_LSTITEM_ERRORS",
        "0 APPID_FRMDIAGNOSTICS_LSTITEM_WARNINGS", "0 APPID_FRMDIAGNOSTICS_LSTITEM_INDICATIONS",
        "1 APPID_FRMDIAGNOSTICS_LSTITEM_INDICATION"};
    const QFontMetrics metrics(w.Lst_DiagMsgs->font());
    int widest = 0;
    for (int i = 0; i < 5; ++i) {
        const QString name = summary[2 + i].section("\t\t", 0, 0);
        widest = std::max(widest, metrics.horizontalAdvance(name.trimmed()));
    }
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QString line = summary[2 + i];
        EXPECT_EQ(line.section("\t\t", 1), counts[i]);
        const QString name = line.section("\t\t", 0, 0);
        EXPECT_TRUE(name.trimmed().endsWith(':'));
        EXPECT_GT(metrics.horizontalAdvance(name), widest);
        EXPECT_LE(metrics.horizontalAdvance(name.chopped(1)), widest);
    }

    // A listed category whose bits clear says it has none and is greyed with the others: no
    // warning sign stands beside no indication.
    const int errors = NodeOf(w, "Errors");
    w.Tre_DiagList_NodeClick(w.Node(errors));
    sim->Command("set ireg 62 0");
    ASSERT_TRUE(Until([&] { return Lines(w).size() == 3 && Lines(w).last() == none; }));
    EXPECT_EQ(w.NodePicture(errors), 11);
    EXPECT_EQ(w.Status().Summary(1), "0 APPID_FRMDIAGNOSTICS_LSTITEM_ERRORS");

    // A warning that appears enables its node; the root lists the new count.
    w.Tre_DiagList_NodeClick(w.Node(1));
    sim->Command("set ireg 64 1");
    const int warnings = NodeOf(w, "Warnings");
    ASSERT_TRUE(Until([&] { return w.NodePicture(warnings) == 4; }));
    EXPECT_EQ(Lines(w)[4].section("\t\t", 1), "1 APPID_FRMDIAGNOSTICS_LSTITEM_WARNING");
    EXPECT_EQ(w.NodePicture(errors), 11);
}

TEST_F(Diagnostics, CollapsingTheRootExpandsItAgain) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Frm_Diagnostics w;
    w.Tre_DiagList->collapseItem(w.Node(1));
    EXPECT_TRUE(w.Node(1)->isExpanded());
}

// Every category's name shows whole in the tree, in the texts the suite ships.
TEST_F(Diagnostics, TheTreeShowsEveryCategoryWhole) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    Frm_Diagnostics w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList names;
    for (int i = 2; w.Node(i); ++i) names << w.Node(i)->text(0);
    ASSERT_TRUE(names.contains("Analog Output 2 Status")) << names.join(", ").toStdString();
    // The width the rows need, as the tree measures them.
    QTreeWidget* tree = w.Tre_DiagList;
    const int shown = tree->viewport()->width();
    tree->header()->setStretchLastSection(false);
    tree->resizeColumnToContents(0);
    EXPECT_LE(tree->columnWidth(0), shown);
}

// The summary names each category in the words of its node in the tree.
TEST_F(Diagnostics, TheSummaryNamesTheCategoriesAsTheTreeDoes) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    const gdx::DeviceTextFiles texts = Ctx().o_Language->s_OpenDeviceCSRFile(d->DeviceType());
    d->DevCSRRegFileHandle = texts.Register;
    d->DevCSREntriesFileHandle = texts.Entries;
    Frm_Diagnostics w;
    ASSERT_TRUE(Until([&] { return w.Status().DataReady(); }));
    w.Tre_DiagList_NodeClick(w.Node(1));
    QStringList named;
    for (const QString& line : Lines(w))
        if (line.contains('\t')) named << line.section(':', 0, 0).trimmed().toLower();
    for (const char* key : {"DeviceStat", "MeasureStat", "VolumeStat"}) {
        const int node = NodeOf(w, key);
        ASSERT_NE(node, 0) << key;
        EXPECT_TRUE(named.contains(w.Node(node)->text(0).toLower()))
            << w.Node(node)->text(0).toStdString() << " in " << Lines(w).join(" | ").toStdString();
    }
}

// The main window opens one window of each kind; a second choice brings it forward.
TEST_F(Diagnostics, MainWindowCommandsOpenOneWindowEach) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window = std::make_unique<gdx::Mdi_GDX>();
    window->gs_CustomizeDeviceStateOptions();
    window->resize(1280, 800);
    window->show();
    for (const char* command : {"Mnu_Diagnostics", "Mnu_DeviceProperties"})
        for (int i = 0; i < 2; ++i) window->MenuCommand(command);
    EXPECT_EQ(window->findChildren<Frm_Diagnostics*>().size(), 1);
    EXPECT_EQ(window->findChildren<gdx::Frm_DeviceProperties*>().size(), 1);
    // The summary's rows are read whole, neither scrolled nor cut by the child window: it
    // widens to them.
    const QListWidget* list = window->findChild<Frm_Diagnostics*>()->Lst_DiagMsgs;
    // The list's width its child window shows.
    const auto shown = [&] {
        const QWidget* sub = list->parentWidget();
        while (!qobject_cast<const QMdiSubWindow*>(sub)) sub = sub->parentWidget();
        return (QRect(list->mapTo(sub, QPoint(0, 0)), list->size()) & sub->rect()).width();
    };
    const auto whole = [&] {
        return list->count() > 2 && list->sizeHintForColumn(0) <= list->viewport()->width() &&
               shown() >= list->width();
    };
    EXPECT_TRUE(Until(whole)) << list->sizeHintForColumn(0) << " px rows, "
                              << list->viewport()->width() << " px list, " << shown()
                              << " px shown";
    // Closing the device's windows unloads them.
    d->s_CloseDeviceForms();
    ASSERT_TRUE(Until([&] {
        return window->findChildren<Frm_Diagnostics*>().isEmpty() &&
               window->findChildren<gdx::Frm_DeviceProperties*>().isEmpty();
    }));
}

// The demonstration's Vorn, reached from the main window's menu: an error bit set at the device
// lists the error with the details of its detail register, and the measurement status lists
// its indications.
TEST_F(Diagnostics, TheDemonstrationsVornListsItsErrorDetailsAndItsMeasurementStatus) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    for (const char* state : {"setvalue ireg Status-DeviceError 1",     // Memory_Error
                              "setvalue ireg DevError-Memory_Error 2",  // Flash_Checksum_Error
                              "setvalue ireg Standard-MeasStatus 2"})   // Empty tank
        ASSERT_EQ(sim->Command(state), "ok\n") << state;
    window = std::make_unique<gdx::Mdi_GDX>();
    window->gs_CustomizeDeviceStateOptions();
    window->resize(1280, 800);
    window->show();
    window->MenuCommand("Mnu_Diagnostics");
    auto* w = window->findChild<Frm_Diagnostics*>();
    ASSERT_TRUE(w);
    const int errors = NodeOf(*w, "Errors"), measure = NodeOf(*w, "MeasureStat");
    ASSERT_NE(errors, 0);
    ASSERT_NE(measure, 0);
    const auto shows = [&](int node, const QStringList& lines) {
        return Until([&] {
            if (!w->Status().DataReady()) return false;
            w->Tre_DiagList_NodeClick(w->Node(node));
            return Lines(*w).mid(2) == lines;
        });
    };
    EXPECT_TRUE(shows(errors, {"- " + QString::fromStdString(
                                          gdx::binding::DeviceText("DevError-Memory_Error", 1)),
                               "\t- Flash Checksum Error"}))
        << Lines(*w).join(" | ").toStdString();
    EXPECT_TRUE(shows(measure, {"- Empty tank"})) << Lines(*w).join(" | ").toStdString();
}

}  // namespace

#pragma GCC visibility pop
