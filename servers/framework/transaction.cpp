/*
 * Carries asynchronous requests from their creation to the call on the client's sink.
 * CCallbackList finds the callback of a context, and the callback creates and queues a transaction
 * that others validate, fill and end. Deliver takes the complete ones out of the queue, and
 * BuildCompletionArguments turns each into the arguments of the sink's method. Callbacks and
 * transactions get process-wide numbers by which they can be removed later. Closing a callback
 * stops new transactions, cancels busy ones and keeps further completions from the sink.
 */
#include "servers/framework/transaction.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "platform/com/dispatch.h"
#include "platform/rpc/handle_table.h"
#include "platform/win/sync.h"
#include "servers/common/device_types.h"
#include "servers/framework/channel.h"

namespace {

// Connection numbers and transaction ids: 32-bit, process-wide, not given out again until the
// counter wraps, so a stale number from a client finds nothing. Never destroyed: objects may
// end during static destruction.
hv::rpc::HandleTable<char>& ConnectionIds() {
    static auto* table = new hv::rpc::HandleTable<char>;
    return *table;
}
hv::rpc::HandleTable<char>& TransactionIds() {
    static auto* table = new hv::rpc::HandleTable<char>;
    return *table;
}

struct ContextNames {
    const char* name;
    const char* extended;
};
// Indexed by context minus CTX_First, so the entries must stay in the order of the context codes.
// The entry of 116 repeats its own name as the extended one: its completion carries device lists
// either way, so the extended flag leads to the same method.
constexpr ContextNames kContextNames[CTX_Max - CTX_First + 1] = {
    {"OnChangeDeviceAddressComplete", nullptr},
    {"OnChangeDeviceAddressesComplete", nullptr},
    {"OnResetDeviceAddressComplete", nullptr},
    {"OnResetDeviceAddressesComplete", nullptr},
    {"OnIsDeviceConnectedComplete", nullptr},
    {"OnReportSlaveIDComplete", "OnReportSlaveIDExtendedComplete"},
    {"OnRestartDeviceComplete", nullptr},
    {"OnStartDeviceProgramExecutionComplete", nullptr},
    {"OnStopDeviceProgramExecutionComplete", nullptr},
    {"OnWriteDeviceProgramBlockComplete", nullptr},
    {"OnCommEvent", nullptr},
    {"OnChangeProtocolModeComplete", nullptr},
    {"OnSendDeviceCommandComplete", "OnSendDeviceCommandExtendedComplete"},
    {"OnSendDeviceCommand2Complete", nullptr},
    {"OnReportSlaveIDByTagComplete", nullptr},
    {"OnReportSlaveIDWithTagComplete", "OnReportSlaveIDWithTagComplete"},
    {"OnSendDeviceCommand3Complete", nullptr},
};

// Commands whose completion also carries return data. Validate sets m_bExtended for them, which
// later selects both the extended method name and the extra argument.
bool IsExtendedCommand(LONG command) {
    return command == KVRPROT_CMD_Get_Block_Mode || command == KVRPROT_CMD_Change_Device_Address ||
           command == KVRPROT_CMD_Get_Tag || command == KVRPROT_CMD_Read_Parameter ||
           command == KVRPROT_CMD_Write_Command;
}

// A text that begins with a decimal number (after blanks, with an optional sign); the number
// as C's conversion reads it, clamped.
bool ReadDecimal(const CHLVString& text, LONG& out) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // One sign at most: "-5" passes, while "+-5" fails the digit test below.
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    // The scan above only decides whether a number is there; the conversion starts again from the
    // beginning of the text.
    out = hv::DecimalPrefix(text);
    return true;
}

// The type number of a name into the device type; a name without a number changes nothing.
bool ConvertType(const CHLVString& name, LONG& deviceType) {
    int number = -1;
    if (name.IsEmpty() || !DeviceTypeFromName(name, number)) return false;
    deviceType = number;
    return true;
}

// Element i (counted from the lower bound) of a one-dimensional array, converted.
bool ArrayElement(const VARIANT& list, LONG i, VARTYPE vt, hv::Variant* out) {
    if (!(list.vt & VT_ARRAY)) return false;
    // The mask strips the array flag and leaves the element type. Types not listed are refused
    // before an element is read.
    switch (list.vt & VT_TYPEMASK) {
        case VT_VARIANT:
        case VT_BSTR:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
            break;
        default:
            return false;
    }
    // The element is read in its own type first and then converted, so a list of texts can serve
    // as numbers: "12" asked for as VT_I4 gives 12.
    hv::Variant held;
    if (FAILED(hv::SafeArray::VariantAt(list.parray, i, &held))) return false;
    return SUCCEEDED(VariantChangeType(out->Put(), held.Get(), 0, vt));
}

// An element that is missing or does not convert reads as 0, so callers cannot tell it from a
// stored 0. This lets a list shorter than the device count pass without an error.
LONG ArrayLong(const VARIANT& list, LONG i) {
    hv::Variant v;
    return ArrayElement(list, i, VT_I4, &v) ? v->lVal : 0;
}

// Like ArrayLong, with an empty text for what cannot be read.
std::string ArrayText(const VARIANT& list, LONG i) {
    hv::Variant v;
    return ArrayElement(list, i, VT_BSTR, &v) ? v.ToString() : std::string();
}

// A copy of a device list, or an empty array when the channel left none.
hv::Variant ListCopy(const hv::Variant& list) {
    if (list.Type() != VT_EMPTY) return list;
    hv::Variant empty;
    empty->vt = VT_ARRAY | VT_I4;
    empty->parray = SafeArrayCreateVector(VT_I4, 0, 0);
    // The tag must not claim an array that could not be allocated.
    if (!empty->parray) empty->vt = VT_EMPTY;
    return empty;
}

// A negative count gives an array of no elements; cast to ULONG unchecked it would become a huge
// size. When the allocation fails the variant stays empty, and PutLong and PutText then skip it by
// their type test.
hv::Variant ArrayOf(VARTYPE vt, LONG count) {
    hv::Variant v;
    if (SAFEARRAY* a = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count < 0 ? 0 : count))) {
        v->vt = VT_ARRAY | vt;
        v->parray = a;
    }
    return v;
}

void PutLong(hv::Variant& array, LONG i, LONG value) {
    if (array.Type() == (VT_ARRAY | VT_I4)) hv::SafeArray::SetElement(array->parray, i, value);
}

void PutText(hv::Variant& array, LONG i, const std::string& text) {
    if (array.Type() != (VT_ARRAY | VT_BSTR)) return;
    hv::SafeArray::SetElement(array->parray, i, hv::Bstr{std::string_view(text)});
}

// The identification lists of 106 (extended) and 116, up to the unit ids.
void AppendDeviceLists(const CTransaction& t, LONG protocolKind, std::vector<hv::Variant>& args) {
    // The number of rows comes from the transaction, not from the length of the lists.
    const LONG count = t.m_nDeviceCount < 0 ? 0 : t.m_nDeviceCount;
    const VARIANT& addresses = *t.m_deviceLists[CTransaction::listAddresses].Get();
    const VARIANT& types = *t.m_deviceLists[CTransaction::listDeviceTypes].Get();
    const VARIANT& versions = *t.m_deviceLists[CTransaction::listPackedVersions].Get();
    hv::Variant ids = ArrayOf(VT_BSTR, count);
    hv::Variant major = ArrayOf(VT_I4, count), minor = ArrayOf(VT_I4, count),
                build = ArrayOf(VT_I4, count);
    for (LONG i = 0; i < count; ++i) {
        const LONG type = ArrayLong(types, i);
        CHLVString name;
        // On fieldbus channels this name replaces whatever the common table has for type 25.
        if (protocolKind == kProtocolKindFieldbus && type == 25)
            name = "lodden";
        else if (!DeviceTypeName(type, name))
            name.Empty();
        char id[96];
        // Address 5 with type 25 on a fieldbus channel gives "5.lodden"; a type without a name
        // leaves just "5.". Longer texts are cut to fit the buffer.
        std::snprintf(id, sizeof(id), "%d.%s", ArrayLong(addresses, i),
                      static_cast<const char*>(name));
        PutText(ids, i, id);
        int ma = 0, mi = 0, bu = 0;
        SplitVersion(static_cast<DWORD>(ArrayLong(versions, i)), ma, mi, bu);
        PutLong(major, i, ma);
        PutLong(minor, i, mi);
        PutLong(build, i, bu);
    }
    // The arguments are positional, so the order from here on is that of the method's parameters.
    // The lists built above have exactly count elements, while those passed through ListCopy keep
    // the length the channel gave them.
    args.emplace_back(count);
    args.push_back(std::move(ids));
    args.push_back(ListCopy(t.m_deviceLists[CTransaction::listDeviceTypes]));
    args.push_back(ListCopy(t.m_deviceLists[CTransaction::listConfigurationCodes]));
    args.push_back(std::move(major));
    args.push_back(std::move(minor));
    args.push_back(std::move(build));
    args.push_back(ListCopy(t.m_deviceLists[CTransaction::listUnitIds]));
    args.push_back(ListCopy(t.m_deviceLists[CTransaction::listDeviceStatus]));
}

}  // namespace

// ---- codes and names ----

LONG MapCompletionStatus(LONG status) {
    // 2 becomes 0xC0042002 and 178 becomes 0xC00420B2, while 179 stays 179.
    return status >= 1 && status <= 178 ? KVR_DEVICE_STATUS_BASE + status : status;
}

LONG MapWideDeviceStatus(LONG status) {
    const DWORD bits = static_cast<DWORD>(status);
    // Negative codes have high bits set, so this test lets them pass unchanged too.
    if (bits == 0 || (bits & ~DWORD(0x1FFF)) != 0) return status;
    // The base has no bit among the low 13, so the OR loses nothing: 4097 (0x1001) becomes
    // 0xC0043001.
    return static_cast<LONG>(static_cast<DWORD>(KVR_DEVICE_STATUS_BASE) | bits);
}

const char* CompletionMethodName(LONG context) {
    return IsValidContext(context) ? kContextNames[context - CTX_First].name : nullptr;
}

const char* ExtendedCompletionMethodName(LONG context) {
    return IsValidContext(context) ? kContextNames[context - CTX_First].extended : nullptr;
}

// ---- CTransaction ----

CTransaction::CTransaction() {
    // Manual reset keeps an event signalled for every later look at it. A constructor has no
    // result to return, so a failed event or a missing id shows only as a null handle or 0, which
    // CCallback::NewTransaction checks.
    m_hCancelEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hDoneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_dwTransactionId = TransactionIds().Add(0);
}

CTransaction::~CTransaction() {
    if (IsBusy()) Cancel();
    m_busy.store(0);
    // From here on the number no longer stands for this transaction.
    if (m_dwTransactionId) TransactionIds().Remove(m_dwTransactionId);
    if (m_hCancelEvent) CloseHandle(m_hCancelEvent);
    if (m_hDoneEvent) CloseHandle(m_hDoneEvent);
}

void CTransaction::Cancel() {
    if (m_hCancelEvent) SetEvent(m_hCancelEvent);
}

bool CTransaction::IsCancelled() const {
    // A wait of zero only polls, and on a manual-reset event it does not use up the signal.
    // Without an event the answer is no.
    return m_hCancelEvent && WaitForSingleObject(m_hCancelEvent, 0) == WAIT_OBJECT_0;
}

void CTransaction::EndWork(bool completed) {
    // The order matters: the release store of complete makes the results written before it visible
    // to the delivery pass, and the event comes last so that whoever it wakes finds both flags
    // final. A transaction ended with completed false is not picked up for delivery and stays in
    // its callback's list until it is removed or the callback closes.
    m_busy.store(0, std::memory_order_release);
    if (completed) m_complete.store(1, std::memory_order_release);
    if (m_hDoneEvent) SetEvent(m_hDoneEvent);
}

// Decodes the ids into the transaction while checking them, so address and type name are
// overwritten even when the result is a failure. The extended flag set here later decides the
// shape of the completion.
LONG CTransaction::Validate(LONG protocolKind) {
    auto shortForm = [&](const CHLVString& id) {
        int address = 0;
        CHLVString name;
        const BOOL ok = ParseDottedId2(id, address, name);
        m_nAddress = address;
        m_strTypeName = name;
        // The result is ignored on purpose of the rule: a type name without a number leaves
        // m_nDeviceType alone and the id still counts as valid.
        if (ok) ConvertType(name, m_nDeviceType);
        return ok != FALSE;
    };
    auto longForm = [&](const CHLVString& id) {
        // Starts from the request's own number, so a value the parser leaves alone is kept.
        int address = 0, second = m_nSecondNumber;
        CHLVString name;
        const BOOL ok = ParseDottedId(id, address, second, name);
        m_nAddress = address;
        m_nSecondNumber = second;
        m_strTypeName = name;
        return ok != FALSE;
    };
    // A value out of range outranks a bad id: command 46 with an unreadable id gives
    // KVR_E_VALUE_TOO_HIGH. The id has been parsed by then, since the caller passes its result in.
    auto range = [](LONG value, LONG low, LONG high, LONG idResult) {
        if (value < low) return KVR_E_VALUE_TOO_LOW;
        if (value > high) return KVR_E_VALUE_TOO_HIGH;
        return idResult;
    };

    switch (m_nContext) {
        case CTX_ChangeDeviceAddress:
        case CTX_ResetDeviceAddress:
        case CTX_RestartDevice:
        case CTX_StartDeviceProgramExecution:
        case CTX_StopDeviceProgramExecution:
        case CTX_WriteDeviceProgramBlock:
        case CTX_ReportSlaveIDByTag:
            return shortForm(m_strDeviceId) ? 0 : KVR_E_BAD_DEVICE_ID;
        case CTX_ChangeDeviceAddresses:
        case CTX_ResetDeviceAddresses: {
            // Both ids are parsed before either result is tested, so the second one's fields are
            // filled even when the first is bad. Only the first id's type name is turned into a
            // device type.
            const bool first = shortForm(m_strDeviceId);
            int second = 0;
            CHLVString name;
            const BOOL ok = ParseDottedId2(m_strSecondDeviceId, second, name);
            m_nSecondNumber = second;
            m_strSecondTypeName = name;
            return first && ok ? 0 : KVR_E_BAD_DEVICE_ID;
        }
        case CTX_IsDeviceConnected:
            // Only the leading number counts; text after it is ignored.
            return ReadDecimal(m_strDeviceId, m_nAddress) ? 0 : KVR_E_BAD_DEVICE_ID;
        case CTX_ReportSlaveID:
        case CTX_ReportSlaveIDWithTag:
            // This pattern names no single device: the flag makes the completion carry device
            // lists, and the address is left untouched.
            if (m_strDeviceId.Compare("*.*") == 0) {
                m_bExtended = 1;
                return 0;
            }
            if (shortForm(m_strDeviceId)) return 0;
            // An id the dotted parser refuses still passes when it begins with a number.
            return ReadDecimal(m_strDeviceId, m_nAddress) ? 0 : KVR_E_BAD_DEVICE_ID;
        case CTX_CommEvent:
            return 0;
        case CTX_ChangeProtocolMode:
            return range(m_nProtocolMode, 1, 6, shortForm(m_strDeviceId) ? 0 : KVR_E_BAD_DEVICE_ID);
        case CTX_SendDeviceCommand: {
            const bool ok = longForm(m_strDeviceId);
            // As in the short form, a type name without a number does not fail the id.
            if (ok) ConvertType(m_strTypeName, m_nDeviceType);
            if (IsExtendedCommand(m_nCommand)) m_bExtended = 1;
            return range(m_nCommand, 1, 45, ok ? 0 : KVR_E_BAD_DEVICE_ID);
        }
        case CTX_SendDeviceCommand2:
            return range(m_nCommand, 1, 45, shortForm(m_strDeviceId) ? 0 : KVR_E_BAD_DEVICE_ID);
        // CTX_Max is the last context itself, not one past it. Here a type name without a number
        // does make the id bad, unlike in the other contexts.
        case CTX_Max: {
            const bool ok = longForm(m_strDeviceId) && ConvertType(m_strTypeName, m_nDeviceType);
            const LONG idResult = ok ? 0 : KVR_E_BAD_DEVICE_ID;
            if (protocolKind != kProtocolKindHart) return idResult;
            // Command 0 is valid here, but a command left at its default of -1 gives
            // KVR_E_VALUE_TOO_LOW.
            return range(m_nCommand, 0, 778, idResult);
        }
        default:
            return KVR_E_UNKNOWN_CONTEXT;
    }
}

// ---- completion arguments ----

std::vector<hv::Variant> BuildCompletionArguments(const CTransaction& t, LONG protocolKind) {
    std::vector<hv::Variant> args;
    auto id = [&](const CHLVString& text) {
        args.emplace_back(std::string_view(static_cast<const char*>(text), text.GetLength()));
    };
    auto number = [&](LONG value) { args.emplace_back(value); };
    const LONG status = MapCompletionStatus(t.m_nStatus);

    switch (t.m_nContext) {
        case CTX_ChangeDeviceAddress:
        case CTX_ResetDeviceAddress:
        case CTX_IsDeviceConnected:
        case CTX_RestartDevice:
        case CTX_StartDeviceProgramExecution:
        case CTX_StopDeviceProgramExecution:
            id(t.m_strDeviceId);
            number(status);
            break;
        case CTX_ChangeDeviceAddresses:
        case CTX_ResetDeviceAddresses:
            id(t.m_strDeviceId);
            number(status);
            id(t.m_strSecondDeviceId);
            // The second status follows the wider rule: 200 passes the ordinary one unchanged but
            // becomes 0xC00420C8 here.
            number(MapWideDeviceStatus(t.m_nSecondStatus));
            break;
        case CTX_ReportSlaveID:
        case CTX_ReportSlaveIDByTag:
            // Only 106 can switch to lists; 115 shares the layout for a single device whatever its
            // flag says.
            if (t.m_nContext == CTX_ReportSlaveID && t.m_bExtended) {
                AppendDeviceLists(t, protocolKind, args);
                number(status);
                break;
            }
            id(t.m_strDeviceId);
            number(t.m_nDeviceType);
            number(t.m_nConfigurationCode);
            number(t.m_nProgramVersion);
            number(t.m_nProgramFunction);
            number(t.m_nProgramRevision);
            number(t.m_nUnitId);
            number(status);
            break;
        case CTX_ReportSlaveIDWithTag: {
            AppendDeviceLists(t, protocolKind, args);
            const LONG count = t.m_nDeviceCount < 0 ? 0 : t.m_nDeviceCount;
            hv::Variant tags = ArrayOf(VT_BSTR, count);
            const VARIANT& source = *t.m_deviceLists[CTransaction::listTags].Get();
            // The tags are rebuilt as texts with exactly count elements; one that is missing or
            // unreadable becomes an empty string.
            for (LONG i = 0; i < count; ++i) PutText(tags, i, ArrayText(source, i));
            args.push_back(std::move(tags));
            number(status);
            break;
        }
        case CTX_WriteDeviceProgramBlock:
            id(t.m_strDeviceId);
            number(t.m_nProgramBlock);
            number(status);
            break;
        // Events belong to no device, so neither an id nor a status goes along.
        case CTX_CommEvent:
            number(t.m_nEventCount);
            args.push_back(t.m_events);
            break;
        case CTX_ChangeProtocolMode:
            id(t.m_strDeviceId);
            number(t.m_nProtocolMode);
            number(status);
            break;
        case CTX_SendDeviceCommand:
            id(t.m_strDeviceId);
            number(t.m_nCommand);
            // Passed even when the channel left it empty, so that the argument count matches the
            // extended method.
            if (t.m_bExtended) args.push_back(t.m_commandData[CTransaction::kReturnData]);
            number(status);
            break;
        case CTX_SendDeviceCommand2:
            id(t.m_strDeviceId);
            // The command value goes before the command number.
            number(t.m_nCommandValue);
            number(t.m_nCommand);
            number(status);
            break;
        case CTX_Max:
            id(t.m_strDeviceId);
            number(t.m_nCommand);
            // All three results go along, filled or not, so the method gets six arguments each
            // time.
            for (const hv::Variant& r : t.m_commandResults) args.push_back(r);
            number(status);
            break;
        default:
            break;
    }
    return args;
}

// ---- CCallback ----

CCallback::~CCallback() {
    // 0 means the callback was never given a number by CCallbackList::Add.
    if (m_dwConnection) ConnectionIds().Remove(m_dwConnection);
    // m_sink lets go of its one reference here, and only here.
}

bool CCallback::Init(IDispatch* sink, CChannel* channel, LONG context, DWORD threadId) {
    // Checked before the first assignment, so a refusal leaves the callback unchanged.
    if (!sink || !IsValidContext(context)) return false;
    m_strMethodName = CompletionMethodName(context);
    m_sink = sink;
    m_nContext = context;
    m_dwThreadId = threadId;
    m_pChannel = channel;
    m_registered = true;
    return true;
}

HRESULT CCallback::NewTransaction(std::shared_ptr<CTransaction>* transaction,
                                  DWORD* transactionId) {
    if (!transaction) return E_INVALIDARG;
    std::shared_ptr<CTransaction> t;
    try {
        t = std::make_shared<CTransaction>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Catches what the constructor could not report: a missing event or no free id.
    if (!t->m_hCancelEvent || !t->GetDoneEvent() || t->m_dwTransactionId == 0) return E_OUTOFMEMORY;
    t->m_pChannel = m_pChannel;
    // A weak reference, because the callback's list already holds the transaction; a strong one
    // would form a cycle and keep both alive.
    t->m_callback = weak_from_this();
    t->m_dwConnection = m_dwConnection;
    t->m_nContext = m_nContext;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Must be tested under the lock: a test before it could miss a Close that empties the list
        // in between, and the new entry would then stay in a closed callback.
        if (IsClosed()) return KVR_E_CALLBACK_NOT_FOUND;
        m_transactions.push_back(t);
    }
    if (transactionId) *transactionId = t->m_dwTransactionId;
    *transaction = std::move(t);
    return S_OK;
}

LONG CCallback::RemoveTransaction(DWORD transactionId) {
    std::shared_ptr<CTransaction> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it) {
            if ((*it)->m_dwTransactionId != transactionId) continue;
            // Moved out rather than just erased, so that a last reference is not dropped while the
            // lock is held.
            removed = std::move(*it);
            m_transactions.erase(it);
            break;
        }
    }
    if (!removed) return KVR_E_TRANSACTION_NOT_FOUND;
    // A worker that still holds the transaction may go on writing to it, but no list leads to it
    // any more, so its results are not delivered.
    if (removed->IsBusy()) removed->Cancel();
    return 0;  // the transaction goes when its last holder lets go, outside the lock
}

size_t CCallback::PendingTransactions() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_transactions.size();
}

void CCallback::Close() {
    // Raised before the list is emptied: a NewTransaction that takes the lock later sees the flag
    // and refuses, and one that took it earlier has its entry among those swapped out below.
    m_closed.store(1, std::memory_order_release);
    std::list<std::shared_ptr<CTransaction>> taken;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        taken.swap(m_transactions);
    }
    for (const auto& t : taken)
        if (t->IsBusy()) t->Cancel();
}

bool CCallback::PostCommEvent(LONG eventCount, VARIANT& events, BOOL /*lock*/) {
    // Runs on the channel's poll thread: it only queues, never waits for the client.
    {
        // The lock has to be released before NewTransaction, which takes the same non-recursive
        // mutex and would otherwise deadlock. The limit counts all queued transactions of this
        // callback.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_transactions.size() >= kMaxPendingEvents) {
            m_droppedEvents.fetch_add(1);
            return false;
        }
    }
    std::shared_ptr<CTransaction> t;
    if (FAILED(NewTransaction(&t, nullptr))) return false;
    // Up to this point the caller's array is untouched, so after a false result it is still the
    // caller's to deal with.
    t->m_events.Attach(&events);
    t->m_nEventCount = eventCount;
    // Has to come last: the transaction is already in the list, and a delivery pass on another
    // thread may take it as soon as it is marked complete.
    t->MarkComplete();
    return true;
}

bool CCallback::LookUp(const std::string& name, DISPID* id) {
    if (auto it = m_memberIds.find(name); it != m_memberIds.end()) {
        *id = it->second;
        return true;
    }
    if (FAILED(hv::com::GetDispId(m_sink.Get(), name, id))) return false;
    // Only successes are remembered, so a name that was not found is asked for again at the next
    // completion that needs it.
    m_memberIds.emplace(name, *id);
    return true;
}

void CCallback::Deliver() {
    std::unique_lock<std::mutex> pass(m_deliveryLock, std::try_to_lock);
    // Does not wait. What becomes complete after the running pass has scanned the list stays
    // queued for a later pass.
    if (!pass.owns_lock()) return;  // another pass of this callback is under way
    std::vector<std::shared_ptr<CTransaction>> ready;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_transactions.begin(); it != m_transactions.end();) {
            // Marking and removing happen under one hold of the lock, so a transaction is handed
            // over once. What is taken is not put back: if the callback closes or dies midway, the
            // remaining ones are dropped.
            if ((*it)->IsComplete() && !(*it)->IsDelivered()) {
                (*it)->SetDelivered();
                ready.push_back(std::move(*it));
                it = m_transactions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The sink is called with no lock of the list or the callback held.
    for (const auto& t : ready)
        if (!IsClosed() && !IsDead()) DeliverOne(*t);
}

void CCallback::DeliverOne(const CTransaction& t) {
    DISPID id = DISPID_UNKNOWN;
    // The ordinary name is looked up first even for an extended completion, so a sink without it
    // is given up altogether.
    if (!LookUp(m_strMethodName, &id)) {
        MarkDead();
        return;
    }
    // The extended name replaces the id found above; a context that has none keeps the ordinary
    // method.
    if (t.m_bExtended) {
        const char* extended = ExtendedCompletionMethodName(m_nContext);
        // A sink without the extended name loses this completion only.
        if (extended && !LookUp(extended, &id)) return;
    }
    // Asked again because the lookups call into the sink, and the callback may have been closed
    // meanwhile.
    if (IsDead() || IsClosed()) return;
    // Without a channel the protocol kind is 0, which leaves out the fieldbus name for type 25.
    std::vector<hv::Variant> args =
        BuildCompletionArguments(t, m_pChannel ? m_pChannel->GetProtocolKind() : 0);
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr = hv::com::InvokeById(m_sink.Get(), id, DISPATCH_METHOD,
                                           hv::com::AsVariants(args), nullptr, &excep, &argErr);
    // Done before the result is tested, so that strings the sink left in it are released on both
    // paths.
    hv::com::ClearExcepInfo(&excep);
    // One failed call ends delivery to this sink, because nothing here clears the mark. The
    // callback stays registered, and later passes still empty its queue of complete transactions
    // without calling anything.
    if (FAILED(hr)) MarkDead();
}

// ---- CCallbackList ----

CCallbackList::~CCallbackList() {
    RemoveAll();
}

std::shared_ptr<CCallback> CCallbackList::Add(std::shared_ptr<CCallback> callback) {
    if (!callback) return nullptr;
    const DWORD connection = ConnectionIds().Add(0);
    if (connection == 0) return nullptr;
    // Set before the callback enters the list, so a concurrent Find cannot meet it without its
    // number.
    callback->m_dwConnection = connection;
    std::lock_guard<std::mutex> guard(m_lock);
    // Add does not check for another callback of the same context; a search by context stops at
    // the first match, which is the newest.
    m_callbacks.push_front(callback);
    return callback;
}

LONG CCallbackList::FindContext(LONG context) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& cb : m_callbacks)
        if (cb->GetContext() == context) return 0;
    return KVR_E_CALLBACK_NOT_FOUND;
}

LONG CCallbackList::NewTransaction(LONG context, std::shared_ptr<CTransaction>* transaction,
                                   DWORD* connection, DWORD* transactionId) {
    if (!transaction || !connection || !transactionId) return E_INVALIDARG;
    // Cleared up front, so that after a failure the caller holds no transaction and two zeros.
    transaction->reset();
    *connection = 0;
    *transactionId = 0;
    std::shared_ptr<CCallback> callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& cb : m_callbacks) {
            if (cb->GetContext() != context) continue;
            callback = cb;
            break;
        }
    }
    if (!callback) return KVR_E_CALLBACK_NOT_FOUND;
    // Called without the list's mutex, so the callback may have been removed since it was found.
    // It is then closed and refuses, while the local reference keeps it alive for the call.
    const HRESULT hr = callback->NewTransaction(transaction, transactionId);
    if (FAILED(hr)) return hr;
    *connection = callback->GetConnection();
    return 0;
}

// The shared reference keeps the callback usable even if another thread removes it right after.
std::shared_ptr<CCallback> CCallbackList::Find(DWORD connection) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& cb : m_callbacks)
        if (cb->GetConnection() == connection) return cb;
    return nullptr;
}

LONG CCallbackList::Remove(DWORD connection) {
    std::shared_ptr<CCallback> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
            if ((*it)->GetConnection() != connection) continue;
            removed = std::move(*it);
            m_callbacks.erase(it);
            break;
        }
    }
    if (!removed) return KVR_E_CALLBACK_NOT_FOUND;
    // Outside the list's mutex, since Close takes the callback's own lock and may let go of
    // transactions.
    removed->Close();
    return 0;  // the sink is released when the last holder of the callback lets go
}

LONG CCallbackList::RemoveTransaction(DWORD connection, DWORD transactionId) {
    std::shared_ptr<CCallback> callback = Find(connection);
    if (!callback) return KVR_E_CALLBACK_NOT_FOUND;
    return callback->RemoveTransaction(transactionId);
}

LONG CCallbackList::DeliverAll() {
    std::vector<std::shared_ptr<CCallback>> callbacks;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The copies keep each callback alive through the pass and let a sink add or remove
        // callbacks meanwhile. One removed during the pass is closed, so its Deliver makes no
        // further calls.
        callbacks.assign(m_callbacks.begin(), m_callbacks.end());
    }
    for (const auto& cb : callbacks) cb->Deliver();
    return 0;
}

void CCallbackList::RemoveAll() {
    std::list<std::shared_ptr<CCallback>> taken;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapping leaves the list empty at once, so a second call, such as the destructor's after
        // an explicit one, finds nothing to do.
        taken.swap(m_callbacks);
    }
    for (const auto& cb : taken) cb->Close();
}

size_t CCallbackList::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callbacks.size();
}

// ---- CMapPtrToWordHelper ----

void* CMapPtrToWordHelper::Lookup(WORD key) {
    Lock();
    auto it = m_map.find(key);
    // A stored null pointer looks the same as a missing key.
    void* value = it == m_map.end() ? nullptr : it->second;
    Unlock();
    return value;
}

void* CMapPtrToWordHelper::RemoveKey(WORD key) {
    Lock();
    void* value = nullptr;
    if (auto it = m_map.find(key); it != m_map.end()) {
        // The map does not own what it points to; the pointer is handed back without being freed.
        value = it->second;
        m_map.erase(it);
    }
    Unlock();
    return value;
}

bool CMapPtrToWordHelper::Add(void* value, WORD* key) {
    Lock();
    // Wider than the key on purpose of the scan: with all keys taken it must reach 65536, where a
    // WORD would wrap to 0.
    DWORD next = 0;
    // The map is sorted, so the first key that differs from the counter marks the lowest gap: with
    // 0, 1 and 3 taken the result is 2. An empty map gives 0, which is therefore a valid key and
    // no sign of failure.
    for (auto it = m_map.begin(); it != m_map.end() && it->first == next; ++it) ++next;
    const bool ok = next <= 0xFFFF;
    if (ok) {
        m_map.emplace(static_cast<WORD>(next), value);
        if (key) *key = static_cast<WORD>(next);
    }
    Unlock();
    return ok;
}
