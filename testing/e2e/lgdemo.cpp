// lgdemo: prints live values that loopgate polls from a HART device. It creates loopgate by
// ProgID (COM starts the server), points channel 1 at the serial line (or a HART-IP gateway),
// adds a group of items and prints what OnDataChange delivers.
// Usage: lgdemo --pty PATH | --hartip PORT   [--seconds N] [--type NAME]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/rpc.h"
#include "testing/e2e/lg_client.h"

int main(int argc, char** argv) {
    std::string pty, type = "ysl";
    LONG port = 0;
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--pty")
            pty = argv[i + 1];
        else if (flag == "--hartip")
            port = std::atol(argv[i + 1]);
        else if (flag == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (flag == "--type")
            type = argv[i + 1];
    }
    if (pty.empty() && port <= 0) {
        std::fprintf(stderr,
                     "usage: lgdemo --pty PATH | --hartip PORT [--seconds N] [--type NAME]\n");
        return 2;
    }
    hv::rpc::Install();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = 0;
    {
        lgclient::Client client;
        HRESULT hr = client.Connect();
        if (FAILED(hr)) {
            std::fprintf(stderr, "cannot create OrvikVessonic.loopgate: 0x%08x\n", unsigned(hr));
            return 1;
        }
        LONG error = 0;
        hr = client.SetUpChannel(1, pty, "127.0.0.1", port, 7, &error);
        if (FAILED(hr) || error != 0) {
            std::fprintf(stderr, "channel 1 refused its settings: 0x%08x\n", unsigned(error));
            return 1;
        }
        const std::vector<std::string> ids = {"1.0." + type + ".cmd3.1.2",
                                              "1.0." + type + ".cmd3.2.2",
                                              "1.0." + type + ".cmd9.0.2", "1.0." + type + ".db.5"};
        std::vector<HRESULT> errors;
        if (FAILED(client.AddGroup(500)) || FAILED(client.AddItems(ids, &errors))) {
            std::fprintf(stderr, "cannot add the group and its items\n");
            return 1;
        }
        std::printf("loopgate polls %s; values for %d s:\n", pty.empty() ? "HART-IP" : pty.c_str(),
                    seconds);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto values = client.sink->Snapshot();
            std::string line;
            for (size_t i = 0; i < ids.size(); ++i) {
                auto it = values.find(OPCHANDLE(i + 1));
                char cell[160];
                if (it == values.end()) {
                    std::snprintf(cell, sizeof cell, "%s=(no value yet)  ", ids[i].c_str());
                } else {
                    hv::Variant d;
                    const bool number =
                        SUCCEEDED(VariantChangeType(d.Get(), it->second.value.Get(), 0, VT_R8));
                    std::snprintf(cell, sizeof cell, "%s=%.3f q%u  ", ids[i].c_str(),
                                  number ? d->dblVal : 0.0, unsigned(it->second.quality));
                }
                line += cell;
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        client.Release();
    }
    CoUninitialize();
    return rc;
}
