// What a calibration wizard gives back when it unloads: its device events, its read groups
// (each removed at the device once) and its place in the count of open forms. UI thread only.
#pragma once

#include <QObject>

#include <span>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

// A failed group removal is reported under the form's "Form_Unload", silently when asked.
void UnloadWizard(cls_VIDevice* device, std::vector<QMetaObject::Connection>& events,
                  std::span<binding::SmartControlGroup> groups, bool& counted, const char* form,
                  bool silent);

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
