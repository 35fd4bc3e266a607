#include "gdx/core/ui/windowstate.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/windowplace.h"
#include "platform/forms/placement.h"

namespace gdx {
namespace {

constexpr std::int32_t kWindowStateFailed = 25;

std::int32_t Failed(const std::exception& e, const char* proc) {
    gs_ReportException(e, "cls_AppSettings", proc, true);
    return kWindowStateFailed;
}

// The screen a stored place lies on most, or the primary screen when it lies on none (then
// `none` is set).
QScreen* ScreenOf(const QRect& frame, bool* none) {
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) most = area, best = s;
    }
    *none = most == 0;
    return best;
}

// The frame the window manager will draw around a window not yet shown: the toolkit knows it
// only once the window is mapped.
QMargins FrameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    if (frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(),
                frame.right() - inner.right(), frame.bottom() - inner.bottom()};
    // Platforms without a window manager draw none.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return {};
    const int border = w->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    return {border, title + border, border, border};
}

int Px(float twips, double tpp) {
    return static_cast<int>(twips / tpp + 0.5);
}

}  // namespace

QRect gs_PlaceOnScreen(const QRect& place, const QMargins& frame, const QSize& smallest,
                       const QRect& free) {
    const QSize room = free.marginsRemoved(frame).size();
    const QSize size = place.size().expandedTo(smallest).boundedTo(room).expandedTo({1, 1});
    QRect outer = QRect(place.topLeft(), size).marginsAdded(frame);
    if (outer.right() > free.right()) outer.moveRight(free.right());
    if (outer.bottom() > free.bottom()) outer.moveBottom(free.bottom());
    if (outer.left() < free.left()) outer.moveLeft(free.left());
    if (outer.top() < free.top()) outer.moveTop(free.top());
    return outer.marginsRemoved(frame);
}

void gs_KeepWholeOnScreen(QWidget* window) {
    hv::forms::KeepWholeOnScreen(window);
}

void gs_PlaceMaximised(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen && !window->isVisible())
        window->setGeometry(screen->availableGeometry().marginsRemoved(FrameOf(window)));
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

double TwipsPerPixel(const QWidget* w) {
    const double dpi = w && w->screen() ? w->screen()->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

std::int32_t fl_LoadWindowState(QWidget* form, QSize smallest) {
    try {
        const std::string name = S(form->objectName());
        const WindowPlace p = LoadWindowPlace(name);
        const double tpp = TwipsPerPixel(form);
        if (!p.Left) {
            // A dialog of its own with no place yet opens over the window it belongs to, as the
            // toolkit centres it when shown; the screen's corner would put it over the menus.
            if (!(form->isWindow() && qobject_cast<QDialog*>(form) && form->parentWidget()))
                form->move(0, 0);
        } else {
            // A place saved by a run that ended early, or on another screen, may lie off this
            // one or be too small to use: the window comes back whole, its title bar in reach.
            const QRect stored(Px(*p.Left, tpp), Px(*p.Top, tpp), Px(*p.Width, tpp),
                               Px(*p.Height, tpp));
            const QMargins frame = FrameOf(form);
            bool none = false;
            QScreen* screen = ScreenOf(stored.marginsAdded(frame), &none);
            QRect place = stored;
            // A place on no present screen starts from the primary screen's top-left corner.
            if (screen && none)
                place.moveTopLeft(screen->availableGeometry().topLeft() +
                                  QPoint(frame.left(), frame.top()));
            form->setGeometry(screen ? gs_PlaceOnScreen(place, frame,
                                                        smallest.expandedTo(form->minimumSize()),
                                                        screen->availableGeometry())
                                     : place);
        }
        // The stored normal bounds stay the restored bounds of a maximised window.
        if (p.WindowState == kWindowMaximised) form->setWindowState(Qt::WindowMaximized);
        if (HasGridColumns(name)) {
            if (auto* grid = form->findChild<QTableView*>()) {
                std::vector<std::int32_t> present;
                if (grid->model())
                    for (int c = 0; c < grid->model()->columnCount(); ++c)
                        present.push_back(static_cast<std::int32_t>(grid->columnWidth(c) * tpp));
                const auto widths = LoadGridColumns(name, present);
                for (std::size_t c = 0; c < widths.size(); ++c)
                    grid->setColumnWidth(static_cast<int>(c),
                                         Px(static_cast<float>(widths[c]), tpp));
            }
        }
        return 0;
    } catch (const std::exception& e) {
        return Failed(e, "fl_LoadWindowState");
    }
}

std::int32_t fl_SaveWindowState(QWidget* form) {
    try {
        const std::string name = S(form->objectName());
        const double tpp = TwipsPerPixel(form);
        WindowPlace p;
        const auto st = form->windowState();
        p.WindowState = (st & Qt::WindowMaximized)   ? kWindowMaximised
                        : (st & Qt::WindowMinimized) ? kWindowMinimised
                                                     : kWindowNormal;
        if (p.WindowState == kWindowNormal) {
            const QRect g = form->geometry();
            p.Left = static_cast<float>(g.x() * tpp);
            p.Top = static_cast<float>(g.y() * tpp);
            p.Width = static_cast<float>(g.width() * tpp);
            p.Height = static_cast<float>(g.height() * tpp);
        }
        SaveWindowPlace(name, p);
        if (HasGridColumns(name))
            if (auto* grid = form->findChild<QTableView*>(); grid && grid->model()) {
                std::vector<std::int32_t> widths;
                for (int c = 0; c < grid->model()->columnCount(); ++c)
                    widths.push_back(static_cast<std::int32_t>(grid->columnWidth(c) * tpp));
                SaveGridColumns(name, widths);
            }
        return 0;
    } catch (const std::exception& e) {
        return Failed(e, "fl_SaveWindowState");
    }
}

}  // namespace gdx
