#include "gdx/comm/fieldbus.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"

namespace gdx {

namespace {

constexpr std::int32_t kErrCommDeviceNotSupported = -105;

std::string InterfacePiece(const std::string& commDevice) {
    std::string piece = commDevice.substr(0, commDevice.find(':'));
    for (char& c : piece) c = char(std::toupper(static_cast<unsigned char>(c)));
    return piece;
}

}  // namespace

bool gfb_IsExternalFFServerRunning(const std::string& c_CommDevice, bool& b_SWInstalled,
                                   bool& b_ConfigToolRunning) {
    b_ConfigToolRunning = false;
    const std::string piece = InterfacePiece(c_CommDevice);
    if (piece == "NI_FBUS") {
        ShowPlainBox(AppText("APPID_MSG_NINOTINSTALLED"), Ctx().ProgramTitle, BoxIcon::Error);
        return false;
    }
    if (piece == "DALMOOR_USB") {
        b_SWInstalled = false;
        return false;
    }
    std::string description = "CommDevice not supported. c_CommDevice=" + piece;
    gs_ReportError(kErrCommDeviceNotSupported, description, "bas_GlobalProcedures",
                   "gfb_IsExternalFFServerRunning", true);
    return false;
}

}  // namespace gdx
