// Every bound control in a form layout, as the pages place them: each gets the room its inner
// controls take, so a user sees its entry, caption, unit and icon whole.
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/slider.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "testing/layout_check.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;

namespace {

// One row of the table: the name serves as the form's row label and in failure messages, and the
// factory builds a ready control under the given parent.
struct Kind {
    const char* name;
    std::function<ctx_BoundFrame*(QWidget*)> make;
};

// The parent widget owns the new control and deletes it, so callers keep plain pointers. The
// common base type lets controls of different classes share one list.
template <class C>
ctx_BoundFrame* Make(QWidget* parent) {
    auto* c = new C(parent);
    c->InitProperties();
    return c;
}

// The form test builds its controls in this order and looks names up by the same index, so entry i
// here belongs to the i-th control built.
const Kind kKinds[] = {
    {"text box", Make<ctx_GDXTextBox>}, {"check box", Make<ctx_GDXCheckBox>},
    {"label", Make<ctx_GDXLabel>},      {"combo box", Make<ctx_GDXComboBox>},
    {"list box", Make<ctx_GDXListBox>}, {"option", Make<ctx_GDXOptionButton>},
    {"slider", Make<ctx_GDXSlider>},    {"up-down", Make<ctx_GDXUpDown>},
    {"image", Make<ctx_GDXImage>},
};

// The inner controls shown outside the frame, by name.
QStringList Clipped(const ctx_BoundFrame* c) {
    QStringList out;
    // These are the direct children only. Their geometry is in the frame's own coordinates, so it
    // can be held against the frame's rect without mapping.
    for (const QObject* o : c->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // Menus and other windows are children too, but are placed on the screen and not in the
        // frame. isVisibleTo() asks whether the child would show if the frame did, so hidden parts
        // are passed over.
        if (!w || w->isWindow() || !w->isVisibleTo(c)) continue;
        // The whole rectangle has to lie inside, and touching the edge is allowed. In a frame 100
        // wide, a child at x 90 with width 10 fits, and with width 11 it is reported.
        if (!c->rect().contains(w->geometry()))
            out << QString("%1 at %2,%3 %4x%5 in %6x%7")
                       .arg(w->objectName())
                       .arg(w->x())
                       .arg(w->y())
                       .arg(w->width())
                       .arg(w->height())
                       .arg(c->width())
                       .arg(c->height());
    }
    return out;
}

}  // namespace

// The first two tests lay out real controls in a form. The last one tries the overlap check itself
// on arrangements whose answer is known.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void aFormGivesEveryKindItsRoom() {
        QWidget page;
        auto* form = new QFormLayout(&page);
        std::vector<ctx_BoundFrame*> built;
        for (const Kind& k : kKinds) {
            built.push_back(k.make(&page));
            form->addRow(QString::fromLatin1(k.name), built.back());
        }
        // The layout gives the controls their final sizes as the page is shown, so nothing is
        // measured before the window is exposed.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (std::size_t i = 0; i < built.size(); ++i) {
            ctx_BoundFrame* c = built[i];
            const QString what = QString::fromLatin1(kKinds[i].name);
            // The floor of 16 pixels catches a control that collapsed along with its size hint,
            // which the comparison with the hint below would let through.
            QVERIFY2(c->height() >= 16 && c->width() >= 16,
                     qPrintable(QString("%1 is %2x%3").arg(what).arg(c->width()).arg(c->height())));
            QVERIFY2(c->height() >= c->sizeHint().height(), qPrintable(what));
            const QStringList clipped = Clipped(c);
            QVERIFY2(clipped.isEmpty(), qPrintable(what + ": " + clipped.join("; ")));
        }
        // Neighbours do not overlap.
        for (std::size_t i = 1; i < built.size(); ++i)
            QVERIFY2(built[i]->y() >= built[i - 1]->geometry().bottom(), kKinds[i].name);
    }

    void aLongCaptionWidensItsRow() {
        QWidget page;
        auto* form = new QFormLayout(&page);
        // Under this policy a field is not stretched past its size hint, so the room for a long
        // text has to come from the control's own hint and not from spare width in the form.
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        auto* label = new ctx_GDXLabel(&page);
        auto* check = new ctx_GDXCheckBox(&page);
        auto* option = new ctx_GDXOptionButton(&page);
        for (ctx_BoundFrame* c : std::initializer_list<ctx_BoundFrame*>{label, check, option}) {
            c->InitProperties();
            form->addRow(c);
        }
        const QString text = "Distance from the reference point to the tank bottom";
        // The texts are set after the rows were added, so each control has to pass its new size on
        // to a layout that already holds it.
        label->setProperty("DeviceValue", text);
        check->setProperty("CheckBoxCaption", text);
        option->setProperty("OptionButtonCaption", text);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The new layout may arrive through posted events, so the check is repeated while the
        // event loop runs. The caption needs at least the width its text takes in the control's
        // font.
        QTRY_VERIFY(label->findChild<QLabel*>("lbl_Label")->width() >=
                    QFontMetrics(label->font()).horizontalAdvance(text));
        for (ctx_BoundFrame* c : std::initializer_list<ctx_BoundFrame*>{label, check, option}) {
            QTRY_VERIFY2(Clipped(c).isEmpty(), qPrintable(Clipped(c).join("; ")));
        }
    }

    // The window check finds a caption over a part of a composite control beside it (the up-down
    // box's spin buttons) and parts of two composites over each other, and leaves alone what
    // stands clear, a control's own parts and the pages of a stack.
    void theLayoutCheckSeesOverlapsInsideCompositeControls_data() {
        // A negative x is a marker and not a position: -1 puts the caption on the spin buttons and
        // -2 puts a second up-down box over the first. Other values are the caption's place. An
        // empty fault means that no overlap may be reported.
        QTest::addColumn<QPoint>("caption");
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<QString>("fault");
        QTest::newRow("caption over the spin buttons") << QPoint(-1, 10) << false << "lbl_Caption";
        QTest::newRow("composite over composite") << QPoint(-2, 10) << false << "overlaps";
        QTest::newRow("caption clear of it") << QPoint(10, 80) << false << "";
        QTest::newRow("pages of a stack") << QPoint(-2, 10) << true << "";
    }
    void theLayoutCheckSeesOverlapsInsideCompositeControls() {
        QFETCH(QPoint, caption);
        QFETCH(bool, stacked);
        QFETCH(QString, fault);
        QWidget window;
        window.resize(400, 200);
        QWidget* holder = &window;
        // The stacked case puts the first box on a page of a stack that fills the window, so
        // positions on the page equal those in the window.
        if (stacked) {
            auto* stack = new QStackedWidget(&window);
            stack->setGeometry(0, 0, 400, 200);
            holder = new QWidget(stack);
            stack->addWidget(holder);
        }
        auto* updown = new ctx_GDXUpDown(holder);
        updown->InitProperties();
        updown->setGeometry(10, 10, 200, 26);
        QWidget* over = nullptr;
        if (caption.x() == -2) {
            // A second up-down box whose text box lies over the first one's spin buttons.
            auto* other = new ctx_GDXUpDown(stacked ? new QWidget(holder->parentWidget()) : holder);
            // The second box gets a page of its own in the same stack. addWidget() hides a page
            // that is not current, so show() has to come after it. Both pages then lie on the same
            // area, and the check still has to report nothing.
            if (stacked) {
                qobject_cast<QStackedWidget*>(holder->parentWidget())
                    ->addWidget(other->parentWidget());
                other->parentWidget()->setGeometry(0, 0, 400, 200);
                other->parentWidget()->show();
            }
            other->InitProperties();
            other->setGeometry(10, 10, 200, 26);
            over = other;
        } else {
            auto* label = new QLabel("Caption", holder);
            label->setObjectName("lbl_Caption");
            const QWidget* spin = updown->findChild<UpDownSpin*>();
            QVERIFY(spin);
            // The spin buttons' own position is relative to their parent inside the box, so it is
            // mapped to the holder, where the caption lives. The clear case at y 80 lies below the
            // box, which is given y 10 to 35.
            const QPoint at = caption.x() < 0 ? spin->mapTo(holder, QPoint(0, 0)) : caption;
            label->setGeometry(at.x(), at.y(), 60, 20);
            over = label;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The overlapping widget must really be on show, or an empty result would prove nothing.
        // The stacked case is let off, since a stack decides which page shows.
        QVERIFY(over->isVisibleTo(&window) || stacked);
        // Other findings, such as texts cut off, are dropped here, so this test depends on overlap
        // reports alone.
        const QStringList faults = hv::testing::CutOffTexts(&window).filter("overlaps");
        // With a fault given, one report containing it is enough. For "overlaps" that means any
        // report left by the filter, while "lbl_Caption" also demands that the caption is named.
        if (fault.isEmpty())
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        else
            QVERIFY2(!faults.filter(fault).isEmpty(), qPrintable(faults.join("; ")));
    }
};

HV_QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
