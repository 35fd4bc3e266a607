// The KVRCallBacks sink: completions of asynchronous device operations arrive by method name
// from the servers, or directly from linkhub's own long operations, and are raised as events
// to the sink's clients. Identification answers that linkhub asked for itself fill the device.
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "linkhub/server_table.h"
#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

Variant Long(LONG v) {
    return Variant(v);
}
Variant Float(FLOAT v) {
    Variant out;
    out->vt = VT_R4;
    out->fltVal = v;
    return out;
}
Variant Text(BSTR b) {
    Variant out;
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(b ? b : u"", SysStringLen(b));
    return out;
}
Variant Text(std::u16string_view s) {
    return Variant(s);
}
Variant Copy(const VARIANT& v) {
    return Variant(v);
}
// An array passed by value as VT_ARRAY of its element type; a copy, owned by the variant.
Variant Array(SAFEARRAY* a, VARTYPE element) {
    Variant out;
    SAFEARRAY* copy = nullptr;
    if (a && SUCCEEDED(SafeArrayCopy(a, &copy))) {
        out->vt = VARTYPE(VT_ARRAY | element);
        out->parray = copy;
    }
    return out;
}

}  // namespace

std::u16string SlaveTypeText(LONG slaveType) {
    switch (slaveType) {
        case 11:
            return u"YSL";
        case 19:
            return u"BSK";
        case 20:
            return u"KLT";
        case 22:
            return u"VRN";
        case 129:
            return u"PRN";
        default:
            return {};
    }
}

std::u16string VersionText(LONG version, LONG function, LONG revision) {
    std::u16string text = ToUtf16(std::to_string(version));
    text.push_back(char16_t(function & 0xFF));
    text += ToUtf16(std::to_string(revision));
    return text;
}

class KVRCallBacks final
    : public com::DispatchObject<KVRCallBacks, IKVRCallBacks, IConnectionPointContainer,
                                 ISupportErrorInfo> {
public:
    ~KVRCallBacks() override { events_.UnadviseAll(); }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IKVRCallBacks ? S_OK : S_FALSE;
    }

    // ---- completions of the servers ----
    HRESULT OnReportSlaveIDComplete(BSTR id, LONG type, LONG config, LONG version, LONG function,
                                    LONG revision, LONG unit, LONG status) override {
        return Identified(DISPID_KVREV_REPORTSLAVEIDCOMPLETE, id, type, config, version, function,
                          revision, unit, status);
    }
    HRESULT OnReportSlaveIDByTagComplete(BSTR id, LONG type, LONG config, LONG version,
                                         LONG function, LONG revision, LONG unit,
                                         LONG status) override {
        return Identified(DISPID_KVREV_REPORTSLAVEIDBYTAGCOMPLETE, id, type, config, version,
                          function, revision, unit, status);
    }
    HRESULT OnRestartDeviceComplete(BSTR id, LONG status) override {
        return Raise(DISPID_KVREV_RESTARTDEVICECOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnSendDeviceCommandComplete(BSTR id, LONG command, LONG status) override {
        if (command == KVRPROT_CMD_Set_Block_Mode)
            return Raise(DISPID_KVREV_SETBLOCKMODECOMPLETE, {Text(id), Long(status)});
        if (command == KVRPROT_CMD_Set_Tag)
            return Raise(DISPID_KVREV_SETDEVICETAGCOMPLETE, {Text(id), Long(status)});
        return Raise(DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE,
                     {Text(id), Long(command), Long(status)});
    }
    HRESULT OnSendDeviceCommandExtendedComplete(BSTR id, LONG command, VARIANT data,
                                                LONG status) override {
        auto number = [&](LONG failed) {
            Variant n;
            if (status != 0 || FAILED(VariantChangeType(n.Get(), &data, 0, VT_I4))) return failed;
            return n->lVal;
        };
        switch (command) {
            case KVRPROT_CMD_Get_Block_Mode:
                return Raise(DISPID_KVREV_GETBLOCKMODECOMPLETE,
                             {Text(id), Long(number(0)), Long(status)});
            case KVRPROT_CMD_Change_Device_Address:
                return Raise(DISPID_KVREV_CHANGEDEVICEADDRESSFFCOMPLETE,
                             {Text(id), Long(number(-1)), Long(status)});
            case KVRPROT_CMD_Get_Tag: {
                Variant tag{std::u16string_view()};
                if (status == 0 && data.vt == VT_BSTR) tag = Copy(data);
                return Raise(DISPID_KVREV_GETDEVICETAGCOMPLETE, {Text(id), tag, Long(status)});
            }
            case KVRPROT_CMD_Read_Parameter: {
                Variant value;
                if (HRESULT hr = VariantCopy(value.Get(), &data); FAILED(hr)) {
                    value.Clear();
                    value->vt = VT_ERROR;
                    value->scode = hr;
                }
                return Raise(DISPID_KVREV_READPARAMETERCOMPLETE,
                             {Text(id), std::move(value), Long(status)});
            }
            default:
                return S_OK;
        }
    }
    HRESULT OnIsDeviceConnectedComplete(BSTR id, LONG status) override {
        presence_.store(status);
        status_.store(status == 0);
        over_.Set(true);
        return Raise(DISPID_KVREV_ISDEVICECONNECTEDCOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnStopDeviceProgramExecutionComplete(BSTR id, LONG status) override {
        return Raise(DISPID_KVREV_STOPDEVICEPROGRAMEXECUTIONCOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnStartDeviceProgramExecutionComplete(BSTR id, LONG status) override {
        return Raise(DISPID_KVREV_STARTDEVICEPROGRAMEXECUTIONCOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnChangeDeviceAddressComplete(BSTR id, LONG status) override {
        return Raise(DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnResetDeviceAddressComplete(BSTR id, LONG status) override {
        return Raise(DISPID_KVREV_RESETDEVICEADDRESSCOMPLETE, {Text(id), Long(status)});
    }
    HRESULT OnWriteDeviceProgramBlockComplete(BSTR id, LONG block, LONG status) override {
        return Raise(DISPID_KVREV_WRITEDEVICEPROGRAMBLOCKCOMPLETE,
                     {Text(id), Long(block), Long(status)});
    }
    HRESULT OnChangeProtocolModeComplete(BSTR id, LONG mode, LONG status) override {
        status_.store(status == 0);
        over_.Set(true);
        return Raise(DISPID_KVREV_CHANGEPROTOCOLMODECOMPLETE, {Text(id), Long(mode), Long(status)});
    }
    HRESULT OnCommEvent(LONG count, VARIANT events) override {
        return Raise(DISPID_KVREV_COMMEVENT, {Long(count), Copy(events)});
    }
    HRESULT OnReportSlaveIDExtendedComplete(LONG n, VARIANT ids, VARIANT, VARIANT configs,
                                            VARIANT versions, VARIANT functions, VARIANT revisions,
                                            VARIANT units, VARIANT states, LONG status) override {
        return Raise(DISPID_KVREV_REPORTSLAVEIDEXTENDEDCOMPLETE,
                     {Long(n), Copy(ids), Copy(configs), Copy(versions), Copy(functions),
                      Copy(revisions), Copy(units), Copy(states), Long(status)});
    }
    HRESULT OnReportSlaveIDWithTagComplete(LONG n, VARIANT ids, VARIANT, VARIANT configs,
                                           VARIANT versions, VARIANT functions, VARIANT revisions,
                                           VARIANT units, VARIANT states, VARIANT tags,
                                           LONG status) override {
        return Raise(DISPID_KVREV_REPORTSLAVEIDWITHTAGCOMPLETE,
                     {Long(n), Copy(ids), Copy(configs), Copy(versions), Copy(functions),
                      Copy(revisions), Copy(units), Copy(states), Copy(tags), Long(status)});
    }

    // ---- progress and completion of linkhub's own operations ----
    HRESULT OnReadSpectraComplete(SAFEARRAY* amplitudes, FLOAT binToDist, FLOAT first, FLOAT last,
                                  LONG samples, FLOAT minDist, LONG status, LONG type) override {
        return Raise(DISPID_KVREV_READSPECTRUMCOMPLETE,
                     {Array(amplitudes, VT_R4), Float(binToDist), Float(first), Float(last),
                      Long(samples), Float(minDist), Long(status), Long(type)});
    }
    HRESULT OnReadATPCurveComplete(SAFEARRAY* amplitudes, FLOAT binToDist, FLOAT first, FLOAT last,
                                   LONG samples, FLOAT minDist, LONG status) override {
        return Raise(DISPID_KVREV_READATPCURVECOMPLETE,
                     {Array(amplitudes, VT_R4), Float(binToDist), Float(first), Float(last),
                      Long(samples), Float(minDist), Long(status)});
    }
    HRESULT OnBackupComplete(LONG success) override {
        return Raise(DISPID_KVREV_BACKUPCOMPLETE, {Long(success)});
    }
    HRESULT OnUploadCfgComplete(LONG status, SAFEARRAY* ids) override {
        return Raise(DISPID_KVREV_UPLOADCFGCOMPLETE, {Long(status), Array(ids, VT_BSTR)});
    }
    HRESULT OnUploadComplete(LONG result, SAFEARRAY* ids) override {
        return Raise(DISPID_KVREV_UPLOADCOMPLETE, {Long(result), Array(ids, VT_BSTR)});
    }
    HRESULT OnSpectraEvent(LONG n) override { return Raise(DISPID_KVREV_SPECTRAEVENT, {Long(n)}); }
    HRESULT OnATPEvent(LONG n) override { return Raise(DISPID_KVREV_ATPEVENT, {Long(n)}); }
    HRESULT OnBackupEvent(LONG n) override { return Raise(DISPID_KVREV_BACKUPEVENT, {Long(n)}); }
    HRESULT OnUploadEvent(LONG n) override { return Raise(DISPID_KVREV_UPLOADEVENT, {Long(n)}); }
    HRESULT OnUploadCfgEvent(LONG n) override {
        return Raise(DISPID_KVREV_UPLOADCFGEVENT, {Long(n)});
    }

    // ---- state ----
    HRESULT get_CallBackAction(LONG* v) override { return Out(v, action_.load()); }
    HRESULT put_CallBackAction(LONG v) override {
        action_.store(v);
        return S_OK;
    }
    HRESULT get_Device(IDevice** v) override {
        if (!v) return E_POINTER;
        std::lock_guard lock(lock_);
        *v = device_.Get();
        if (*v) (*v)->AddRef();
        return S_OK;
    }
    HRESULT put_Device(IDevice* v) override {
        if (!v) return S_OK;
        std::lock_guard lock(lock_);
        // Counted: a completion that arrives late must not find the device gone. The device
        // holds no reference to the sink, so nothing is kept alive in a circle.
        device_ = v;
        return S_OK;
    }
    HRESULT InitializeCallBack() override {
        HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "CallBack");
        if (event) {
            ResetEvent(event);
            CloseHandle(event);
        }
        return S_OK;
    }
    HRESULT WaitForCallBack() override { return S_OK; }
    HRESULT get_Status(LONG* v) override { return Out(v, LONG(status_.load() ? 1 : 0)); }
    HRESULT put_Status(LONG v) override {
        status_.store(v != 0);
        return S_OK;
    }
    HRESULT get_Over(LONG* v) override { return Out(v, LONG(over_.Get() ? 1 : 0)); }
    HRESULT put_Over(LONG v) override {
        over_.Set(v != 0);
        return S_OK;
    }

    // ---- IConnectionPointContainer ----
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        com::ConnectionPoint* points[] = {&events_};
        return com::EnumConnectionPointsOf(points, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        com::ConnectionPoint* points[] = {&events_};
        return com::FindConnectionPointIn(points, riid, ppCP);
    }

    static std::span<const com::Member<KVRCallBacks>> DispatchTable();

    OverSignal& Over() { return over_; }
    LONG Presence() const { return presence_.load(); }

private:
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    HRESULT Identified(DISPID event, BSTR id, LONG type, LONG config, LONG version, LONG function,
                       LONG revision, LONG unit, LONG status) {
        const std::u16string typeText = SlaveTypeText(type);
        if (ServerTable::Instance().callbackMode.load() == CTX_ServerManager) {
            ComPtr<IDevice> device;
            get_Device(device.Put());
            // Without a device there is nothing to fill; the waiter still learns the end.
            if (device && status == 0) {
                Bstr t{std::u16string_view(typeText)};
                Bstr v{std::u16string_view(VersionText(version, function, revision))};
                device->put_Type(t.Get());
                device->put_Version(v.Get());
            }
            status_.store(status == 0);
            over_.Set(true);
            return S_OK;
        }
        return Raise(event, {Text(id), Text(typeText), Long(config), Long(version), Long(function),
                             Long(revision), Long(unit), Long(status)});
    }

    // Arguments in parameter order; the copies live until every client has been called.
    HRESULT Raise(DISPID id, std::vector<Variant> args) {
        std::vector<VARIANT> reversed(args.size());
        for (size_t k = 0; k < args.size(); ++k) reversed[k] = *args[args.size() - 1 - k].Get();
        RaiseEvent(events_, id, reversed);
        return S_OK;
    }

    std::atomic<LONG> action_{0};
    std::atomic<bool> status_{false};
    std::atomic<LONG> presence_{0};
    OverSignal over_;
    std::mutex lock_;  // guards device_
    ComPtr<IDevice> device_;
    com::ConnectionPoint events_{this, DIID__IKVRCallBacksEvents};
};

namespace {

using K = KVRCallBacks;
const com::Member<K> kKvrTable[] = {
    LB_METHOD(K, OnReportSlaveIDComplete, 0x1),
    LB_METHOD(K, OnRestartDeviceComplete, 0x2),
    LB_METHOD(K, OnSendDeviceCommandComplete, 0x3),
    LB_METHOD(K, OnIsDeviceConnectedComplete, 0x4),
    LB_METHOD(K, OnStopDeviceProgramExecutionComplete, 0x5),
    LB_METHOD(K, OnStartDeviceProgramExecutionComplete, 0x6),
    LB_METHOD(K, OnChangeDeviceAddressComplete, 0x7),
    LB_METHOD(K, OnResetDeviceAddressComplete, 0x8),
    LB_METHOD(K, OnWriteDeviceProgramBlockComplete, 0x9),
    LB_METHOD(K, OnChangeProtocolModeComplete, 0xa),
    LB_PROP(K, CallBackAction, 0xb),
    LB_PROP(K, Device, 0xc),
    LB_METHOD(K, InitializeCallBack, 0xd),
    LB_METHOD(K, WaitForCallBack, 0xe),
    LB_PROP(K, Status, 0xf),
    LB_PROP(K, Over, 0x10),
    LB_METHOD(K, OnCommEvent, 0x11),
    LB_METHOD(K, OnReadSpectraComplete, 0x12),
    LB_METHOD(K, OnBackupComplete, 0x13),
    LB_METHOD(K, OnUploadCfgComplete, 0x14),
    LB_METHOD(K, OnUploadComplete, 0x15),
    LB_METHOD(K, OnSpectraEvent, 0x16),
    LB_METHOD(K, OnReadATPCurveComplete, 0x17),
    LB_METHOD(K, OnATPEvent, 0x18),
    LB_METHOD(K, OnBackupEvent, 0x19),
    LB_METHOD(K, OnUploadEvent, 0x1a),
    LB_METHOD(K, OnUploadCfgEvent, 0x1b),
    LB_METHOD(K, OnReportSlaveIDExtendedComplete, 0x1c),
    LB_METHOD(K, OnSendDeviceCommandExtendedComplete, 0x1d),
    LB_METHOD(K, OnReportSlaveIDByTagComplete, 0x1e),
    LB_METHOD(K, OnReportSlaveIDWithTagComplete, 0x1f),
};

}  // namespace

std::span<const com::Member<KVRCallBacks>> KVRCallBacks::DispatchTable() {
    return kKvrTable;
}

HRESULT CreateKVRCallBacks(IKVRCallBacks** out) {
    return MakeInto<KVRCallBacks>(out, E_SM_KVRCALLBACK_CREATION_FAILED);
}

LONG PresenceStatus(IKVRCallBacks* sink) {
    auto* own = dynamic_cast<KVRCallBacks*>(sink);
    return own ? own->Presence() : 0;
}

bool WaitForOver(IKVRCallBacks* sink, std::chrono::milliseconds bound) {
    if (auto* own = dynamic_cast<KVRCallBacks*>(sink)) return own->Over().WaitFor(bound);
    return PollOver(sink, bound);
}

HRESULT GetKVRCallBacksClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<KVRCallBacks>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
