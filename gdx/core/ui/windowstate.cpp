#include "gdx/core/ui/windowstate.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/windowplace.h"

namespace gdx {
namespace {

constexpr std::int32_t kWindowStateFailed = 25;

std::int32_t Failed(const std::exception& e, const char* proc) {
    gs_ReportException(e, "cls_AppSettings", proc, true);
    return kWindowStateFailed;
}

// A place on no present screen moves to the primary screen's top-left corner.
void KeepOnAScreen(QWidget* w) {
    const QRect frame = w->frameGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(frame)) return;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        w->move(primary->availableGeometry().topLeft());
}

int Px(float twips, double tpp) {
    return static_cast<int>(twips / tpp + 0.5);
}

}  // namespace

void gs_KeepWholeOnScreen(QWidget* window) {
    if (!window || !window->isVisible() || window->isMaximized() || window->isFullScreen()) return;
    QScreen* screen = window->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry(), frame = window->frameGeometry();
    QPoint to = frame.topLeft();
    if (frame.bottom() > free.bottom()) to.ry() -= frame.bottom() - free.bottom();
    if (frame.right() > free.right()) to.rx() -= frame.right() - free.right();
    to.setX(std::max(to.x(), free.left()));
    to.setY(std::max(to.y(), free.top()));
    if (to != frame.topLeft()) window->move(window->pos() + (to - frame.topLeft()));
}

double TwipsPerPixel(const QWidget* w) {
    const double dpi = w && w->screen() ? w->screen()->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

std::int32_t fl_LoadWindowState(QWidget* form) {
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
            form->setGeometry(Px(*p.Left, tpp), Px(*p.Top, tpp), Px(*p.Width, tpp),
                              Px(*p.Height, tpp));
            KeepOnAScreen(form);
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
