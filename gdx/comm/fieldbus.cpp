#include "gdx/comm/fieldbus.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

namespace gdx {

namespace {

constexpr std::int32_t kErrCommDeviceNotSupported = -105;

std::string InterfacePiece(const std::string& commDevice) {
    std::string piece = commDevice.substr(0, commDevice.find(':'));
    for (char& c : piece) c = char(std::toupper(static_cast<unsigned char>(c)));
    return piece;
}

}  // namespace

void gs_SetProcessAffinity(const std::string& exeName) {
    for (const hv::ProcessEntry& e : hv::ListProcesses()) {
        std::string file = e.exeName;
        for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (file.find('.') == std::string::npos) file += ".exe";
        if (file.compare(0, exeName.size(), exeName) != 0) continue;
        if (HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, TRUE, e.pid)) {
            SetProcessAffinityMask(h, 1);
            CloseHandle(h);
        }
        return;
    }
}

bool gfb_PinsServers(const std::string& productName) {
    std::string name = productName;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.rfind("windows 8", 0) == 0;
}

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
