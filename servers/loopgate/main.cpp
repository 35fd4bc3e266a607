// loopgate: the HART OPC server. COM starts it with "-Embedding"; "loopgate regserver" (or
// "-RegServer") registers it and "unregserver" removes the registration.
#include "servers/framework/local_server_main.h"
#include "servers/framework/server_disp.h"
#include "servers/loopgate/loopgate_app.h"

int main(int argc, char** argv) {
    // The class object of the OPC server: each client gets a server object of its own, with
    // the servers' dispatch interfaces.
    return RunLocalServer<CLoopgateApp>(
        argc, argv, OpcServerObjectMap<&CKVRServerObject::Create>(CLSID_Loopgate));
}
