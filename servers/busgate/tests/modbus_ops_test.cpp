// Asynchronous device operations of the Modbus channel against the simulated device: what the
// transaction holds for the completion call-back, what reached the device, and what
// identification leaves in the device database and the device-type file.
#include <gtest/gtest.h>

#include "platform/win/profile.h"
#include "servers/busgate/tests/bg_app_rig.h"
#include "servers/common/app_utils.h"
#include "servers/framework/transaction.h"

namespace bgtest {
namespace {

class ModbusOps : public AppChannelRig {
protected:
    // Runs one operation to its end (bounded) and returns its transaction.
    std::shared_ptr<CTransaction> Run(LONG context, const char* deviceId,
                                      const std::function<void(CTransaction&)>& fill = {}) {
        auto t = std::make_shared<CTransaction>();
        t->m_pChannel = ch_;
        t->m_nContext = context;
        t->m_strDeviceId = deviceId;
        if (fill) fill(*t);
        EXPECT_EQ(t->Validate(ch_->GetProtocolKind()), 0) << deviceId;
        EXPECT_EQ(ch_->StartDeviceOperation(t), S_OK);
        EXPECT_EQ(WaitForSingleObject(t->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        EXPECT_TRUE(t->IsComplete());
        return t;
    }
    // A word of the device's "status" line, after its name.
    std::string SimStatus(const std::string& name) {
        std::istringstream words(sim_->Command("status"));
        std::string w;
        while (words >> w)
            if (w == name && words >> w) return w;
        return "";
    }
};

TEST_F(ModbusOps, OnlyTheBuiltContextsAreTakenOn) {
    for (LONG c = CTX_First; c <= CTX_Max; ++c) {
        const bool built = c < CTX_SendDeviceCommand2;
        EXPECT_EQ(ch_->IsOperationSupported(c) != FALSE, built) << c;
    }
}

TEST_F(ModbusOps, IdentificationFillsTheTransactionTheDatabaseAndTheDeviceFile) {
    CDevices& devices = OpenDeviceDb();
    auto t = Run(CTX_ReportSlaveID, "7.vrn");
    EXPECT_EQ(t->m_nStatus, 0);
    EXPECT_EQ(t->m_nDeviceType, 22);
    EXPECT_EQ(t->m_nUnitId, 1001);
    EXPECT_EQ(t->m_nConfigurationCode, 0x0102);
    EXPECT_EQ(t->m_nProgramVersion, 2);
    EXPECT_EQ(t->m_nProgramFunction, 'A');
    EXPECT_EQ(t->m_nProgramRevision, 0);

    CDevice d;
    ASSERT_TRUE(devices.FindDevice("1.7.vrn", &d));
    EXPECT_EQ(d.m_nUnitId, 1001);
    EXPECT_EQ(d.m_nVersion, MakeVersion(2, 'A', 0));
    CHLVString ini;
    GetDataFolder(ini, TRUE);
    ini += kBusgateDeviceIni;
    char value[32] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", "1.7.vrn", "", value, sizeof value, ini);
    EXPECT_STREQ(value, "2.A0");

    // A device the database keeps from the line is identified from the database.
    LONG error = 0;
    ASSERT_EQ(
        devices.SetDeviceCfg("1.7.vrn", 0x0102, LONG(MakeVersion(3, 'B', 1)), 1, 0, 6, &error), 0);
    t = Run(CTX_ReportSlaveID, "7.vrn");
    EXPECT_EQ(t->m_nStatus, 0);
    EXPECT_EQ(t->m_nProgramVersion, 3);
    EXPECT_EQ(t->m_nProgramFunction, 'B');
    EXPECT_EQ(t->m_nProgramRevision, 1);
}

// A standard Modbus slave answers report slave id with its own text in the same ten bytes
// ("LMB3.1.6" behind its id 180 and its run indicator): that is no identification, and none
// of it is taken for a device type, a version or a unit id.
TEST_F(ModbusOps, AReportSlaveIdReplyThatIsNoIdentificationIsRefused) {
    CDevices& devices = OpenDeviceDb();
    sim_ = std::make_unique<Sim>(std::vector<std::string>{
        "--no-ini", "--device",
        "type=bsk,address=7,slavetype=180,cfgcode=65356,version=77B51,unitid=775302705"});
    ASSERT_TRUE(sim_->Ready());
    ch_->BeginSettingsEdit();
    SetText(*ch_, "CommDevice", sim_->Pty());
    ASSERT_EQ(ch_->ApplySettings(), S_OK);
    ch_->EndSettingsEdit();
    ch_->WaitForOpenAttempt();
    auto t = Run(CTX_ReportSlaveID, "7.bsk");
    EXPECT_EQ(t->m_nStatus, ModbusResultCode(kModbusStatusNotAnIdentity));
    EXPECT_NE(t->m_nDeviceType, 180);
    EXPECT_NE(t->m_nUnitId, 775302705);
    CDevice d;
    EXPECT_FALSE(devices.FindDevice("1.7.bsk", &d));
    CHLVString ini;
    GetDataFolder(ini, TRUE);
    ini += kBusgateDeviceIni;
    char value[32] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", "1.7.bsk", "", value, sizeof value, ini);
    EXPECT_STREQ(value, "");
    // The device answered: one request, no retries of a reply that will not change.
    EXPECT_NE(sim_->Command("history").find("ok 1"), std::string::npos) << sim_->Command("history");
}

// Another device put in at the address (another type): once it answers after the silence,
// it is identified again, and the first device's items get none of its values as good.
TEST_F(ModbusOps, ADeviceSwappedAtItsAddressIsIdentifiedAnew) {
    sim_->Command("set hreg 50020 5");
    // Polled often, as a page's items are.
    CDevDef* reg = PolledItem(ch_, items_, "1.7.vrn.db.50020", 200);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(reg, &value) && value == 5; }));
    // The first device is taken out: silence, then the other device on the line.
    sim_->Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(reg) != OPC_QUALITY_GOOD; }));
    sim_ = std::make_unique<Sim>(
        std::vector<std::string>{"--no-ini", "--device", "type=bsk,address=7"});
    ASSERT_TRUE(sim_->Ready());
    sim_->Command("set hreg 50020 77");
    ch_->BeginSettingsEdit();
    SetText(*ch_, "CommDevice", sim_->Pty());
    ASSERT_EQ(ch_->ApplySettings(), S_OK);
    ch_->EndSettingsEdit();
    ch_->WaitForOpenAttempt();
    EXPECT_TRUE(WaitUntil(
        [&] { return sim_->Command("history 256").find("rtu 0711") != std::string::npos; }, 60000))
        << sim_->Command("history 20");
    bool foreign = false;
    for (int i = 0; i < 30; ++i) {
        foreign |= GoodWord(reg, &value) && value == 77;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(foreign) << "the first device's item showed the other device's value";
    EXPECT_EQ(QualityOf(reg), OPC_QUALITY_CONFIG_ERROR);
    EXPECT_EQ(reg->GetStatus(), kModbusStatusOtherDeviceType);
    ch_->RemoveItem(reg);
}

// A holding register polled once a minute, beside an input register polled often: the device
// falls silent and its holding item turns bad with the input item, not at its own next poll;
// the device answers again and the holding item is read again at once.
TEST_F(ModbusOps, ASeldomPolledItemFollowsItsDeviceThroughSilence) {
    sim_->Command("set hreg 50020 5");
    CDevDef* input = PolledItem(ch_, items_, "1.7.vrn.inp.6", 200);
    CDevDef* holding = PolledItem(ch_, items_, "1.7.vrn.db.50020", 60000);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(holding, &value) && value == 5; }));
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(input, &value); }));
    sim_->Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(input) == OPC_QUALITY_COMM_FAILURE; }));
    // In the pass that found the input query unanswered; well within the minute.
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(holding) == OPC_QUALITY_COMM_FAILURE; }, 5000));
    sim_->Command("set hreg 50020 6");
    sim_->Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(holding, &value) && value == 6; }, 20000))
        << "quality " << QualityOf(holding);
    // A refused frame (a bad check sum) is no answer of the device either.
    sim_->Command("fault badcrc");
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(holding) == OPC_QUALITY_COMM_FAILURE; }));
    sim_->Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(holding, &value) && value == 6; }, 20000));
    ch_->RemoveItem(input);
    ch_->RemoveItem(holding);
}

// The same while the line stays busy: the first device leaves the address and the other one
// takes it between two polls, so no request goes unanswered. The known device is identified
// again on a bounded cadence, which finds the other one.
class SwapWithoutSilence : public ModbusOps, public ::testing::WithParamInterface<const char*> {};

TEST_P(SwapWithoutSilence, TheOtherDeviceIsFoundWithinABound) {
    const std::string other = GetParam();
    const bool sameType = other.find("vrn") != std::string::npos;
    sim_ = std::make_unique<Sim>(
        std::vector<std::string>{"--no-ini", "--device", "type=vrn,address=7", "--device", other});
    ASSERT_TRUE(sim_->Ready());
    sim_->Command("dev 0 set hreg 50020 5");
    sim_->Command("dev 1 set hreg 50020 77");
    ch_->BeginSettingsEdit();
    SetText(*ch_, "CommDevice", sim_->Pty());
    ASSERT_EQ(ch_->ApplySettings(), S_OK);
    ch_->EndSettingsEdit();
    ch_->WaitForOpenAttempt();
    CDevDef* reg = PolledItem(ch_, items_, "1.7.vrn.db.50020", 200);
    CDevDef* seldom = PolledItem(ch_, items_, "1.7.vrn.db.50021", 600000);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(reg, &value) && value == 5; }));
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(seldom, &value); }));
    sim_->Command("dev 1 set hreg 50021 78");
    ASSERT_EQ(sim_->Command("dev 0 address 8") + sim_->Command("dev 1 address 7"), "ok\nok\n");
    // Within the cadence (30 s) and a generous margin.
    if (sameType) {
        EXPECT_TRUE(WaitUntil([&] { return GoodWord(seldom, &value) && value == 78; }, 90000))
            << sim_->Command("history 20");
    } else {
        EXPECT_TRUE(WaitUntil(
            [&] {
                return QualityOf(reg) == OPC_QUALITY_CONFIG_ERROR &&
                       QualityOf(seldom) == OPC_QUALITY_CONFIG_ERROR;
            },
            90000))
            << sim_->Command("history 20");
        EXPECT_EQ(reg->GetStatus(), kModbusStatusOtherDeviceType);
    }
    ch_->RemoveItem(reg);
    ch_->RemoveItem(seldom);
}

// Of another type, the items are in error; of the same type (another unit), a register
// polled seldom is read from it at once instead of serving the first device's value until
// its own next poll.
INSTANTIATE_TEST_SUITE_P(ModbusOps, SwapWithoutSilence,
                         ::testing::Values("type=bsk,address=9", "type=vrn,address=9,unitid=2002"));

TEST_F(ModbusOps, PresenceRestartAndCommandsGoOutAsFunction8) {
    EXPECT_EQ(Run(CTX_IsDeviceConnected, "7")->m_nStatus, 0);
    EXPECT_EQ(Run(CTX_RestartDevice, "7.vrn")->m_nStatus, 0);
    EXPECT_EQ(SimStatus("restarts"), "1");
    auto command = [&](LONG code) {
        return Run(CTX_SendDeviceCommand, "7.vrn", [&](CTransaction& t) { t.m_nCommand = code; })
            ->m_nStatus;
    };
    EXPECT_EQ(command(1), 0);
    EXPECT_EQ(command(7), KVR_E_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(command(3), KVR_E_COMMAND_NOT_SUPPORTED);  // no device command on a vrn
    // 0 (query), 1 (restart), 80 (command 1).
    EXPECT_EQ(Frames({"08"}),
              (std::vector<std::string>{"070800000000", "070800010000", "070800500000"}));
    // A device that does not answer says so.
    sim_->Command("fault silent");
    EXPECT_EQ(Run(CTX_IsDeviceConnected, "7")->m_nStatus, kModbusStatusTimeout);
}

TEST_F(ModbusOps, ProgramStopAndStartWaitForTheDeviceToFinish) {
    sim_->Command("program busy 300");
    // Tries and busy wait time as the client gives them.
    auto program = [](CTransaction& t) {
        t.m_nProgramValues[0] = 3;
        t.m_nProgramValues[1] = 2000;
    };
    EXPECT_EQ(Run(CTX_StopDeviceProgramExecution, "7.vrn", program)->m_nStatus, 0);
    EXPECT_EQ(SimStatus("program"), "stopped");
    auto start = Run(CTX_StartDeviceProgramExecution, "7.vrn", program);
    EXPECT_EQ(start->m_nStatus, 0);
    EXPECT_EQ(SimStatus("program"), "running");
    EXPECT_EQ(start->m_nUnitId, 1001);  // identified once it runs

    // A stop refused as an illegal function is tried once more after the pause.
    ch_->SetIllegalStopPause(100);
    sim_->Command("fault code 1 fc 13 count 1");
    EXPECT_EQ(Run(CTX_StopDeviceProgramExecution, "7.vrn", program)->m_nStatus, 0);
    EXPECT_EQ(SimStatus("program"), "stopped");
    // Refused every time: never reported as done.
    sim_->Command("fault code 1 fc 13");
    EXPECT_EQ(Run(CTX_StopDeviceProgramExecution, "7.vrn", program)->m_nStatus, LONG(0xC0042001));
}

TEST_F(ModbusOps, AddressChangeByUnitId) {
    // Nothing answers at 9: the broadcast moves the device with unit id 1001 there.
    auto moved =
        Run(CTX_ChangeDeviceAddress, "9.vrn", [](CTransaction& t) { t.m_nNewAddress = 1001; });
    EXPECT_EQ(moved->m_nStatus, 0);
    EXPECT_EQ(SimStatus("address"), "9");
    // Another unit id answers at the address: it is taken.
    auto busy =
        Run(CTX_ChangeDeviceAddress, "9.vrn", [](CTransaction& t) { t.m_nNewAddress = 55; });
    EXPECT_EQ(busy->m_nStatus, LONG(0xC0042080));
    // The device there is of another type.
    auto other =
        Run(CTX_ChangeDeviceAddress, "9.qef", [](CTransaction& t) { t.m_nNewAddress = 1001; });
    EXPECT_EQ(other->m_nStatus, LONG(0xC0042097));
    EXPECT_EQ(SimStatus("address"), "9");
}

TEST_F(ModbusOps, ProtocolModes) {
    auto mode = [&](const char* id, LONG m, LONG baud) {
        return Run(CTX_ChangeProtocolMode, id,
                   [&](CTransaction& t) {
                       t.m_nProtocolMode = m;
                       t.m_nModeValue = baud;
                   })
            ->m_nStatus;
    };
    EXPECT_EQ(mode("7.vrn", 3, 19200), KVR_E_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(mode("7.qef", 2, 19200), KVR_E_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(mode("7.vrn", 5, 19200), 0);
    EXPECT_EQ(SimStatus("restarts"), "1");
    // The gauge contact only starts from the baud rate the port runs at.
    EXPECT_EQ(mode("7.vrn", 4, 9600), E_INVALIDARG);

    // A gauge in its ASCII mode: the record request in its framing is echoed, and the port is
    // back as it was.
    sim_->Command("gpu on");
    EXPECT_EQ(mode("7.vrn", 1, 19200), 0);
    CommSettings port;
    ch_->GetRedundantDevice().GetPrimary().GetSettings(&port);
    EXPECT_EQ(port.BaudRate, 19200u);
    EXPECT_EQ(port.ByteSize, 8);
    // The protocol-switch telegram brings it back to Modbus at 38400 Bd, where it answers.
    EXPECT_EQ(mode("7.vrn", 4, 19200), 0);
    EXPECT_EQ(SimStatus("mode"), "modbus");
    EXPECT_EQ(SimStatus("baud"), "38400");
    ch_->GetRedundantDevice().GetPrimary().GetSettings(&port);
    EXPECT_EQ(port.BaudRate, 38400u);
}

// A VARIANT array of vt holding values.
template <class T>
hv::Variant ArrayOf(VARTYPE vt, const std::vector<T>& values) {
    hv::Variant v;
    v->vt = VT_ARRAY | vt;
    v->parray = SafeArrayCreateVector(vt, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        T x = values[size_t(i)];
        SafeArrayPutElement(v->parray, &i, &x);
    }
    return v;
}

class ModbusDownload : public ModbusOps {
protected:
    // Downloads blocks of the given lengths (bytes 1, 2, 3, ...) through a call-back; the
    // block reports it received.
    size_t Download(const std::vector<LONG>& lengths, LONG* status) {
        auto callback = std::make_shared<CCallback>();
        std::shared_ptr<CTransaction> t;
        EXPECT_EQ(callback->NewTransaction(&t, nullptr), S_OK);
        t->m_nContext = CTX_WriteDeviceProgramBlock;
        t->m_strDeviceId = "7.vrn";
        t->m_nProgramValues[0] = 3;
        t->m_nProgramValues[1] = 2000;
        t->m_nBlockCount = LONG(lengths.size());
        std::vector<LONG> numbers;
        std::vector<BYTE> bytes;
        for (LONG n : lengths) {
            numbers.push_back(LONG(numbers.size() + 1));
            for (LONG k = 0; k < n; ++k) bytes.push_back(BYTE(bytes.size() + 1));
        }
        t->m_programData[CTransaction::kProgramArray1] = ArrayOf<LONG>(VT_I4, lengths);
        t->m_programData[CTransaction::kProgramArray2] = ArrayOf<LONG>(VT_I4, numbers);
        t->m_programData[CTransaction::kProgramValue3] = ArrayOf<BYTE>(VT_UI1, bytes);
        EXPECT_EQ(t->Validate(ch_->GetProtocolKind()), 0);
        EXPECT_EQ(ch_->StartDeviceOperation(t), S_OK);
        EXPECT_EQ(WaitForSingleObject(t->GetDoneEvent(), 120000), WAIT_OBJECT_0);
        *status = t->m_nStatus;
        return callback->PendingTransactions();
    }
    unsigned SimProgram(const char* field) {
        std::istringstream words(sim_->Command("program"));
        std::string w;
        while (words >> w)
            if (w == field && words >> w) return unsigned(std::stoul(w));
        return ~0u;
    }
};

TEST_F(ModbusDownload, BlocksGoOutInTurnAndEachIsReported) {
    LONG status = -1;
    EXPECT_EQ(Download({252, 252, 240}, &status), 3u);  // the request itself is taken out
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SimProgram("blocks"), 3u);
    EXPECT_EQ(SimProgram("bytes"), 744u);
    unsigned sum = 0;
    for (unsigned i = 1; i <= 744; ++i) sum += BYTE(i);
    EXPECT_EQ(SimProgram("sum"), sum);  // every byte once, in its block
}

TEST_F(ModbusDownload, AnInvalidFileEndsTheDownloadAtOnce) {
    sim_->Command("program error 16");
    LONG status = -1;
    EXPECT_EQ(Download({100, 100}, &status), 1u);
    EXPECT_EQ(status, kModbusStatusProgInvalidFile);
    EXPECT_EQ(SimProgram("blocks"), 1u);  // never written again
}

TEST_F(ModbusDownload, ABlockThatFitsNoRequestIsRefusedUnsent) {
    LONG status = -1;
    EXPECT_EQ(Download({100, 300}, &status), 2u);
    EXPECT_EQ(status, E_INVALIDARG);
    EXPECT_EQ(SimProgram("blocks"), 1u);
}

TEST_F(ModbusDownload, ABlockTheDeviceRefusesIsNotDone) {
    // Illegal function to every poll: the block is written twice and fails.
    sim_->Command("fault code 1 fc 14");
    LONG status = -1;
    EXPECT_EQ(Download({100, 100}, &status), 1u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(SimProgram("blocks"), 2u);
}

}  // namespace
}  // namespace bgtest
