// Device operations of the HART channel (contexts 101-117), identification, and the
// synchronous device read.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/common/app_utils.h"
#include "servers/common/device_types.h"
#include "servers/framework/app.h"
#include "servers/loopgate/hart_channel.h"

namespace {

// What the tank hub expects in register 65000 before it carries out a Drevo command.
constexpr LONG kDrevoCommandKey = 0x4B56;
// All three register writes of one Drevo command carry this token, and so does their write job.
// WriteItems and AbandonWrites are handed the same value the items were marked with, so the two
// places must not drift apart.
constexpr DWORD kDrevoWriteToken = DWORD(-14);

// One row ties a device type index to the register its version is read from. The name and the
// register are not used as they are: CreateTemporaryItem pastes them into an item id, so both must
// be spelled the way DecodeItem takes them.
struct VersionRegister {
    LONG typeIndex;
    const char* typeName;
    const char* reg;
};

// Type indexes are unique here; ReadDeviceVersion scans to the end, so with a duplicate the later
// row would win. Indexes 24 and 25 share one name and register. A type without a row ends its
// identification with KVR_E_NO_VERSION_REGISTER as status.
constexpr VersionRegister kVersionRegisters[] = {
    {11, "ysl", "inp.1120"},   {17, "zov", "inp.1120"},   {19, "bsk", "inp.1120"},
    {20, "klt", "inp.1110"},   {22, "vrn", "inp.1110"},   {23, "thune", "inp.1120"},
    {24, "drevo", "inp.1114"}, {25, "drevo", "inp.1114"}, {160, "sundra", "inp.1118"},
};

// The commands SendDeviceCommand3 carries out.
constexpr LONG kCommand3List[] = {0,   6,   7,   11,  12,     13,     16,     17,     18,    20,
                                  22,  38,  42,  48,  50,     51,     53,     54,     71,    74,
                                  76,  84,  101, 102, 103,    104,    105,    107,    108,   109,
                                  164, 165, 166, 181, 184,    185,    196,    197,    199,   200,
                                  201, 202, 203, 213, 0x0300, 0x0302, 0x0305, 0x0306, 0x030A};

// Made on the heap by StartDeviceOperation and owned by the new thread from then on. The shared
// pointer keeps the transaction alive while the thread works; the channel is a plain pointer,
// covered by the count in m_nRunningThreads.
struct OperationStart {
    std::shared_ptr<CTransaction> transaction;
    CHartChannel* channel;
};

// The identity the decoders left in the record goes into its identification block.
void TakeIdentity(HartIdentRecord* r) {
    // Callers come here only after the exchange left status 0, so a failed exchange leaves the old
    // identity in place. The type index is not set here; callers derive it afterwards with
    // MapHartIdentity.
    r->id.m_nUnitId = LONG(r->request.dwUnitId);
    r->id.m_nManufacturerId = r->request.nManufacturerId;
    r->id.m_nHartDeviceType = r->request.nHartDeviceType;
    r->id.m_nConfigurationCode = r->request.nConfigurationCode;
}

// Copies the identity part of the transaction into a working record. Until ReturnRecord copies it
// back, the helpers change only the record, and the transaction keeps what the client sent.
void PrepareRecord(HartIdentRecord& rec, const CTransaction& t) {
    rec.id = static_cast<const CIdentityRecord&>(t);
    rec.nSecondStatus = t.m_nSecondStatus;
}

// Overwrites the whole identity part of the transaction, its status included. A status meant to
// last must therefore be in the record before this call, or be assigned to the transaction after
// it.
void ReturnRecord(const HartIdentRecord& rec, CTransaction& t) {
    static_cast<CIdentityRecord&>(t) = rec.id;
    t.m_nSecondStatus = rec.nSecondStatus;
}

// The device status an exchange left; a stopped exchange is 144 whatever the query holds.
LONG ExchangeStatus(const CHartQuery& q, LONG result) {
    return result == kHartResultStopped ? kHartResultStopped : q.GetStatus(TRUE);
}

}  // namespace

// ---- starting an operation ----

BOOL CHartChannel::IsOperationSupported(LONG context) {
    switch (context) {
        case CTX_ChangeDeviceAddress:
        case CTX_IsDeviceConnected:
        case CTX_ReportSlaveID:
        case CTX_RestartDevice:
        case CTX_CommEvent:
        case CTX_SendDeviceCommand:
        case CTX_Max:
            return TRUE;
        // Tag identification is refused by IdentifyByTag on HART-IP, so the answer here follows
        // the transport the channel is set to at this moment.
        case CTX_ReportSlaveIDByTag:
            return !IsEthernet();
        default:
            return FALSE;
    }
}

// Thread body of one device operation. The outcome travels in the transaction's m_nStatus, not in
// the thread's exit code, and EndWork comes after the status is final because it is what completes
// the operation for the client.
static DWORD DeviceOperationThreadProc(LPVOID param) {
    std::unique_ptr<OperationStart> start(static_cast<OperationStart*>(param));
    if (!start || !start->transaction || !start->channel) return DWORD(-1);
    CTransaction* t = start->transaction.get();
    t->BeginWork();
    // Not knowing the open's outcome after the bound, the operation runs and meets the line
    // as it is.
    start->channel->WaitForOpenAttempt();
    const LONG result = start->channel->DispatchDeviceOperation(t);
    if (t->m_nStatus != kHartResultStopped)
        t->m_nStatus = start->channel->OperationStatus(t->m_nStatus);
    // A stopped operation completes as well, with status 144: the client waits for it.
    t->EndWork(true);
    // The last access to the channel on this thread; what remains is deleting the start block,
    // which lets go of the transaction.
    start->channel->OperationThreadEnded();
    return DWORD(result);
}

void CHartChannel::OperationThreadEnded() {
    m_nRunningThreads.fetch_sub(1);
}

// A return of 0 means only that the thread was started; the device's result comes later through
// the transaction. When no thread can be made, the transaction is completed here with
// E_OUTOFMEMORY, so a client waiting on it is released as well.
HRESULT CHartChannel::StartDeviceOperation(std::shared_ptr<CTransaction> transaction) {
    if (!transaction) return E_INVALIDARG;
    auto* start = new OperationStart{std::move(transaction), this};
    // Counted before the thread exists, because a quick thread may run to its end and count down
    // before CreateThread has returned.
    m_nRunningThreads.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &DeviceOperationThreadProc, start, 0, nullptr);
    if (!thread) {
        m_nRunningThreads.fetch_sub(1);
        start->transaction->m_nStatus = E_OUTOFMEMORY;
        start->transaction->EndWork(true);
        delete start;
        return E_OUTOFMEMORY;
    }
    ApplyThreadPriority(thread);
    // Closing the handle does not end the thread. Nobody joins it through a handle; its running is
    // visible only in m_nRunningThreads.
    CloseHandle(thread);
    return 0;
}

// Operations come in two kinds. The identifications and the restart work on the local record,
// which is copied back at the end. The address change and the commands fill the transaction
// themselves and return early, since copying back the record prepared here would replace their
// results with the values from before.
LONG CHartChannel::DispatchDeviceOperation(CTransaction* t) {
    if (!t) return -1;
    HartIdentRecord rec;
    PrepareRecord(rec, *t);
    switch (t->m_nContext) {
        case CTX_ChangeDeviceAddress:
            ChangeDeviceAddress(t);
            return 0;
        case CTX_IsDeviceConnected:
            // A tag set on the channel makes the check go by tag, and the request's own tag then
            // wins if it has one. Without a channel tag the device is asked by address, even when
            // the request carries a tag.
            if (!GetIdentificationTag().IsEmpty()) {
                if (rec.id.m_strTag.IsEmpty()) rec.id.m_strTag = GetIdentificationTag();
                IdentifyByTag(&rec);
            } else {
                IdentifyByAddress(&rec);
            }
            break;
        case CTX_ReportSlaveID:
            // Clearing the tag outlasts this operation: Identify goes by address from now on, also
            // for the poll thread, until a tag is set again.
            SetIdentificationTag(CHLVString());
            IdentifyByAddress(&rec);
            break;
        case CTX_RestartDevice:
            RestartDevice(&rec);
            break;
        case CTX_SendDeviceCommand:
            t->m_nStatus = SendDeviceCommand(t);
            return 0;
        case CTX_ReportSlaveIDByTag:
            SetIdentificationTag(rec.id.m_strTag);
            IdentifyByTag(&rec);
            break;
        case CTX_Max:
            t->m_nStatus = SendDeviceCommand3(t);
            return 0;
        default:
            return 0;
    }
    ReturnRecord(rec, *t);
    return 0;
}

// ---- identification ----

CHLVString CHartChannel::GetIdentificationTag() const {
    std::lock_guard<std::mutex> guard(m_tagLock);
    // The result is built from the characters while the lock is held, so another thread may
    // replace the channel's tag as soon as this returns.
    return CHLVString(static_cast<const char*>(m_strIdentificationTag));
}

void CHartChannel::SetIdentificationTag(const CHLVString& tag) {
    std::lock_guard<std::mutex> guard(m_tagLock);
    m_strIdentificationTag = static_cast<const char*>(tag);
}

// The channel's tag decides the way and replaces whatever tag the record held. Status and identity
// are left in the record by either way.
LONG CHartChannel::Identify(HartIdentRecord* record) {
    const CHLVString tag = GetIdentificationTag();
    if (!tag.IsEmpty()) {
        record->id.m_strTag = tag;
        return IdentifyByTag(record);
    }
    return IdentifyByAddress(record);
}

// Sends command 0 and reports twice: the return value is the outcome of the exchange,
// *deviceStatus what the device or a stop left. The number of tries comes from the record, else
// from the setting, and is capped at 20: a count of 0 with a setting of 30 gives 20, a count of 1
// stays 1.
LONG CHartChannel::ReadIdentity(HartIdentRecord* r, LONG* deviceStatus) {
    LONG tries = r->id.m_nTryCount;
    if (tries <= 0) tries = Setting(kValNumRetry);
    tries = std::min<LONG>(tries, 20);
    const DWORD address = DWORD(r->id.m_nAddress);
    // Addresses 0 to 63 are polling addresses. Anything above is taken as the device's unit id,
    // and a long address also needs manufacturer and type, which the type index supplies. A
    // negative address turns into a large DWORD and lands here too.
    if (address > 63) {
        r->id.m_nManufacturerId = HartManufacturerOf(r->id.m_nDeviceType);
        r->id.m_nHartDeviceType = HartDeviceTypeOf(r->id.m_nDeviceType);
    }
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    q.BuildCmd0(address, address, r->id.m_nManufacturerId, r->id.m_nHartDeviceType,
                Setting(kValPreamblesWhenSend));
    q.SetMaxTries(tries);
    r->request.dwAddressCopy = address;
    const LONG result = RunQueryWithRetry(&q, CancelEventOf(r), r);
    const LONG status = ExchangeStatus(q, result);
    if (deviceStatus) *deviceStatus = status;
    if (status == 0) {
        TakeIdentity(r);
        // With version change enabled, the revision the query holds after the exchange becomes the
        // channel's setting, and the queries built later start from it.
        if (Setting(kValEnableVersionChange)) SetCurrentValue(kValVersion, q.GetRevision());
    }
    return result;
}

// Asks for the identity, remembers it under the polling address, maps it to a type index and then
// reads the version. Once the identity is known, m_nStatus is the outcome of the version read,
// while the return value stays that of the identity exchange.
LONG CHartChannel::IdentifyByAddress(HartIdentRecord* r) {
    if (!r) return E_INVALIDARG;
    LONG status = 0;
    const LONG result = ReadIdentity(r, &status);
    if (status != 0) {
        r->id.m_nStatus = status;
        // Without this, IdentifyForQuery would go on handing out the identity of a device that no
        // longer answers.
        if (r->id.m_nAddress >= 0 && r->id.m_nAddress <= 63) m_known.Clear(DWORD(r->id.m_nAddress));
        return result;
    }
    const DWORD address = DWORD(r->id.m_nAddress);
    // Above 63 the short circuit skips the table of known devices, which is kept by polling
    // address, and counts the device as changed, so its line is written on each identification.
    bool changed = address > 63 || m_known.Update(address, DWORD(r->id.m_nUnitId),
                                                  r->id.m_nManufacturerId, r->id.m_nHartDeviceType);
    r->id.m_nDeviceType = MapHartIdentity(r->id.m_nManufacturerId, r->id.m_nHartDeviceType);
    // The table entry must be in place before this call. For a polling address the version read
    // asks IdentifyForQuery for the long address, and a hit in the table ends that at once;
    // without the entry it would identify the device again and come back here.
    ReadDeviceVersion(r);
    if (r->id.m_nStatus == 0)
        changed |= m_known.UpdateVersion(
            address, LONG(MakeVersion(r->id.m_nProgramVersion, r->id.m_nProgramFunction,
                                      r->id.m_nProgramRevision)));
    if (changed) WriteKnownDevice(r);
    return result;
}

// The same path as IdentifyByAddress, but found through command 11. HART-IP channels refuse it,
// and a tag that BuildCmd11 does not take ends it with E_INVALIDARG before anything is sent.
LONG CHartChannel::IdentifyByTag(HartIdentRecord* r) {
    if (!r) return E_INVALIDARG;
    if (IsEthernet()) {
        r->id.m_nStatus = KVR_E_NOT_SUPPORTED;
        return KVR_E_NOT_SUPPORTED;
    }
    LONG tries = r->id.m_nTryCount;
    if (tries <= 0) tries = Setting(kValNumRetry);
    tries = std::min<LONG>(tries, 20);
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    if (!q.BuildCmd11(r->id.m_strTag, Setting(kValPreamblesWhenSend))) {
        r->id.m_nStatus = E_INVALIDARG;
        return E_INVALIDARG;
    }
    q.SetMaxTries(tries);
    const LONG result = RunQueryWithRetry(&q, CancelEventOf(r), r);
    const LONG status = ExchangeStatus(q, result);
    if (status != 0) {
        r->id.m_nStatus = status;
        return result;
    }
    TakeIdentity(r);
    if (Setting(kValEnableVersionChange)) SetCurrentValue(kValVersion, q.GetRevision());
    const DWORD address = DWORD(r->id.m_nAddress);
    bool changed = m_known.Update(address, DWORD(r->id.m_nUnitId), r->id.m_nManufacturerId,
                                  r->id.m_nHartDeviceType);
    r->id.m_nDeviceType = MapHartIdentity(r->id.m_nManufacturerId, r->id.m_nHartDeviceType);
    ReadDeviceVersion(r);
    if (r->id.m_nStatus == 0)
        changed |= m_known.UpdateVersion(
            address, LONG(MakeVersion(r->id.m_nProgramVersion, r->id.m_nProgramFunction,
                                      r->id.m_nProgramRevision)));
    if (changed) WriteKnownDevice(r);
    return result;
}

// Gives the query the long address of the device at r's address. A hit in the table costs no
// exchange; otherwise the device is identified now. Only 0 means the query may go out: negative
// values are errors, other values the status of a device that was not identified. q may be null
// when just the identity is wanted.
LONG CHartChannel::IdentifyForQuery(HartIdentRecord* r, CHartQuery* q) {
    DWORD unitId = 0;
    LONG mfr = 0, code = 0;
    if (m_known.Get(DWORD(r->id.m_nAddress), &unitId, &mfr, &code)) {
        // The device at the address is of another type than the query's items: they are not
        // asked of it.
        if (q && IsOtherDeviceType(LONG(q->GetDeviceType()), code))
            return KVR_E_UNKNOWN_DEVICE_TYPE;
        if (q) q->SetLongAddress(unitId, mfr, code);
        r->id.m_nUnitId = LONG(unitId);
        r->id.m_nManufacturerId = mfr;
        r->id.m_nHartDeviceType = code;
        return 0;
    }
    const LONG result = Identify(r);
    if (result < 0) return result;
    const LONG status = r->id.m_nStatus;
    // Small status values, 1 to 8191, are translated before they are returned; a stopped
    // identification, 144, is among them. Values outside that range, such as the KVR_E codes, pass
    // as they are.
    if (status >= 1 && status <= 8191) return MapWideDeviceStatus(status);
    if (status != 0) return status;
    if (q && IsOtherDeviceType(LONG(q->GetDeviceType()), r->id.m_nHartDeviceType))
        return KVR_E_UNKNOWN_DEVICE_TYPE;
    if (q)
        q->SetLongAddress(DWORD(r->id.m_nUnitId), r->id.m_nManufacturerId, r->id.m_nHartDeviceType);
    return result;
}

// Builds an item the way a client would name it: channel number 0, address 5, type "drevo" and
// register "db.65000" give "1.5.drevo.db.65000". On success the caller holds the reference taken
// here and must Release it; on failure *item stays null.
HRESULT CHartChannel::CreateTemporaryItem(DWORD address, LPCSTR typeName, LPCSTR reg,
                                          CDevDef** item) {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    char id[256];
    std::snprintf(id, sizeof id, "%ld.%lu.%s.%s", long(m_nChannelNumber + 1),
                  static_cast<unsigned long>(address), typeName, reg);
    const std::u16string wide = hv::ToUtf16(id);
    DataSourceDef def{};
    WORD deviceType = 0;
    DWORD itemAddress = 0;
    const HRESULT hr = DecodeItem(wide.c_str(), &deviceType, &itemAddress, &def, TRUE);
    if (FAILED(hr)) return hr;
    auto* made = new (std::nothrow) CDevDef();
    if (!made) return E_OUTOFMEMORY;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const DWORD handle = app ? app->NextItemHandle() : 0;
    // Taken before Init, so that the failure path can give the item up with Release.
    made->AddRef();
    if (!made->Init(wide.c_str(), handle, this, deviceType, itemAddress, &def)) {
        made->Release();
        return KVR_E_ITEM_INIT;
    }
    // Nobody registers a temporary item: its releases must not reach the channel's map.
    made->DetachChannel();
    *item = made;
    return S_OK;
}

// Reads the version register through a temporary item and the ordinary read path. Look at
// m_nStatus for the outcome: once the item exists the return value is 0, even when the device did
// not answer. The version fields change only after a read that succeeded and converted.
LONG CHartChannel::ReadDeviceVersion(HartIdentRecord* r) {
    const VersionRegister* row = nullptr;
    for (const auto& v : kVersionRegisters)
        if (v.typeIndex == r->id.m_nDeviceType) row = &v;
    if (!row) {
        r->id.m_nStatus = KVR_E_NO_VERSION_REGISTER;
        return KVR_E_NO_VERSION_REGISTER;
    }
    CDevDef* item = nullptr;
    HRESULT hr = CreateTemporaryItem(DWORD(r->id.m_nAddress), row->typeName, row->reg, &item);
    if (FAILED(hr) || !item) {
        r->id.m_nStatus = FAILED(hr) ? hr : KVR_E_ITEM_INIT;
        return r->id.m_nStatus;
    }
    std::vector<CDevDef*> items{item};
    ReadDevice(items, Setting(kValNumRetry));
    if (item->GetStatus() != 0) {
        r->id.m_nStatus = item->GetStatus();
    } else {
        CItemState state;
        item->GetState(state);
        hv::Variant number;
        if (SUCCEEDED(VariantChangeType(number.Get(), &state.vValue, 0, VT_UI4))) {
            int version = 0, function = 0, revision = 0;
            SplitVersion(number->ulVal, version, function, revision);
            r->id.m_nProgramVersion = version;
            r->id.m_nProgramFunction = function;
            r->id.m_nProgramRevision = revision;
            r->id.m_nStatus = 0;
        } else {
            r->id.m_nStatus = kHartStatusUnrecognised;
        }
    }
    // Only after the state was copied out; the reference from CreateTemporaryItem ends here on the
    // good and the bad path alike.
    item->Release();
    return 0;
}

// Without an application or a configured file there is nothing to write, and that counts as
// success. The line carries the channel number counted from 1.
LONG CHartChannel::WriteKnownDevice(const HartIdentRecord* r) {
    if (!r) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app || app->GetDeviceTypeIniPath().IsEmpty()) return 0;
    return WriteKnownDeviceLine(
        app->GetDeviceTypeIniPath(), m_nChannelNumber + 1, DWORD(r->id.m_nAddress),
        r->id.m_nDeviceType,
        MakeVersion(r->id.m_nProgramVersion, r->id.m_nProgramFunction, r->id.m_nProgramRevision));
}

// ---- address change and restart ----

HRESULT CHartChannel::CheckDeviceFamily(LPCSTR typeName, LONG* number) {
    // The name is compared without regard to case; two names share number 32. Any other name gives
    // E_INVALIDARG, which ChangeDeviceAddress takes as "no family to check", not as a failure.
    if (!typeName || !number) return E_INVALIDARG;
    if (strcasecmp(typeName, "QEF") == 0)
        *number = 16;
    else if (strcasecmp(typeName, "ZOV") == 0)
        *number = 17;
    else if (strcasecmp(typeName, "XOD") == 0)
        *number = 48;
    else if (strcasecmp(typeName, "OZUV") == 0 || strcasecmp(typeName, "KZUV") == 0)
        *number = 32;
    else
        return E_INVALIDARG;
    return S_OK;
}

LONG CHartChannel::WriteDeviceAddress(HartIdentRecord* r, DWORD newAddress) {
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    // The identity just read; the device-type tables only when none was read.
    LONG mfr = r->id.m_nManufacturerId, code = r->id.m_nHartDeviceType;
    if (mfr <= 0 || code <= 0) {
        mfr = HartManufacturerOf(r->id.m_nDeviceType);
        code = HartDeviceTypeOf(r->id.m_nDeviceType);
    }
    q.BuildCmd6(DWORD(r->id.m_nUnitId), newAddress, mfr, code, Setting(kValPreamblesWhenSend),
                0xFFFF);
    q.SetMaxTries(Setting(kValNumRetry));
    const LONG result = RunQueryWithRetry(&q, CancelEventOf(r), r);
    r->id.m_nStatus = ExchangeStatus(q, result);
    return result;
}

// The address change goes to a device that was found: identify it at its address (or by the
// channel's tag), send command 6 to its long address, and identify it again at the new
// address. Another device answering there leaves 128 ("Address Busy"); a device that could
// not be identified gets no command at all and its identification status is the result.
LONG CHartChannel::ChangeDeviceAddress(CTransaction* t) {
    HartIdentRecord rec;
    PrepareRecord(rec, *t);
    const CHLVString tag = GetIdentificationTag();
    LONG result = 0;
    if (!tag.IsEmpty()) {
        rec.id.m_strTag = tag;
        result = IdentifyByTag(&rec);
    } else {
        result = IdentifyByAddress(&rec);
    }
    const DWORD newAddress = DWORD(t->m_nNewAddress);
    bool familyCheck = false;
    if (result >= 0 && rec.id.m_nStatus == 0) {
        const LONG unitId = rec.id.m_nUnitId;
        const DWORD oldAddress = DWORD(rec.id.m_nAddress);
        // A request for the address the device already has sends no command 6 and goes straight on
        // to the family check.
        if (oldAddress != newAddress) {
            const LONG sent = WriteDeviceAddress(&rec, newAddress);
            if (sent >= 0 && rec.id.m_nStatus == 0) {
                // The device has left the old address, so its entry must go before anything asks
                // the table for that address again.
                if (oldAddress <= 63) m_known.Clear(oldAddress);
                rec.id.m_nAddress = LONG(newAddress);
                if (!tag.IsEmpty())
                    IdentifyByTag(&rec);
                else
                    IdentifyByAddress(&rec);
                // The second identification has overwritten the record, hence the unit id kept
                // from the first one. It must be the same device that answers at the new address.
                if (rec.id.m_nStatus == 0 && rec.id.m_nUnitId != unitId)
                    rec.id.m_nStatus = kHartStatusWrongUnitId;
            }
        }
        familyCheck = rec.id.m_nStatus == 0;
    }
    if (familyCheck) {
        LONG number = 0;
        // Example: the type name "ZOV" stands for 17; if the device was identified as 24, the
        // status becomes kHartStatusWrongFamily. The address change itself is not undone.
        if (SUCCEEDED(CheckDeviceFamily(t->m_strTypeName, &number)) &&
            number != rec.id.m_nDeviceType)
            rec.id.m_nStatus = kHartStatusWrongFamily;
    }
    ReturnRecord(rec, *t);
    return 0;
}

// At a polling address the device is identified first, because command 42 goes to its long
// address. Above 63 the address already is the unit id, and the type index supplies the rest.
LONG CHartChannel::RestartDevice(HartIdentRecord* r) {
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    const DWORD address = DWORD(r->id.m_nAddress);
    if (address <= 63) {
        const LONG found = IdentifyForQuery(r, &q);
        if (found < 0) {
            r->id.m_nStatus = found;
            return found;
        }
        if (found != 0) {
            r->id.m_nStatus = found;
            return found;
        }
    } else {
        r->id.m_nUnitId = LONG(address);
        r->id.m_nManufacturerId = HartManufacturerOf(r->id.m_nDeviceType);
        r->id.m_nHartDeviceType = HartDeviceTypeOf(r->id.m_nDeviceType);
    }
    // Read again because the identification above may have changed the channel's revision since
    // the query was made.
    q.SetRevision(WORD(Setting(kValVersion)));
    q.BuildCmd42(DWORD(r->id.m_nUnitId), address, r->id.m_nManufacturerId, r->id.m_nHartDeviceType,
                 Setting(kValPreamblesWhenSend));
    q.SetMaxTries(Setting(kValNumRetry));
    const LONG result = RunQueryWithRetry(&q, CancelEventOf(r), r);
    r->id.m_nStatus = ExchangeStatus(q, result);
    return result;
}

// ---- commands ----

LONG CHartChannel::SendDeviceCommand(CTransaction* t) {
    // Codes 3 to 6, 8 and 9 are register writes to a Drevo hub and work on both transports. Code
    // 10 switches burst mode and code 25 sends a text, both on a serial line only.
    const LONG code = t->m_nCommand;
    const bool drevo = code == 3 || code == 4 || code == 5 || code == 6 || code == 8 || code == 9;
    if (IsEthernet() && !drevo) return KVR_E_NOT_SUPPORTED;
    // Code 7 is a drevo code without a sub-code: refused there as a bad argument.
    if (drevo || code == 7) return SendDrevoCommand(t);
    if (code == 10) return SwitchBurstMode(t, *t->m_commandData[0].Get());
    if (code != 25) return KVR_E_NOT_SUPPORTED;

    const VARTYPE vt = t->m_commandData[0].Type();
    if (vt != VT_I4 && vt != VT_BSTR) return E_INVALIDARG;
    t->m_commandData[1] = t->m_commandData[0];
    HartIdentRecord rec;
    PrepareRecord(rec, *t);
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    const LONG found = IdentifyForQuery(&rec, &q);
    if (found != 0) {
        ReturnRecord(rec, *t);
        return found;
    }
    // Filled in after the identification, since its decoder is given the same request block.
    rec.request.vArgument = t->m_commandData[0];
    q.SetRevision(WORD(Setting(kValVersion)));
    if (!q.BuildTableCommand(17, &rec.request, DWORD(rec.id.m_nUnitId), rec.id.m_nManufacturerId,
                             rec.id.m_nHartDeviceType, Setting(kValPreamblesWhenSend))) {
        ReturnRecord(rec, *t);
        return E_INVALIDARG;
    }
    q.SetMaxTries(Setting(kValNumRetry));
    const LONG sent = RunQueryWithRetry(&q, CancelEventOf(&rec), &rec);
    const LONG status = ExchangeStatus(q, sent);
    if (status != 0) {
        ChannelLog("Failed to Write message: MfrID: %ld DevType: %ld UnitID: %ld",
                   long(rec.id.m_nManufacturerId), long(rec.id.m_nHartDeviceType),
                   long(rec.id.m_nUnitId));
    } else {
        // After an accepted text the operation stays open for up to 300 ms more; a cancel ends the
        // pause early.
        WaitForSingleObject(CancelEventOf(&rec), 300);
        ChannelLog("%s", "");
    }
    ReturnRecord(rec, *t);
    return status;
}

// A Drevo command is three register writes: key, parameter, sub-code. Code 5 with argument 2
// writes 19286 to db.65000, 2 to db.65002 and 85 to db.65004. They go through the same write job
// as client writes, on temporary items.
LONG CHartChannel::SendDrevoCommand(CTransaction* t) {
    if (t->m_strTypeName.CompareNoCase("DREVO") != 0) return KVR_E_NOT_SUPPORTED;
    if (t->m_nCommandArgument < 1) return E_INVALIDARG;
    const SHORT parameter = SHORT(t->m_nCommandArgument & 0xFFFF);
    LONG sub = 0;
    switch (t->m_nCommand) {
        case 3:
            sub = 79;
            break;
        case 4:
            sub = 78;
            break;
        case 5:
            sub = 85;
            break;
        case 6:
            sub = 81;
            break;
        case 8:
            sub = 84;
            break;
        case 9:
            sub = 87;
            break;
        default:
            return E_INVALIDARG;
    }
    const LONG values[3] = {kDrevoCommandKey, parameter, sub};
    const char* regs[3] = {"db.65000", "db.65002", "db.65004"};
    CDevDef* items[3] = {};
    LONG status = 0;
    // Stops at the first item that cannot be made. The later slots stay null, which the release
    // loop at the end allows for.
    for (int i = 0; i < 3 && status == 0; ++i) {
        const HRESULT hr = CreateTemporaryItem(DWORD(t->m_nAddress), "drevo", regs[i], &items[i]);
        if (FAILED(hr)) status = hr;
    }
    if (status == 0) {
        auto job = std::make_shared<WriteJob>();
        job->pChannel = this;
        job->dwToken = kDrevoWriteToken;
        for (int i = 0; i < 3; ++i) {
            hv::Variant value{values[i]};
            hv::Variant typed;
            if (FAILED(VariantChangeType(typed.Get(), value.Get(), 0, items[i]->GetVarType())))
                typed = value;
            // A pending write holds its item; the write job lets go of it.
            const HRESULT set = items[i]->SetWriteRequest(kDrevoWriteToken, *typed.Get());
            // A refused item stays out of the job, while the others still join it, so that the
            // branch below can settle all the requests that are pending.
            if (FAILED(set)) {
                status = set;
                continue;
            }
            job->entries.push_back(WriteEntry{items[i], DWORD(i)});
        }
        job->dwCount = DWORD(job->entries.size());
        // All or nothing: one refused request keeps the whole command off the line, and the
        // requests already set are given up with that status.
        if (status == 0)
            WriteItems(job.get());
        else
            AbandonWrites(job->entries.data(), job->dwCount, kDrevoWriteToken, status);
        for (int i = 0; i < 3 && status == 0; ++i) {
            const HRESULT written = items[i]->GetWriteResult();
            if (written < 0) status = written;
        }
    }
    for (CDevDef* item : items)
        if (item) item->Release();
    return MapWideDeviceStatus(status);
}

// Sends a command by its number without identifying the device first: address, manufacturer and
// type come from the transaction. A number outside kCommand3List is refused before a query is
// made.
LONG CHartChannel::SendDeviceCommand3(CTransaction* t) {
    const LONG command = t->m_nCommand;
    HartIdentRecord rec;
    PrepareRecord(rec, *t);
    LONG mfr = 0, code = 0;
    // The generic type has no manufacturer of its own, so the argument carries both bytes: 0x2611
    // means manufacturer 0x26 and device type 0x11.
    if (t->m_nDeviceType == kHartGenericTypeIndex) {
        mfr = (t->m_nCommandArgument >> 8) & 0xFF;
        code = t->m_nCommandArgument & 0xFF;
    } else {
        mfr = HartManufacturerOf(t->m_nDeviceType);
        code = HartDeviceTypeOf(t->m_nDeviceType);
    }
    rec.id.m_nManufacturerId = mfr;
    rec.id.m_nHartDeviceType = code;
    if (std::find(std::begin(kCommand3List), std::end(kCommand3List), command) ==
        std::end(kCommand3List)) {
        ReturnRecord(rec, *t);
        return KVR_E_NOT_SUPPORTED;
    }
    CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
    if (IsEthernet()) q.SetBusyWait(DWORD(m_nMaxTryTimeForQuery));
    // 774 is 0x0306. On a serial line its busy wait is three minutes, far longer than an ordinary
    // command is given.
    if (!IsEthernet() && command == 774) q.SetBusyWait(180000);
    rec.request.vArgument = t->m_commandData[0];
    rec.request.vArgument2 = t->m_commandData[1];
    rec.request.vArgument3 = t->m_commandData[2];
    if (!q.BuildDeviceCommand(command, &rec.request, DWORD(t->m_nAddress), mfr, code,
                              Setting(kValPreamblesWhenSend))) {
        ReturnRecord(rec, *t);
        return E_INVALIDARG;
    }
    if (!IsEthernet() && command == 774) q.SetBusyWait(180000);
    q.SetMaxTries(Setting(kValNumRetry));
    const LONG result = RunQueryWithRetry(&q, CancelEventOf(&rec), &rec);
    // Copied whatever the exchange brought, so the client's results always come from this command.
    for (int i = 0; i < 3; ++i) t->m_commandResults[i] = rec.request.vResult[i];
    const LONG status = ExchangeStatus(q, result);
    LONG outcome = status;
    if (status == 0) {
        // Commands 0 and 11 answer with an identity, which is taken over as in an identification
        // and written to the file of known devices, though without reading the version.
        if (command == 0 || command == 11) {
            TakeIdentity(&rec);
            rec.id.m_nDeviceType =
                MapHartIdentity(rec.id.m_nManufacturerId, rec.id.m_nHartDeviceType);
            if (Setting(kValEnableVersionChange)) SetCurrentValue(kValVersion, q.GetRevision());
            WriteKnownDevice(&rec);
            outcome = result;
        } else {
            outcome = 0;
        }
    }
    ReturnRecord(rec, *t);
    return outcome;
}

// ---- synchronous read ----

HRESULT CHartChannel::ReadDevice(std::vector<CDevDef*>& items, LONG tries) {
    // Merges the items into queries of a list of its own, so the polled list is not touched.
    // Return value 0 says nothing about the device; callers judge each item by its status.
    CProtocolQueryList list;
    std::list<CDevDef*> batch(items.begin(), items.end());
    MergeAddedItems(batch, list);
    for (int i = 0; i < list.GetSize(); ++i) {
        CHartQuery* q = dynamic_cast<CHartQuery*>(list.GetAt(i));
        if (!q) continue;
        HartIdentRecord rec;
        rec.id.m_nAddress = LONG(q->GetAddress());
        rec.id.m_nDeviceType = q->GetDeviceType();
        rec.id.m_hCancelEvent = m_hStopEvent;
        // A query whose device cannot be identified is passed over: nothing is sent for it and its
        // items get no new value.
        if (!q->IsAddressKnown() && IdentifyForQuery(&rec, q) != 0) continue;
        q->SetMaxTries(tries);
        q->Reset();
        RunQueryWithRetry(q, m_hStopEvent, nullptr);
        SetQueryItemsValue(q, nullptr);
    }
    // The list ends with this method while the items belong to the caller, who still reads their
    // state and releases them.
    ReleaseRemovedItems(batch, list);
    return 0;
}
