// loopgate: the HART OPC server. COM starts it with "-Embedding"; "loopgate regserver" (or
// "-RegServer") registers it and "unregserver" removes the registration.
#include <strings.h>
#include <cstring>
#include <string>

#include "platform/com/object.h"
#include "platform/rpc/rpc.h"
#include "platform/win/sync.h"
#include "servers/framework/opc_server.h"
#include "servers/framework/server_disp.h"
#include "servers/loopgate/loopgate_app.h"

namespace {

// The command line as the application reads its switches; bare "regserver" and
// "unregserver" are taken as the switches they name.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (strcasecmp(arg.c_str(), "regserver") == 0) arg = "-RegServer";
        if (strcasecmp(arg.c_str(), "unregserver") == 0) arg = "-UnRegServer";
        if (!line.empty()) line += ' ';
        line += arg;
    }
    return line;
}

void LockLoopgate(bool lock) {
    if (CLoopgateApp* app = GetLoopgateApp()) {
        if (lock)
            app->Module().Lock();
        else
            app->Module().Unlock();
    }
}

// The class object of the OPC server: each client gets a server object of its own, with the
// servers' dispatch interfaces.
using ServerFactory = hv::com::ClassFactoryOf<&CKVRServerObject::Create, &LockLoopgate>;

LoopgateObjectMap ObjectMap() {
    LoopgateObjectMap map;
    map.entries.push_back({CLSID_Loopgate, [] {
                               hv::ComPtr<IUnknown> factory;
                               if (auto made = hv::com::MakeObject<ServerFactory>())
                                   factory = made->Unknown();
                               return factory;
                           }});
    map.liveObjects = [] { return OPCServerBase::LiveServers().size(); };
    map.notifyShutdown = [] { OPCServerBase::NotifyShutdownAll(); };
    map.disconnectAll = [] {
        for (auto& server : OPCServerBase::LiveServers())
            CoDisconnectObject(server->GetUnknown(), 0);
    };
    return map;
}

}  // namespace

int main(int argc, char** argv) {
    hv::rpc::Install();
    CLoopgateApp app;
    app.SetCommandLine(CommandLine(argc, argv).c_str());
    app.SetObjectMap(ObjectMap());
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    // Serving for as long as clients hold the server: the COM server thread ends it (last
    // client gone, or a shutdown asked for), so this wait has no bound of its own.
    WaitForSingleObject(app.GetComThreadEvent(CAppHelper::evEnded), INFINITE);
    return app.ExitInstance();
}
