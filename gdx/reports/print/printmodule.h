// The module gdxprint.so: the print dialog, with the print support library it links.
#pragma once

class QPagedPaintDevice;
class QWidget;

namespace gdx {

inline constexpr const char* kPrintModule = "gdxprint.so";
inline constexpr const char* kPrintThroughDialogEntry = "gdx_PrintThroughDialog";
// The module's entry: 1 once the user accepted the dialog and draw(context, printer) ran.
using PrintThroughDialogFn = int (*)(QWidget* parent,
                                     void (*draw)(void* context, QPagedPaintDevice* printer),
                                     void* context);

}  // namespace gdx
