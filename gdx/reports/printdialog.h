// Printing through the system's print dialog.
#pragma once

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace gdx {

// Shows the print dialog over parent; once the user accepts it, draw paints the pages on the
// printer chosen. The print support library comes with the module gdxprint.so, loaded at the
// first print: loaded with gdx, it was resident from the start for the few who print. False
// when the user cancels; throws GdxError when the module cannot be loaded.
bool PrintThroughDialog(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& draw);

}  // namespace gdx
