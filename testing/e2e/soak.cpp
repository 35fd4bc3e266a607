// The soak: many clients, each on a connection of its own to the server (loopgate with the
// simulated HART transmitter, or busgate with the simulated Vorn over Modbus), hold a group of
// items for minutes while their data changes arrive. The server's resident memory and threads
// are printed every 10 s; once the clients have settled (the first minute) neither may grow. Not
// a ctest case: it takes five minutes (scripts/soak.sh runs it).
// Usage: server_soak [churn] [loopgate|busgate] [SECONDS 300] [CLIENTS 256] [ITEMS 100]
// With "churn" first, the clients come and go instead: all of them add their items, hold them
// for a few seconds and let go, round after round; after each round, once the threads the
// clients needed idled out, the server's memory and threads are printed, and neither may stay
// above what the first round left.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/connection.h"
#include "platform/rpc/pool.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "servers/busgate/tests/bg_device_db_template.h"
#include "testing/described_registers.h"
#include "testing/e2e/e2e_support.h"
#include "testing/e2e/lg_client.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
    double seconds = 0;
    long rssKb = 0;
    size_t threads = 0;
};

Sample Measure(pid_t pid, Clock::time_point start) {
    Sample s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::atol(line.c_str() + 6);
    std::error_code ec;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", ec), end;
         !ec && it != end; it.increment(ec))
        ++s.threads;
    return s;
}

// A server of the soak with its simulated device: what is started, how the first client sets
// the channel up, and the items every client holds.
struct SoakServer {
    const char* program;
    const char16_t* progId;
    const char* simulator;
    const char* device;       // the simulator's --device, before its description
    const char* description;  // in the build's shared folder
    std::vector<std::string> cyclic;
    const char* holdingPrefix;  // of an item of a described holding register
    LONG version;               // the HART revision of loopgate's channel; 0 for busgate
    LONG baud;
};

const SoakServer kServers[] = {
    {"loopgate",
     u"OrvikVessonic.loopgate",
     "hartsim",
     "type=ysl",
     "ysl2A0.ini",
     {"1.0.ysl.cmd3.1.2", "1.0.ysl.cmd9.0.2", "1.0.ysl.cmd48.0.0"},
     "1.0.ysl.db.",
     7,
     1200},
    {"busgate",
     u"OrvikVessonic.busgate",
     "mbsim",
     "type=vrn,address=7",
     "vrn2A0.ini",
     {"1.7.vrn.inp.0"},
     "1.7.vrn.db.",
     0,
     19200},
};

// The items a client holds: the device's cyclic variables and its described holding registers,
// as many as asked for (repeated when the description has fewer).
std::vector<std::string> ItemIds(const SoakServer& server, size_t count) {
    std::vector<std::string> ids = server.cyclic;
    const auto registers =
        hv::testing::DescribedHolding(hv::testing::BuildDir() / "shared" / server.description);
    for (size_t k = 0; ids.size() < count && !registers.empty(); ++k)
        ids.push_back(server.holdingPrefix +
                      std::to_string(registers[k % registers.size()].number));
    ids.resize(std::min(ids.size(), count));
    return ids;
}

// One client on a connection of its own: server object, group with a data sink, items.
struct SoakClient {
    std::shared_ptr<hv::rpc::Connection> connection;
    lgclient::Client client;
    std::string failure;

    void Open(const std::string& socket, REFCLSID clsid, const std::vector<std::string>& ids) {
        HRESULT hr = S_OK;
        connection = hv::rpc::ConnectTo(socket, &hr);
        if (!connection) {
            failure = "connect " + std::to_string(hr);
            return;
        }
        hv::ComPtr<IClassFactory> factory;
        hr = connection->GetClassObject(clsid, IID_IClassFactory, factory.PutVoid());
        if (hr == S_OK)
            hr = factory->CreateInstance(nullptr, IID_IOPCServer, client.server.PutVoid());
        if (hr != S_OK) {
            failure = "server object " + std::to_string(hr);
            return;
        }
        if ((hr = client.AddGroup(1000)) != S_OK) {
            failure = "group " + std::to_string(hr);
            return;
        }
        std::vector<HRESULT> errors;
        if ((hr = client.AddItems(ids, &errors)) != S_OK) {
            failure = "items " + std::to_string(hr);
            return;
        }
        for (size_t i = 0; i < errors.size(); ++i)
            if (errors[i] != S_OK) {
                failure = "item " + ids[i] + " " + std::to_string(errors[i]);
                return;
            }
    }
    long Updates() {
        long n = 0;
        if (client.sink)
            for (const auto& [handle, v] : client.sink->Snapshot()) n += v.updates;
        return n;
    }
    void Close() {
        client.Release();
        if (connection) connection->Close();
        connection.reset();
    }
};

// Opens every client at once; the number that failed (the first few are printed).
int OpenAll(std::vector<SoakClient>& soak, const std::string& socket, REFCLSID clsid,
            const std::vector<std::string>& ids) {
    std::vector<std::thread> openers;
    for (size_t i = 0; i < soak.size(); ++i)
        openers.emplace_back([&, i] { soak[i].Open(socket, clsid, ids); });
    for (auto& t : openers) t.join();
    int failed = 0;
    for (size_t i = 0; i < soak.size(); ++i)
        if (!soak[i].failure.empty()) {
            ++failed;
            if (failed <= 5) std::printf("client %zu: %s\n", i + 2, soak[i].failure.c_str());
        }
    return failed;
}

// The churn: rounds of every client adding its items, holding them and letting go. The
// server's rest after a round is taken once its threads idled out (bounded); the last rounds'
// may not stay above the first's. The number of failures.
int Churn(pid_t pid, int seconds, size_t clients, const std::string& socket, REFCLSID clsid,
          const std::vector<std::string>& ids) {
    const auto start = Clock::now();
    int failed = 0;
    std::vector<Sample> rests;
    for (int round = 1; round == 1 || Clock::now() - start < std::chrono::seconds(seconds);
         ++round) {
        std::vector<SoakClient> soak(clients);
        const int refused = OpenAll(soak, socket, clsid, ids);
        failed += refused;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (SoakClient& c : soak) c.Close();
        // Rest: the threads the round needed idle out after the pool's idle time.
        const auto settle = Clock::now();
        Sample rest = Measure(pid, start);
        size_t least = rest.threads;
        while (Clock::now() - settle <
               std::chrono::milliseconds(hv::rpc::DispatchPool::kIdleMs + 30000)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rest = Measure(pid, start);
            least = std::min(least, rest.threads);
            if (!rests.empty() && rest.threads <= rests.front().threads) break;
        }
        rest.threads = least;
        rests.push_back(rest);
        std::printf("round %3d t=%4.0f s  %d refused  rest: rss %7.1f MB  threads %4zu\n", round,
                    rest.seconds, refused, rest.rssKb / 1024.0, rest.threads);
        std::fflush(stdout);
    }
    const Sample& first = rests.front();
    const Sample& last = rests.back();
    const bool rssBack = last.rssKb <= first.rssKb + std::max(2048L, first.rssKb / 20);
    const bool threadsBack = last.threads <= first.threads + 2;
    std::printf(
        "%zu rounds; rest after the first: %.1f MB, %zu threads; after the last: %.1f MB, %zu "
        "threads: memory %s, threads %s\n",
        rests.size(), first.rssKb / 1024.0, first.threads, last.rssKb / 1024.0, last.threads,
        rssBack ? "back" : "GROWS", threadsBack ? "back" : "GROW");
    return failed + (rssBack && threadsBack ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    const bool churn = argc > 1 && std::string(argv[1]) == "churn";
    if (churn) {
        --argc;
        ++argv;
    }
    const SoakServer* server = &kServers[0];
    for (const SoakServer& s : kServers)
        if (argc > 1 && std::string(argv[1]) == s.program) server = &s;
    if (argc > 1 && std::string(argv[1]) == server->program) {
        --argc;
        ++argv;
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 256;
    const size_t items = argc > 3 ? size_t(std::atoi(argv[3])) : 100;
    hv::testing::UseBuildDirOfProgram();
    if (!std::getenv("HV_SOURCE_DIR")) ::setenv("HV_SOURCE_DIR", HV_SOAK_SOURCE_DIR, 1);
    hv::testing::MakeRoot();
    int failed = 0;
    {
        hv::testing::StageRoot();
        const bool busgate = std::string(server->program) == "busgate";
        if (hv::testing::RunProgram(server->program, {"regserver"}) != 0 ||
            (busgate && hv::testing::RegisterModule("devcatalog.so") != 0)) {
            std::fprintf(stderr, "%s regserver failed\n", server->program);
            hv::testing::RemoveRoot();
            return 2;
        }
        if (busgate) bgtest::StageDeviceDbTemplate();
        hv::rpc::Install();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const std::string description =
            (hv::testing::BuildDir() / "shared" / server->description).string();
        std::vector<std::string> simArgs = {"--device",
                                            std::string(server->device) + ",ini=" + description};
        if (busgate)
            simArgs.insert(simArgs.end(), {"--tcp", "-1", "--udp", "-1"});
        else
            simArgs.push_back("--no-hartip");
        e2etest::SimProgram sim(server->simulator, simArgs);
        lgclient::Client admin;
        LONG error = 0;
        CLSID clsid{};
        if (sim.Pty().empty() || admin.Connect(server->progId) != S_OK ||
            admin.SetUpChannel(1, sim.Pty(), "", 0, server->version, &error, server->baud) !=
                S_OK ||
            error != 0 || CLSIDFromProgID(server->progId, &clsid) != S_OK) {
            std::fprintf(stderr, "the server or its channel could not be set up\n");
            hv::testing::RemoveRoot();
            return 2;
        }
        const std::vector<pid_t> servers = e2etest::ServerProcesses(server->program);
        if (servers.size() != 1) {
            std::fprintf(stderr, "%zu %s processes\n", servers.size(), server->program);
            hv::testing::RemoveRoot();
            return 2;
        }
        const pid_t pid = servers[0];
        const std::vector<std::string> ids = ItemIds(*server, items);
        std::vector<HRESULT> adminErrors;
        if (admin.AddGroup(1000) != S_OK || admin.AddItems(ids, &adminErrors) != S_OK) {
            std::fprintf(stderr, "the first client's items could not be added\n");
            hv::testing::RemoveRoot();
            return 2;
        }
        const std::string socket = hv::rpc::ClassSocketPath(clsid);

        const auto start = Clock::now();
        const Sample idle = Measure(pid, start);
        std::printf("%s: %d clients, %zu items each, %d s; server %d idle: %.1f MB, %zu threads\n",
                    server->program, clients, ids.size(), seconds, int(pid), idle.rssKb / 1024.0,
                    idle.threads);
        // The client that set the channel up is the first of them.
        std::vector<SoakClient> soak(static_cast<size_t>(std::max(clients - 1, 0)));
        if (churn) {
            failed = Churn(pid, seconds, soak.size(), socket, clsid, ids);
            admin.Release();
            CoUninitialize();
            hv::testing::RemoveRoot();
            return failed == 0 ? 0 : 1;
        }
        failed = OpenAll(soak, socket, clsid, ids);
        std::printf("%d of %d clients hold their items after %.1f s\n", clients - failed, clients,
                    std::chrono::duration<double>(Clock::now() - start).count());
        std::fflush(stdout);

        std::vector<Sample> samples;
        const auto held = Clock::now();
        while (Clock::now() - held < std::chrono::seconds(seconds)) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            long updates = 0;
            for (SoakClient& c : soak) updates += c.Updates();
            samples.push_back(Measure(pid, start));
            std::printf("t=%4.0f s  rss %7.1f MB  threads %4zu  updates %ld\n",
                        samples.back().seconds, samples.back().rssKb / 1024.0,
                        samples.back().threads, updates);
            std::fflush(stdout);
        }
        for (SoakClient& c : soak) c.Close();
        admin.Release();

        // Settled: the sample a minute into the hold (or the first); the end: the last three.
        if (samples.size() >= 4) {
            const size_t settled = std::min<size_t>(5, samples.size() - 3);
            const Sample& base = samples[settled];
            long rss = 0;
            size_t threads = 0;
            for (size_t k = samples.size() - 3; k < samples.size(); ++k) {
                rss = std::max(rss, samples[k].rssKb);
                threads = std::max(threads, samples[k].threads);
            }
            // Room for the allocator's own swings, none for growth that goes on.
            const bool rssFlat = rss <= base.rssKb + std::max(2048L, base.rssKb / 20);
            const bool threadsFlat = threads <= base.threads + 2;
            std::printf(
                "settled at t=%.0f s: %.1f MB, %zu threads; end: %.1f MB, %zu threads: "
                "memory %s, threads %s\n",
                base.seconds, base.rssKb / 1024.0, base.threads, rss / 1024.0, threads,
                rssFlat ? "flat" : "GROWS", threadsFlat ? "flat" : "GROW");
            if (!rssFlat || !threadsFlat) failed += 1;
        } else {
            std::printf("too short a hold to judge (%zu samples)\n", samples.size());
        }
        CoUninitialize();
    }
    hv::testing::RemoveRoot();
    return failed == 0 ? 0 : 1;
}
