/*
 * Runs the print dialog and, if it is accepted, has the caller's callback paint on the chosen
 * printer.
 */
#include "gdx/reports/print/printmodule.h"

#include <QPrintDialog>
#include <QPrinter>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int gdx_PrintThroughDialog(
    QWidget* parent, void (*draw)(void* context, QPagedPaintDevice* printer), void* context) {
    // Breaks the build if the signature drifts from the type callers cast to.
    static_assert(std::is_same_v<decltype(&gdx_PrintThroughDialog), gdx::PrintThroughDialogFn>);
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    draw(context, &printer);
    return 1;
}
