// busgate: the Modbus OPC server. COM starts it with "-Embedding"; "busgate regserver" (or
// "-RegServer") registers it and "UnRegServer" removes the registration.
#include <strings.h>
#include <cstring>
#include <string>

#include "platform/com/object.h"
#include "platform/rpc/rpc.h"
#include "platform/win/sync.h"
#include "servers/busgate/bg_server.h"
#include "servers/busgate/busgate_app.h"
#include "servers/framework/opc_server.h"

namespace {

// The command line as the application reads its switches; bare "regserver" and
// "UnRegServer" are taken as the switches they name.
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

void LockBusgate(bool lock) {
    if (CBusgateApp* app = GetBusgateApp()) {
        if (lock)
            app->Module().Lock();
        else
            app->Module().Unlock();
    }
}

// The class object of the OPC server: each client gets a server object of its own.
using ServerFactory = hv::com::ClassFactoryOf<&CBusgateServerObject::Create, &LockBusgate>;

BusgateObjectMap ObjectMap() {
    BusgateObjectMap map;
    map.entries.push_back({CLSID_Busgate, [] {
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
    CBusgateApp app;
    app.SetCommandLine(CommandLine(argc, argv).c_str());
    app.SetObjectMap(ObjectMap());
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    // Serving for as long as clients hold the server: the COM server thread ends it, so this
    // wait has no bound of its own.
    WaitForSingleObject(app.GetComThreadEvent(CAppHelper::evEnded), INFINITE);
    return app.ExitInstance();
}
