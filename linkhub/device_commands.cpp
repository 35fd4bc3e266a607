// Commands the protocol servers carry out on the device line and answer later through the
// caller's sink: fieldbus commands, an address change, a protocol mode change, and stopping
// and starting the device program.
#include <atomic>
#include <string>

#include "linkhub/device_ops.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "servers/kvrapi/interfaces.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// Set by ChangeProtocolMode: the next DropCallback of any device goes to the server "Modbus".
std::atomic<bool> nextDropOnModbus{false};

// Serves both as the protocol name used to find the server and as the exact, case-sensitive text a
// device's protocol is compared with.
constexpr char16_t kModbus[] = u"Modbus";

// Servers report through IDispatch, so a sink without it is turned down before anything is
// registered. The success of QueryInterface alone is not relied on; the pointer is checked too.
HRESULT SinkDispatch(IUnknown* pSink, ComPtr<IDispatch>* disp) {
    if (FAILED(pSink->QueryInterface(IID_IDispatch, disp->PutVoid())) || !*disp)
        return E_SM_INTERNAL_ERROR;
    return S_OK;
}

// Stands between the server and the caller's sink of an address change: the device takes
// its new address when the server reports the change done, not before.
class AddressChangeSink final : public com::Object<AddressChangeSink, IDispatch> {
public:
    // Holds references to the caller's sink and to the device, so both outlive the call that
    // started the change and are still there when the server answers.
    AddressChangeSink(ComPtr<IDispatch> caller, ComPtr<IDevice> device, std::u16string address)
        : caller_(std::move(caller)), device_(std::move(device)), address_(std::move(address)) {}

    HRESULT GetTypeInfoCount(UINT* n) override { return caller_->GetTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override {
        return caller_->GetTypeInfo(i, lcid, info);
    }
    // The caller's sink chooses the numbers of its members. This lookup is passed on, and the
    // number given for the completion event is remembered, so that Invoke can recognise the event
    // later.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) override {
        const HRESULT hr = caller_->GetIDsOfNames(riid, names, count, lcid, ids);
        // Only names[0] is a member name; names after it would be those of its arguments.
        if (SUCCEEDED(hr) && count >= 1 && names && names[0] &&
            std::u16string_view(names[0]) == u"OnChangeDeviceAddressComplete")
            completion_.store(ids[0]);
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        // The arguments are the device ID and the status, the last one first.
        if (id == completion_.load() && params && params->cArgs == 2) {
            Variant status;
            // A status that cannot be read as a number counts as not done, and the device keeps
            // its present address. Only status 0 means the change succeeded.
            if (SUCCEEDED(VariantChangeType(status.Get(), &params->rgvarg[0], 0, VT_I4)) &&
                status->lVal == 0) {
                Bstr text{std::u16string_view(address_)};
                device_->put_Address(text.Get());
            }
        }
        // The caller is told after the device has been updated, so a handler that reads the
        // address sees the new one. Other events pass straight through.
        return caller_->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    }

private:
    const ComPtr<IDispatch> caller_;
    const ComPtr<IDevice> device_;
    const std::u16string address_;
    // Starts at DISPID_UNKNOWN, so no real member number matches until a lookup has succeeded.
    // Atomic, because the lookup and the event may come on different threads.
    std::atomic<DISPID> completion_{DISPID_UNKNOWN};
};

}  // namespace

// Reads digits up to the first other character: "17.KLT" gives 17, and both "" and "KLT" give 0.
long LeadingNumber(std::u16string_view text) {
    long n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        // The product is formed from at most 1000000, so n stays at or below 10000009 and fits a
        // 32-bit long however many digits follow.
        if (n > 1000000) break;  // already beyond any bus address
    }
    return n;
}

// Reads one text property through a member pointer. The outcome goes to *hr, which the caller
// checks before using the text.
std::u16string DeviceText(IDevice* self, HRESULT (IDevice::*get)(BSTR*), HRESULT* hr) {
    Bstr b;
    *hr = (self->*get)(b.Put());
    return TextOf(b.Get());
}

HRESULT AsyncChannelFor(std::u16string_view protocol, ComPtr<IKVRChannelAsyncIODisp>* io) {
    return ChannelAs(protocol, IID_IKVRChannelAsyncIODisp, E_SM_INTERNAL_ERROR, io, true);
}

// Collects what a command needs: the server's channel, the device ID and the sink's IDispatch. It
// sends nothing, and out is only checked for null. After a failure r may be partly filled, so
// callers return at once.
HRESULT PrepareRequest(IDevice* self, IUnknown* pSink, const LONG* out, DeviceRequest* r) {
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    if (!out) return E_POINTER;
    HRESULT hr = S_OK;
    const std::u16string protocol = DeviceText(self, &IDevice::get_Protocol, &hr);
    if (FAILED(hr)) return hr;
    if (hr = AsyncChannelFor(protocol, &r->io); FAILED(hr)) return hr;
    const std::u16string id = DeviceText(self, &IDevice::get_ID, &hr);
    if (FAILED(hr)) return hr;
    r->id = Bstr(std::u16string_view(id));
    return SinkDispatch(pSink, &r->sink);
}

// The number that reaches the caller is the one AddCallback writes, which is also what
// DropCallback takes. The transaction number from the send stays local.
HRESULT SendFieldbusCommand(IDevice* self, IUnknown* pSink, LONG command, const VARIANT& data,
                            LONG* pTransactionID) {
    DeviceRequest r;
    if (HRESULT hr = PrepareRequest(self, pSink, pTransactionID, &r); FAILED(hr)) return hr;
    LONG error = 0;
    // The sink is registered before the command is sent; the other way round, a quick answer could
    // arrive with no one to receive it.
    if (FAILED(r.io->AddCallback(CTX_SendDeviceCommand, r.sink.Get(), pTransactionID, &error)) ||
        error)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    LONG transaction = 0;
    error = 0;
    if (FAILED(r.io->SendProtocolCommand(r.id.Get(), command, data, &transaction, &error)) || error)
        return E_SM_SENDDEVICECOMMAND_FAILED;
    return S_OK;
}

// Registers an AddressChangeSink in place of the caller's sink. Success here means only that the
// request was accepted; the device object changes its address later, when the completion event
// comes.
HRESULT ChangeDeviceAddress(IDevice* self, IUnknown* pSink, BSTR szNewAddress,
                            LONG* plTransactionID) {
    DeviceRequest r;
    if (HRESULT hr = PrepareRequest(self, pSink, plTransactionID, &r); FAILED(hr)) return hr;
    const std::u16string address = TextOf(szNewAddress);
    HRESULT hr = S_OK;
    const std::u16string protocol = DeviceText(self, &IDevice::get_Protocol, &hr);
    if (FAILED(hr)) return hr;
    // The servers read the request apart. The HART server finds the device under its present
    // ID and sends it the new address; the Modbus server takes the address of the ID as the
    // one to give and the number as the unit id of the device to give it to.
    Bstr id = std::move(r.id);
    // For a device that is not on Modbus, the present ID goes with the new number: a new address
    // "5" sends the ID and 5.
    LONG number = LONG(LeadingNumber(address));
    if (protocol == kModbus) {
        const std::u16string type = DeviceText(self, &IDevice::get_Type, &hr);
        if (FAILED(hr)) return hr;
        LONG unitId = 0;
        if (hr = self->get_UnitID(&unitId); FAILED(hr)) return hr;
        // With new address "5", type "KLT" and present unit id 2, the server receives the ID
        // "5.KLT" and the number 2.
        id = Bstr(std::u16string_view(address + u"." + type));
        number = unitId;
    }
    ComPtr<AddressChangeSink> forward =
        com::MakeObject<AddressChangeSink>(r.sink, ComPtr<IDevice>(self), address);
    if (!forward) return E_SM_OUT_OF_MEMORY;
    LONG error = 0;
    // Here and in the send below only a negative error is a failure, unlike the other commands,
    // which reject anything but 0.
    if (FAILED(
            r.io->AddCallback(CTX_ChangeDeviceAddress, forward.Get(), plTransactionID, &error)) ||
        error < 0)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    LONG transaction = 0;
    error = 0;
    if (FAILED(r.io->ChangeDeviceAddress(id.Get(), number, &transaction, &error)) || error < 0)
        return E_SM_CHANGE_DEVICE_ADDRESS_FAILED;
    return S_OK;
}

// Takes a device ID and no device object, because the request goes to the Modbus server whatever
// protocol the device uses.
HRESULT ChangeProtocolMode(IUnknown* pSink, BSTR szDeviceID, LONG lProtocolMode, LONG lBaudRate,
                           LONG* lConnectionNo) {
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    if (!lConnectionNo) return E_POINTER;
    nextDropOnModbus.store(true);
    ComPtr<IKVRChannelAsyncIODisp> io;
    if (HRESULT hr = AsyncChannelFor(kModbus, &io); FAILED(hr)) return hr;
    ComPtr<IDispatch> disp;
    if (HRESULT hr = SinkDispatch(pSink, &disp); FAILED(hr)) return hr;
    LONG error = 0;
    if (FAILED(io->AddCallback(CTX_ChangeProtocolMode, disp.Get(), lConnectionNo, &error)) || error)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    Bstr id{std::u16string_view(TextOf(szDeviceID))};
    LONG transaction = 0;
    error = 0;
    if (FAILED(io->ChangeProtocolMode(id.Get(), lProtocolMode, lBaudRate, &transaction, &error)) ||
        error)
        return E_SM_CHANGE_PROTOCOL_MODE_FAILED;
    return S_OK;
}

// The direction picks the callback context, the server call and the error code. The three must
// agree, or the answer would be reported under the wrong event.
HRESULT DeviceProgramExecution(IDevice* self, bool start, IUnknown* pSink, LONG lMaxRetries,
                               LONG lMaxTime, LONG* lConnection) {
    DeviceRequest r;
    if (HRESULT hr = PrepareRequest(self, pSink, lConnection, &r); FAILED(hr)) return hr;
    LONG error = 0;
    const LONG context = start ? CTX_StartDeviceProgramExecution : CTX_StopDeviceProgramExecution;
    if (FAILED(r.io->AddCallback(context, r.sink.Get(), lConnection, &error)) || error)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    LONG transaction = 0;
    error = 0;
    const HRESULT sent = start ? r.io->StartDeviceProgramExecution(r.id.Get(), lMaxRetries,
                                                                   lMaxTime, &transaction, &error)
                               : r.io->StopDeviceProgramExecution(r.id.Get(), lMaxRetries, lMaxTime,
                                                                  &transaction, &error);
    if (FAILED(sent) || error)
        return start ? E_SM_START_DEVICE_PROGRAM_FAILED : E_SM_STOP_DEVICE_PROGRAM_FAILED;
    return S_OK;
}

// A connection number comes from one server's AddCallback, so the drop has to reach that same
// server. Normally the device's protocol names it; after a protocol mode change it is the Modbus
// server.
HRESULT DropCallback(IDevice* self, LONG lConnection) {
    std::u16string protocol;
    // The exchange reads and clears the flag in one step, so of two drops running at once only one
    // takes the Modbus route.
    if (nextDropOnModbus.exchange(false)) {
        protocol = kModbus;
    } else {
        HRESULT hr = S_OK;
        protocol = DeviceText(self, &IDevice::get_Protocol, &hr);
        if (FAILED(hr)) return hr;
    }
    ComPtr<IKVRChannelAsyncIODisp> io;
    if (HRESULT hr = AsyncChannelFor(protocol, &io); FAILED(hr)) return hr;
    LONG error = 0;
    if (FAILED(io->DropCallback(lConnection, &error)) || error) return E_SM_DROP_CALLBACK_FAILED;
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
