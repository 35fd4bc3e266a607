// What a user sees of a window's texts: every label, button, check box, group title and window
// title shown whole, and no two visible controls on top of each other. Header only, for window
// tests; the widgets must be laid out (shown, or `QTest::qWaitForWindowExposed`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include "platform/forms/msgbox.h"

namespace hv::testing {

namespace layout_detail {

inline QString NameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

inline bool Shown(const QWidget* w, const QWidget* window) {
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// Controls whose place is their own: text and input controls, not containers.
inline bool IsControl(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The width the control's own text needs, or 0 where it shows no plain text of its own.
inline int NeededWidth(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text())) return 0;
        return l->sizeHint().width();
    }
    if (auto* t = qobject_cast<const QToolButton*>(w)) {
        if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly) return 0;
        return t->sizeHint().width();
    }
    if (auto* p = qobject_cast<const QPushButton*>(w)) {
        // A push button's hint holds the style's least width; only the text must fit.
        if (p->text().isEmpty()) return 0;
        const int icon = p->icon().isNull() ? 0 : p->iconSize().width() + 4;
        return QFontMetrics(p->font()).horizontalAdvance(QString(p->text()).remove('&')) + icon + 8;
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return 0;
        return b->sizeHint().width();
    }
    return 0;
}

// Whether a layout of the widget's parent, or one nested in it, places the widget.
inline bool InLayout(const QWidget* w) {
    const auto holds = [w](const auto& self, const QLayout* l) -> bool {
        if (!l) return false;
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (item->widget() == w || self(self, item->layout())) return true;
        }
        return false;
    };
    return w->parentWidget() && holds(holds, w->parentWidget()->layout());
}

// The part of a shown widget its parents leave in sight, in the window's coordinates.
inline QRect ShownRoom(const QWidget* w, const QWidget* window) {
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

// The nearest widget that holds both (or is one of them).
inline const QWidget* CommonParent(const QWidget* a, const QWidget* b) {
    for (const QWidget* p = a; p; p = p->parentWidget())
        if (p == b || p->isAncestorOf(b)) return p;
    return nullptr;
}

// A container whose children lie over each other by design, one shown in front.
inline bool Stacks(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QMdiArea*>(w) || qobject_cast<const QStackedWidget*>(w)) return true;
    return false;
}

}  // namespace layout_detail

// One line per fault: "<control>: text "<text>" cut (<width> of <needed> px)", "<a> overlaps
// <b>" (of one parent; "<a> overlaps <b> in <holder>" across parents), "<group>: title cut",
// "<window>: window title cut". Empty when the window is whole.
// `titleReserve` is the room a window frame's own buttons take beside the title.
inline QStringList CutOffTexts(QWidget* window,
                               int titleReserve = hv::forms::kTitleBarButtonsWidth) {
    using namespace layout_detail;
    QStringList faults;
    const QFontMetrics titleMetrics(window->font());
    if (window->isWindow() && !window->windowTitle().isEmpty()) {
        const int needed = titleMetrics.horizontalAdvance(window->windowTitle()) + titleReserve;
        if (window->width() < needed)
            faults << QString("%1: window title \"%2\" cut (%3 of %4 px)")
                          .arg(NameOf(window), window->windowTitle())
                          .arg(window->width())
                          .arg(needed);
    }
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!Shown(w, window)) continue;
        // Tolerance of one pixel for rounding in the styles' size hints.
        if (const int needed = NeededWidth(w); needed > 0 && w->width() + 1 < needed) {
            const auto* b = qobject_cast<const QAbstractButton*>(w);
            const auto* l = qobject_cast<const QLabel*>(w);
            faults << QString("%1: text \"%2\" cut (%3 of %4 px)")
                          .arg(NameOf(w), b   ? b->text()
                                          : l ? l->text()
                                              : QString())
                          .arg(w->width())
                          .arg(needed);
        }
        if (auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty()) {
            const int needed = QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16;
            if (g->width() < needed)
                faults << QString("%1: title \"%2\" cut").arg(NameOf(w), g->title());
        }
    }
    // Overlaps among visible controls of one parent.
    for (QWidget* parent : QList<QWidget*>{window} + all) {
        QList<QWidget*> controls;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && Shown(w, window) && IsControl(w)) controls << w;
        }
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                const QRect both = controls[i]->geometry() & controls[j]->geometry();
                if (both.width() > 2 && both.height() > 2)
                    faults
                        << QString("%1 overlaps %2").arg(NameOf(controls[i]), NameOf(controls[j]));
            }
    }
    // Overlaps across parents: a control over a part of a composite control beside it (a label
    // over a spin box's buttons), or parts of two composites over each other; each by the room
    // it shows in the window.
    QList<QWidget*> controls;
    QList<QRect> rooms;
    for (QWidget* w : all)
        if (IsControl(w) && w->window() == window && Shown(w, window)) {
            controls << w;
            rooms << ShownRoom(w, window);
        }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            if (a->parentWidget() == b->parentWidget()) continue;  // found above
            const QRect both = rooms[i] & rooms[j];
            if (both.width() <= 2 || both.height() <= 2) continue;
            const QWidget* common = CommonParent(a, b);
            // A control and its own parts, and what stacks by design: windows of a
            // multiple-document area, pages of a stack.
            if (common == a || common == b || Stacks(common)) continue;
            faults << QString("%1 overlaps %2 in %3")
                          .arg(NameOf(a), NameOf(b), NameOf(common ? common : window));
        }
    return faults;
}

// One line per visible control its parent cuts: "<control> cut by <parent> (<shown> of
// <size>)", as a control in a row that the layout gave no room. Controls in a scroll area's
// viewport are left alone: the area scrolls to them.
inline QStringList ClippedControls(QWidget* window) {
    using namespace layout_detail;
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!IsControl(w) || w->isWindow() || !w->isVisibleTo(window)) continue;
        if (w->width() <= 0 || w->height() <= 0) continue;
        QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && !scrolled; p = p->parentWidget()) {
            scrolled = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
            shown &=
                p == window ? window->rect() : QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            if (p == window) break;
        }
        if (scrolled) continue;
        if (shown.width() + 2 < w->width() || shown.height() + 2 < w->height())
            faults << QString("%1 cut by %2 (%3x%4 of %5x%6)")
                          .arg(NameOf(w), NameOf(w->parentWidget()))
                          .arg(std::max(shown.width(), 0))
                          .arg(std::max(shown.height(), 0))
                          .arg(w->width())
                          .arg(w->height());
    }
    return faults;
}

// One line per visible widget given less room than it needs: "<widget> squeezed to <w>x<h>
// (needs <w>x<h>)" for an entry (line, list or number box) too low for its text, narrower than
// its least width or than its list's current entry; for a widget other than a label or button
// that a layout places below its least size (a row the layout gave no room); and for a control
// with a text 0 or 1 px high or wide. A widget that asks for no room (a size hint of 0x0, as one
// the device rules out), or stands in one, is left alone, and so is a size the widget's own
// policy lets the layout ignore. A widget may fall short of its need by a fifth (two pixels at
// least).
inline QStringList SqueezedControls(QWidget* window) {
    using namespace layout_detail;
    QStringList faults;
    // A container given no room on purpose (a pane a splitter has closed) hides what it holds;
    // one a layout squeezes is found as itself.
    const auto asksNoRoom = [window](const QWidget* w) {
        for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
            if (p->sizeHint() == QSize(0, 0)) return true;
            if (p != w && (p->width() == 0 || p->height() == 0)) return true;
        }
        return false;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Qt's own parts of a window (a dock's title buttons) are the style's.
        if (w->isWindow() || !w->isVisibleTo(window) || asksNoRoom(w) ||
            w->objectName().startsWith("qt_"))
            continue;
        QSize needed(0, 0);
        const QFontMetrics metrics(w->font());
        if (auto* c = qobject_cast<const QComboBox*>(w)) {
            // A list box shows its current entry; its drop-down shows the others.
            QStyleOptionComboBox option;
            option.initFrom(c);
            needed = c->style()->sizeFromContents(
                QStyle::CT_ComboBox, &option,
                QSize(metrics.horizontalAdvance(c->currentText()), metrics.height()), c);
            needed.setHeight(metrics.height() + 2);
        } else if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
            needed = QSize(w->minimumSizeHint().width(), metrics.height() + 2);
        } else if (IsControl(w)) {
            const auto* b = qobject_cast<const QAbstractButton*>(w);
            const auto* l = qobject_cast<const QLabel*>(w);
            if ((b && (!b->text().isEmpty() || !b->icon().isNull())) ||
                (l && (!l->text().isEmpty() || !l->pixmap().isNull())))
                needed = QSize(2, 2);
        }
        // A label's or button's least size holds the style's air around its text, which the
        // checks above measure; other widgets need their least size.
        if (InLayout(w) && !qobject_cast<const QLabel*>(w) &&
            !qobject_cast<const QAbstractButton*>(w)) {
            const QSizePolicy policy = w->sizePolicy();
            const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
            if (policy.horizontalPolicy() != QSizePolicy::Ignored)
                needed.setWidth(std::max(needed.width(), least.width()));
            if (policy.verticalPolicy() != QSizePolicy::Ignored && !w->hasHeightForWidth())
                needed.setHeight(std::max(needed.height(), least.height()));
        }
        // A fifth of the need, two pixels at least: a style's least size holds some air.
        const auto short_ = [](int has, int needs) { return has + std::max(2, needs / 5) < needs; };
        if (short_(w->width(), needed.width()) || short_(w->height(), needed.height()) ||
            (needed.width() > 0 && w->width() < 2) || (needed.height() > 0 && w->height() < 2))
            faults << QString("%1 squeezed to %2x%3 (needs %4x%5)")
                          .arg(NameOf(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(needed.width())
                          .arg(needed.height());
    }
    return faults;
}

// The faults of CutOffTexts, ClippedControls and SqueezedControls on every shown tab of `tabs`,
// each line led by the tab's index; `grab`, when given, gets the window's picture of each tab.
template <class Grab = std::nullptr_t>
QStringList TabFaults(QWidget* window, QTabWidget* tabs, Grab grab = nullptr) {
    QStringList faults;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if constexpr (!std::is_same_v<Grab, std::nullptr_t>) grab(i);
        for (const QString& f :
             CutOffTexts(window) + ClippedControls(window) + SqueezedControls(window))
            faults << QString("tab %1: %2").arg(i).arg(f);
    }
    return faults;
}

}  // namespace hv::testing
