/*
 * Forwards a print request to a module loaded on demand, turning the caller's function object into
 * a plain callback and context pointer.
 */
#include "gdx/reports/printdialog.h"

#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/reports/print/printmodule.h"
#include "platform/win/paths.h"

namespace gdx {

bool PrintThroughDialog(QWidget* parent, const std::function<void(QPagedPaintDevice&)>& draw) {
    // The loader keeps one copy however often it is asked.
    const HMODULE module = LoadLibraryA(kPrintModule);
    const auto entry = module ? reinterpret_cast<PrintThroughDialogFn>(
                                    GetProcAddress(module, kPrintThroughDialogEntry))
                              : nullptr;
    // Covers both failures, a module that did not load and one without the entry; the message
    // tells them apart.
    if (!entry)
        throw GdxError(kErrUnknown,
                       std::string("The print module ") + kPrintModule + " cannot be loaded: " +
                           (module ? "it has no print dialog" : hv::LastLoaderError()));
    // Captures nothing, so it converts to a function pointer; it restores the const that the call
    // below casts away.
    const auto paint = [](void* context, QPagedPaintDevice* device) {
        (*static_cast<const std::function<void(QPagedPaintDevice&)>*>(context))(*device);
    };
    return entry(parent, paint, const_cast<std::function<void(QPagedPaintDevice&)>*>(&draw)) != 0;
}

}  // namespace gdx
