// busgate end to end against the simulated Modbus device on a pseudo-terminal: linkhub's device
// model with a group of holding and input registers and a write that reaches the device's
// registers; and, through busgate's own objects, every spelling of one register id fed and
// device operations completing through a sink.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "servers/framework/channel_object.h"
#include "testing/e2e/e2e_support.h"
#include "testing/e2e/lg_client.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;
using hv::linkhub::ServerTable;

// Made for use as B("7").Get() inside a call: the temporary lives until the end of the full
// expression, so the BSTR is valid for that call only and must not be kept.
Bstr B(const char* text) {
    return Bstr(std::string_view(text));
}

class Sim : public e2etest::SimProgram {
public:
    explicit Sim(std::vector<std::string> args) : SimProgram("mbsim", std::move(args)) {}
};

using hv::linkhub::testclient::LongAt;

// The data changes of a group, by client handle: the last value and quality of each.
class EventSink final : public hv::com::Object<EventSink, IDispatch> {
public:
    // The events interface is a dispinterface: it has an IID of its own but is called through
    // IDispatch, so the same pointer answers for it. The reference added here belongs to the
    // caller.
    HRESULT QueryExtra(REFIID riid, void** ppv) {
        if (riid != DIID__IOPCCallBacksEvents) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // No names are resolved here, so whoever fires at this sink has to know the DISPID already.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Other events and unexpected argument counts are accepted and ignored. The check for six
    // arguments also makes the fixed indices below valid.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // OnDataChange (values, transaction, group, master quality, handles, qualities), the
        // arguments in reverse order.
        if (id != DISPID_OPCCB_DATACHANGE || !p || p->cArgs != 6) return S_OK;
        // Because of the reversal the first argument, values, is at index 5 and the last,
        // qualities, at index 0.
        SAFEARRAY* values = p->rgvarg[5].parray;
        SAFEARRAY* handles = p->rgvarg[1].parray;
        SAFEARRAY* qualities = p->rgvarg[0].parray;
        // With hi at -1 the loop makes no round if the bounds cannot be read.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(handles, 1, &lo);
        SafeArrayGetUBound(handles, 1, &hi);
        std::lock_guard lock(mu_);
        // The three arrays run in parallel, so one index serves them all. A later change of the
        // same handle overwrites the earlier one.
        for (LONG k = lo; k <= hi; ++k)
            last_[LongAt(handles, k)] = {LongAt(values, k), LongAt(qualities, k)};
        cv_.notify_all();
        return S_OK;
    }
    // Until every handle has a good value equal to its want (bounded, 60 s).
    bool WaitForGood(const std::vector<std::pair<LONG, LONG>>& want) {
        std::unique_lock lock(mu_);
        // The predicate is tested before the first wait, so values that arrived before this call
        // count too.
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const auto& [h, v] : want) {
                auto it = last_.find(h);
                // A handle not reported yet, a quality other than 192 or a different value each
                // keep the wait going.
                if (it == last_.end() || it->second.second != 192 || it->second.first != v)
                    return false;
            }
            return true;
        });
    }

private:
    std::mutex mu_;  // guards last_
    std::condition_variable cv_;
    // Client handle to value and quality: input register 3, added under handle 2, ends as 2 ->
    // {123, 192}.
    std::map<LONG, std::pair<LONG, LONG>> last_;
};

// Address 7 is what both tests ask for: one in put_Address, the other in the second field of its
// item ids.
Sim StartSim() {
    return Sim({"--type", "vrn", "--no-ini", "--address", "7", "--tcp", "-1", "--udp", "-1"});
}

class LinkhubWithBusgate : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside a helper returns from the helper only; the macro makes it end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("busgate"));
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                      (hv::testing::BuildDir() / "shared" / "vrn2A0.ini").string()),
                  S_OK);
        ASSERT_EQ(lhtest::NewApplicationWithServer(u"OrvikVessonic.busgate", u"MODBUS", u"1", &app),
                  S_OK);
    }
    // This runs even when SetUp stopped early, so app may still be null.
    void TearDown() override {
        if (app) app->Terminate();
        // The fixture's members are destroyed only after TearDown, so the pointer is dropped here,
        // while COM is still initialised.
        app = nullptr;
        ServerTable::Instance().Clear();
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }

    // Callable only once the simulator runs, since the path of its pseudo-terminal is not known
    // earlier.
    void PointChannelAt(const std::string& pty) {
        hv::linkhub::testclient::ConfigureChannel(
            u"MODBUS", {{"CommDevice", hv::Variant(std::string_view(pty))},
                        {"Baudrate", hv::Variant(LONG(19200))},
                        {"ResponseTimeOut", hv::Variant(LONG(300))},
                        {"Enabled", hv::Variant(true)}});
    }

    ComPtr<IApplication> app;
};

TEST_F(LinkhubWithBusgate, AGroupReadsAndWritesTheDevice) {
    Sim sim = StartSim();
    ASSERT_FALSE(sim.Pty().empty());
    // Set before the channel is opened, so that the first polls can already deliver the expected
    // values.
    sim.Command("set hreg 50020 42");
    sim.Command("set ireg 3 123");
    PointChannelAt(sim.Pty());

    ComPtr<IDevice> d;
    ASSERT_EQ(hv::linkhub::CreateDevice(d.Put()), S_OK);
    ASSERT_EQ(d->put_Protocol(B("MODBUS").Get()), S_OK);
    ASSERT_EQ(d->put_Address(B("7").Get()), S_OK);
    ASSERT_EQ(d->put_Type(B("vrn").Get()), S_OK);
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IGroup> g;
    ASSERT_EQ(d->AddGroup2(B("Page1").Get(), 1, 500, 7, 0, 0.1f, 0, g.Put()), S_OK);
    // The last argument is the client handle under which EventSink files the value: 50020 comes
    // back as 1, input register 3 as 2.
    ASSERT_EQ(g->AddItemByAddress(1, B("50020").Get(), 1), S_OK);  // holding
    ASSERT_EQ(g->AddItemByAddress(0, B("3").Get(), 2), S_OK);      // input
    ASSERT_EQ(g->RegisterItemsByAddress(), S_OK);

    // Data changes take two steps: the group calls this sink, and the sink fires them at its
    // connection point, where EventSink listens. EventSink is advised before the group is, so that
    // no first change arrives with nobody listening.
    ComPtr<IOPCCallBacks> sink;
    ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(sink.Put()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    ComPtr<IConnectionPoint> point;
    cpc->FindConnectionPoint(DIID__IOPCCallBacksEvents, point.Put());
    ComPtr<EventSink> events = hv::com::MakeObject<EventSink>();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(events->Unknown(), &cookie), S_OK);
    ASSERT_EQ(g->AdviseGroup(sink.Get()), S_OK);
    EXPECT_TRUE(events->WaitForGood({{1, 42}, {2, 123}}));

    // The write reaches the device's registers; the input register takes none.
    hv::SafeArray writes =
        hv::SafeArray::Vector(VT_VARIANT, std::vector{hv::Variant{LONG(77)}, hv::Variant{LONG(5)}});
    // arg only borrows the array. writes still owns it, so arg must not be cleared, which would
    // free the array as well.
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = writes.Get();
    hv::SafeArray errors;
    // Values go by position: 77 to the holding register, 5 to the input register. The outcome is
    // read per item from errors, and the input register is judged by its unchanged 123.
    g->SyncWrite(arg, errors.Put());
    ASSERT_TRUE(errors.Get());
    EXPECT_EQ(LongAt(errors.Get(), 0), 0);
    // Asked of the simulator itself, so a value merely cached on the way would not pass.
    EXPECT_EQ(sim.Command("get hreg 50020"), "ok 77\n");
    EXPECT_EQ(sim.Command("get ireg 3"), "ok 123\n");
    // The sink still holds 42 for handle 1 until a data change brings 77, so this wait shows that
    // the new value also comes back.
    EXPECT_TRUE(events->WaitForGood({{1, 77}}));
    EXPECT_EQ(g->UnAdviseGroup(sink.Get()), S_OK);

    ASSERT_EQ(d->RemoveGroup(g.Get()), S_OK);
}

// Through busgate's own objects: every spelling of one register gets its values, and device
// operations complete through a sink called by method name.
TEST(BusgateObjects, TwinIdsAreFedAndOperationsComplete) {
    ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("busgate"));
    // Declared outside the block below, so the simulator outlives the client that polls it.
    Sim sim = StartSim();
    ASSERT_FALSE(sim.Pty().empty());
    sim.Command("set hreg 30 4321");
    {
        lgclient::Client client;
        ASSERT_EQ(client.Connect(u"OrvikVessonic.busgate"), S_OK);
        LONG error = 0;
        ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 0, &error, 19200), S_OK);
        ASSERT_EQ(client.AddGroup(100), S_OK);
        // One register written three ways: plain, with the server's name in front, and with the
        // address zero-padded. They get client handles 1 to 3 in this order.
        const std::vector<std::string> ids = {"1.7.vrn.db.30", "busgate1.7.vrn.db.30",
                                              "1.07.vrn.db.30"};
        std::vector<HRESULT> errors;
        EXPECT_EQ(client.AddItems(ids, &errors), S_OK);
        // The register carries the low or the high word of the family's 32-bit value.
        EXPECT_TRUE(client.sink->WaitFor(
            [](const auto& v) {
                // All three must be good in the same snapshot; one spelling left unfed fails the
                // wait.
                for (OPCHANDLE h = 1; h <= 3; ++h) {
                    if (!e2etest::Good(v, h)) return false;
                    const double x = e2etest::Number(v.at(h));
                    // As the low word the register gives 4321, as the high word 4321 * 65536 =
                    // 283181056. A double holds both exactly, so plain comparison works.
                    if (x != 4321 && x != 4321.0 * 65536) return false;
                }
                return true;
            },
            60000));

        auto completions = hv::com::MakeObject<lgclient::CompletionSink>();
        LONG connection = 0, transaction = 0;
        // One sink takes both contexts, and it is registered before any operation starts, so that
        // no completion is missed.
        for (LONG context : {101L, 106L}) {
            ASSERT_EQ(client.asyncIO->AddCallback(context, completions.Get(), &connection, &error),
                      S_OK);
            EXPECT_EQ(error, 0);
        }
        // Looks for the number in any argument rather than at a fixed position; arguments that do
        // not convert to an integer are passed over.
        auto carries = [](const lgclient::CompletionSink::Call& call, LONG want) {
            for (const hv::Variant& a : call.args) {
                hv::Variant n;
                if (SUCCEEDED(VariantChangeType(n.Get(), a.Get(), 0, VT_I4)) && n->lVal == want)
                    return true;
            }
            return false;
        };
        lgclient::CompletionSink::Call call;
        // The call only starts the operation: the HRESULT and error tell whether it was taken, and
        // the result comes later through the sink.
        ASSERT_EQ(client.asyncIO->ReportSlaveID(B("7.vrn").Get(), &transaction, &error), S_OK);
        EXPECT_EQ(error, 0);
        ASSERT_TRUE(completions->WaitFor("OnReportSlaveIDComplete", &call, 60000));
        EXPECT_TRUE(carries(call, 1001));  // the unit id
        // The device with unit id 1001 moves to address 9.
        ASSERT_EQ(client.asyncIO->ChangeDeviceAddress(B("9.vrn").Get(), 1001, &transaction, &error),
                  S_OK);
        // Waiting comes first, as the status could still show the old address while the operation
        // runs.
        ASSERT_TRUE(completions->WaitFor("OnChangeDeviceAddressComplete", &call, 60000));
        // The blank after the 9 keeps an address such as 90 from matching.
        EXPECT_NE(sim.Command("status").find("address 9 "), std::string::npos);
    }
    // Placed after the block, so that client and completions have let go of their interfaces
    // before COM is shut down.
    CoUninitialize();
}

}  // namespace
