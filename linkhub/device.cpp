// The Device object: one field device's identity, its online state and its groups.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "linkhub/value_conv.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// The leading decimal digits of a text; 0 without any.
long LeadingNumber(const std::u16string& text) {
    long n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        if (n > 1000000) break;  // already beyond any bus address
    }
    return n;
}

HRESULT PutText(BSTR in, std::optional<std::u16string>* field) {
    if (!in) {
        field->reset();
        return E_SM_OUT_OF_MEMORY;
    }
    *field = TextOf(in);
    return S_OK;
}

}  // namespace

class Device final : public com::DispatchObject<Device, IDevice, ISupportErrorInfo> {
public:
    ~Device() override {
        Disconnect();
        const size_t n = groups_.size();
        for (size_t k = 0; k < n && !groups_.empty(); ++k) {
            ComPtr<IGroup> first = groups_.front();
            RemoveGroup(first.Get());
        }
        groups_.clear();
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IDevice ? S_OK : S_FALSE;
    }

    // ---- identity ----
    HRESULT get_UnitID(LONG* v) override { return Out(v, unitId_); }
    HRESULT put_UnitID(LONG v) override {
        unitId_ = v;
        return S_OK;
    }
    HRESULT get_Protocol(BSTR* v) override { return OutText(protocol_, v); }
    HRESULT put_Protocol(BSTR v) override {
        if (!v) {
            protocol_.reset();
            return S_OK;
        }
        protocol_ = TextOf(v);
        return S_OK;
    }
    HRESULT get_Tag(BSTR* v) override { return OutText(tag_, v); }
    HRESULT put_Tag(BSTR v) override { return PutText(v, &tag_); }
    HRESULT get_Type(BSTR* v) override { return OutText(type_, v); }
    HRESULT put_Type(BSTR v) override { return PutText(v, &type_); }
    HRESULT get_Version(BSTR* v) override { return OutText(version_, v); }
    HRESULT put_Version(BSTR v) override { return PutText(v, &version_); }
    HRESULT get_CfgFilePath(BSTR* v) override { return OutText(cfgFilePath_, v); }
    HRESULT put_CfgFilePath(BSTR v) override { return PutText(v, &cfgFilePath_); }
    HRESULT get_Address(BSTR* v) override { return OutText(address_, v); }
    HRESULT put_Address(BSTR v) override {
        if (v) address_ = TextOf(v);
        return S_OK;
    }
    HRESULT get_ID(BSTR* v) override { return OutText(Id(), v); }
    HRESULT put_ID(BSTR) override { return S_OK; }
    HRESULT get_Channel(BSTR* v) override {
        if (!protocol_) return OutText(std::nullopt, v);
        return OutText(ServerTable::Instance().LookupChannelText(*protocol_), v);
    }
    HRESULT get_ConfigFileName(BSTR* v) override {
        return OutText(tag_ ? std::optional(*tag_ + u".cfg") : std::nullopt, v);
    }
    HRESULT get_IniFilename(BSTR* v) override {
        if (!type_ || !version_) return OutText(std::nullopt, v);
        return OutText(*type_ + *version_ + u".ini", v);
    }
    HRESULT get_Online(LONG* v) override { return Out(v, online_ ? 1 : 0); }
    HRESULT put_DevOnline(LONG v) override {
        online_ = v != 0;
        return S_OK;
    }
    HRESULT get_SensorBusConnected(LONG* v) override { return Out(v, sensorBus_ ? 1 : 0); }
    HRESULT put_SensorBusConnected(LONG v) override {
        sensorBus_ = v != 0;
        return S_OK;
    }
    HRESULT get_Lock(LONG* v) override { return Out(v, lock_ ? 1 : 0); }
    HRESULT put_Lock(LONG v) override {
        lock_ = v != 0;
        return S_OK;
    }
    HRESULT CheckBit(LONG lValue, LONG lIndex, LONG* bSet) override {
        return linkhub::CheckBit(lValue, lIndex, bSet);
    }

    // ---- groups ----
    HRESULT AddGroup2(BSTR szGroupName, LONG bActive, LONG dwRequestedUpdateRate, LONG hClientGroup,
                      LONG pTimeBias, FLOAT PercentDeadBand, LONG dwLCID,
                      IGroup** ppGroup) override {
        if (!ppGroup) return E_POINTER;
        *ppGroup = nullptr;
        ComPtr<IGroup> group;
        if (HRESULT hr = CreateGroup(group.Put()); FAILED(hr)) return hr;
        HRESULT hr = group->put_Name(szGroupName);
        if (SUCCEEDED(hr)) hr = group->put_Active(bActive);
        if (SUCCEEDED(hr)) hr = group->put_UpdateRate(dwRequestedUpdateRate);
        if (SUCCEEDED(hr)) hr = group->put_ClientHandle(hClientGroup);
        if (SUCCEEDED(hr)) hr = group->put_TimeBias(pTimeBias);
        if (SUCCEEDED(hr)) hr = group->put_PercentDeadBand(PercentDeadBand);
        if (SUCCEEDED(hr)) hr = group->put_LCID(dwLCID);
        if (FAILED(hr)) return hr;
        if (hr = AddGroup(group.Get()); FAILED(hr)) return hr;
        *ppGroup = group.Detach();
        return S_OK;
    }
    HRESULT AddGroup(IGroup* pGroup) override {
        if (!pGroup) return E_POINTER;
        if (HRESULT hr = pGroup->Attach(this); FAILED(hr)) return hr;
        if (online_)
            if (HRESULT hr = pGroup->Register(); FAILED(hr)) return hr;
        groups_.emplace_back(pGroup);
        return S_OK;
    }
    HRESULT RemoveGroup(IGroup* pGroup) override {
        if (!pGroup) return E_POINTER;
        ComPtr<IGroup> keep(pGroup);  // the collection may hold the last reference
        ComPtr<IUnknown> id = Identity(pGroup);
        for (auto it = groups_.begin(); it != groups_.end(); ++it) {
            if (Identity(it->Get()) == id) {
                groups_.erase(it);
                break;
            }
        }
        if (HRESULT hr = pGroup->Unregister(); FAILED(hr)) return hr;
        if (HRESULT hr = pGroup->RemoveAllItemsFromCollection(); FAILED(hr)) return hr;
        return pGroup->Detach();
    }
    HRESULT get_GroupCount(LONG* v) override { return Out(v, LONG(groups_.size())); }
    HRESULT GetGroupByIndex(LONG lIndex, IGroup** ppGroup) override {
        if (!ppGroup) return E_POINTER;
        *ppGroup = nullptr;
        if (lIndex >= 1 && size_t(lIndex) <= groups_.size()) {
            *ppGroup = groups_[size_t(lIndex - 1)].Get();
            (*ppGroup)->AddRef();
        }
        return S_OK;
    }
    HRESULT GetGroupByName(BSTR szGroupName, IGroup** ppGroup) override {
        if (!ppGroup) return E_POINTER;
        *ppGroup = nullptr;
        const std::u16string wanted = TextOf(szGroupName);
        for (const ComPtr<IGroup>& g : groups_) {
            auto name = ReadText(g.Get(), &IGroup::get_Name);
            if (name && *name == wanted) {
                *ppGroup = g.Get();
                g->AddRef();
                return S_OK;
            }
        }
        return E_SM_GROUP_NOT_FOUND;
    }

    // ---- online state ----
    HRESULT Connect() override {
        // The presence check goes through the device-operation sink, not built yet.
        LONG connection = 0;
        if (HRESULT hr = IsConnected(nullptr, &connection); FAILED(hr)) return hr;
        return SetOnlineAndRegister();
    }
    HRESULT Disconnect() override {
        if (!online_) return S_OK;
        for (size_t k = 0; k < groups_.size(); ++k) {
            ComPtr<IGroup> g = groups_[k];
            if (HRESULT hr = g->Unregister(); FAILED(hr)) return hr;
        }
        online_ = false;
        return S_OK;
    }

    // ---- members of the device operations, reports, files and logs ----
    HRESULT RestartDevice(IUnknown*, LONG*) override { return E_NOTIMPL; }
    HRESULT SendDeviceCommand(VARIANT) override { return E_NOTIMPL; }
    HRESULT IsConnected(IUnknown*, LONG*) override { return E_NOTIMPL; }
    HRESULT StoreCryFile(IUnknown*, BSTR, LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetRegistersByTag(LONG, BSTR, LONG, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**,
                              SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT GetRegisterByAddress(LONG, BSTR, LONG, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**,
                                 SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT SetIniFileName() override { return E_NOTIMPL; }
    HRESULT GenerateConfigurationReport(BSTR, BSTR, SAFEARRAY**, SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT GetDefaultValues(LONG, BSTR, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetEnumEntries(LONG, BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetBitFieldEntries(LONG, BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ReadTankSpectra(IKVRCallBacks*, FLOAT, FLOAT) override { return E_NOTIMPL; }
    HRESULT Configure() override { return E_NOTIMPL; }
    HRESULT SetDeviceAddress(BSTR, LONG, BSTR) override { return E_NOTIMPL; }
    HRESULT Upload(IKVRCallBacks*) override { return E_NOTIMPL; }
    HRESULT UploadCfgFile(IKVRCallBacks*, BSTR) override { return E_NOTIMPL; }
    HRESULT Backup(IKVRCallBacks*, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT LogRegisters(LONG, LONG, BSTR, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetDeviceFeatures(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetDeviceCommand(BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT CheckIdentifier(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT CheckEnumBitfieldEntry(LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT CheckNewEntries(LONG*) override { return E_NOTIMPL; }
    HRESULT StopDeviceProgram(IUnknown*, LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT UploadCfgParamsFromCfg(BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetLogRegisters(BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ConvertLongToHex(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetRegisterType(LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT LoadIniFile() override { return E_NOTIMPL; }
    HRESULT UnLoadIniFile() override { return E_NOTIMPL; }
    HRESULT RenameCfgFile(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT ReadRegisters(LONG, ULONG*, BSTR, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT StartDeviceProgram(IUnknown*, LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT DropCallback(LONG) override { return E_NOTIMPL; }
    HRESULT ClearNewSection() override { return E_NOTIMPL; }
    HRESULT LogFunction(BSTR, BSTR, LONG, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ChangeDeviceAddress(IUnknown*, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetRegisterPrefixes(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ChangeProtocolMode(IUnknown*, BSTR, LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetPropertyFromCfg(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT ChangeDeviceProperties(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT AddItemsToServer(LONG, BSTR, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT RemoveGroupFromServer(IGroup*) override { return E_NOTIMPL; }
    HRESULT GetLogRegistersData(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDeviceOptions(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT SetDeviceOption(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT GenerateDevicePropertiesReport(BSTR, SAFEARRAY*, SAFEARRAY*) override {
        return E_NOTIMPL;
    }
    HRESULT GetDeviceFeatureValue(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDeviceInformation(BSTR, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT CompareBackupnIni(BSTR, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**,
                              SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT CheckLockRegister(LONG, ULONG*, IOPCCallBacks*, LONG*, SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT StartSpectrumRead(IKVRCallBacks*, FLOAT, FLOAT) override { return E_NOTIMPL; }
    HRESULT StartBackup(IKVRCallBacks*, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT GetOutputSourceUnits(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT StartUploadCfgFile(IKVRCallBacks*, BSTR) override { return E_NOTIMPL; }
    HRESULT StartUpload(IKVRCallBacks*) override { return E_NOTIMPL; }
    HRESULT StartATPCurveRead(IKVRCallBacks*, FLOAT, FLOAT) override { return E_NOTIMPL; }
    HRESULT ReadATPCurve(IKVRCallBacks*, FLOAT, FLOAT) override { return E_NOTIMPL; }
    HRESULT StopOperation(LONG) override { return E_NOTIMPL; }
    HRESULT StoreATPCurve(SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT WriteToDevice(LONG, ULONG*, BSTR, VARIANT, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ConvertFloatToDword(FLOAT, LONG*) override { return E_NOTIMPL; }
    HRESULT BackupATCCurve(BSTR) override { return E_NOTIMPL; }
    HRESULT UploadATC(BSTR) override { return E_NOTIMPL; }
    HRESULT GetRegisterByAddressIncludingUndefined(LONG, BSTR, LONG, SAFEARRAY**, SAFEARRAY**,
                                                   SAFEARRAY**, SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT GetDeviceTag(IUnknown*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetDeviceTag(IUnknown*, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetBlockMode(IUnknown*, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT SetBlockMode(IUnknown*, BSTR, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ChangeDeviceAddressFF(IUnknown*, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ReadParameter(IUnknown*, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetDeviceCapabilities(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }

    static std::span<const com::Member<Device>> DispatchTable() { return {}; }

private:
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static ComPtr<IUnknown> Identity(IUnknown* p) {
        ComPtr<IUnknown> id;
        if (p) p->QueryInterface(IID_IUnknown, id.PutVoid());
        return id;
    }

    // The address under which the server knows the device.
    std::u16string AddressText() const {
        if (protocol_ && *protocol_ == u"FF" && unitId_ > 0 && LeadingNumber(address_) < 248)
            return u"-" + ToUtf16(std::to_string(unitId_));
        return address_;
    }
    std::optional<std::u16string> Id() const {
        if (!type_) return std::nullopt;
        return AddressText() + u"." + *type_;
    }

    HRESULT SetOnlineAndRegister() {
        online_ = true;
        for (size_t k = 0; k < groups_.size(); ++k) {
            ComPtr<IGroup> g = groups_[k];
            if (HRESULT hr = g->Register(); FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // Free-threaded without a lock: the configuration program works on one device at a time.
    LONG unitId_ = 0;
    std::optional<std::u16string> protocol_, tag_, type_, version_, cfgFilePath_;
    std::u16string address_ = u"-1";
    bool online_ = false;
    bool sensorBus_ = false;
    bool lock_ = false;
    std::vector<ComPtr<IGroup>> groups_;
};

HRESULT CreateDevice(IDevice** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<Device> d = com::MakeObject<Device>();
    if (!d) return E_SM_DEVICE_CREATION_FAILED;
    *out = d.Detach();
    return S_OK;
}

HRESULT GetDeviceClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<Device>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
