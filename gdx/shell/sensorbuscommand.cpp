// The Device menu's connection through a gauge's sensor bus: refused while any listed device is
// on line or reached through a sensor bus, then the entry picked from the devices a gauge can
// be reached through, and the sensor-bus window over the main window.
#include "gdx/comm/sensorbus.h"
#include "gdx/core/language.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/selectdevice.h"

namespace gdx {

void Mdi_GDX::Mnu_SensorBus_Click() {
    constexpr std::int32_t kStyleInformation = 64;
    cls_User& user = o_User();
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
        const auto d = user.fo_GetDeviceFromList(i);
        if (!d) continue;
        const char* refusal = d->SensorBusConnection ? "APPID_MDIGDX_SENSORCONNECT"
                              : d->DeviceState()     ? "APPID_MDIGDX_DEVICEALREADYCONNECTED"
                                                     : nullptr;
        if (refusal) {
            gfl_StyleMsgBox(AppText(refusal), kStyleInformation,
                            AppText("APPID_MDIGDX_MNUSENSORBUS"));
            return;
        }
    }
    std::string chosen;
    {
        dlg_SelectTreeVw dialog(this);
        dialog.LoadSelectSensorDevices();
        dialog.exec();
        chosen = dialog.fc_GetSelectedDeviceName();
    }
    if (chosen.empty()) return;
    frm_SensorBus window(this);
    window.s_SetTag(chosen);
    window.exec();
}

}  // namespace gdx
