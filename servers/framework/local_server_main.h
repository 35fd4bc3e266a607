// The start of a local OPC server process: its command line, its class object and object map,
// and the main thread's wait for the COM server thread.
#pragma once

#include <malloc.h>
#include <sys/stat.h>

#include <string>

#include "platform/com/object.h"
#include "platform/rpc/rpc.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"
#include "servers/framework/local_server.h"
#include "servers/framework/opc_server.h"

// The command line as the application reads its switches; bare "regserver" and
// "unregserver" (any case) are taken as the switches they name.
std::string LocalServerCommandLine(int argc, char** argv);

// One class whose class object gives each client a server object of its own (Create), with
// the live OPC server objects to notify and disconnect.
template <auto Create>
LocalServerObjectMap OpcServerObjectMap(const CLSID& clsid) {
    using Factory = hv::com::ClassFactoryOf<Create, &LockLocalServer>;
    LocalServerObjectMap map;
    map.entries.push_back({clsid, [] {
                               hv::ComPtr<IUnknown> factory;
                               if (auto made = hv::com::MakeObject<Factory>())
                                   factory = made->Unknown();
                               return factory;
                           }});
    map.notifyShutdown = [] { OPCServerBase::NotifyShutdownAll(); };
    map.disconnectAll = [] {
        for (auto& server : OPCServerBase::LiveServers())
            CoDisconnectObject(server->GetUnknown(), 0);
    };
    return map;
}

// The heap arenas a server's threads share. Calls run on pool threads that come and go, and a
// thread that finds the heap busy takes an arena of its own, which keeps what its calls freed:
// each round of 256 clients adding 100 items and letting go left loopgate some 1.5 MB larger,
// none with its threads on few arenas.
inline constexpr int kServerHeapArenas = 2;

// The process: start-up, serving until the COM server thread ends, shutdown.
template <class App>
int RunLocalServer(int argc, char** argv, LocalServerObjectMap map) {
    ::mallopt(M_ARENA_MAX, kServerHeapArenas);
    // What a server writes (logs, channel files, the registry) is the user's alone.
    ::umask(077);
    hv::SecureSystemRoot();
    hv::rpc::Install();
    App app;
    app.SetCommandLine(LocalServerCommandLine(argc, argv).c_str());
    app.SetObjectMap(std::move(map));
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    // Serving for as long as clients hold the server: the COM server thread ends it (last
    // client gone, or a shutdown asked for), so this wait has no bound of its own.
    WaitForSingleObject(app.GetComThreadEvent(CAppHelper::evEnded), INFINITE);
    return app.ExitInstance();
}
