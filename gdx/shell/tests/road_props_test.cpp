// Device Properties and the device display as a service engineer reads them on the
// demonstration's families: every caption with its value, read-only boxes that look it, the
// options and modes in words, and captions of one pattern.
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>

#include <map>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
namespace w = hv::widgetpack;

// The Ysolde, the Vorn and the Kelt on the HART line, the Brask on the Modbus line.
class RoadProps : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(StartModbusGauges({"type=bsk,address=1,unitid=1001"}, {"1.bsk"}));
        Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
        Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
        StartAtPageSize();
    }
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kThreeFamilies);
    }
    static QString Caption(const QWidget* c) {
        if (auto* l = qobject_cast<const QLabel*>(c)) return l->text().trimmed();
        if (auto* l = qobject_cast<const w::ctx_GDXLabel*>(c)) return l->LabelCaption().trimmed();
        return {};
    }
};

// The sheet's identity column, top to bottom: each caption has its value under it (a heading
// "Device" over "Device status", option names standing as captions without values were
// faults); every box of the sheet is read-only and looks it, in one face; the configuration
// lists and the options name what they hold in words, no internal abbreviation ("MM Lvl And
// Interface"); the captions and the lists' options read in sentence case as the register names
// do ("Device Protocol" beside "Serial number", "Primary Analog Output"), and the text boxes
// end at one edge (the plain protocol and address boxes ran past the bound ones' fields).
TEST_F(RoadProps, DevicePropertiesCaptionEveryValueAndLookReadOnly) {
    struct Case {
        const char* device;
        int options;  // shown under their heading
    };
    for (const Case c : {Case{"Tank1", 0}, Case{"Tank3", 4}, Case{"Tank4", 1}, Case{"Tank2", 0}}) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(Connect(c.device)) << testing::PrintToString(Boxes());
        QPointer<gdx::Frm_DeviceProperties> sheet =
            qobject_cast<gdx::Frm_DeviceProperties*>(OpenedBy("Mnu_DeviceProperties"));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(Wait([&] { return sheet->lst_DeviceHwConfig->count() > 0; }),
                  hv::forms::WaitResult::Done);
        Shot(sheet, QString("properties-%1").arg(c.device));
        QWidget* frame = sheet->fm_DevProp;
        // The column is the frame's layout's first: its widgets in order, a row of pictures
        // as one value.
        QLayout* column = frame->layout()->itemAt(0)->layout();
        ASSERT_TRUE(column);
        QStringList order, faults, capitals;
        // The right edges of the column's text boxes: a bound box's own field, or a plain box.
        std::map<int, QStringList> edges;
        const auto edge = [&](QLineEdit* box, const QString& name) {
            edges[box->mapTo(frame, QPoint(box->width(), 0)).x()] << name;
        };
        // A word after the first in capitals, an abbreviation ("ID", "HART") left aside.
        const QRegularExpression titleCase("\\s[A-Z][a-z]");
        bool captionOpen = false;
        QString last;
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem* item = column->itemAt(i);
            QWidget* wgt = item->widget();
            // A row of its own (pictures, a plain box) is a value while a widget of it shows.
            QWidget* shown = nullptr;
            for (int k = 0; item->layout() && k < item->layout()->count(); ++k)
                if (QWidget* part = item->layout()->itemAt(k)->widget();
                    part && part->isVisibleTo(sheet))
                    shown = part;
            const bool value = shown != nullptr;
            if (!value && (!wgt || !wgt->isVisibleTo(sheet))) continue;
            const QString caption = wgt ? Caption(wgt) : QString();
            if (!value && !caption.isEmpty()) {
                if (captionOpen) faults << last + " (then " + caption + ")";
                captionOpen = true;
                last = caption;
                // A row the device rules out shows nothing.
                const bool ruledOut = wgt->property("DeviceTypeNotSupported").toBool() ||
                                      wgt->property("DeviceVerNotSupported").toBool();
                if (!ruledOut && caption.contains(titleCase)) capitals << caption;
            } else {
                captionOpen = false;
            }
            order << (caption.isEmpty() ? "[value]" : caption);
            if (auto* plain = qobject_cast<QLineEdit*>(shown ? shown : wgt))
                edge(plain, plain->objectName());
            if (auto* bound = qobject_cast<w::ctx_GDXTextBox*>(wgt);
                bound && bound->EntryType() == w::ctx_GDXTextBox::Text)
                edge(bound->findChild<QLineEdit*>("txt_TextBox"), bound->objectName());
        }
        if (captionOpen) faults << last + " (at the end)";
        EXPECT_TRUE(faults.isEmpty()) << faults.join(", ").toStdString() << "\n"
                                      << order.join(" / ").toStdString();
        EXPECT_TRUE(capitals.isEmpty()) << capitals.join(", ").toStdString();
        std::string ends;
        for (const auto& [x, names] : edges)
            ends += " " + names.join(",").toStdString() + " at " + std::to_string(x);
        EXPECT_EQ(edges.size(), 1u) << "the text boxes end at" << ends;
        int options = 0;
        for (const QLabel* o : sheet->Options) options += o->isVisibleTo(sheet);
        EXPECT_EQ(options, c.options);
        EXPECT_EQ(sheet->lbl_Options->isVisibleTo(sheet), c.options > 0);

        // One read-only face for every box, the plain ones (protocol, address) as the bound.
        QStringList faces;
        QColor face;
        for (QLineEdit* box : frame->findChildren<QLineEdit*>()) {
            if (!box->isVisibleTo(sheet)) continue;
            const QColor back = box->palette().color(QPalette::Base);
            if (!face.isValid()) face = back;
            const QString name = box->objectName() == "txt_TextBox"
                                     ? box->parentWidget()->objectName()
                                     : box->objectName();
            if (!box->isReadOnly() || back != face) faces << name + " " + back.name();
        }
        EXPECT_TRUE(faces.isEmpty())
            << face.name().toStdString() << " beside " << faces.join(", ").toStdString();
        EXPECT_NE(face, sheet->palette().color(QPalette::Base)) << "the face of an editable box";

        const QRegularExpression abbreviation("\\bMM\\b|\\bLvl\\b");
        for (const QListWidget* list : {sheet->lst_DeviceHwConfig, sheet->lst_DeviceSwConfig2})
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_FALSE(list->item(i)->text().contains(abbreviation))
                    << list->item(i)->text().toStdString();
                EXPECT_FALSE(list->item(i)->text().contains(titleCase))
                    << list->item(i)->text().toStdString();
            }
        sheet->cmd_Close->click();
        ASSERT_EQ(Wait([&] { return !sheet; }), hv::forms::WaitResult::Done);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The device display on every tab: the captions of a tab agree on a colon (the signal quality
// tab's "Time since reset:" and its two frames kept one), the two outputs' captions follow one
// pattern ("Current" beside "Current analog output 2" did not), and a volume shows in the unit
// table's sign, m³.
TEST_F(RoadProps, TheDeviceDisplaysCaptionsAgreeAndItsVolumeShowsItsSign) {
    for (const char* device : {"Tank3", "Tank4", "Tank1", "Tank2"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(Connect(device)) << testing::PrintToString(Boxes());
        QPointer<gdx::pages::frm_TankDisp> display =
            qobject_cast<gdx::pages::frm_TankDisp*>(OpenedBy("Mnu_TankDisplay"));
        ASSERT_TRUE(display);
        QTabWidget* tabs = display->tab_DeviceDisplay;
        QStringList faults;
        for (int t = 0; t < tabs->count(); ++t) {
            if (!tabs->isTabVisible(t)) continue;
            tabs->setCurrentIndex(t);
            UntilIdle("the display's tab");
            QWidget* tab = tabs->widget(t);
            Shot(display, QString("display-%1-%2").arg(device).arg(t));
            QStringList with, without;
            const auto sort = [&](const QString& text) {
                if (text.contains(QRegularExpression("[A-Za-z]")) && !text.endsWith('.'))
                    (text.endsWith(':') ? with : without) << text;
            };
            for (QWidget* c : tab->findChildren<QWidget*>()) {
                if (!c->isVisibleTo(tab)) continue;
                if (qobject_cast<w::ctx_GDXLabel*>(c->parentWidget()) ||
                    qobject_cast<w::ctx_GDXTextBox*>(c->parentWidget()))
                    continue;
                if (auto* f = qobject_cast<QGroupBox*>(c))
                    sort(f->title().trimmed());
                else
                    sort(Caption(c));
            }
            if (!with.isEmpty() && !without.isEmpty())
                faults << QString("%1: %2 (beside %3)")
                              .arg(tabs->tabText(t), with.join(" | "), without.first());
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

        for (const char* row : {"ctx_lblAOCurr", "ctx_lblURVAO", "ctx_lblLRVAO"}) {
            const auto* one = display->findChild<w::ctx_GDXLabel*>(QString(row) + "1");
            const auto* two = display->findChild<w::ctx_GDXLabel*>(QString(row) + "2");
            ASSERT_TRUE(one && two) << row;
            if (!two->isVisibleTo(display)) continue;
            EXPECT_EQ(QString(one->LabelCaption()).replace('1', '2').toStdString(),
                      two->LabelCaption().toStdString())
                << row;
        }
        const auto* volume = display->findChild<w::ctx_GDXTextBox*>("ctx_txtVolume");
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->UnitLabelCaption().trimmed().toStdString(), "m\u00B3");
        display->parentWidget()->close();
        ASSERT_EQ(Wait([&] { return !display; }), hv::forms::WaitResult::Done);
    }
}

}  // namespace
