// Windows reopen where the user left them: fl_LoadWindowState when a form loads,
// fl_SaveWindowState when it unloads. A window whose stored place lies on no present screen
// comes back on the primary screen. A register grid is the form's QTableView child.
#pragma once

#include <cstdint>

class QWidget;

namespace gdx {

// 15 twips per pixel at 96 dots per inch.
double TwipsPerPixel(const QWidget* w);
// 0, or 25 after a failure (logged).
std::int32_t fl_LoadWindowState(QWidget* Frm_Config);
std::int32_t fl_SaveWindowState(QWidget* Frm_Config);
// A shown window that has grown past an edge of its screen's free area moves back inside it
// (up and left first), so that its buttons stay within reach.
void gs_KeepWholeOnScreen(QWidget* window);

}  // namespace gdx
