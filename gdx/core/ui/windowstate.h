// Windows reopen where the user left them: fl_LoadWindowState when a form loads,
// fl_SaveWindowState when it unloads. A stored place comes back whole on the screen it lies on
// most (the primary screen when on none), its title bar within reach, and at least as large as
// the form's minimum size. A register grid is the form's QTableView child.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <cstdint>

class QWidget;

namespace gdx {

// 15 twips per pixel at 96 dots per inch.
double TwipsPerPixel(const QWidget* w);
// 0, or 25 after a failure (logged).
// `smallest`: the least size a stored place may give, beyond the form's minimum size.
std::int32_t fl_LoadWindowState(QWidget* Frm_Config, QSize smallest = {});
std::int32_t fl_SaveWindowState(QWidget* Frm_Config);
// A shown window that has grown past an edge of its screen's free area moves back inside it
// (up and left first), so that its buttons stay within reach.
void gs_KeepWholeOnScreen(QWidget* window);
// The window's bounds (inside its frame) for a stored place: at least `smallest` but no larger
// than the free area, and moved so that the frame lies whole within `free`.
QRect gs_PlaceOnScreen(const QRect& place, const QMargins& frame, const QSize& smallest,
                       const QRect& free);
// A window not yet shown that is to show maximised takes its screen's free area now, so that a
// dialog opened over it before it shows is centred where the window will stand.
void gs_PlaceMaximised(QWidget* window);

}  // namespace gdx
