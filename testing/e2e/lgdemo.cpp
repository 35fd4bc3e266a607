// lgdemo: prints live values that loopgate polls from a HART device. It creates loopgate by
// ProgID (COM starts the server), points channel 1 at the serial line (or a HART-IP gateway),
// adds a group of items and prints what OnDataChange delivers. With --seconds 0 it only sets
// up channel 1 of the server (--server busgate: busgate's, at --baud), identifies the devices
// given with --identify ("address.type"), so that the server's device list holds their
// software versions, and leaves, as an installer's set-up does; the server keeps the settings
// in its channel file.
// Usage: lgdemo --pty PATH | --hartip PORT   [--seconds N] [--type NAME]
//               [--server loopgate|busgate] [--baud N] [--identify ID]...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/rpc.h"
#include "servers/framework/transaction.h"
#include "testing/e2e/lg_client.h"

namespace {

// How long one identification may take on the line.
constexpr int kIdentifyBoundMs = 30000;

// Each device identified once; false when one could not be asked or did not answer in time.
bool Identify(lgclient::Client& client, const std::vector<std::string>& ids) {
    if (ids.empty()) return true;
    if (!client.asyncIO) return false;
    auto completions = hv::com::MakeObject<lgclient::CompletionSink>();
    LONG connection = 0, error = 0;
    if (FAILED(client.asyncIO->AddCallback(CTX_ReportSlaveID, completions.Get(), &connection,
                                           &error)) ||
        error != 0)
        return false;
    bool all = true;
    for (const std::string& id : ids) {
        LONG transaction = 0;
        hv::Bstr text{std::string_view(id)};
        lgclient::CompletionSink::Call call;
        const bool asked =
            SUCCEEDED(client.asyncIO->ReportSlaveID(text.Get(), &transaction, &error)) &&
            error == 0;
        const bool answered =
            asked && completions->WaitFor("OnReportSlaveIDComplete", &call, kIdentifyBoundMs);
        std::printf("%s %s\n", id.c_str(),
                    answered ? "answered its identification" : "did not answer");
        all = all && answered;
    }
    LONG ignored = 0;
    client.asyncIO->DropCallback(connection, &ignored);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pty, type = "ysl", server = "loopgate";
    std::vector<std::string> identify;
    LONG port = 0, baud = 1200;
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
        else if (flag == "--server")
            server = argv[i + 1];
        else if (flag == "--baud")
            baud = std::atol(argv[i + 1]);
        else if (flag == "--identify")
            identify.push_back(argv[i + 1]);
    }
    const bool modbus = server == "busgate";
    if ((pty.empty() && port <= 0) || (!modbus && server != "loopgate") ||
        (modbus && (pty.empty() || seconds != 0))) {
        std::fprintf(stderr,
                     "usage: lgdemo --pty PATH | --hartip PORT [--seconds N] [--type NAME]\n"
                     "              [--server loopgate|busgate] [--baud N] [--identify ID]...\n"
                     "  (busgate: a serial line and --seconds 0 only)\n");
        return 2;
    }
    const std::u16string progId = modbus ? u"OrvikVessonic.busgate" : u"OrvikVessonic.loopgate";
    hv::rpc::Install();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = 0;
    {
        lgclient::Client client;
        HRESULT hr = client.Connect(progId.c_str());
        if (FAILED(hr)) {
            std::fprintf(stderr, "cannot create OrvikVessonic.%s: 0x%08x\n", server.c_str(),
                         unsigned(hr));
            return 1;
        }
        LONG error = 0;
        hr = client.SetUpChannel(1, pty, "127.0.0.1", port, modbus ? 0 : 7, &error, baud);
        if (FAILED(hr) || error != 0) {
            std::fprintf(stderr, "channel 1 of %s refused its settings: 0x%08x\n", server.c_str(),
                         unsigned(FAILED(hr) ? hr : error));
            return 1;
        }
        if (seconds == 0) {
            std::printf("%s: channel 1 on %s\n", server.c_str(),
                        pty.empty() ? "HART-IP" : pty.c_str());
            rc = Identify(client, identify) ? 0 : 1;
            client.Release();
            CoUninitialize();
            return rc;
        }
        // Level, distance and damping: what every HART revision answers (command 9 would need
        // HART 7, which the Ysolde does not speak).
        const std::vector<std::string> ids = {"1.0." + type + ".cmd3.1.2",
                                              "1.0." + type + ".cmd3.2.2", "1.0." + type + ".db.5"};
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
