// The main window's Verify Level command.
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/verifylevel.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
constexpr std::int32_t kStyleOkCancel = 1;
}  // namespace

void Mdi_GDX::Mnu_VerifyLevel_Click() {
    if (BusyRefuses("Mnu_VerifyLevel")) return;
    try {
        if (!fb_CheckActiveDevice(true)) return;
        const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!device) return;
        // Lower-cased so that the family test ignores case: BSK and bsk are refused alike. It runs
        // ahead of the write-protect test, so a read-only device of these families gets the
        // not-available message.
        const QString family = QString::fromStdString(device->DeviceType()).toLower();
        if (family == "bsk" || family == "ysl") {
            gfl_ShellMsgBox(AppText("APPID_FRMVERIFYLEVEL_NOTAVAILABLE_BSKYSL"),
                            kStyleInformation | kStyleOkCancel, AppText("APPID_FRMDEVICECONFIG"));
            return;
        }
        if (device->DeviceReadOnly) {
            s_ShowWriteProtectMsg(*device);
            return;
        }
        // Tested last, so the user is told the reasons above even while the menu item is disabled;
        // a disabled item without such a reason ends quietly.
        if (!Action("Mnu_VerifyLevel")->isEnabled()) return;
        pages::calib::frm_VerifyLevel::Run(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_VerifyLevel_Click", false);
    }
}

}  // namespace gdx
