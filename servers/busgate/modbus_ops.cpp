// Asynchronous device operations of a Modbus channel: each runs on a thread of its own, every
// exchange with the transaction's abort event, and leaves its results in the transaction for
// the completion call-back. Identification also keeps what it found in the device database and
// in the [KNOWN_DEVICES] section of the device-type file.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/common/app_utils.h"
#include "servers/common/device_types.h"
#include "servers/framework/app.h"
#include "servers/framework/device_db.h"
#include "servers/framework/transaction.h"

namespace {

struct OperationStart {
    std::shared_ptr<CTransaction> transaction;
    CModbusChannel* channel;
};

constexpr LONG kStartIdentifyTries = 10;
constexpr LONG kStatusAddressBusy = 128;
constexpr LONG kStatusOtherType = 151;

bool SameText(const CHLVString& a, const char* b) {
    return strcasecmp(static_cast<const char*>(a), b) == 0;
}

// The default version of a slave type in demo mode: major, letter, minor.
void DemoVersion(LONG slaveType, int* major, int* letter, int* minor) {
    struct Row {
        LONG type;
        int major;
        char letter;
        int minor;
    };
    static const Row rows[] = {{11, 3, 'A', 4}, {16, 4, 'B', 2}, {17, 1, 'I', 5}, {18, 1, 'I', 5},
                               {20, 1, 'C', 6}, {22, 2, 'A', 3}, {23, 1, 'B', 0}, {27, 1, 'A', 0},
                               {32, 2, 'B', 3}, {48, 3, 'D', 1}, {160, 1, 'A', 8}};
    *major = 1;
    *letter = 'A';
    *minor = 6;
    for (const Row& r : rows)
        if (r.type == slaveType) {
            *major = r.major;
            *letter = r.letter;
            *minor = r.minor;
        }
}

DWORD OperationThreadProc(LPVOID param) {
    std::unique_ptr<OperationStart> start(static_cast<OperationStart*>(param));
    if (!start || !start->transaction || !start->channel) return DWORD(-1);
    CTransaction* t = start->transaction.get();
    CModbusChannel* channel = start->channel;
    t->BeginWork();
    // Not knowing the open's outcome after the bound, the operation meets the line as it is.
    channel->WaitForOpenAttempt();
    const LONG result = channel->ExecuteOperation(t);
    if (t->m_nStatus != kModbusStatusCancelled)
        t->m_nStatus = channel->OperationStatus(t->m_nStatus);
    // A cancelled operation ends without a result for the call-back (a download's results are
    // its block reports).
    t->EndWork(result == 0 && t->m_nStatus != kModbusStatusCancelled);
    start.reset();
    channel->OperationThreadEnded();
    return DWORD(result);
}

}  // namespace

LONG CModbusChannel::SlaveTypeFromName(const char* name) {
    // Every type the servers know by name, the gauges among them: a type without a code would
    // fail each of its address changes as "another device type at the address".
    int number = -1;
    if (!name || !DeviceTypeFromName(CHLVString(name), number)) return E_INVALIDARG;
    return number;
}

BOOL CModbusChannel::IsOperationSupported(LONG context) {
    switch (context) {
        case CTX_ChangeDeviceAddress:
        case CTX_ChangeDeviceAddresses:
        case CTX_ResetDeviceAddress:
        case CTX_ResetDeviceAddresses:
        case CTX_IsDeviceConnected:
        case CTX_ReportSlaveID:
        case CTX_RestartDevice:
        case CTX_StartDeviceProgramExecution:
        case CTX_StopDeviceProgramExecution:
        case CTX_WriteDeviceProgramBlock:
        case CTX_CommEvent:
        case CTX_ChangeProtocolMode:
        case CTX_SendDeviceCommand:
            return TRUE;
        default:
            return FALSE;
    }
}

HRESULT CModbusChannel::StartDeviceOperation(std::shared_ptr<CTransaction> transaction) {
    if (!transaction) return E_INVALIDARG;
    auto* start = new (std::nothrow) OperationStart{std::move(transaction), this};
    if (!start) return E_OUTOFMEMORY;
    m_nRunningThreads.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &OperationThreadProc, start, 0, nullptr);
    if (!thread) {
        m_nRunningThreads.fetch_sub(1);
        delete start;
        return E_OUTOFMEMORY;
    }
    ApplyThreadPriority(thread);
    CloseHandle(thread);
    return 0;
}

void CModbusChannel::OperationThreadEnded() {
    m_nRunningThreads.fetch_sub(1);
}

// ---- the operations ----

LONG CModbusChannel::ExecuteOperation(CTransaction* t) {
    if (!t) return -1;
    switch (t->m_nContext) {
        case CTX_ChangeDeviceAddress:
            ChangeDeviceAddress(t);
            return 0;
        case CTX_ChangeDeviceAddresses:
            ChangeDeviceAddresses(t);
            return 0;
        case CTX_IsDeviceConnected:
            t->m_nStatus = Diagnose(t, 0);
            return 0;
        case CTX_ReportSlaveID:
            ReportSlaveID(t, 0);
            return 0;
        case CTX_RestartDevice:
            t->m_nStatus = RestartDevice(t);
            return 0;
        case CTX_StartDeviceProgramExecution:
            StartStopProgram(t, TRUE);
            return 0;
        case CTX_StopDeviceProgramExecution:
            StartStopProgram(t, FALSE);
            return 0;
        case CTX_WriteDeviceProgramBlock:
            return ProgramDeviceBlocks(t);
        case CTX_ChangeProtocolMode:
            ChangeProtocolMode(t);
            return 0;
        case CTX_SendDeviceCommand:
            t->m_nStatus = SendDeviceCommand(t);
            return 0;
        default:  // 103, 104 and 111 have nothing to do on a Modbus line
            return 0;
    }
}

LONG CModbusChannel::Diagnose(CTransaction* t, WORD subFunction) {
    CModbusQuery q(&m_queryEnv);
    if (!q.InitDiagnostics(DWORD(t->m_nAddress), subFunction, 0)) return E_INVALIDARG;
    q.SetMaxTries(Setting(kMbValNumRetry));
    const LONG result = DoQuery(&q, t->m_hCancelEvent, t);
    return result == kModbusStatusCancelled ? result : q.GetBuildState();
}

LONG CModbusChannel::ProgramRequest(CTransaction* t, LONG kind) {
    CModbusQuery q(&m_queryEnv);
    const BOOL made = kind == 0 ? q.InitProgramPoll(DWORD(t->m_nAddress))
                                : q.InitProgramCommand(DWORD(t->m_nAddress), kind, 0, nullptr);
    if (!made) return E_INVALIDARG;
    // The client's maximum tries and busy wait time; the channel's tries without them.
    q.SetMaxTries(t->m_nProgramValues[0] > 0 ? t->m_nProgramValues[0] : Setting(kMbValNumRetry));
    if (t->m_nProgramValues[1] > 0) q.SetBusyWait(DWORD(t->m_nProgramValues[1]));
    const LONG result = DoQuery(&q, t->m_hCancelEvent, t);
    if (result == kModbusStatusCancelled) return result;
    t->m_nStatus = q.GetBuildState();
    return result;
}

LONG CModbusChannel::StartStopProgram(CTransaction* t, BOOL start) {
    const LONG kind = start ? 2 : 1;
    auto sendAndPoll = [&]() -> LONG {
        const LONG result = ProgramRequest(t, kind);
        if (result != 0) return result;
        return t->m_nStatus == QUERY_STATUS_BUSY ? ProgramRequest(t, 0) : 0;
    };
    LONG result = sendAndPoll();
    if (result < 0 || result == kModbusStatusCancelled) return result;
    if (t->m_nStatus != 0 && t->m_nStatus != QUERY_STATUS_BUSY) {
        if (!start && t->m_nStatus == 1) {
            DebugLine("StopDeviceProgramExecution returns EXC_ILLEGAL_FUNC");
            if (t->m_hCancelEvent &&
                WaitForSingleObject(t->m_hCancelEvent, m_dwIllegalStopPause) == WAIT_OBJECT_0) {
                t->m_nStatus = kModbusStatusCancelled;
                return kModbusStatusCancelled;
            }
            if (!t->m_hCancelEvent) Sleep(m_dwIllegalStopPause);
        }
        result = sendAndPoll();
        if (result < 0 || result == kModbusStatusCancelled) return result;
    }
    // The acknowledged request is done only when its poll says so.
    if (t->m_nStatus == QUERY_STATUS_BUSY) t->m_nStatus = kModbusStatusNotAnswered;
    if (start) {
        const LONG status = t->m_nStatus;
        ReportSlaveID(t, kStartIdentifyTries);
        if (status != 0) t->m_nStatus = status;
    }
    t->m_nStatus = ModbusResultCode(t->m_nStatus);
    return result;
}

LONG CModbusChannel::Identify(CTransaction* t, DWORD address, LONG tries, LONG* status,
                              CModbusQuery* reply, HANDLE stop) {
    CModbusQuery own(&m_queryEnv);
    CModbusQuery& q = reply ? *reply : own;
    if (!q.InitReportSlaveId(address, 0)) return E_INVALIDARG;
    q.SetMaxTries(tries > 0 ? tries : Setting(kMbValNumRetry));
    const LONG result = DoQuery(&q, stop ? stop : t->m_hCancelEvent, t);
    *status = result == kModbusStatusCancelled ? result : q.GetBuildState();
    return result;
}

LONG CModbusChannel::ReportSlaveID(CTransaction* t, LONG tries) {
    if (!t) return E_INVALIDARG;
    LONG status = 0;
    const CHLVString typeBefore = t->m_strTypeName;
    CModbusQuery reply(&m_queryEnv);
    const LONG result = Identify(t, DWORD(t->m_nAddress), tries, &status, &reply);
    t->m_nStatus = status;
    CHLVString deviceId;
    deviceId.Format("%d.%d.%s", int(m_nChannelNumber + 1), int(t->m_nAddress),
                    static_cast<const char*>(t->m_strTypeName));
    const bool answered = status == 0;
    if (answered) {
        CHLVString name;
        if (DeviceTypeName(int(t->m_nDeviceType), name)) t->m_strTypeName = name;
        ChannelLog("Found device on bus\n");
    }
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const bool demo = IsDemoMode() != FALSE;
    if (!app || typeBefore.IsEmpty()) {
        if (answered) WriteKnownDevice(&reply);
        t->m_nStatus = ModbusResultCode(t->m_nStatus);
        return result;
    }
    CDevices& devices = app->GetDevices();
    ChannelLog("Try to find in database %s\n", static_cast<const char*>(deviceId));
    LONG cfg = 0, version = 0, unit = 0, type = 0, mode = 0, dirty = 0, error = 0;
    LONG call =
        devices.ReadDeviceId2(deviceId, &cfg, &version, &unit, &type, &mode, &dirty, &error);
    bool listed = call >= 0 && error >= 0;
    if (!listed && version == 0 && demo) {
        int major = 0, letter = 0, minor = 0;
        DemoVersion(t->m_nDeviceType, &major, &letter, &minor);
        LONG addError = 0;
        devices.AddDevice(deviceId, t->m_nConfigurationCode,
                          LONG(MakeVersion(major, letter, minor)), t->m_nUnitId, t->m_nDeviceType,
                          &addError);
        call = devices.ReadDeviceId2(deviceId, &cfg, &version, &unit, &type, &mode, &dirty, &error);
        listed = call >= 0 && error >= 0;
    }
    if (listed) ChannelLog("Found %s\n", static_cast<const char*>(deviceId));
    if (demo || (listed && (mode == 1 || mode == 2))) {
        // The database answers for a device it keeps from the line (and for every device in
        // demo mode).
        int major = 0, letter = 0, minor = 0;
        SplitVersion(DWORD(version), major, letter, minor);
        t->m_nConfigurationCode = cfg;
        t->m_nDeviceType = type;
        t->m_nUnitId = unit;
        t->m_nProgramVersion = major;
        t->m_nProgramFunction = letter;
        t->m_nProgramRevision = minor;
        t->m_nStatus = demo && error == E_FAIL ? LONG(0xC0041066) : (error < 0 ? error : 0);
        return 0;
    }
    if (answered) {
        ChannelLog("The found (on bus) device %s (UI=%d) has devmode=%d demomode=%d\n",
                   static_cast<const char*>(deviceId), int(t->m_nUnitId), int(mode), int(demo));
        WriteKnownDevice(&reply);
        if (mode == 0 || mode == 3) {
            const LONG code = LONG(MakeVersion(
                int(t->m_nProgramVersion), int(t->m_nProgramFunction), int(t->m_nProgramRevision)));
            LONG dbError = 0;
            if (listed) {
                ChannelLog("Update the device in database %s cfgCode=%d version=%d \n",
                           static_cast<const char*>(deviceId), int(t->m_nConfigurationCode),
                           int(code));
                devices.SetDeviceCfg(deviceId, t->m_nConfigurationCode, code, mode, dirty, 3,
                                     &dbError);
            } else {
                ChannelLog("Add device to ddb %s cfgCode=%d version=%d UI=%d DevType=%d\n",
                           static_cast<const char*>(deviceId), int(t->m_nConfigurationCode),
                           int(code), int(t->m_nUnitId), int(t->m_nDeviceType));
                if (devices.AddDevice(deviceId, t->m_nConfigurationCode, code, t->m_nUnitId,
                                      t->m_nDeviceType, &dbError) >= 0 &&
                    dbError >= 0)
                    devices.SetDeviceCfg(deviceId, t->m_nConfigurationCode, code, 0, dirty, 7,
                                         &dbError);
            }
        }
    }
    t->m_nStatus = ModbusResultCode(t->m_nStatus);
    return result;
}

namespace {

// The device-type file that holds the [KNOWN_DEVICES] section.
CHLVString KnownDevicesPath() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CHLVString path = app ? app->GetDeviceTypeIniPath() : CHLVString();
    if (path.IsEmpty()) {
        GetDataFolder(path, TRUE);
        path += kBusgateDeviceIni;
    }
    return path;
}

}  // namespace

DWORD CModbusChannel::KnownDeviceVersion(const CHLVString& deviceId) const {
    char text[32] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", deviceId, "", text, sizeof text, KnownDevicesPath());
    // "2.A0": program version, function letter, revision.
    int major = 0, minor = 0;
    char letter = 0;
    if (std::sscanf(text, "%d.%c%d", &major, &letter, &minor) != 3 || major <= 0 || major > 255 ||
        minor < 0 || minor > 255)
        return 0;
    return MakeVersion(major, static_cast<unsigned char>(letter), minor);
}

LONG CModbusChannel::WriteKnownDevice(CModbusQuery* answered) {
    if (!answered) return E_INVALIDARG;
    CHLVString name;
    if (!DeviceTypeName(int(answered->GetSlaveType()), name) || name.IsEmpty()) return 0;
    const CHLVString path = KnownDevicesPath();
    CHLVString key, value;
    key.Format("%d.%d.%s", int(m_nChannelNumber + 1), int(answered->GetAddress()),
               static_cast<const char*>(name));
    value.Format("%d.%c%d", int(answered->GetProgramVersion()),
                 char(answered->GetProgramFunction()), int(answered->GetProgramRevision()));
    // The poll identifies its devices again and again: the file is written on a change only.
    char known[64] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", key, "", known, sizeof known, path);
    if (value == known) return 0;
    if (!WritePrivateProfileStringA("KNOWN_DEVICES", key, value, path)) return LONG(GetLastError());
    return 0;
}

LONG CModbusChannel::SettleAddress(CTransaction* t, CTransaction* found, DWORD address, LONG unitId,
                                   LONG wantedType) {
    LONG status = 0;
    LONG result = Identify(found, address, 0, &status, nullptr, t->m_hCancelEvent);
    if (result == kModbusStatusCancelled) return result;
    if (status == 0 && found->m_nUnitId != unitId) {
        status = kStatusAddressBusy;
    } else if (status != 0) {
        // Nobody answers there: the device of this unit id is told to take the address.
        CModbusQuery broadcast(&m_queryEnv);
        const BOOL made = wantedType == kQuarneDeviceCode
                              ? broadcast.InitAddressChangeBySerial(0, kQuarneDeviceCode,
                                                                    DWORD(unitId), BYTE(address))
                              : broadcast.InitAddressChangeById(0, WORD(unitId), BYTE(address));
        if (!made) return E_INVALIDARG;
        broadcast.SetMaxTries(1);
        result = DoQuery(&broadcast, t->m_hCancelEvent, found);
        if (result == kModbusStatusCancelled) return result;
        status = found->m_nStatus;
        if (result == 0 && status == 0) {
            result = Identify(found, address, 0, &status, nullptr, t->m_hCancelEvent);
            if (result == kModbusStatusCancelled) return result;
            if (status == 0 && found->m_nUnitId != unitId) status = kStatusAddressBusy;
        }
    }
    if (status == 0 && (wantedType < 0 || wantedType != found->m_nDeviceType))
        status = kStatusOtherType;
    return status;
}

LONG CModbusChannel::ChangeAddressByUnitId(CTransaction* t) {
    // The device id names the address the device is to take; the unit id says which device.
    t->m_nStatus = ModbusResultCode(SettleAddress(t, t, DWORD(t->m_nAddress), t->m_nNewAddress,
                                                  SlaveTypeFromName(t->m_strTypeName)));
    return t->m_nStatus;
}

LONG CModbusChannel::ChangeAddressByRegisters(CTransaction* t, const CHLVString& secondType,
                                              LONG secondAddress) {
    const DWORD address = DWORD(t->m_nAddress);
    LONG status = SettleAddress(t, t, address, t->m_nNewAddress, SlaveTypeFromName(secondType));
    std::vector<CDevDef*> items;
    for (const auto& [code, reg] : {std::pair<DWORD, const char*>{3, "db.3"}, {5, "db.5"}}) {
        if (status != 0) break;
        CDevDef* item = nullptr;
        const HRESULT hr = CreateInternalItem(m_nChannelNumber, code, address, "qef", reg, &item);
        if (FAILED(hr) || !item) {
            status = FAILED(hr) ? hr : E_FAIL;
            break;
        }
        item->DetachChannel();
        items.push_back(item);
    }
    if (status == 0) {
        ReadDevice(items, Setting(kMbValNumRetry));
        for (CDevDef* item : items)
            if (status == 0 && item->GetStatus() != 0) status = item->GetStatus();
    }
    if (status == 0) {
        CItemState flags;
        items[1]->GetState(flags);
        hv::Variant n;
        LONG value = SUCCEEDED(VariantChangeType(n.Get(), &flags.vValue, 0, VT_I4)) ? n->lVal : 0;
        value = SameText(secondType, "kzuv") ? (value | 1) : (value & ~1L);
        const LONG values[2] = {secondAddress, value};
        status = WriteInternalItems(items, values, kAddressWriteId);
    }
    for (CDevDef* item : items) item->Release();
    t->m_nStatus = ModbusResultCode(status);
    return t->m_nStatus;
}

LONG CModbusChannel::ChangeAddressByRegister194(CTransaction* t, DWORD address, LONG unitId,
                                                LONG value) {
    CTransaction found;  // its status stays the transaction's own
    LONG status = SettleAddress(t, &found, address, unitId, SlaveTypeFromName("ozuv"));
    CDevDef* item = nullptr;
    if (status == 0) {
        const HRESULT hr =
            CreateInternalItem(m_nChannelNumber, 193, address, "ozuv", "db.194", &item);
        if (FAILED(hr) || !item) status = FAILED(hr) ? hr : E_FAIL;
    }
    if (item) {
        item->DetachChannel();
        std::vector<CDevDef*> items{item};
        ReadDevice(items, Setting(kMbValNumRetry));
        status = item->GetStatus();
        if (status == 0) status = WriteInternalItems(items, &value, kAddressWriteId);
        item->Release();
    }
    t->m_nSecondStatus = ModbusResultCode(status);
    return t->m_nSecondStatus;
}

LONG CModbusChannel::ChangeDeviceAddress(CTransaction* t) {
    const CHLVString& type = t->m_strTypeName;
    if (SameText(type, "qef") || SameText(type, "zov") || SameText(type, "jzov"))
        return ChangeAddressByRegisters(t, type, t->m_nAddress);
    if (SameText(type, "ozuv")) {
        ChangeAddressByRegister194(t, DWORD(t->m_nAddress), t->m_nNewAddress, 0);
        t->m_nStatus = t->m_nSecondStatus;
        return t->m_nStatus;
    }
    return ChangeAddressByUnitId(t);
}

LONG CModbusChannel::ChangeDeviceAddresses(CTransaction* t) {
    if (ChangeAddressByRegisters(t, t->m_strSecondTypeName, t->m_nSecondNumber) != 0) {
        t->m_nSecondStatus = t->m_nStatus;
        return t->m_nStatus;
    }
    ChangeAddressByRegister194(t, DWORD(t->m_nSecondNumber), t->m_nSecondNewAddress, t->m_nAddress);
    return t->m_nStatus;
}

// ---- device commands ----

LONG CModbusChannel::SendDeviceCommand(CTransaction* t) {
    switch (t->m_nCommand) {
        case 1:
            return ModbusResultCode(Diagnose(t, 80));
        case 2:
            return ModbusResultCode(Diagnose(t, 81));
        case 14:
            return ModbusResultCode(RestartDevice(t));
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 42:
        case 43:
        case 44:
            break;
        default:
            return KVR_E_COMMAND_NOT_SUPPORTED;
    }
    if (SameText(t->m_strTypeName, "XODTOBBEL")) {
        CModbusQuery q(&m_queryEnv);
        if (!q.InitDeviceCommand(DWORD(t->m_nAddress), t->m_nCommand, t->m_nCommandArgument))
            return KVR_E_COMMAND_NOT_SUPPORTED;
        q.SetMaxTries(Setting(kMbValNumRetry));
        const LONG result = DoQuery(&q, t->m_hCancelEvent, t);
        return ModbusResultCode(result != 0 ? result : q.GetBuildState());
    }
    if (SameText(t->m_strTypeName, "DREVO") || SameText(t->m_strTypeName, "QUARNE"))
        return CommandThroughRegisters(t);
    return KVR_E_COMMAND_NOT_SUPPORTED;
}

LONG CModbusChannel::CommandThroughRegisters(CTransaction* t) {
    const LONG parameter = t->m_nCommandArgument;
    if (parameter < 1) return E_INVALIDARG;
    const LONG command = t->m_nCommand;
    LONG value = 0, second = 0, cls = 0;
    switch (command) {
        case 3:
            value = 79;
            break;
        case 4:
            value = 78;
            break;
        case 5:
            value = 85;
            break;
        case 6:
            value = 81;
            break;
        case 8:
            value = 84;
            break;
        case 9:
            value = 87;
            break;
        case 42:
            value = 36;
            cls = 7;
            break;
        case 43:
            value = 24;
            cls = 7;
            break;
        case 44:
            value = 20;
            cls = 7;
            break;
        default:
            if (command < 30 || command > 39) return E_INVALIDARG;
            value = 0x31303130;
            second = (LONG('0' + (command - 30)) << 16) + 0x315A;
            cls = 6;
            break;
    }
    const BYTE third = cls == 6 ? 7 : cls == 7 ? 1 : 0;
    const LONG classWord =
        LONG(DWORD(parameter & 0xFF) | (DWORD(third) << 16) | (DWORD(cls) << 24));
    const LONG values[4] = {91, classWord, value, second};
    const char* type = SameText(t->m_strTypeName, "DREVO") ? "drevo" : "quarne";
    const int count = second != 0 ? 4 : 3;
    std::vector<CDevDef*> items;
    LONG status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        CHLVString reg;
        reg.Format("db.%d", 65000 + 2 * i);
        CDevDef* item = nullptr;
        const HRESULT hr = CreateInternalItem(m_nChannelNumber, DWORD(65000 + 2 * i),
                                              DWORD(t->m_nAddress), type, reg, &item);
        if (FAILED(hr) || !item) {
            status = FAILED(hr) ? hr : E_FAIL;
            break;
        }
        // The item is this operation's alone: its releases must not reach the channel's table.
        item->DetachChannel();
        items.push_back(item);
    }
    if (status == 0) status = WriteInternalItems(items, values, kCommandWriteId);
    for (CDevDef* item : items) item->Release();
    return ModbusResultCode(status);
}

LONG CModbusChannel::WriteInternalItems(const std::vector<CDevDef*>& items, const LONG* values,
                                        DWORD writeId) {
    WriteJob job;
    for (size_t i = 0; i < items.size(); ++i) {
        hv::Variant v(values[i]);
        const HRESULT hr = items[i]->SetWriteRequest(writeId, *v.Get());
        if (FAILED(hr)) {
            for (size_t k = 0; k < i; ++k) {
                items[k]->ClearWriteToken(writeId);
                items[k]->Release();
            }
            return hr;
        }
        job.entries.push_back(WriteEntry{items[i], DWORD(i)});
    }
    job.dwCount = DWORD(job.entries.size());
    job.pChannel = this;
    job.dwToken = writeId;
    WriteItems(&job);
    for (CDevDef* item : items)
        if (const HRESULT hr = item->GetWriteResult(); FAILED(hr)) return hr;
    return 0;
}
