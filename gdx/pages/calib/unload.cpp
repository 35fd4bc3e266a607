/*
 * Shared teardown for a wizard: it cuts the signal connections, destroys the register groups on
 * the device and takes the form off the open-form count.
 */
#include "gdx/pages/calib/unload.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::calib {

void UnloadWizard(cls_VIDevice* device, std::vector<QMetaObject::Connection>& events,
                  std::span<binding::SmartControlGroup> groups, bool& counted, const char* form,
                  bool silent) {
    for (const auto& c : events) QObject::disconnect(c);
    events.clear();
    try {
        // Created is cleared group by group, so a repeated call skips those already destroyed.
        for (auto& g : groups)
            if (g.Created && device) {
                device->s_DestroyGroup(g.GroupName, g.CancelID);
                g.Created = false;
            }
    } catch (const std::exception& e) {
        gs_ReportException(e, form, "Form_Unload", silent);
    }
    // Clearing counted afterwards keeps a second call from lowering the count twice.
    if (counted && Ctx().o_AppSettings)
        Ctx().o_AppSettings->FormCount(std::int16_t(Ctx().o_AppSettings->FormCount() - 1));
    counted = false;
}

}  // namespace gdx::pages::calib
