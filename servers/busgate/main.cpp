// busgate: the Modbus OPC server. COM starts it with "-Embedding"; "busgate regserver" (or
// "-RegServer") registers it and "UnRegServer" removes the registration.
#include "servers/busgate/bg_server.h"
#include "servers/busgate/busgate_app.h"
#include "servers/framework/local_server_main.h"

int main(int argc, char** argv) {
    // The class object of the OPC server: each client gets a server object of its own.
    return RunLocalServer<CBusgateApp>(
        argc, argv, OpcServerObjectMap<&CBusgateServerObject::Create>(CLSID_Busgate));
}
