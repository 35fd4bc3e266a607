// The settings of a server's channel and the live record of its line communication, passed
// through from the application to the channel.
#include <string>

#include "linkhub/device_ops.h"
#include "linkhub/server_table.h"
#include "servers/kvrapi/interfaces.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

HRESULT GetChannelProperties(BSTR szProtocolName, VARIANT* pPropertyNames) {
    if (!pPropertyNames) return E_POINTER;
    ComPtr<IKVRChannelMgtDisp> mgt;
    if (HRESULT hr = ChannelAs(ServerName(szProtocolName), IID_IKVRChannelMgtDisp,
                               E_SM_INTERNAL_ERROR, &mgt);
        FAILED(hr))
        return hr;
    LONG count = 0;
    Variant names, types;
    if (FAILED(mgt->GetChannelProperties(&count, names.Put(), types.Put())))
        return E_SM_INTERNAL_ERROR;
    // The caller's variant must be initialised, as its old content is freed here; after a failure
    // above it is left as it was.
    VariantClear(pPropertyNames);
    *pPropertyNames = *names.Get();
    // The data now belongs to the caller. Resetting names to empty keeps it from being freed a
    // second time when names goes out of scope.
    VariantInit(names.Get());
    return S_OK;
}

HRESULT GetChannelProperty(BSTR szProtocolName, BSTR szPropertyName, VARIANT* pPropertyValue) {
    if (!pPropertyValue) return E_POINTER;
    ComPtr<IKVRChannelMgtDisp> mgt;
    if (HRESULT hr = ChannelAs(ServerName(szProtocolName), IID_IKVRChannelMgtDisp,
                               E_SM_INTERNAL_ERROR, &mgt);
        FAILED(hr))
        return hr;
    LONG error = 0;
    const HRESULT hr = mgt->GetChannelProperty(szPropertyName, pPropertyValue, &error);
    // The channel's error word is more specific than a failed call and is returned as it stands,
    // so it is tested first.
    if (error) return HRESULT(error);
    return FAILED(hr) ? E_SM_INTERNAL_ERROR : S_OK;
}

// Changes one setting under the channel lock: lock, set, apply, unlock. Success is reported after
// the channel has accepted both the value and ApplyChanges.
HRESULT SetChannelProperty(BSTR szProtocolName, BSTR szPropertyName, VARIANT PropertyValue) {
    ComPtr<IKVRChannelMgtDisp> mgt;
    if (HRESULT hr = ChannelAs(ServerName(szProtocolName), IID_IKVRChannelMgtDisp,
                               E_SM_INTERNAL_ERROR, &mgt);
        FAILED(hr))
        return hr;
    LONG error = 0;
    if (FAILED(mgt->LockChannel(&error)) || error) return E_SM_SERVER_LOCK_CHANNEL_FAILED;
    // Failures between the lock and the final unlock leave through this helper, so the channel is
    // not left locked. The unlock's own error is ignored, which keeps the first failure as the one
    // reported.
    auto unlockWith = [&](HRESULT result) {
        LONG ignored = 0;
        mgt->UnlockChannel(&ignored);
        return result;
    };
    const HRESULT set = mgt->SetChannelProperty(szPropertyName, PropertyValue, &error);
    if (error) return unlockWith(HRESULT(error));
    if (FAILED(set)) return unlockWith(E_SM_INTERNAL_ERROR);
    const HRESULT applied = mgt->ApplyChanges(&error);
    if (error) return unlockWith(HRESULT(error));
    if (FAILED(applied)) return unlockWith(E_SM_INTERNAL_ERROR);
    // On the successful path a failed unlock is itself reported, although the setting has been
    // applied by then.
    if (FAILED(mgt->UnlockChannel(&error)) || error) return E_SM_SERVER_UNLOCK_CHANNEL_FAILED;
    return S_OK;
}

HRESULT LogCommunication(IUnknown* pSink, BSTR szProtocol, LONG bStart,
                         std::atomic<LONG>* connection) {
    ComPtr<IKVRChannelLogDisp> log;
    if (HRESULT hr = ChannelAs(ServerName(szProtocol), IID_IKVRChannelLogDisp,
                               E_SM_SERVER_LOCK_CHANNEL_FAILED, &log);
        FAILED(hr))
        return hr;
    // Both filters are set to * before a start and before a stop alike, and each is applied on its
    // own; the first refusal ends the call with E_FAIL.
    for (const char16_t* filter : {u"FilterCommand", u"FilterAddress"}) {
        Bstr name{std::u16string_view(filter)};
        Variant all{std::u16string_view(u"*")};
        LONG error = 0;
        if (FAILED(log->SetLogProperty(name.Get(), *all.Get(), &error)) || error) return E_FAIL;
        if (FAILED(log->ApplyChanges(&error)) || error) return E_FAIL;
    }
    LONG error = 0;
    if (bStart) {
        ComPtr<IDispatch> sink;
        if (!pSink || FAILED(pSink->QueryInterface(IID_IDispatch, sink.PutVoid())) || !sink)
            return E_SM_INTERNAL_ERROR;
        LONG started = 0;
        // A start the server did not take is a failure, whether it says so by its result or
        // by its error word.
        if (FAILED(log->StartLog(CTX_CommEvent, sink.Get(), &started, &error)) || error)
            return E_SM_SERVER_START_FILE_LOG_FAILED;
        // Kept for the later stop, which names the log by this number. It is stored after the
        // start has succeeded, so a failed start leaves the earlier number in place.
        connection->store(started);
        return S_OK;
    }
    if (FAILED(log->StopLog(connection->load(), &error)) || error)
        return E_SM_SERVER_STOP_FILE_LOG_FAILED;
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
