// The Application object: starting and stopping the protocol servers, the folder paths and
// the services that need no device.
#include "linkhub/application.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "linkhub/cfg_file.h"
#include "linkhub/device_ops.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/ports.h"
#include "linkhub/register_defs.h"
#include "linkhub/server_lookup.h"
#include "linkhub/server_table.h"
#include "linkhub/value_conv.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "servers/kvrapi/interfaces.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// A null BSTR is an empty text, and SysStringLen gives 0 for it. Using the stored length instead
// of searching for a terminator keeps characters after an embedded zero.
std::u16string TextOf(BSTR b) {
    return std::u16string(b ? b : u"", SysStringLen(b));
}

// Element b + k of a one-dimensional array of texts (BSTR or VARIANT elements); nothing for
// a null text or an index beyond the array.
std::optional<std::u16string> TextElement(SAFEARRAY* psa, LONG k) {
    VARTYPE vt = VT_EMPTY;
    if (!psa || FAILED(SafeArrayGetVartype(psa, &vt))) return std::nullopt;
    // Other element types are refused before anything is read, so an array of plain numbers yields
    // nothing, while a VARIANT element holding the number 2 is converted further down to the text
    // 2.
    if (vt != VT_BSTR && vt != VT_VARIANT) return std::nullopt;
    Variant v;
    if (FAILED(SafeArray::VariantAt(psa, k, &v))) return std::nullopt;
    if (vt == VT_BSTR) {
        // Automation treats a null BSTR as an empty text, but here it means that the element is
        // absent, which lets Initialize refuse a slot that was not filled in.
        if (!v->bstrVal) return std::nullopt;
        return TextOf(v->bstrVal);
    }
    if (v.Type() == VT_EMPTY || v.Type() == VT_NULL) return std::nullopt;
    if (FAILED(v.ChangeType(VT_BSTR)) || !v->bstrVal) return std::nullopt;
    return TextOf(v->bstrVal);
}

// Counts from the bounds, as an array need not start at 0: bounds 1 to 3 give 3 elements, and an
// empty array with bounds 0 to -1 gives 0. A null array, or one whose bounds cannot be read, also
// counts as 0.
LONG ElementCount(SAFEARRAY* psa) {
    if (!psa) return 0;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
        return 0;
    return upper - lower + 1;
}

// "GDX" and the host program's path: how the servers show this client.
std::u16string ClientName() {
    char path[512] = {};
    // A path too long for the buffer makes the call return the buffer size, 512, and the text is
    // then cut to 511 characters. A shorter path uses the returned length; a failed call returns 0
    // and leaves GDX alone.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return u"GDX" + ToUtf16(std::string_view(path, n < sizeof path ? n : sizeof path - 1));
}

// Hands a text to a COM caller, who then owns it. A missing text gives a null result and
// E_SM_OUT_OF_MEMORY, which is what a client sees when it reads a path that has not been set; an
// empty text is a valid result.
HRESULT OutText(const std::optional<std::u16string>& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!text) return E_SM_OUT_OF_MEMORY;
    *out = SysAllocStringLen(text->data(), UINT(text->size()));
    return *out ? S_OK : E_SM_OUT_OF_MEMORY;
}

}  // namespace

// The COM object behind IApplication. It owns the device list, while servers, channels and paths
// live in the shared ServerTable, which the constructor, destructor and Restart wipe; two objects
// alive at once would therefore disturb one another. Channel and discovery members pass on to free
// functions, written with linkhub:: because a member of the same name would otherwise hide them.
class Application final : public com::DispatchObject<Application, IApplication, ISupportErrorInfo> {
public:
    Application() {
        // One Application per run: a new one starts from an empty table and no paths.
        ServerTable& table = ServerTable::Instance();
        table.Clear();
        table.SetCfgFilePath(std::nullopt);
        table.SetIniFilePath(std::nullopt);
        CreateDeviceCollection(devices_.Put());
    }
    ~Application() override {
        // The order matters: devices disconnect while servers and channels are still in the table,
        // then the channels are released by the names the table holds, and Clear comes last
        // because it drops those names.
        RemoveAllDevices(true);
        devices_ = nullptr;
        ReleaseAllChannels();
        ServerTable& table = ServerTable::Instance();
        table.Clear();
        table.SetCfgFilePath(std::nullopt);
        table.SetIniFilePath(std::nullopt);
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IApplication ? S_OK : S_FALSE;
    }

    // Starts the servers named in three parallel arrays and fills table slot k from element k of
    // each: program ID, protocol name, channel number as text. When a later step fails, what has
    // been stored stays in the table until Terminate, which the next Initialize runs, clears it.
    // The arrays are read, not changed.
    HRESULT Initialize(SAFEARRAY** psaProgIDs, SAFEARRAY** psaServerNames,
                       SAFEARRAY** psaServerChannels) override {
        try {
            if (!psaProgIDs || !psaServerNames || !psaServerChannels) return E_POINTER;
            const LONG n = ElementCount(*psaProgIDs);
            // A null program ID array is let through: it counts 0 elements, so the call ends the
            // running servers and starts none.
            if (*psaProgIDs && SafeArrayGetDim(*psaProgIDs) != 1) return E_INVALIDARG;
            // Refused before the running table is given up.
            if (n > kServerSlots) return E_INVALIDARG;
            if (HRESULT hr = Terminate(); FAILED(hr)) return hr;

            ServerTable& table = ServerTable::Instance();
            const std::u16string clientName = ClientName();
            table.SetClientName(clientName);
            LONG filled = 0;
            for (LONG k = 0; k < n; ++k) {
                const auto progId = TextElement(*psaProgIDs, k);
                CLSID clsid{};
                if (!progId || FAILED(CLSIDFromProgID(progId->c_str(), &clsid)))
                    return E_SM_INVALID_SERVER;
                ComPtr<IUnknown> server;
                if (HRESULT hr = CreateLocalServer(clsid, &server); FAILED(hr)) return hr;
                table.SetServer(int(k), server);
                table.SetServerClass(int(k), clsid);

                const auto name = TextElement(*psaServerNames, k);
                if (!name) return E_SM_INVALID_PROTOCOL;
                // The name goes in before the channel is opened, because ReleaseAllChannels goes
                // by names and would miss a channel whose slot has none.
                table.SetName(int(k), *name);
                const auto channelText = TextElement(*psaServerChannels, k);
                if (!channelText) return E_SM_INVALID_CHANNEL;
                table.SetChannelText(int(k), *channelText);

                ComPtr<IUnknown> channel =
                    table.OpenServerChannel(*name, ChannelNumber(*channelText));
                if (!channel) {
                    // Not an error: the servers before this one stay in use.
                    table.TakeSlot(int(k));
                    break;
                }
                table.SetChannel(int(k), channel);

                // The server is told the client's name once its channel is open. A server that
                // lacks IOPCCommon or refuses the name fails the whole call, unlike one without a
                // channel.
                ComPtr<IOPCCommon> common;
                if (FAILED(server->QueryInterface(IID_IOPCCommon, common.PutVoid())) || !common ||
                    FAILED(common->SetClientName(clientName.c_str())))
                    return E_SM_SET_CLIENT_NAME_FAILED;
                filled = k + 1;
            }
            // Reached after a full loop or a break, not after an error return. With three servers
            // and no channel for the third, k is 2 at the break, filled is still 2, and two
            // servers are in use.
            table.SetCount(filled);
            return S_OK;
        } catch (...) {
            // A C++ exception must not cross the COM boundary, so it is turned into a result code.
            return E_SM_UNKNOWN_ERROR;
        }
    }

    // Releases the channels before clearing the table, since the names to release are read from
    // it. A channel that cannot be released does not stop the call, and the device list is not
    // touched.
    HRESULT Terminate() override {
        try {
            ReleaseAllChannels();
            ServerTable::Instance().Clear();
            return S_OK;
        } catch (...) {
            return E_SM_UNKNOWN_ERROR;
        }
    }

    HRESULT get_CfgFilePath(BSTR* path) override {
        return OutText(ServerTable::Instance().CfgFilePath(), path);
    }
    HRESULT put_CfgFilePath(BSTR path) override {
        return PutPath(path, &ServerTable::SetCfgFilePath);
    }
    HRESULT get_IniFilePath(BSTR* path) override {
        return OutText(ServerTable::Instance().IniFilePath(), path);
    }
    HRESULT put_IniFilePath(BSTR path) override {
        return PutPath(path, &ServerTable::SetIniFilePath);
    }

    // Brings the object back to an empty table, no paths and a new device list. The table is
    // emptied before the devices are removed, the reverse of the destructor, and their
    // descriptions are not unloaded. S_OK does not vouch for the new list; AddDevice and its
    // neighbours test for it themselves.
    HRESULT Restart() override {
        Terminate();
        ServerTable& table = ServerTable::Instance();
        table.SetCfgFilePath(std::nullopt);
        table.SetIniFilePath(std::nullopt);
        RemoveAllDevices(false);
        devices_ = nullptr;
        CreateDeviceCollection(devices_.Put());
        return S_OK;
    }

    HRESULT GetAvailablePorts(LONG* lPorts) override {
        if (!lPorts) return E_POINTER;
        *lPorts = CountCommunicationPorts(MachinePortNames());
        return S_OK;
    }

    HRESULT get_ConnectionNumber(LONG* number) override {
        if (!number) return E_POINTER;
        *number = connectionNumber_.load();
        return S_OK;
    }
    HRESULT put_ConnectionNumber(LONG number) override {
        connectionNumber_.store(number);
        return S_OK;
    }

    HRESULT ReleaseChannel(BSTR szProtocol) override {
        return ReleaseChannelOf(TextOf(szProtocol));
    }

    HRESULT DropCallback(BSTR szProtocol, LONG lConnection) override {
        ComPtr<IKVRChannelAsyncIODisp> async;
        if (HRESULT hr = ChannelAs(TextOf(szProtocol), IID_IKVRChannelAsyncIODisp,
                                   E_SM_INTERNAL_ERROR, &async);
            FAILED(hr))
            return hr;
        LONG error = 0;
        const HRESULT hr = async->DropCallback(lConnection, &error);
        // A call that did not reach the channel has not dropped anything either.
        return FAILED(hr) || error != 0 ? E_SM_DROP_CALLBACK_FAILED : S_OK;
    }

    HRESULT GetErrorString(BSTR szProtocol, LONG lErrorNo, BSTR* szErrorString) override {
        if (!szErrorString) return E_POINTER;
        *szErrorString = nullptr;
        // An unknown protocol is not an error: the client gets S_OK with a null text and has to
        // test for it.
        ComPtr<IUnknown> server = ServerTable::Instance().LookupServer(TextOf(szProtocol));
        if (!server) return S_OK;
        ComPtr<IOPCServer> opc;
        if (FAILED(server->QueryInterface(IID_IOPCServer, opc.PutVoid())) || !opc)
            return E_SM_INTERNAL_ERROR;
        LPWSTR text = nullptr;
        // The text comes from the server in task memory and must be freed on both paths; freeing
        // null is allowed. It is copied into a BSTR because that is what Automation clients
        // release.
        if (const HRESULT hr = opc->GetErrorString(HRESULT(lErrorNo), 0, &text); FAILED(hr)) {
            CoTaskMemFree(text);
            return ServerFailure(hr, E_SM_GET_ERROR_STRING_FAILED);
        }
        *szErrorString = SysAllocString(text ? text : u"");
        CoTaskMemFree(text);
        return *szErrorString ? S_OK : E_SM_OUT_OF_MEMORY;
    }

    HRESULT CheckBit(LONG lValue, LONG lIndex, LONG* bSet) override {
        return linkhub::CheckBit(lValue, lIndex, bSet);
    }

    // ---- members of the device list, channel services, discovery and reports ----
    HRESULT AddDevice(IDevice* pDevice) override {
        if (!devices_) return E_SM_DEVICECOLLECTION_CREATION_FAILED;
        return devices_->Add(pDevice);
    }
    // Builds a device from three texts, with szIniInfo going into Version, and adds it to the
    // list. The setters' results are not checked. The caller gets the device after Add has
    // succeeded; on a failure d releases it and the result stays null.
    HRESULT AddDevice2(BSTR szDeviceType, BSTR szDeviceTag, BSTR szIniInfo,
                       IDevice** pIDevice) override {
        if (!pIDevice) return E_POINTER;
        *pIDevice = nullptr;
        if (!devices_) return E_SM_DEVICECOLLECTION_CREATION_FAILED;
        ComPtr<IDevice> d;
        if (FAILED(CreateDevice(d.Put())) || !d) return E_SM_DEVICE_CREATION_FAILED;
        d->put_Type(szDeviceType);
        d->put_Tag(szDeviceTag);
        d->put_Version(szIniInfo);
        if (HRESULT hr = devices_->Add(d.Get()); FAILED(hr)) return hr;
        *pIDevice = d.Detach();
        return S_OK;
    }
    HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) override {
        if (!devices_) return E_SM_DEVICECOLLECTION_CREATION_FAILED;
        return devices_->GetDeviceByID(szDeviceID, ppDevice);
    }
    HRESULT LoadConfiguredDevices() override;
    HRESULT GetChannelProperties(BSTR szProtocolName, VARIANT* pPropertyNames) override {
        return linkhub::GetChannelProperties(szProtocolName, pPropertyNames);
    }
    HRESULT GetChannelProperty(BSTR szProtocolName, BSTR szPropertyName,
                               VARIANT* pPropertyValue) override {
        return linkhub::GetChannelProperty(szProtocolName, szPropertyName, pPropertyValue);
    }
    HRESULT SetChannelProperty(BSTR szProtocolName, BSTR szPropertyName,
                               VARIANT PropertyValue) override {
        return linkhub::SetChannelProperty(szProtocolName, szPropertyName, PropertyValue);
    }
    HRESULT LogCommunication(IUnknown* pSink, BSTR szProtocol, LONG bStart) override {
        return linkhub::LogCommunication(pSink, szProtocol, bStart, &connectionNumber_);
    }
    HRESULT GetDeviceUnitIDAndType(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceAddress,
                                   LONG* lConnection) override {
        return linkhub::GetDeviceUnitIDAndType(pSink, szProtocolName, DeviceAddress, lConnection);
    }
    // Drops the whole list and starts a new one. Unlike RemoveDevice it does not call Disconnect
    // itself, so a caller who needs the devices offline has to see to that beforehand.
    HRESULT ClearAllDevices() override {
        devices_ = nullptr;
        return CreateDeviceCollection(devices_.Put());
    }
    HRESULT get_DeviceCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (devices_) devices_->get_Count(count);
        return S_OK;
    }
    HRESULT GetDeviceByIndex(LONG lIndex, IDevice** ppDevice) override {
        if (!ppDevice) return E_POINTER;
        *ppDevice = nullptr;
        // The list counts from 1, as in RemoveAllDevices. The result of get_Item is dropped, so an
        // index without a device still gives S_OK and the caller must test the returned pointer
        // for null.
        if (devices_) devices_->get_Item(lIndex, ppDevice);
        return S_OK;
    }
    HRESULT RemoveDevice(IDevice* pDevice) override {
        if (!pDevice) return E_POINTER;
        // An online device is disconnected before it leaves the list; if that fails, it stays
        // listed and the error is returned. A device whose state cannot be read is treated as
        // offline.
        LONG online = 0;
        if (SUCCEEDED(pDevice->get_Online(&online)) && online)
            if (HRESULT hr = pDevice->Disconnect(); FAILED(hr)) return hr;
        if (devices_) devices_->Remove2(pDevice);
        return S_OK;
    }
    HRESULT DeleteDevice(IDevice* pDevice) override {
        if (!pDevice) return E_POINTER;
        // The path is read while the device is still listed, and the file goes last: a device that
        // cannot be disconnected keeps its file. Whether the file could be deleted is not
        // reported.
        Bstr path;
        if (HRESULT hr = pDevice->get_CfgFilePath(path.Put()); FAILED(hr)) return hr;
        if (HRESULT hr = RemoveDevice(pDevice); FAILED(hr)) return hr;
        DeleteFileA(FromUtf16(path.View()).c_str());
        return S_OK;
    }
    HRESULT GetDevicePropertyFromCfg(BSTR szFilename, BSTR szPropertyName,
                                     BSTR* szPropVal) override {
        if (!szPropVal) return E_POINTER;
        *szPropVal = nullptr;
        CCfgFile file;
        std::u16string value;
        if (FAILED(file.Open(FromUtf16(TextOf(szFilename)))) ||
            FAILED(file.GetInfo(TextOf(szPropertyName), &value)))
            return E_SM_ITEM_NOT_FOUND;
        return OutText(value, szPropVal);
    }
    HRESULT GetDeviceInformation(BSTR szBakFilePath, SAFEARRAY** psaInfoName,
                                 SAFEARRAY** psaInfoValue) override {
        return BackupInformation(FromUtf16(TextOf(szBakFilePath)), psaInfoName, psaInfoValue);
    }
    HRESULT CompareBackupnIni(BSTR szBakFilePath, SAFEARRAY** psaPrefixes,
                              SAFEARRAY** psaRegisterName, SAFEARRAY** psaRegisterValue,
                              SAFEARRAY** psaRegisterDataType,
                              SAFEARRAY** psaRegisterUnit) override {
        const std::string path = FromUtf16(TextOf(szBakFilePath));
        // A backup without a device type or a version is refused here; the two values are not used
        // further. The comparison gets the path, not this object, and the file is closed before it
        // runs.
        CBakFile bak;
        if (HRESULT hr = bak.Open(path); FAILED(hr)) return hr;
        std::u16string text;
        if (HRESULT hr = bak.GetInfo(u"DeviceType", &text); FAILED(hr)) return hr;
        if (HRESULT hr = bak.GetInfo(u"Version", &text); FAILED(hr)) return hr;
        bak.Close();
        return CompareBackupWithDefaults(report_, path, psaPrefixes, psaRegisterName,
                                         psaRegisterValue, psaRegisterDataType, psaRegisterUnit);
    }
    // Fills report_, which GetBitFieldEntries, GetEnumEntries and GetDefaultValues read, so it has
    // to be called before them. UnLoadFileForConfigReport releases it again.
    HRESULT LoadFileForConfigReport(BSTR szBakFilePath) override {
        return LoadReportDescription(&report_, FromUtf16(TextOf(szBakFilePath)),
                                     ServerTable::Instance().IniFilePath());
    }
    HRESULT GetBitFieldEntries(LONG bRegType, BSTR szBitFieldItemTag, SAFEARRAY** saBitfieldTags,
                               SAFEARRAY** saBitFieldsValues) override {
        return OutBitFieldEntries(report_, bRegType, szBitFieldItemTag, saBitfieldTags,
                                  saBitFieldsValues);
    }
    HRESULT GetEnumEntries(LONG bRegType, BSTR szItemTag, SAFEARRAY** saEnumTags,
                           SAFEARRAY** saEnumValues) override {
        return OutEnumEntries(report_, bRegType, szItemTag, saEnumTags, saEnumValues);
    }
    HRESULT UnLoadFileForConfigReport() override { return report_.Release(), S_OK; }
    HRESULT GetDefaultValues(LONG bRegType, BSTR szItemTag, SAFEARRAY** saValues) override {
        return OutDefaultValues(report_, bRegType, szItemTag, saValues);
    }
    HRESULT AddFilesToZip(BSTR szZipName, BSTR szPathToZip, BSTR* szNames) override {
        if (!szNames) return E_POINTER;
        *szNames = nullptr;
        std::optional<std::u16string> names;
        if (HRESULT hr =
                ZipFolder(FromUtf16(TextOf(szZipName)), FromUtf16(TextOf(szPathToZip)), &names);
            FAILED(hr))
            return hr;
        // A run without names is a success with a null text; OutText would report it as
        // E_SM_OUT_OF_MEMORY.
        return names ? OutText(names, szNames) : S_OK;
    }
    HRESULT SearchBurstModeDevice(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                                  LONG* szManufacturerID) override {
        return linkhub::SearchBurstModeDevice(bEnable, szDeviceID, szHARTDevID, szManufacturerID,
                                              nullptr);
    }
    HRESULT SetBurstMode(IUnknown* pSink, LONG bEnable, BSTR szDeviceID,
                         LONG* lConnection) override {
        return linkhub::SetBurstMode(pSink, bEnable, szDeviceID, lConnection);
    }
    HRESULT GetDeviceUnitIDAndType2(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                    LONG* lConnection) override {
        return linkhub::GetDeviceUnitIDAndType2(pSink, szProtocolName, DeviceID, lConnection);
    }
    HRESULT ChangeDeviceAddressFF(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                  LONG lNewAddress, LONG* lConnection) override {
        return linkhub::ChangeDeviceAddressFF(pSink, szProtocolName, DeviceID, lNewAddress,
                                              lConnection);
    }
    HRESULT SearchBurstModeDevice2(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                                   LONG* szManufacturerID, LONG* szUnitID) override {
        // Null has to be refused here, because the shared function takes a null unit pointer as
        // the request for the search without a unit number, which is how SearchBurstModeDevice
        // calls it.
        if (!szUnitID) return E_POINTER;
        return linkhub::SearchBurstModeDevice(bEnable, szDeviceID, szHARTDevID, szManufacturerID,
                                              szUnitID);
    }
    HRESULT GetDeviceUnitIDAndTypeByTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                        BSTR DeviceTag, LONG* lConnection) override {
        return linkhub::GetDeviceUnitIDAndTypeByTag(pSink, szProtocolName, DeviceID, DeviceTag,
                                                    lConnection);
    }
    HRESULT GetDeviceUnitIDAndTypeWithTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                          LONG* lConnection) override {
        return linkhub::GetDeviceUnitIDAndTypeWithTag(pSink, szProtocolName, DeviceID, lConnection);
    }
    HRESULT WriteMessage(IUnknown* pSink, BSTR szMessage, BSTR szDeviceID,
                         LONG* lConnection) override {
        return linkhub::WriteMessage(pSink, szMessage, szDeviceID, lConnection);
    }

    // Defined after the class, because the handlers in the table call its members.
    static std::span<const com::Member<Application>> DispatchTable();

private:
    // One body for both paths; set picks the setter of the table. A null path removes the stored
    // one and still answers E_SM_OUT_OF_MEMORY, so that code does not mean the old path is in
    // force. An empty BSTR that is not null is stored as an empty path.
    HRESULT PutPath(BSTR path, void (ServerTable::*set)(std::optional<std::u16string>)) {
        ServerTable& table = ServerTable::Instance();
        if (!path) {
            (table.*set)(std::nullopt);
            return E_SM_OUT_OF_MEMORY;
        }
        (table.*set)(TextOf(path));
        return S_OK;
    }

    // Finds the channel and the server's dispatch interface by protocol name, then asks the server
    // to release the channel. The table is not cleared here; Terminate and the destructor do that
    // afterwards.
    HRESULT ReleaseChannelOf(const std::u16string& protocol) {
        ComPtr<IUnknown> channel;
        ComPtr<IKVRProtocolServerDisp> disp;
        if (HRESULT hr = ServerChannel(protocol, &channel, &disp); FAILED(hr)) return hr;
        return FAILED(disp->ReleaseChannel(channel.Get())) ? E_SM_INTERNAL_ERROR : S_OK;
    }

    // Every slot with a name, counted or left by an interrupted Initialize; results ignored.
    void ReleaseAllChannels() {
        for (const std::u16string& name : ServerTable::Instance().Names()) ReleaseChannelOf(name);
    }

    // Takes the first device out as many times as the list has devices (a device whose
    // Disconnect fails stays, and is not taken again).
    void RemoveAllDevices(bool unloadDescriptions) {
        if (!devices_) return;
        LONG n = 0;
        devices_->get_Count(&n);
        for (LONG k = 0; k < n; ++k) {
            // Item 1 is the first device, and the rest move up after a removal. With three devices
            // the loop takes item 1 three times; counting the index up instead would skip the
            // second device.
            ComPtr<IDevice> d;
            if (FAILED(devices_->get_Item(1, d.Put())) || !d) break;
            if (unloadDescriptions) d->UnLoadIniFile();
            // After a failed disconnect RemoveDevice leaves the device listed. Taking it off
            // directly lets the next pass reach the following device instead of meeting the same
            // one again.
            if (FAILED(RemoveDevice(d.Get()))) devices_->Remove2(d.Get());
        }
    }

    // The number of the communication log, written by LogCommunication on a start and read by it
    // on a stop. Clients can read and replace it through the ConnectionNumber property, which
    // changes the log that the next stop names.
    std::atomic<LONG> connectionNumber_{0};
    ComPtr<IDeviceCollection> devices_;  // the device list
    DeviceIniReader report_;             // the description of the backup being reported
};

namespace {

bool HasCfg(const std::filesystem::path& p) {
    // Compared in lower case, so LT1.CFG and LT1.cfg both match. The cast is needed because
    // tolower is undefined for negative values, which a char above 127 can have.
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".cfg";
}

// Depth first: a folder's own files, then its subfolders, as the file system lists them.
void FindConfigFiles(const std::filesystem::path& folder, std::vector<std::string>* out) {
    // A folder that is missing or cannot be opened gives an empty loop through ec instead of an
    // exception, so the search goes on with the others.
    std::error_code ec;
    std::vector<std::filesystem::path> subfolders;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code e2;
        if (entry.is_directory(e2)) {
            subfolders.push_back(entry.path());
        } else if (HasCfg(entry.path())) {
            out->push_back(entry.path().string());
        }
    }
    for (const auto& sub : subfolders) FindConfigFiles(sub, out);
}

// A name passes with at least one letter, # or _ in it: LT-101 does, while 1234 and an empty name
// do not.
bool TagLike(const std::string& base) {
    for (char c : base)
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '#' || c == '_') return true;
    return false;
}

}  // namespace

// Walks the configuration folder and offers the list a device for each file that passes the
// checks; a file that fails one is skipped and the rest still load. Without a folder there is
// nothing to do and the answer is S_OK. The list is not emptied first.
HRESULT Application::LoadConfiguredDevices() {
    if (!devices_) return E_SM_DEVICECOLLECTION_CREATION_FAILED;
    const auto root = ServerTable::Instance().CfgFilePath();
    if (!root) return S_OK;
    std::vector<std::string> files;
    FindConfigFiles(ResolvePathNoCase(FromUtf16(*root)), &files);
    for (const std::string& path : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        // Stricter than HasCfg: the name must contain .cfg in lower case, so LT1.CFG is found by
        // the search and skipped at this point.
        if (name.find(".cfg") == std::string::npos) continue;
        // Cuts the four characters of the extension: LT-101.cfg has 10, so the first 6 remain.
        const std::string base = name.substr(0, name.size() - 4);
        if (!TagLike(base)) continue;
        CCfgFile file;
        if (FAILED(file.Open(path))) continue;
        std::u16string protocol, address, tag, unit, type, version, sensorBus;
        if (FAILED(file.GetInfo(u"Protocol", &protocol)) ||
            FAILED(file.GetInfo(u"Address", &address)) || FAILED(file.GetInfo(u"DeviceTag", &tag)))
            continue;
        // The stored tag has to begin with the file's base name, which ties the file to its
        // device. LT-1.cfg may hold the tag LT-101, but not PT-101.
        if (!FromUtf16(tag).starts_with(base)) continue;
        if (FAILED(file.GetInfo(u"UnitID", &unit)) || FAILED(file.GetInfo(u"DeviceType", &type)) ||
            FAILED(file.GetInfo(u"Version", &version)) ||
            FAILED(file.GetInfo(u"SensorBusConnection", &sensorBus)))
            continue;
        file.Close();
        ComPtr<IDevice> d;
        if (FAILED(CreateDevice(d.Put())) || !d) continue;
        // Wraps a setter call, so that the BSTR lives for that one call and is freed on return.
        // The setters' results are not used.
        auto put = [&](HRESULT (IDevice::*set)(BSTR), const std::u16string& text) {
            Bstr b{std::u16string_view(text)};
            (d.Get()->*set)(b.Get());
        };
        put(&IDevice::put_Protocol, protocol);
        put(&IDevice::put_Tag, tag);
        // At most ten characters are converted, and text that does not begin with a number gives
        // 0.
        d->put_UnitID(LONG(std::strtol(FromUtf16(unit.substr(0, 10)).c_str(), nullptr, 10)));
        put(&IDevice::put_Type, type);
        put(&IDevice::put_Address, address);
        put(&IDevice::put_Version, version);
        // A number other than 0 means connected; 0 and text that is no number mean not connected.
        d->put_SensorBusConnected(std::strtol(FromUtf16(sensorBus).c_str(), nullptr, 10) != 0);
        put(&IDevice::put_CfgFilePath, ToUtf16(path));
        devices_->Add(d.Get());
    }
    return S_OK;
}

namespace {

constexpr std::string_view kSource = "linkhub.Application";

// Late-bound failures travel as OLE Automation has them: DISP_E_EXCEPTION with the code.
HRESULT Finish(com::DispatchCall& call, HRESULT hr) {
    return FAILED(hr) ? call.Raise(hr, kSource, "") : hr;
}

// A SAFEARRAY argument (by value or by reference) as the SAFEARRAY** the method takes.
HRESULT ArrayArg(com::DispatchCall& call, UINT i, SAFEARRAY** local, SAFEARRAY*** out) {
    VARIANT* v = call.Raw(i);
    // Script clients may pass a variable as a reference to a VARIANT, so one level is taken off
    // before the type is looked at.
    if (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    if (!v || !(v->vt & VT_ARRAY)) {
        call.SetArgError(i);
        return DISP_E_TYPEMISMATCH;
    }
    // By reference, the client's own array variable is used. By value there is no such variable,
    // so local, supplied by the caller of this function, gives the array pointer an address; the
    // array still belongs to the client and must not be freed here.
    if (v->vt & VT_BYREF) {
        *out = v->pparray;
    } else {
        *local = v->parray;
        *out = local;
    }
    return S_OK;
}

// Serves both path properties: a put passes its value on, a get takes no arguments. The result is
// set on success alone, so a path that was not set reaches the client as a raised failure.
HRESULT PathMember(Application& self, com::DispatchCall& call, HRESULT (Application::*get)(BSTR*),
                   HRESULT (Application::*put)(BSTR)) {
    if (call.IsPut()) {
        Variant v;
        if (HRESULT hr = call.GetPutValue(VT_BSTR, v.Put()); FAILED(hr)) return hr;
        return Finish(call, (self.*put)(v->bstrVal));
    }
    if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
    Bstr text;
    const HRESULT hr = (self.*get)(text.Put());
    if (SUCCEEDED(hr)) call.SetResult(Variant(text.View()));
    return Finish(call, hr);
}

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;

// Maps late-bound names and dispatch numbers to the members of Application. The written-out
// entries unpack their arguments themselves and pass the method's result through Finish; the LB_
// macros stand for the other entries. A new member needs an entry here before it can be called by
// name.
const com::Member<Application> kTable[] = {
    {"Initialize", DISPID_APP_INITIALIZE, kMethod,
     [](Application& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
         // These must outlive the Initialize call, since arrays points at them when an argument
         // came by value.
         SAFEARRAY* local[3] = {};
         SAFEARRAY** arrays[3] = {};
         for (UINT i = 0; i < 3; ++i)
             if (HRESULT hr = ArrayArg(call, i, &local[i], &arrays[i]); FAILED(hr)) return hr;
         return Finish(call, self.Initialize(arrays[0], arrays[1], arrays[2]));
     }},
    {"Terminate", DISPID_APP_TERMINATE, kMethod,
     [](Application& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         return Finish(call, self.Terminate());
     }},
    {"CfgFilePath", DISPID_APP_CFGFILEPATH, kGetPut,
     [](Application& self, com::DispatchCall& call) {
         return PathMember(self, call, &Application::get_CfgFilePath,
                           &Application::put_CfgFilePath);
     }},
    LB_METHOD(Application, AddDevice, DISPID_APP_ADDDEVICE),
    LB_METHOD(Application, AddDevice2, DISPID_APP_ADDDEVICE2),
    LB_METHOD(Application, GetDeviceByID, DISPID_APP_GETDEVICEBYID),
    LB_METHOD(Application, LoadConfiguredDevices, DISPID_APP_LOADCONFIGUREDDEVICES),
    LB_METHOD(Application, GetChannelProperties, DISPID_APP_GETCHANNELPROPERTIES),
    LB_METHOD(Application, GetChannelProperty, DISPID_APP_GETCHANNELPROPERTY),
    LB_METHOD(Application, SetChannelProperty, DISPID_APP_SETCHANNELPROPERTY),
    LB_METHOD(Application, LogCommunication, DISPID_APP_LOGCOMMUNICATION),
    LB_METHOD(Application, GetDeviceUnitIDAndType, DISPID_APP_GETDEVICEUNITIDANDTYPE),
    LB_METHOD(Application, ClearAllDevices, DISPID_APP_CLEARALLDEVICES),
    {"IniFilePath", DISPID_APP_INIFILEPATH, kGetPut,
     [](Application& self, com::DispatchCall& call) {
         return PathMember(self, call, &Application::get_IniFilePath,
                           &Application::put_IniFilePath);
     }},
    {"Restart", DISPID_APP_RESTART, kMethod,
     [](Application& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         return Finish(call, self.Restart());
     }},
    LB_GET(Application, DeviceCount, DISPID_APP_DEVICECOUNT),
    LB_METHOD(Application, GetDeviceByIndex, DISPID_APP_GETDEVICEBYINDEX),
    LB_METHOD(Application, RemoveDevice, DISPID_APP_REMOVEDEVICE),
    LB_METHOD(Application, DeleteDevice, DISPID_APP_DELETEDEVICE),
    {"GetAvailablePorts", DISPID_APP_GETAVAILABLEPORTS, kMethod,
     [](Application& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         LONG ports = 0;
         const HRESULT hr = self.GetAvailablePorts(&ports);
         if (SUCCEEDED(hr)) call.SetResult(Variant(ports));
         return Finish(call, hr);
     }},
    {"ConnectionNumber", DISPID_APP_CONNECTIONNUMBER, kGetPut,
     [](Application& self, com::DispatchCall& call) {
         if (call.IsPut()) {
             Variant v;
             if (HRESULT hr = call.GetPutValue(VT_I4, v.Put()); FAILED(hr)) return hr;
             return Finish(call, self.put_ConnectionNumber(v->lVal));
         }
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         LONG n = 0;
         self.get_ConnectionNumber(&n);
         call.SetResult(Variant(n));
         return S_OK;
     }},
    {"ReleaseChannel", DISPID_APP_RELEASECHANNEL, kMethod,
     [](Application& self, com::DispatchCall& call) {
         Bstr protocol;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(0, &protocol); FAILED(hr)) return hr;
         return Finish(call, self.ReleaseChannel(protocol.Get()));
     }},
    {"DropCallback", DISPID_APP_DROPCALLBACK, kMethod,
     [](Application& self, com::DispatchCall& call) {
         Bstr protocol;
         LONG connection = 0;
         if (HRESULT hr = call.Expect(2); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(0, &protocol); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(1, &connection); FAILED(hr)) return hr;
         return Finish(call, self.DropCallback(protocol.Get(), connection));
     }},
    LB_METHOD(Application, GetDevicePropertyFromCfg, DISPID_APP_GETDEVICEPROPERTYFROMCFG),
    LB_METHOD(Application, SearchBurstModeDevice, DISPID_APP_SEARCHBURSTMODEDEVICE),
    LB_METHOD(Application, SetBurstMode, DISPID_APP_SETBURSTMODE),
    {"GetErrorString", DISPID_APP_GETERRORSTRING, kMethod,
     [](Application& self, com::DispatchCall& call) {
         Bstr protocol;
         LONG code = 0;
         if (HRESULT hr = call.Expect(2); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(0, &protocol); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(1, &code); FAILED(hr)) return hr;
         Bstr text;
         const HRESULT hr = self.GetErrorString(protocol.Get(), code, text.Put());
         if (SUCCEEDED(hr)) {
             // Moves the text into the result without copying it: Detach gives up ownership, so
             // the variant frees it. The null text of an unknown protocol goes out as a null BSTR.
             Variant result;
             result->vt = VT_BSTR;
             result->bstrVal = text.Detach();
             call.SetResult(std::move(result));
         }
         return Finish(call, hr);
     }},
    LB_METHOD(Application, GetDeviceInformation, DISPID_APP_GETDEVICEINFORMATION),
    LB_METHOD(Application, CompareBackupnIni, DISPID_APP_COMPAREBACKUPNINI),
    LB_METHOD(Application, LoadFileForConfigReport, DISPID_APP_LOADFILEFORCONFIGREPORT),
    {"CheckBit", DISPID_APP_CHECKBIT, kMethod,
     [](Application& self, com::DispatchCall& call) {
         LONG value = 0, index = 0;
         if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(0, &value); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(1, &index); FAILED(hr)) return hr;
         // The answer goes back through the third argument, index 2, and not as the return value,
         // which is why three arguments are expected although two are read.
         LONG set = 0;
         const HRESULT hr = self.CheckBit(value, index, &set);
         if (SUCCEEDED(hr)) call.SetOutLong(2, set);
         return Finish(call, hr);
     }},
    LB_METHOD(Application, GetBitFieldEntries, DISPID_APP_GETBITFIELDENTRIES),
    LB_METHOD(Application, GetEnumEntries, DISPID_APP_GETENUMENTRIES),
    LB_METHOD(Application, UnLoadFileForConfigReport, DISPID_APP_UNLOADFILEFORCONFIGREPORT),
    LB_METHOD(Application, GetDefaultValues, DISPID_APP_GETDEFAULTVALUES),
    LB_METHOD(Application, GetDeviceUnitIDAndType2, DISPID_APP_GETDEVICEUNITIDANDTYPE2),
    LB_METHOD(Application, ChangeDeviceAddressFF, DISPID_APP_CHANGEDEVICEADDRESSFF),
    LB_METHOD(Application, AddFilesToZip, DISPID_APP_ADDFILESTOZIP),
    LB_METHOD(Application, SearchBurstModeDevice2, DISPID_APP_SEARCHBURSTMODEDEVICE2),
    LB_METHOD(Application, GetDeviceUnitIDAndTypeByTag, DISPID_APP_GETDEVICEUNITIDANDTYPEBYTAG),
    LB_METHOD(Application, GetDeviceUnitIDAndTypeWithTag, DISPID_APP_GETDEVICEUNITIDANDTYPEWITHTAG),
    LB_METHOD(Application, WriteMessage, DISPID_APP_WRITEMESSAGE),
};

}  // namespace

std::span<const com::Member<Application>> Application::DispatchTable() {
    return kTable;
}

// Here riid names the interface wanted of the class factory, not of the Application that the
// factory later creates.
HRESULT GetApplicationClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<Application>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
