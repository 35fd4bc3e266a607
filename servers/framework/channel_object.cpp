#include "servers/framework/channel_object.h"

#include <new>
#include <set>
#include <vector>

#include "platform/rpc/proxy.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/opc_server.h"

namespace {

// Under the channel-object mutex. Never destroyed: objects may end during static destruction.
std::set<CKVRChannelBase*>& LiveObjects() {
    static auto* live = new std::set<CKVRChannelBase*>;
    return *live;
}

void InstallServerHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        ChannelObjectHooks hooks;
        hooks.deliver = &CKVRChannelBase::DeliverAll;
        hooks.detach = &CKVRChannelBase::DetachAll;
        SetChannelObjectHooks(hooks);
    });
}

// The result convention of the methods with an error out parameter.
HRESULT ResultOf(LONG error) {
    return error >= 0 ? S_OK : S_FALSE;
}

CHLVString Text(BSTR b) {
    const std::string ansi = hv::FromUtf16(std::u16string_view(b ? b : u"", SysStringLen(b)));
    return CHLVString(ansi.c_str());
}

// A request VARIANT as the transaction keeps it: its own copy, references resolved.
HRESULT CopyRequestValue(hv::Variant& target, const VARIANT& source) {
    return VariantCopyInd(target.Put(), &source);
}

}  // namespace

std::recursive_mutex& ChannelObjectMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

// ---- life ----

CKVRChannelBase::CKVRChannelBase(CChannel* channel) : m_pChannel(channel) {
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        LiveObjects().insert(this);
    }
    m_pChannel->GetFileLogSettings(m_fileLogSettings);
    // The real-time log starts from the file log's filters: stopped, one query per event,
    // the time of day on each line.
    m_realtimeSettings.CopySettingsFrom(static_cast<const CChannelLog&>(m_fileLogSettings));
    m_realtimeSettings.SetState(CChannelLog::stopped);
    m_realtimeSettings.ClearLines();
    m_realtimeSettings.SetBufferLimit(CChannelRealtimeLog::kDefaultRealtimeBufferLimit);
    m_realtimeSettings.SetTimeFormat(CChannelLog::timeOfDay);
}

CKVRChannelBase::~CKVRChannelBase() {
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        LiveObjects().erase(this);
    }
    if (m_bClaimHeld.exchange(0)) m_pChannel->EndSettingsEdit();
    std::shared_ptr<CCallback> realtime;  // let go of after the lock
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        realtime = StopRealtimeLogLocked();
    }
    realtime.reset();
    // Each callback's transactions end and its sink is released once, here at the latest.
    m_callbacks.RemoveAll();
}

size_t CKVRChannelBase::LiveCount() {
    std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
    return LiveObjects().size();
}

ULONG CKVRChannelBase::AddRef() {
    std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
    return ++m_nRefs;
}

ULONG CKVRChannelBase::Release() {
    ULONG left;
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        left = --m_nRefs;
        if (left == 0) {
            // Out of the owner's set before anyone walking it can take a new reference.
            if (m_pOwner) m_pOwner->ChannelObjects().erase(this);
            m_pOwner = nullptr;
            LiveObjects().erase(this);
        }
    }
    // Destruction releases client sinks: outside the mutex.
    if (left == 0) delete this;
    return left;
}

HRESULT CKVRChannelBase::Create(OPCServerBase* owner, CChannel* channel, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    if (!owner || !channel) return S_FALSE;
    InstallServerHooks();
    CKVRChannelBase* object = new (std::nothrow) CKVRChannelBase(channel);
    if (!object) return S_FALSE;
    HRESULT hr;
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        object->m_pOwner = owner;
        owner->ChannelObjects().insert(object);
        hr = object->QueryInterface(IID_IKVRChannelMgtDisp, reinterpret_cast<void**>(out));
        if (SUCCEEDED(hr)) {
            ++object->m_nRefs;  // the set's
            object->m_bSetReference = true;
        }
    }
    if (FAILED(hr)) {
        object->AddRef();
        object->Release();
        return S_FALSE;
    }
    owner->StartDeliveries();
    return S_OK;
}

HRESULT CKVRChannelBase::ReleaseFromServer(OPCServerBase* owner, IUnknown* channel) {
    if (!owner || !channel) return S_OK;
    // The identity, not the interface pointer, names the object: a proxy's way back or
    // another interface of the same object still finds it.
    hv::ComPtr<IUnknown> identity;
    if (FAILED(channel->QueryInterface(IID_IUnknown, identity.PutVoid())) || !identity) return S_OK;
    CKVRChannelBase* target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        for (CKVRChannelBase* object : owner->ChannelObjects()) {
            if (!object->m_bSetReference || object->Unknown() != identity.Get()) continue;
            // The set's reference goes once; a second ReleaseChannel finds nothing to drop.
            object->m_bSetReference = false;
            target = object;
            break;
        }
    }
    if (target) target->Release();
    return S_OK;
}

void CKVRChannelBase::DeliverAll(OPCServerBase* owner) {
    if (!owner) return;
    std::vector<CKVRChannelBase*> objects;
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        for (CKVRChannelBase* object : owner->ChannelObjects()) {
            ++object->m_nRefs;  // in the set means alive: the last release leaves it first
            objects.push_back(object);
        }
    }
    for (CKVRChannelBase* object : objects) {
        object->DeliverCompletions();
        object->Release();
    }
}

void CKVRChannelBase::DetachAll(OPCServerBase* owner) {
    if (!owner) return;
    std::vector<CKVRChannelBase*> held;
    {
        std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
        for (CKVRChannelBase* object : owner->ChannelObjects()) {
            object->m_pOwner = nullptr;
            if (object->m_bSetReference) {
                object->m_bSetReference = false;
                held.push_back(object);
            }
        }
        owner->ChannelObjects().clear();
    }
    for (CKVRChannelBase* object : held) object->Release();
}

void CKVRChannelBase::SaveChannelFile() {
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) app->GetChannels().SaveChannelFile();
}

bool CKVRChannelBase::IsRealtimeLogRunning() const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_pRealtimeLog != nullptr;
}

// ---- IKVRChannelMgtDisp ----

HRESULT CKVRChannelBase::MgtApplyChanges(LONG* error) {
    if (!error) return E_INVALIDARG;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    *error = m_pChannel->ApplySettings();
    if (*error >= 0) SaveChannelFile();
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::GetChannelStatus(LONG* status) {
    if (!status) return E_INVALIDARG;
    const LONG current = m_pChannel->GetChannelStatus();
    *status = current < 0 ? current : m_pChannel->GetRedundantDevice().ReportedStatus(current);
    return S_OK;
}

HRESULT CKVRChannelBase::GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) {
    if (!count || !names || !types) return E_INVALIDARG;
    VariantInit(names);
    VariantInit(types);
    return m_pChannel->GetChannelProperties(count, names, types);
}

HRESULT CKVRChannelBase::GetChannelProperty(BSTR name, VARIANT* value, LONG* error) {
    if (!value || !error) return E_INVALIDARG;
    VariantInit(value);
    *error = m_pChannel->GetChannelProperty(Text(name), value);
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::SetChannelProperty(BSTR name, VARIANT value, LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = 0;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    hv::Variant copy;
    if (HRESULT hr = CopyRequestValue(copy, value); FAILED(hr)) {
        *error = hr;
        return S_FALSE;
    }
    *error = m_pChannel->SetChannelProperty(Text(name), *copy.Get());
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::LockChannel(LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = 0;
    std::lock_guard<std::mutex> guard(m_claimLock);
    if (HoldsClaim()) return S_OK;
    const LONG result = m_pChannel->BeginSettingsEdit();
    if (result == 0) m_bClaimHeld = 1;
    *error = result;
    return ResultOf(result);
}

HRESULT CKVRChannelBase::UnlockChannel(LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = 0;
    std::lock_guard<std::mutex> guard(m_claimLock);
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    // The claim is this object's no longer, whatever the channel answers.
    const BOOL notClaimed = m_pChannel->EndSettingsEdit();
    m_bClaimHeld = 0;
    *error = notClaimed ? KVR_E_NOT_CLAIMED : 0;
    return ResultOf(*error);
}

// ---- IKVRChannelAsyncIODisp ----

LONG CKVRChannelBase::DoAddCallback(LONG context, IDispatch* sink, LONG* connection) {
    if (!sink || !connection) return E_INVALIDARG;
    std::shared_ptr<CCallback> callback;  // a refused one lets go of its sink after the lock
    std::lock_guard<std::mutex> guard(m_registerLock);
    if (m_callbacks.FindContext(context) == 0) return KVR_E_CONTEXT_REGISTERED;
    try {
        callback = std::make_shared<CCallback>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *connection = 0;
    if (!callback->Init(sink, m_pChannel, context, GetCurrentThreadId())) return KVR_E_BAD_CONTEXT;
    if (!m_callbacks.Add(callback)) return E_OUTOFMEMORY;
    *connection = static_cast<LONG>(callback->GetConnection());
    return 0;
}

LONG CKVRChannelBase::DoDropCallback(LONG connection) {
    return m_callbacks.Remove(static_cast<DWORD>(connection));
}

HRESULT CKVRChannelBase::AddCallback(LONG context, IDispatch* sink, LONG* connection, LONG* error) {
    if (!sink || !connection || !error) return E_INVALIDARG;
    *error = DoAddCallback(context, sink, connection);
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::DropCallback(LONG connection, LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = DoDropCallback(connection);
    return ResultOf(*error);
}

template <class Check, class Fill>
LONG CKVRChannelBase::DoStartOperation(LONG context, LONG* transactionId, Check&& check,
                                       Fill&& fill) {
    if (!m_pChannel->IsStarted()) {
        // A channel that is not running and reports no failure still refuses: the client
        // must not wait for a completion that cannot come.
        // A port that did not open is refused with its cause.
        const LONG status = m_pChannel->GetChannelStatus();
        return status < 0 ? m_pChannel->OperationStatus(status) : E_FAIL;
    }
    if (!m_pChannel->IsOperationSupported(context)) return KVR_E_OPERATION_NOT_SUPPORTED;
    if (LONG result = check(); result != 0) return result;
    std::shared_ptr<CTransaction> transaction;
    DWORD connection = 0, id = 0;
    LONG result = m_callbacks.NewTransaction(context, &transaction, &connection, &id);
    if (result != 0) return result;
    result = fill(*transaction);
    if (result == 0) result = transaction->Validate(m_pChannel->GetProtocolKind());
    if (result == 0) {
        // A channel that cannot start the work says so, rather than leaving the client
        // waiting for a completion.
        const HRESULT hr = m_pChannel->StartDeviceOperation(transaction);
        if (FAILED(hr)) result = hr;
    }
    if (result != 0) {
        m_callbacks.RemoveTransaction(connection, id);
        return result;
    }
    *transactionId = static_cast<LONG>(id);
    return 0;
}

template <class Fill>
HRESULT CKVRChannelBase::StartOperation(LONG context, LONG* transactionId, LONG* error,
                                        Fill&& fill) {
    if (!transactionId || !error) return E_INVALIDARG;
    *error = DoStartOperation(
        context, transactionId, [] { return LONG(0); }, fill);
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::ChangeDeviceAddress(BSTR deviceId, LONG newAddress, LONG* transactionId,
                                             LONG* error) {
    return StartOperation(CTX_ChangeDeviceAddress, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        t.m_nNewAddress = newAddress;
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::ChangeDeviceAddresses(BSTR deviceId, LONG newAddress, BSTR secondDeviceId,
                                               LONG secondNewAddress, LONG* transactionId,
                                               LONG* error) {
    return StartOperation(CTX_ChangeDeviceAddresses, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        t.m_nNewAddress = newAddress;
        t.m_strSecondDeviceId = Text(secondDeviceId);
        t.m_nSecondNewAddress = secondNewAddress;
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::IsDeviceConnected(BSTR deviceId, LONG* transactionId, LONG* error) {
    return StartOperation(CTX_IsDeviceConnected, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::ReportSlaveID(BSTR deviceId, LONG* transactionId, LONG* error) {
    return StartOperation(CTX_ReportSlaveID, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::RestartDevice(BSTR deviceId, LONG* transactionId, LONG* error) {
    return StartOperation(CTX_RestartDevice, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::StopDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2,
                                                    LONG* transactionId, LONG* error) {
    return StartOperation(CTX_StopDeviceProgramExecution, transactionId, error,
                          [&](CTransaction& t) {
                              t.m_strDeviceId = Text(deviceId);
                              t.m_nProgramValues[0] = value1;
                              t.m_nProgramValues[1] = value2;
                              return LONG(0);
                          });
}

HRESULT CKVRChannelBase::StartDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2,
                                                     LONG* transactionId, LONG* error) {
    return StartOperation(CTX_StartDeviceProgramExecution, transactionId, error,
                          [&](CTransaction& t) {
                              t.m_strDeviceId = Text(deviceId);
                              t.m_nProgramValues[0] = value1;
                              t.m_nProgramValues[1] = value2;
                              return LONG(0);
                          });
}

HRESULT CKVRChannelBase::WriteDeviceProgramBlock(BSTR deviceId, LONG value1, LONG value2,
                                                 LONG blockCount, VARIANT array1, VARIANT array2,
                                                 VARIANT value3, LONG* transactionId, LONG* error) {
    if (!transactionId || !error) return E_INVALIDARG;
    if (value1 <= 0 || value2 <= 0 || blockCount <= 0) {
        *error = E_INVALIDARG;
        return S_FALSE;
    }
    hv::Variant first, second, third;
    auto check = [&]() -> LONG {
        if (HRESULT hr = CopyRequestValue(first, array1); FAILED(hr)) return hr;
        if (HRESULT hr = CopyRequestValue(second, array2); FAILED(hr)) return hr;
        const CVariantHelper helper;
        LONG count1 = 0, count2 = 0;
        // What is no array cannot hold the blocks.
        if (helper.GetArrayCount(*first.Get(), count1) != 0 ||
            helper.GetArrayCount(*second.Get(), count2) != 0)
            return E_INVALIDARG;
        return count1 == blockCount && count2 == blockCount ? 0 : E_INVALIDARG;
    };
    *error = DoStartOperation(
        CTX_WriteDeviceProgramBlock, transactionId, check, [&](CTransaction& t) -> LONG {
            t.m_strDeviceId = Text(deviceId);
            t.m_nProgramValues[0] = value1;
            t.m_nProgramValues[1] = value2;
            t.m_nBlockCount = blockCount;
            t.m_programData[CTransaction::kProgramArray1] = std::move(first);
            t.m_programData[CTransaction::kProgramArray2] = std::move(second);
            return CopyRequestValue(t.m_programData[CTransaction::kProgramValue3], value3);
        });
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::RequestCommEvents(LONG, LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = E_NOTIMPL;
    return S_FALSE;
}

HRESULT CKVRChannelBase::ChangeProtocolMode(BSTR deviceId, LONG protocolMode, LONG modeValue,
                                            LONG* transactionId, LONG* error) {
    return StartOperation(CTX_ChangeProtocolMode, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        t.m_nProtocolMode = protocolMode;
        t.m_nModeValue = modeValue;
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::SendProtocolCommand(BSTR deviceId, LONG command, VARIANT data,
                                             LONG* transactionId, LONG* error) {
    return StartOperation(
        CTX_SendDeviceCommand, transactionId, error, [&](CTransaction& t) -> LONG {
            t.m_strDeviceId = Text(deviceId);
            t.m_nCommand = command;
            return CopyRequestValue(t.m_commandData[CTransaction::kCommandData], data);
        });
}

HRESULT CKVRChannelBase::SendProtocolCommand2(BSTR deviceId, LONG commandValue, LONG command,
                                              VARIANT data, LONG* transactionId, LONG* error) {
    return StartOperation(
        CTX_SendDeviceCommand2, transactionId, error, [&](CTransaction& t) -> LONG {
            t.m_strDeviceId = Text(deviceId);
            t.m_nCommandValue = commandValue;
            t.m_nCommand = command;
            return CopyRequestValue(t.m_commandData[CTransaction::kCommandData], data);
        });
}

HRESULT CKVRChannelBase::ReportSlaveIDByTag(BSTR deviceId, BSTR tag, LONG* transactionId,
                                            LONG* error) {
    return StartOperation(CTX_ReportSlaveIDByTag, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        t.m_strTag = Text(tag);
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::ReportSlaveIDWithTag(BSTR deviceId, LONG* transactionId, LONG* error) {
    return StartOperation(CTX_ReportSlaveIDWithTag, transactionId, error, [&](CTransaction& t) {
        t.m_strDeviceId = Text(deviceId);
        return LONG(0);
    });
}

HRESULT CKVRChannelBase::SendProtocolCommand3(BSTR deviceId, LONG commandArgument, LONG command,
                                              VARIANT data1, VARIANT data2, VARIANT data3,
                                              LONG* transactionId, LONG* error) {
    return StartOperation(CTX_Max, transactionId, error, [&](CTransaction& t) -> LONG {
        t.m_strDeviceId = Text(deviceId);
        t.m_nCommandArgument = commandArgument;
        t.m_nCommand = command;
        const VARIANT* data[3] = {&data1, &data2, &data3};
        for (int i = 0; i < 3; ++i)
            if (HRESULT hr =
                    CopyRequestValue(t.m_commandData[CTransaction::kCommandData + i], *data[i]);
                FAILED(hr))
                return hr;
        return 0;
    });
}

// ---- IKVRChannelFileLogDisp ----

HRESULT CKVRChannelBase::FileLogApplyChanges(LONG* error) {
    if (!error) return E_INVALIDARG;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        *error = m_pChannel->SetFileLogSettings(m_fileLogSettings);
    }
    if (*error >= 0) SaveChannelFile();
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::GetLogState(LONG* state) {
    if (!state) return E_INVALIDARG;
    *state = m_pChannel->GetFileLogState();
    return S_OK;
}

HRESULT CKVRChannelBase::FileLogGetProperties(LONG* count, VARIANT* names, VARIANT* types) {
    if (!count || !names || !types) return E_INVALIDARG;
    VariantInit(names);
    VariantInit(types);
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_fileLogSettings.GetProperties(*count, *names, *types);
}

HRESULT CKVRChannelBase::FileLogGetProperty(BSTR name, VARIANT* value, LONG* error) {
    if (!value || !error) return E_INVALIDARG;
    VariantInit(value);
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_fileLogSettings.GetProperty(Text(name), *value, *error);
}

HRESULT CKVRChannelBase::FileLogSetProperty(BSTR name, VARIANT value, LONG* error) {
    if (!error) return E_INVALIDARG;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    hv::Variant copy;
    if (HRESULT hr = CopyRequestValue(copy, value); FAILED(hr)) {
        *error = hr;
        return S_FALSE;
    }
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_fileLogSettings.SetProperty(Text(name), *copy.Get(), *error);
}

HRESULT CKVRChannelBase::FileLogStart(LONG* state, LONG* error) {
    if (!state || !error) return E_INVALIDARG;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_OK;
    }
    m_pChannel->StartFileLog();
    *state = m_pChannel->GetFileLogState();
    *error = *state == CChannelLog::running ? 0 : KVR_E_FILE_LOG_START;
    if (*error == 0) {
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            m_fileLogSettings.SetState(CChannelLog::running);
        }
        SaveChannelFile();
    }
    return S_OK;
}

HRESULT CKVRChannelBase::FileLogStop(LONG* fileIndex, LONG* error) {
    if (!fileIndex || !error) return E_INVALIDARG;
    *fileIndex = -1;
    if (!HoldsClaim()) {
        *error = KVR_E_NOT_CLAIMED;
        return S_FALSE;
    }
    WORD last = 0;
    *error = m_pChannel->StopFileLog(&last);
    *fileIndex = last;
    if (*error == 0) {
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            m_fileLogSettings.SetState(CChannelLog::stopped);
        }
        SaveChannelFile();
    }
    return ResultOf(*error);
}

// ---- IKVRChannelLogDisp ----

HRESULT CKVRChannelBase::LogApplyChanges(LONG* error) {
    if (!error) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_stateLock);
    *error = m_pRealtimeLog
                 ? m_pChannel->UpdateRealtimeLog(&m_realtimeSettings, m_nRealtimeLogIndex)
                 : 0;
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::LogGetProperties(LONG* count, VARIANT* names, VARIANT* types) {
    if (!count || !names || !types) return E_INVALIDARG;
    VariantInit(names);
    VariantInit(types);
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_realtimeSettings.GetProperties(*count, *names, *types) == 0 ? S_OK : S_FALSE;
}

HRESULT CKVRChannelBase::LogGetProperty(BSTR name, VARIANT* value, LONG* error) {
    if (!value || !error) return E_INVALIDARG;
    VariantInit(value);
    std::lock_guard<std::mutex> guard(m_stateLock);
    const LONG failed = m_realtimeSettings.GetProperty(Text(name), *value, *error);
    return failed || *error < 0 ? S_FALSE : S_OK;
}

HRESULT CKVRChannelBase::LogSetProperty(BSTR name, VARIANT value, LONG* error) {
    if (!error) return E_INVALIDARG;
    hv::Variant copy;
    if (HRESULT hr = CopyRequestValue(copy, value); FAILED(hr)) {
        *error = hr;
        return S_FALSE;
    }
    std::lock_guard<std::mutex> guard(m_stateLock);
    const LONG failed = m_realtimeSettings.SetProperty(Text(name), *copy.Get(), *error);
    return failed || *error < 0 ? S_FALSE : S_OK;
}

LONG CKVRChannelBase::DoStartLog(LONG context, IDispatch* sink, LONG* connection) {
    if (!sink || !connection) return E_INVALIDARG;
    // The log's events are completions of context 111; another context would deliver them
    // to the wrong method.
    if (context != CTX_CommEvent) return KVR_E_BAD_CONTEXT;
    // Declared before the guard: a sink released on a failure is released after the lock.
    std::shared_ptr<CCallback> callback;
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_pRealtimeLog) return KVR_E_REALTIME_LOG_RUNNING;
    if (LONG result = DoAddCallback(context, sink, connection); result != 0) return result;
    const LONG registered = *connection;
    callback = m_callbacks.Find(static_cast<DWORD>(registered));
    std::unique_ptr<CChannelRealtimeLog> log(new (std::nothrow) CChannelRealtimeLog);
    if (!callback || !log) {
        DoDropCallback(registered);
        return E_OUTOFMEMORY;
    }
    log->CopySettingsFrom(static_cast<const CChannelLog&>(m_realtimeSettings));
    // Attached before the channel can reach it: the poll thread never sees a log without its
    // sink.
    log->Attach(callback.get(), -1);
    LONG index = 0;
    if (LONG result = m_pChannel->AddRealtimeLog(log.get(), index); result != 0) {
        // A failed start leaves nothing behind, the registration neither.
        DoDropCallback(registered);
        return result;
    }
    m_pRealtimeLog = std::move(log);
    m_realtimeCallback = std::move(callback);
    m_nRealtimeLogIndex = index;
    m_realtimeSettings.SetIndex(index);
    m_realtimeSettings.SetState(CChannelLog::running);
    return 0;
}

std::shared_ptr<CCallback> CKVRChannelBase::StopRealtimeLogLocked() {
    if (!m_pRealtimeLog) return nullptr;
    // Once the channel has let go (under its log lock) the poll thread no longer reaches it.
    m_pChannel->RemoveRealtimeLog(m_nRealtimeLogIndex);
    m_pRealtimeLog->Detach();
    m_pRealtimeLog.reset();
    m_realtimeSettings.SetIndex(-1);
    m_realtimeSettings.SetState(CChannelLog::stopped);
    m_nRealtimeLogIndex = 0;
    return std::move(m_realtimeCallback);
}

LONG CKVRChannelBase::DoStopLog(LONG connection) {
    std::shared_ptr<CCallback> released;  // let go of after the lock
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (!m_pRealtimeLog) return 0;
        released = StopRealtimeLogLocked();
    }
    return DoDropCallback(connection);
}

HRESULT CKVRChannelBase::LogStart(LONG context, IDispatch* sink, LONG* connection, LONG* error) {
    if (!sink || !connection || !error) return E_INVALIDARG;
    *error = DoStartLog(context, sink, connection);
    return ResultOf(*error);
}

HRESULT CKVRChannelBase::LogStop(LONG connection, LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = DoStopLog(connection);
    return ResultOf(*error);
}

// ---- IKVRChannelSyncIODisp ----

HRESULT CKVRChannelBase::GetStatistic(BSTR name, VARIANT* value, LONG* error) {
    if (!value || !error) return E_INVALIDARG;
    VariantInit(value);
    std::lock_guard<std::mutex> guard(m_stateLock);
    // A client reading the values one by one gets fresh ones every half refresh limit.
    if (m_wStatisticsReads >= m_wRefreshLimit / 2) {
        m_wStatisticsReads = 0;
        LONG limit = 0;
        m_pChannel->GetStatistics(&m_statistics, &limit);
        m_wRefreshLimit = static_cast<WORD>(limit);
    }
    ++m_wStatisticsReads;
    const LONG failed = m_statistics.GetValue(Text(name), *value, *error);
    return failed || *error < 0 ? S_FALSE : S_OK;
}

HRESULT CKVRChannelBase::GetStatistics(LONG* count, VARIANT* names, VARIANT* types) {
    if (!count || !names || !types) return E_INVALIDARG;
    VariantInit(names);
    VariantInit(types);
    std::lock_guard<std::mutex> guard(m_stateLock);
    LONG limit = 0;
    m_pChannel->GetStatistics(&m_statistics, &limit);
    m_wRefreshLimit = static_cast<WORD>(limit);
    m_wStatisticsReads = 0;
    return m_statistics.GetNames(*count, *names, *types);
}

// ---- IKVRChannelSyncIO2Disp ----

HRESULT CKVRChannelBase::SearchBurstModeDevice(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                               LONG* manufacturerId) {
    if (!enable || !deviceId || !hartDeviceId || !manufacturerId) return E_INVALIDARG;
    CHLVString id;
    const LONG result =
        m_pChannel->SearchBurstModeDevice(enable, &id, hartDeviceId, manufacturerId);
    *deviceId = hv::Bstr(std::string_view(id, id.GetLength())).Detach();
    return result;
}

HRESULT CKVRChannelBase::SearchBurstModeDevice2(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                                LONG* manufacturerId, LONG* unitId) {
    if (!enable || !deviceId || !hartDeviceId || !manufacturerId || !unitId) return E_INVALIDARG;
    CHLVString id;
    const LONG result =
        m_pChannel->SearchBurstModeDevice2(enable, &id, hartDeviceId, manufacturerId, unitId);
    *deviceId = hv::Bstr(std::string_view(id, id.GetLength())).Detach();
    return result;
}

// ---- late binding: dispatch ids follow the slots ----

std::span<const hv::com::Member<IKVRChannelMgtDisp>> DispatchTable(IKVRChannelMgtDisp*) {
    using I = IKVRChannelMgtDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, ApplyChanges, 1),         HV_KVR_MEMBER(I, GetChannelStatus, 2),
        HV_KVR_MEMBER(I, GetChannelProperties, 3), HV_KVR_MEMBER(I, GetChannelProperty, 4),
        HV_KVR_MEMBER(I, SetChannelProperty, 5),   HV_KVR_MEMBER(I, LockChannel, 6),
        HV_KVR_MEMBER(I, UnlockChannel, 7),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRChannelAsyncIODisp>> DispatchTable(IKVRChannelAsyncIODisp*) {
    using I = IKVRChannelAsyncIODisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, AddCallback, 1),
        HV_KVR_MEMBER(I, DropCallback, 2),
        HV_KVR_MEMBER(I, ChangeDeviceAddress, 3),
        HV_KVR_MEMBER(I, ChangeDeviceAddresses, 4),
        HV_KVR_MEMBER(I, ResetDeviceAddress, 5),
        HV_KVR_MEMBER(I, ResetDeviceAddresses, 6),
        HV_KVR_MEMBER(I, IsDeviceConnected, 7),
        HV_KVR_MEMBER(I, ReportSlaveID, 8),
        HV_KVR_MEMBER(I, RestartDevice, 9),
        HV_KVR_MEMBER(I, StopDeviceProgramExecution, 10),
        HV_KVR_MEMBER(I, StartDeviceProgramExecution, 11),
        HV_KVR_MEMBER(I, WriteDeviceProgramBlock, 12),
        HV_KVR_MEMBER(I, RequestCommEvents, 13),
        HV_KVR_MEMBER(I, ChangeProtocolMode, 14),
        HV_KVR_MEMBER(I, SendProtocolCommand, 15),
        HV_KVR_MEMBER(I, SendProtocolCommand2, 16),
        HV_KVR_MEMBER(I, ReportSlaveIDByTag, 17),
        HV_KVR_MEMBER(I, ReportSlaveIDWithTag, 18),
        HV_KVR_MEMBER(I, SendProtocolCommand3, 19),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRChannelFileLogDisp>> DispatchTable(IKVRChannelFileLogDisp*) {
    using I = IKVRChannelFileLogDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, ApplyChanges, 1),     HV_KVR_MEMBER(I, GetLogState, 2),
        HV_KVR_MEMBER(I, GetLogProperties, 3), HV_KVR_MEMBER(I, GetLogProperty, 4),
        HV_KVR_MEMBER(I, SetLogProperty, 5),   HV_KVR_MEMBER(I, StartLog, 6),
        HV_KVR_MEMBER(I, StopLog, 7),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRChannelLogDisp>> DispatchTable(IKVRChannelLogDisp*) {
    using I = IKVRChannelLogDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, ApplyChanges, 1),   HV_KVR_MEMBER(I, GetLogProperties, 2),
        HV_KVR_MEMBER(I, GetLogProperty, 3), HV_KVR_MEMBER(I, SetLogProperty, 4),
        HV_KVR_MEMBER(I, StartLog, 5),       HV_KVR_MEMBER(I, StopLog, 6),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRChannelSyncIODisp>> DispatchTable(IKVRChannelSyncIODisp*) {
    using I = IKVRChannelSyncIODisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, GetStatistic, 1),
        HV_KVR_MEMBER(I, GetStatistics, 2),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRChannelSyncIO2Disp>> DispatchTable(IKVRChannelSyncIO2Disp*) {
    using I = IKVRChannelSyncIO2Disp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, SearchBurstModeDevice, 1),
        HV_KVR_MEMBER(I, SearchBurstModeDevice2, 2),
    };
    return kTable;
}
