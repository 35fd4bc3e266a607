// The application's asynchronous requests to devices that have no device object yet:
// identification by address or tag, burst mode, messages and fieldbus addresses.
#include <string>

#include "linkhub/device_ops.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "servers/kvrapi/interfaces.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

constexpr char16_t kHart[] = u"HART";

// Registers the sink at the channel of the named server under the context, then starts the
// request; a sink registered stays registered whatever the request answers.
template <class Send>
HRESULT Request(IUnknown* pSink, std::u16string_view server, bool protocolServer, LONG context,
                LONG* lConnection, HRESULT failure, Send send) {
    // Both pointers are tested before the channel is asked for, so a call without them registers
    // nothing.
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    if (!lConnection) return E_POINTER;
    ComPtr<IKVRChannelAsyncIODisp> io;
    if (HRESULT hr =
            ChannelAs(server, IID_IKVRChannelAsyncIODisp, E_SM_INTERNAL_ERROR, &io, protocolServer);
        FAILED(hr))
        return hr;
    ComPtr<IDispatch> sink;
    if (FAILED(pSink->QueryInterface(IID_IDispatch, sink.PutVoid())) || !sink)
        return E_SM_INTERNAL_ERROR;
    LONG error = 0;
    // The callback is registered before the request is sent, because the answer may arrive as soon
    // as the request is out. The connection number goes straight to the caller, who needs it for
    // DropCallback even when the send fails afterwards.
    if (FAILED(io->AddCallback(context, sink.Get(), lConnection, &error)) || error)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    LONG transaction = 0;
    // Zeroed again, so that an error seen after the send belongs to the send. The call's result
    // and the error word are folded into the one failure code chosen by the requesting function.
    error = 0;
    if (FAILED(send(io.Get(), &transaction, &error)) || error) return failure;
    return S_OK;
}

// The identification members raise their result to the client, not into a device.
void IdentifyForTheClient() {
    // The mode lives in the shared server table and is not put back afterwards. The identification
    // functions set it before their request, so that a quick answer already finds it.
    ServerTable::Instance().callbackMode.store(CTX_VisualInterface);
}

}  // namespace

// The caller passes a bare address, and the identifier for the channel is built from it by adding
// a suffix: address 5 is sent as 5.YSL. GetDeviceUnitIDAndType2 takes a finished identifier
// instead.
HRESULT GetDeviceUnitIDAndType(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceAddress,
                               LONG* lConnection) {
    IdentifyForTheClient();
    return Request(pSink, ServerName(szProtocolName), false, CTX_ReportSlaveID, lConnection,
                   E_SM_REPORT_SLAVE_ID_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       Bstr id{std::u16string_view(TextOf(DeviceAddress) + u".YSL")};
                       return io->ReportSlaveID(id.Get(), transaction, error);
                   });
}

HRESULT GetDeviceUnitIDAndType2(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                LONG* lConnection) {
    IdentifyForTheClient();
    return Request(pSink, ServerName(szProtocolName), false, CTX_ReportSlaveID, lConnection,
                   E_SM_REPORT_SLAVE_ID_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       return io->ReportSlaveID(DeviceID, transaction, error);
                   });
}

// Sends the identifier and the tag together and registers the sink under a context of its own,
// which keeps this request apart from a plain identification.
HRESULT GetDeviceUnitIDAndTypeByTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                    BSTR DeviceTag, LONG* lConnection) {
    IdentifyForTheClient();
    return Request(pSink, ServerName(szProtocolName), false, CTX_ReportSlaveIDByTag, lConnection,
                   E_SM_REPORT_SLAVE_ID_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       return io->ReportSlaveIDByTag(DeviceID, DeviceTag, transaction, error);
                   });
}

// Takes no tag from the caller. It differs from GetDeviceUnitIDAndType2 in the server call and in
// the context the sink is registered under.
HRESULT GetDeviceUnitIDAndTypeWithTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                      LONG* lConnection) {
    IdentifyForTheClient();
    return Request(pSink, ServerName(szProtocolName), false, CTX_ReportSlaveIDWithTag, lConnection,
                   E_SM_REPORT_SLAVE_ID_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       return io->ReportSlaveIDWithTag(DeviceID, transaction, error);
                   });
}

// Goes to the HART server by a fixed name, so the caller names no protocol. The flag travels as
// the data of a general protocol command, in the same way as the text in WriteMessage.
HRESULT SetBurstMode(IUnknown* pSink, LONG bEnable, BSTR szDeviceID, LONG* lConnection) {
    return Request(pSink, kHart, false, CTX_SendDeviceCommand, lConnection,
                   E_SM_REPORT_SLAVE_ID_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       Variant data{bEnable};
                       return io->SendProtocolCommand(szDeviceID, KVRPROT_CMD_Enable_Burst_Mode,
                                                      *data.Get(), transaction, error);
                   });
}

HRESULT WriteMessage(IUnknown* pSink, BSTR szMessage, BSTR szDeviceID, LONG* lConnection) {
    return Request(pSink, kHart, false, CTX_SendDeviceCommand, lConnection,
                   E_SM_WRITE_MESSAGE_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       Variant data{std::u16string_view(TextOf(szMessage))};
                       return io->SendProtocolCommand(szDeviceID, KVRPROT_CMD_Write_Message,
                                                      *data.Get(), transaction, error);
                   });
}

// The one request here that passes true for protocolServer, which Request hands on to ChannelAs;
// the others pass false.
HRESULT ChangeDeviceAddressFF(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID, LONG lNewAddress,
                              LONG* lConnection) {
    return Request(pSink, ServerName(szProtocolName), true, CTX_SendDeviceCommand, lConnection,
                   E_SM_SENDDEVICECOMMAND_FAILED,
                   [&](IKVRChannelAsyncIODisp* io, LONG* transaction, LONG* error) {
                       Variant data{lNewAddress};
                       return io->SendProtocolCommand(DeviceID, KVRPROT_CMD_Change_Device_Address,
                                                      *data.Get(), transaction, error);
                   });
}

// Runs synchronously, so the answers come back through the pointers and no sink is needed. A null
// szUnitID selects the call without a unit number, and Application's two search members rely on
// that.
HRESULT SearchBurstModeDevice(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                              LONG* szManufacturerID, LONG* szUnitID) {
    ComPtr<IKVRChannelSyncIO2Disp> io;
    if (HRESULT hr = ChannelAs(kHart, IID_IKVRChannelSyncIO2Disp, E_SM_INTERNAL_ERROR, &io);
        FAILED(hr))
        return hr;
    const HRESULT hr =
        szUnitID ? io->SearchBurstModeDevice2(bEnable, szDeviceID, szHARTDevID, szManufacturerID,
                                              szUnitID)
                 : io->SearchBurstModeDevice(bEnable, szDeviceID, szHARTDevID, szManufacturerID);
    // Success codes other than S_OK, such as S_FALSE, are reported as S_OK; failures pass
    // unchanged.
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
