// A device of one family end to end for linkhub's tests: the real server process with the
// simulated device on a pseudo-terminal, the device's description in the root's shared folder,
// and the client's groups, backup and upload driven through the device object.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub::described {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using namespace hv::linkhub::testclient;

// A backup or an upload takes a while on a loaded machine.
constexpr auto kOperationBound = std::chrono::seconds(300);
constexpr auto kReadBound = std::chrono::seconds(120);

struct Road {
    const char* name;
    const char16_t* server;
    const char16_t* protocol;
    const char* sim;
    const char* type;
    const char* address;
    LONG baud;
    const char* version = "2A0";  // of the description and the device
};

const Road kRoads[] = {
    {"loopgate", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud)},
    {"busgate", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "bsk", "7", 19200},
};

void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    return text;
}

class DescribedDevice : public ::testing::TestWithParam<Road> {
protected:
    // The device of the road with the description: the test's own, or a shipped file.
    // `spec` adds to the simulated device's settings ("revision=7").
    void Start(const std::string& type, const std::string* description,
               const std::string& spec = {}) {
        const Road& road = GetParam();
        const std::string server = road.sim == std::string("hartsim") ? "loopgate" : "busgate";
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot(server));
        // The servers and the client read the description from the shared folder.
        shared = hv::testing::Root() / "shared";
        ini = shared / (type + road.version + ".ini");
        if (description) std::ofstream(ini, std::ios::binary) << *description;
        cfg = hv::testing::Root() / "Config";
        fs::create_directories(cfg / "Plant");
        const std::u16string protocol(road.protocol);
        hv::linkhub::CCfgFile::Identity id{protocol,
                                           hv::ToUtf16(road.address),
                                           u"Tank1",
                                           hv::ToUtf16(type),
                                           hv::ToUtf16(road.version),
                                           false,
                                           0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(CfgFile(), id), S_OK);
        std::vector<std::string> args{
            "--device", "type=" + type + ",ini=" + ini.string() + (spec.empty() ? "" : "," + spec)};
        if (server == "busgate") args.back() += std::string(",address=") + road.address;
        for (size_t k = 0; k < neighbours.size(); ++k) {
            const Neighbour& n = neighbours[k];
            const std::string tag = "Tank" + std::to_string(k + 2);
            hv::linkhub::CCfgFile::Identity other{protocol,
                                                  hv::ToUtf16(n.address),
                                                  hv::ToUtf16(tag),
                                                  hv::ToUtf16(n.type),
                                                  hv::ToUtf16(n.version),
                                                  false,
                                                  0};
            ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(CfgFile(tag), other), S_OK);
            args.push_back("--device");
            args.push_back("type=" + n.type +
                           ",ini=" + (shared / (n.type + n.version + ".ini")).string() +
                           ",address=" + n.address + (server == "loopgate" ? ",id=" : ",unitid=") +
                           std::to_string(700001 + k));
        }
        if (server == "loopgate") {
            args.push_back("--no-hartip");
        } else {
            for (const char* a : {"--tcp", "-1", "--udp", "-1"}) args.push_back(a);
        }
        sim = std::make_unique<SimProgram>(road.sim, args);
        ASSERT_FALSE(sim->Pty().empty());

        ComPtr<IDispatch> d = lhtest::StartLateBound(cfg, shared, hv::FromUtf16(road.server),
                                                     hv::FromUtf16(protocol), &app);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->QueryInterface(IID_IDevice, device.PutVoid()), S_OK);
        std::vector<std::pair<const char*, Variant>> channel{{"CommDevice", Text(sim->Pty())},
                                                             {"Baudrate", Variant(road.baud)},
                                                             {"Enabled", Variant(true)}};
        if (server == "loopgate") channel.push_back({"Version", Variant(LONG(7))});
        ConfigureChannel(protocol, channel);
        ASSERT_EQ(device->LoadIniFile(), S_OK);
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        events = AdviseEvents(sink.Get(), DIID__IKVRCallBacksEvents);
        ASSERT_TRUE(events);
    }
    void TearDown() override {
        for (ComPtr<IGroup>& g : groups)
            if (device) device->RemoveGroup(g.Get());
        groups.clear();
        device = nullptr;
        sink = nullptr;
        if (app) Call(app.Get(), "Terminate");
        app = nullptr;
        CoUninitialize();
    }

    std::string CfgFile(const std::string& tag = "Tank1") const {
        return (cfg / "Plant" / (tag + ".cfg")).string();
    }

    // The device in hand: Tank1 (0) or its neighbour k - 1 on the same line; the simulator's
    // commands then go to that device.
    void Select(size_t k) {
        tag = "Tank" + std::to_string(k + 1);
        at = "dev " + std::to_string(k) + " ";
        type = k == 0 ? GetParam().type : neighbours[k - 1].type;
        ini = shared / (type + (k == 0 ? GetParam().version : neighbours[k - 1].version) + ".ini");
        // Found by its configuration file: a device's identifier follows what it answered.
        device = nullptr;
        for (LONG index = 1; index <= LONG(neighbours.size() + 1) && !device; ++index) {
            ComPtr<IDispatch> d = Object(Call(app.Get(), "GetDeviceByIndex", {Variant(index)}));
            ComPtr<IDevice> candidate;
            if (!d || d->QueryInterface(IID_IDevice, candidate.PutVoid()) != S_OK) continue;
            BSTR file = nullptr;
            candidate->get_ConfigFileName(&file);
            const std::string name =
                file ? hv::FromUtf16(std::u16string(reinterpret_cast<const char16_t*>(file))) : "";
            SysFreeString(file);
            if (fs::path(name).filename() == tag + ".cfg") device = candidate;
        }
        ASSERT_TRUE(device) << tag;
        ASSERT_EQ(device->LoadIniFile(), S_OK);
    }
    // A control command to the simulated device in hand.
    std::string Sim(const std::string& command) { return sim->Command(at + command); }

    // A group of holding registers by identifier, client handles 0, 1, ...
    IGroup* Group(const std::vector<std::string>& ids) {
        ComPtr<IGroup> g;
        const std::string name = "Test" + std::to_string(groups.size());
        EXPECT_EQ(
            device->AddGroup2(Bstr(std::string_view(name)).Get(), 1, 200, 3, 0, 0.0f, 0, g.Put()),
            S_OK);
        if (!g) return nullptr;
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(g->AddItem3(1, Bstr(std::string_view(ids[k])).Get(), LONG(k)), S_OK)
                << ids[k];
        EXPECT_EQ(g->RegisterItems(), S_OK);
        groups.push_back(std::move(g));
        return groups.back().Get();
    }

    // The group's values once the server has polled all of them with good quality.
    std::vector<Variant> Read(IGroup* g, size_t n) {
        std::vector<Variant> out;
        const auto until = std::chrono::steady_clock::now() + kReadBound;
        while (std::chrono::steady_clock::now() < until) {
            SAFEARRAY* values = nullptr;
            const HRESULT hr = g->SyncRead(0, &values);
            hv::SafeArray owned;
            owned.Attach(values);
            if (hr == S_OK && values) {
                for (LONG k = 0; k < LONG(n); ++k) {
                    Variant v;
                    SafeArrayGetElement(values, &k, v.Put());
                    out.push_back(std::move(v));
                }
                return out;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no good values within the bound";
        return out;
    }

    std::vector<LONG> Write(IGroup* g, std::vector<Variant> values) {
        hv::SafeArray array(VT_VARIANT, ULONG(values.size()));
        for (LONG k = 0; k < LONG(values.size()); ++k)
            SafeArrayPutElement(array.Get(), &k, values[size_t(k)].Get());
        Variant arg;
        arg->vt = VT_ARRAY | VT_VARIANT;
        arg->parray = array.Detach();
        SAFEARRAY* errors = nullptr;
        const HRESULT hr = g->SyncWrite(*arg.Get(), &errors);
        hv::SafeArray owned;
        owned.Attach(errors);
        std::vector<LONG> codes;
        for (LONG k = 0; errors && k < LONG(values.size()); ++k) {
            LONG code = -1;
            SafeArrayGetElement(errors, &k, &code);
            codes.push_back(code);
        }
        // S_FALSE tells that some item failed.
        const bool allWritten =
            std::all_of(codes.begin(), codes.end(), [](LONG c) { return c == 0; });
        EXPECT_EQ(hr, allWritten ? S_OK : S_FALSE);
        return codes;
    }

    bool Completion(DISPID id, Events::Event* out) {
        const auto until = std::chrono::steady_clock::now() + kOperationBound;
        while (std::chrono::steady_clock::now() < until) {
            for (const Events::Event& e : events->All())
                if (e.id == id) {
                    *out = e;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Backup of the holding registers of the device in hand into its .bak; its completion code.
    LONG Backup(hv::linkhub::Entries* hreg) {
        events->Clear();
        const std::string path = (cfg / (tag + ".bak")).string();
        EXPECT_EQ(device->StartBackup(sink.Get(), Bstr(std::string_view(path)).Get(), 0), S_OK);
        Events::Event done;
        if (!Completion(DISPID_KVREV_BACKUPCOMPLETE, &done)) return -1;
        hv::linkhub::CBakFile bak;
        if (bak.Open(path) == S_OK) bak.List(u"[HREG]", hreg);
        return done.args[0]->lVal;
    }

    LONG UploadBackup() {
        events->Clear();
        const std::string path = (cfg / (tag + ".bak")).string();
        EXPECT_EQ(device->StartUploadCfgFile(sink.Get(), Bstr(std::string_view(path)).Get()), S_OK);
        Events::Event done;
        if (!Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done)) return -1;
        return done.args[0]->lVal;
    }

    std::string Registers(int first, int count) {
        return Sim("get hreg " + std::to_string(first) + " " + std::to_string(count));
    }

    fs::path shared, ini, cfg;
    std::unique_ptr<SimProgram> sim;
    struct Neighbour {
        std::string type, address, version;
    };
    std::vector<Neighbour> neighbours;  // set before Start
    std::string tag = "Tank1", at, type;
    ComPtr<IDispatch> app;
    ComPtr<IDevice> device;
    ComPtr<IKVRCallBacks> sink;
    ComPtr<Events> events;
    std::vector<ComPtr<IGroup>> groups;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The texts of a string array an event carried.
std::vector<std::string> Texts(const Variant& array) {
    std::vector<std::string> out;
    if (array->vt != (VT_ARRAY | VT_BSTR)) return out;
    LONG ub = -1;
    SafeArrayGetUBound(array->parray, 1, &ub);
    for (LONG k = 0; k <= ub; ++k) {
        Bstr b;
        SafeArrayGetElement(array->parray, &k, b.Put());
        out.push_back(b.ToString());
    }
    return out;
}

std::string BakValue(const hv::linkhub::Entries& e, const char16_t* name) {
    for (size_t k = 0; k < e.names.size(); ++k)
        if (e.names[k] == name) return hv::FromUtf16(e.values[k]);
    return "<missing>";
}

}  // namespace hv::linkhub::described

#pragma GCC visibility pop
