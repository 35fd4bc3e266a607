// The Device object: one field device's identity, its online state and its groups.
#include <chrono>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linkhub/device_ops.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "linkhub/register_defs.h"
#include "linkhub/server_lookup.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "linkhub/value_conv.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/sync.h"
#include "servers/kvrapi/interfaces.h"
#include "servers/kvrapi/port_reason.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

HRESULT PutText(BSTR in, std::optional<std::u16string>* field) {
    if (!in) {
        field->reset();
        return E_SM_OUT_OF_MEMORY;
    }
    *field = TextOf(in);
    return S_OK;
}

// How long Connect and SetIniFileName wait for the server's completion. A HART presence
// check or identification with all retries takes a few seconds; past this the device is
// taken as not answering.
constexpr std::chrono::milliseconds kCompletionWait{60000};

const DeviceIniReader& Description() {
    return LoadedDeviceDescription();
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
        // The collection's rule: any index of 1 or less is the first group.
        const size_t k = lIndex <= 1 ? 0 : size_t(lIndex - 1);
        if (k < groups_.size()) {
            *ppGroup = groups_[k].Get();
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
        ComPtr<IKVRCallBacks> sink;
        if (HRESULT hr = CreateKVRCallBacks(sink.Put()); FAILED(hr)) return hr;
        sink->put_Over(0);
        LONG transaction = 0;
        if (HRESULT hr = IsConnected(sink.Get(), &transaction); FAILED(hr)) {
            DropPresenceCheck();
            return hr;
        }
        const HRESULT completed =
            WaitForOverWhileServed(sink.Get(), kCompletionWait, protocol_.value_or(u""));
        LONG status = 0;
        sink->get_Status(&status);
        DropPresenceCheck();
        if (completed != S_OK) return ServerFailure(completed, E_SM_DEVICE_NOT_CONNECTED);
        if (!status) {
            // A line the server could not open is named by its cause, not as a silent device.
            const LONG reason = PresenceStatus(sink.Get());
            return kvr::IsPortOpenReason(reason) ? reason : E_SM_DEVICE_NOT_CONNECTED;
        }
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
    HRESULT RestartDevice(IUnknown* pSink, LONG* pTransactionID) override {
        LONG request = 0;
        return Request(pSink, CTX_RestartDevice, pTransactionID, E_SM_RESTART_FAILED,
                       [&](IKVRChannelAsyncIODisp* io, BSTR id, LONG* error) {
                           return io->RestartDevice(id, &request, error);
                       });
    }
    HRESULT SendDeviceCommand(VARIANT vCommandData) override {
        return linkhub::SendDeviceCommand(this, vCommandData);
    }
    HRESULT IsConnected(IUnknown* pSink, LONG* pTransactionID) override {
        if (!pTransactionID) return E_POINTER;
        // The channel keeps one sink per context: an earlier check's sink goes first.
        DropPresenceCheck();
        const HRESULT hr =
            Request(pSink, CTX_IsDeviceConnected, &presenceConnection_, E_SM_DEVICE_CONNECT_FAILED,
                    [&](IKVRChannelAsyncIODisp* io, BSTR id, LONG* error) {
                        return io->IsDeviceConnected(id, pTransactionID, error);
                    });
        presenceRegistered_ =
            SUCCEEDED(hr) || hr == E_SM_DEVICE_CONNECT_FAILED || kvr::IsPortOpenReason(hr);
        return hr;
    }
    HRESULT StoreCryFile(IUnknown* pSink, BSTR szFilePath, LONG lMaxRetries, LONG lMaxTime,
                         LONG* lBlocks, LONG* lConnection) override {
        return linkhub::StoreCryFile(this, pSink, szFilePath, lMaxRetries, lMaxTime, lBlocks,
                                     lConnection);
    }
    HRESULT GetRegistersByTag(LONG bRegType, BSTR szStartTag, LONG, SAFEARRAY** saRegName,
                              SAFEARRAY** saRegAddr, SAFEARRAY** saRegUnit,
                              SAFEARRAY** saRegType) override {
        RegisterRows rows;
        if (HRESULT hr = RegistersByTag(Description(), bRegType != 0, TextOf(szStartTag), &rows);
            FAILED(hr))
            return hr;
        return OutRows(rows, saRegName, saRegAddr, saRegUnit, saRegType);
    }
    HRESULT GetRegisterByAddress(LONG bRegType, BSTR szStartRegAddr, LONG lRegCount,
                                 SAFEARRAY** saRegName, SAFEARRAY** saRegAddr,
                                 SAFEARRAY** saRegUnit, SAFEARRAY** saRegType) override {
        RegisterRows rows;
        if (HRESULT hr = RegistersByAddress(Description(), bRegType != 0, TextOf(szStartRegAddr),
                                            lRegCount, &rows);
            FAILED(hr))
            return hr;
        return OutRows(rows, saRegName, saRegAddr, saRegUnit, saRegType);
    }
    HRESULT GetRegisterByAddressIncludingUndefined(LONG bRegType, BSTR szStartRegAddr,
                                                   LONG lRegCount, SAFEARRAY** saRegName,
                                                   SAFEARRAY** saRegAddr, SAFEARRAY** saRegUnit,
                                                   SAFEARRAY** saRegType) override {
        RegisterRows rows;
        if (HRESULT hr = RegistersIncludingUndefined(Description(), bRegType != 0,
                                                     TextOf(szStartRegAddr), lRegCount, &rows);
            FAILED(hr))
            return hr;
        return OutRows(rows, saRegName, saRegAddr, saRegUnit, saRegType);
    }
    HRESULT SetIniFileName() override {
        ServerTable::Instance().callbackMode.store(CTX_ServerManager);
        ComPtr<IKVRChannelAsyncIODisp> io;
        if (HRESULT hr = AsyncChannel(&io); FAILED(hr)) return hr;
        ComPtr<IKVRCallBacks> sink;
        if (HRESULT hr = CreateKVRCallBacks(sink.Put()); FAILED(hr)) return hr;
        sink->put_CallBackAction(CTX_ServerManager);
        sink->put_Device(this);
        sink->put_Over(0);
        LONG connection = 0, error = 0;
        if (FAILED(io->AddCallback(CTX_ReportSlaveID, sink.Get(), &connection, &error)) || error)
            return E_SM_ADD_CALLBACK_REF_FAILED;
        auto id = Id();
        Bstr text{std::u16string_view(id ? *id : std::u16string())};
        LONG request = 0;
        const bool sent = SUCCEEDED(io->ReportSlaveID(text.Get(), &request, &error)) && !error;
        const HRESULT completed =
            sent ? WaitForOverWhileServed(sink.Get(), kCompletionWait, protocol_.value_or(u""))
                 : E_FAIL;
        LONG status = 0;
        sink->get_Status(&status);
        // The registration goes whatever the outcome: a sink left behind would hold the
        // channel's identification context and refuse the next identification.
        LONG ignored = 0;
        io->DropCallback(connection, &ignored);
        if (completed != S_OK) return ServerFailure(completed, E_SM_REPORT_SLAVE_ID_FAILED);
        return status ? S_OK : E_SM_REPORT_SLAVE_ID_FAILED;
    }
    HRESULT GenerateConfigurationReport(BSTR szFilePath, BSTR szSerialNo, SAFEARRAY** psaNames,
                                        SAFEARRAY** psaValues) override {
        if (!psaNames || !psaValues) return E_POINTER;
        return WriteConfigurationReport(FromUtf16(TextOf(szFilePath)), type_.value_or(u""),
                                        TextOf(szSerialNo), StringsOf(*psaNames).size(),
                                        ValueTexts(*psaValues));
    }
    HRESULT GetDefaultValues(LONG bRegType, BSTR szItemTag, SAFEARRAY** saValues) override {
        return OutDefaultValues(Description(), bRegType, szItemTag, saValues);
    }
    HRESULT GetEnumEntries(LONG bRegType, BSTR szItemTag, SAFEARRAY** saEnumTags,
                           SAFEARRAY** saEnumValues) override {
        return OutEnumEntries(Description(), bRegType, szItemTag, saEnumTags, saEnumValues);
    }
    HRESULT GetBitFieldEntries(LONG bRegType, BSTR szBitFieldItemTag, SAFEARRAY** saBitfieldTags,
                               SAFEARRAY** saBitFieldsValues) override {
        return OutBitFieldEntries(Description(), bRegType, szBitFieldItemTag, saBitfieldTags,
                                  saBitFieldsValues);
    }
    HRESULT ReadTankSpectra(IKVRCallBacks* pSink, FLOAT StartUllage, FLOAT EndUllage) override {
        return linkhub::ReadTankSpectra(this, pSink, StartUllage, EndUllage);
    }
    HRESULT Configure() override { return DeviceConfigure(this); }
    HRESULT SetDeviceAddress(BSTR szProtocolName, LONG, BSTR szNewAddress) override {
        return linkhub::SetDeviceAddress(this, szProtocolName, szNewAddress);
    }
    HRESULT Upload(IKVRCallBacks* pSink) override { return DeviceUpload(this, pSink); }
    HRESULT UploadCfgFile(IKVRCallBacks* pSink, BSTR szFilename) override {
        return DeviceUploadCfgFile(this, pSink, TextOf(szFilename), *curve_);
    }
    HRESULT Backup(IKVRCallBacks* pSink, BSTR szFilePath, LONG bIREG) override {
        return DeviceBackup(this, pSink, TextOf(szFilePath), bIREG != 0);
    }
    HRESULT LogRegisters(LONG bStart, LONG lTime, BSTR szLogFileName,
                         SAFEARRAY** psaItemTags) override {
        if (!bStart) return LogStop(*log_);
        if (!psaItemTags) return E_POINTER;
        return LogStart(this, *log_, lTime, TextOf(szLogFileName), StringsOf(*psaItemTags));
    }
    HRESULT GetDeviceFeatures(BSTR szFeature, LONG* bSuported) override {
        return Out(bSuported, FeatureSupported(Description(), TextOf(szFeature)) ? 1 : 0);
    }
    HRESULT GetDeviceCommand(BSTR szCommand, SAFEARRAY** psaCommandData,
                             SAFEARRAY** psaCommandDataType) override {
        if (!psaCommandData || !psaCommandDataType) return E_POINTER;
        std::vector<std::u16string> data, types;
        const HRESULT hr = DeviceCommand(Description(), TextOf(szCommand), &data, &types);
        if (data.empty()) return hr;
        // The caller's arrays take what was read (at least three elements from index 0); a
        // caller without arrays gets new ones.
        for (auto [values, target] :
             {std::pair{&data, psaCommandData}, std::pair{&types, psaCommandDataType}}) {
            if (!*target) {
                if (HRESULT made = OutStrings(*values, target); FAILED(made)) return made;
                continue;
            }
            for (LONG k = 0; k < 3; ++k)
                SafeArray::SetElement(*target, k, Bstr{std::u16string_view((*values)[size_t(k)])});
        }
        return hr;
    }
    HRESULT CheckIdentifier(LONG bRegType, BSTR szTag, LONG* bFound) override {
        return Out(bFound, IdentifierDefined(Description(), bRegType != 0, TextOf(szTag)) ? 1 : 0);
    }
    HRESULT CheckEnumBitfieldEntry(LONG bRegType, BSTR szMainTag, BSTR szSubTag,
                                   LONG* bFound) override {
        return Out(bFound, EnumOrBitFieldEntry(Description(), bRegType != 0, TextOf(szMainTag),
                                               TextOf(szSubTag))
                               ? 1
                               : 0);
    }
    HRESULT CheckNewEntries(LONG* bNew) override { return CfgCheckNew(CfgPath(), bNew); }
    HRESULT StopDeviceProgram(IUnknown* pSink, LONG lMaxRetries, LONG lMaxTime,
                              LONG* lConnection) override {
        return DeviceProgramExecution(this, false, pSink, lMaxRetries, lMaxTime, lConnection);
    }
    HRESULT UploadCfgParamsFromCfg(BSTR szCfgFileName, SAFEARRAY** psaTags,
                                   SAFEARRAY** pItemValues) override {
        if (!psaTags) return E_POINTER;
        return CfgStoredValues(FromUtf16(TextOf(szCfgFileName)), StringsOf(*psaTags), pItemValues);
    }
    HRESULT SetLogColumns(SAFEARRAY** psaHeads, SAFEARRAY** psaUnits, SAFEARRAY** psaFactors,
                          SAFEARRAY** psaOffsets, SAFEARRAY** psaDecimals,
                          BSTR szDecimalSign) override {
        if (!psaHeads || !psaUnits || !psaFactors || !psaOffsets || !psaDecimals) return E_POINTER;
        return LogColumns(*log_, StringsOf(*psaHeads), StringsOf(*psaUnits), StringsOf(*psaFactors),
                          StringsOf(*psaOffsets), StringsOf(*psaDecimals), TextOf(szDecimalSign));
    }
    HRESULT GetLogRegisters(BSTR szLogRegType, SAFEARRAY** psaIdentifiers,
                            SAFEARRAY** psaUnits) override {
        return LogAreaRegisters(TextOf(szLogRegType), psaIdentifiers, psaUnits);
    }
    HRESULT ConvertLongToHex(LONG lVal, BSTR* szHexVal) override {
        return OutText(ToUtf16(linkhub::ConvertLongToHex(lVal)), szHexVal);
    }
    HRESULT GetRegisterType(LONG bRegType, BSTR szTag, BSTR* szRegType) override {
        std::string type;
        if (HRESULT hr =
                Description().EntryDataType(RegisterSection(bRegType != 0), TextOf(szTag), &type);
            FAILED(hr))
            return hr;
        return OutText(ToUtf16(type), szRegType);
    }
    HRESULT LoadIniFile() override {
        const auto folder = ServerTable::Instance().IniFilePath();
        if (!folder || !type_ || !version_) return E_SM_INIDOC_NOT_FOUND;
        const std::string path =
            JoinPath(FromUtf16(*folder), FromUtf16(*type_ + *version_ + u".ini"));
        if (FAILED(LoadedDeviceDescription().Load(path))) return E_SM_INIDOC_NOT_FOUND;
        return S_OK;
    }
    HRESULT UnLoadIniFile() override { return LoadedDeviceDescription().Release(); }
    HRESULT RenameCfgFile(BSTR szOldTag, BSTR szNewTag) override {
        return RenameCfg(CfgPath(), TextOf(szOldTag), TextOf(szNewTag));
    }
    HRESULT ReadRegisters(LONG lElements, ULONG* plClientHandles, BSTR szGrpName,
                          SAFEARRAY** pItemValues) override {
        return linkhub::ReadRegisters(this, lElements, plClientHandles, szGrpName, pItemValues);
    }
    HRESULT StartDeviceProgram(IUnknown* pSink, LONG lMaxRetries, LONG lMaxTime,
                               LONG* lConnection) override {
        return DeviceProgramExecution(this, true, pSink, lMaxRetries, lMaxTime, lConnection);
    }
    HRESULT DropCallback(LONG lConnection) override {
        return linkhub::DropCallback(this, lConnection);
    }
    // The device's own registrations always go at its own server.
    HRESULT DropOwnCallback(LONG lConnection) {
        ComPtr<IKVRChannelAsyncIODisp> io;
        if (HRESULT hr = AsyncChannel(&io); FAILED(hr)) return hr;
        LONG error = 0;
        if (FAILED(io->DropCallback(lConnection, &error)) || error)
            return E_SM_DROP_CALLBACK_FAILED;
        return S_OK;
    }
    HRESULT ClearNewSection() override { return CfgClearNew(CfgPath()); }
    HRESULT LogFunction(BSTR szLogFile, BSTR szGroupName, LONG lIteration, BSTR szHeaderInfo,
                        BSTR szUnitInfo, LONG lInterval) override {
        return LogSample(this, *log_, TextOf(szLogFile), TextOf(szGroupName), lIteration,
                         TextOf(szHeaderInfo), TextOf(szUnitInfo), lInterval);
    }
    HRESULT ChangeDeviceAddress(IUnknown* pSink, BSTR szNewAddress,
                                LONG* plTransactionID) override {
        return linkhub::ChangeDeviceAddress(this, pSink, szNewAddress, plTransactionID);
    }
    HRESULT GetRegisterPrefixes(LONG bRegType, SAFEARRAY** saRegPrefixes) override {
        std::vector<std::u16string> prefixes;
        if (HRESULT hr = RegisterPrefixes(Description(), bRegType != 0, &prefixes); FAILED(hr))
            return hr;
        return OutStrings(prefixes, saRegPrefixes);
    }
    HRESULT ChangeProtocolMode(IUnknown* pSink, BSTR szDeviceID, LONG lProtocolMode, LONG lBaudRate,
                               LONG* lConnectionNo) override {
        return linkhub::ChangeProtocolMode(pSink, szDeviceID, lProtocolMode, lBaudRate,
                                           lConnectionNo);
    }
    HRESULT GetPropertyFromCfg(BSTR szPropName, BSTR* szPropVal) override {
        return CfgProperty(CfgPath(), TextOf(szPropName), szPropVal);
    }
    HRESULT ChangeDeviceProperties(BSTR szAddress, BSTR szProtocol) override {
        address_ = TextOf(szAddress);
        protocol_ = TextOf(szProtocol);
        return S_OK;
    }
    HRESULT AddItemsToServer(LONG lTotal, BSTR szGrpName, SAFEARRAY** psaClientHandles,
                             SAFEARRAY** psaItemIDs, SAFEARRAY** psaServerHandles) override {
        return linkhub::AddItemsToServer(this, lTotal, szGrpName, psaClientHandles, psaItemIDs,
                                         psaServerHandles);
    }
    HRESULT RemoveGroupFromServer(IGroup* pGroup) override {
        return linkhub::RemoveGroupFromServer(pGroup);
    }
    HRESULT GetLogRegistersData(BSTR* szSampleNo, BSTR* szLogData) override {
        std::u16string number, data;
        log_->Last(&number, &data);
        if (HRESULT hr = OutText(number, szSampleNo); FAILED(hr)) return hr;
        if (HRESULT hr = OutText(data, szLogData); FAILED(hr)) return hr;
        // The last sample written stays readable, but the caller learns that the log is
        // losing the newer ones.
        return log_->writeError.load();
    }
    HRESULT GetDeviceOptions(SAFEARRAY** psaNames, SAFEARRAY** psaValues) override {
        return CfgOptions(CfgPath(), psaNames, psaValues);
    }
    HRESULT SetDeviceOption(BSTR szName, BSTR szValue) override {
        return CfgSetOption(CfgPath(), TextOf(szName), TextOf(szValue));
    }
    HRESULT GenerateDevicePropertiesReport(BSTR szFilePath, SAFEARRAY* psaNames,
                                           SAFEARRAY* psaValues) override {
        const std::string text =
            DevicePropertiesReport(type_.value_or(u""), StringsOf(psaNames), StringsOf(psaValues));
        std::ofstream out(ResolvePathNoCase(FromUtf16(TextOf(szFilePath))),
                          std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // A report that did not reach its file is not a success.
        return out ? S_OK : E_SM_LOGFILE_NOACCESS;
    }
    HRESULT GetDeviceFeatureValue(BSTR szFeatureName, BSTR* szFeatureValue) override {
        std::u16string value;
        if (HRESULT hr = FeatureValue(Description(), TextOf(szFeatureName), &value); FAILED(hr))
            return hr;
        return OutText(value, szFeatureValue);
    }
    HRESULT GetDeviceInformation(BSTR szBakFilePath, SAFEARRAY** psaInfoName,
                                 SAFEARRAY** psaInfoValue) override {
        return BackupInformation(FromUtf16(TextOf(szBakFilePath)), psaInfoName, psaInfoValue);
    }
    HRESULT CompareBackupnIni(BSTR szBakFilePath, SAFEARRAY** psaPrefixes,
                              SAFEARRAY** psaRegisterName, SAFEARRAY** psaRegisterValue,
                              SAFEARRAY** psaRegisterDataType,
                              SAFEARRAY** psaRegisterUnit) override {
        return CompareBackupWithDefaults(Description(), FromUtf16(TextOf(szBakFilePath)),
                                         psaPrefixes, psaRegisterName, psaRegisterValue,
                                         psaRegisterDataType, psaRegisterUnit);
    }
    HRESULT CheckLockRegister(LONG lElements, ULONG* plClientHandles, IOPCCallBacks* pSink,
                              LONG* lLock, SAFEARRAY** pItemValues) override {
        return linkhub::CheckLockRegister(lElements, plClientHandles, pSink, lLock, pItemValues);
    }
    HRESULT StartSpectrumRead(IKVRCallBacks* pSink, FLOAT fStart, FLOAT fEnd) override {
        return StartOperation(WorkKind::Spectrum, pSink, [=](Device* d, IKVRCallBacks* sink) {
            d->ReadTankSpectra(sink, fStart, fEnd);
        });
    }
    HRESULT StartBackup(IKVRCallBacks* pSink, BSTR szFilePath, LONG bIREG) override {
        return StartOperation(WorkKind::Backup, pSink,
                              [path = TextOf(szFilePath), bIREG](Device* d, IKVRCallBacks* sink) {
                                  DeviceBackup(d, sink, path, bIREG != 0);
                              });
    }
    HRESULT GetOutputSourceUnits(BSTR szSourceNo, BSTR* szSourceUnit) override {
        std::u16string unit;
        if (HRESULT hr = OutputSourceUnit(Description(), TextOf(szSourceNo), &unit); FAILED(hr))
            return hr;
        return OutText(unit, szSourceUnit);
    }
    HRESULT StartUploadCfgFile(IKVRCallBacks* pSink, BSTR szFilePath) override {
        return StartOperation(WorkKind::UploadCfg, pSink,
                              [path = TextOf(szFilePath)](Device* d, IKVRCallBacks* sink) {
                                  DeviceUploadCfgFile(d, sink, path, *d->curve_);
                              });
    }
    HRESULT StartUpload(IKVRCallBacks* pSink) override {
        return StartOperation(WorkKind::Upload, pSink,
                              [](Device* d, IKVRCallBacks* sink) { DeviceUpload(d, sink); });
    }
    HRESULT StartATPCurveRead(IKVRCallBacks* pSink, FLOAT fStart, FLOAT fEnd) override {
        return StartOperation(WorkKind::Atp, pSink, [=](Device* d, IKVRCallBacks* sink) {
            d->ReadATPCurve(sink, fStart, fEnd);
        });
    }
    HRESULT ReadATPCurve(IKVRCallBacks* pSink, FLOAT fStartUllage, FLOAT fEndUllage) override {
        return linkhub::ReadATPCurve(this, *curve_, pSink, fStartUllage, fEndUllage);
    }
    HRESULT StopOperation(LONG lType) override {
        if (lType == CTX_Log) return LogStop(*log_);
        return StopDeviceOperation(this, lType);
    }
    HRESULT StoreATPCurve(SAFEARRAY** psavValues, SAFEARRAY** psaiIndexes,
                          SAFEARRAY** psalErrorCodes) override {
        return linkhub::StoreATPCurve(this, *curve_, psavValues, psaiIndexes, psalErrorCodes);
    }
    HRESULT WriteToDevice(LONG lElements, ULONG* plServerHandles, BSTR szGrpName,
                          VARIANT pItemValues, SAFEARRAY** psalErrorCodes) override {
        return linkhub::WriteToDevice(this, lElements, plServerHandles, szGrpName, pItemValues,
                                      psalErrorCodes);
    }
    HRESULT ConvertFloatToDword(FLOAT fValue, LONG* lValue) override {
        return Out(lValue, linkhub::ConvertFloatToDword(fValue));
    }
    HRESULT BackupATCCurve(BSTR szBakPath) override {
        return linkhub::BackupATCCurve(this, TextOf(szBakPath));
    }
    HRESULT UploadATC(BSTR szPath) override {
        return linkhub::UploadATC(this, *curve_, TextOf(szPath));
    }
    HRESULT GetDeviceTag(IUnknown* pSink, LONG* pTransactionID) override {
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Get_Tag, Variant().Get()[0],
                                   pTransactionID);
    }
    HRESULT SetDeviceTag(IUnknown* pSink, BSTR szNewTag, LONG* pTransactionID) override {
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Set_Tag, TextVariant(szNewTag).Get()[0],
                                   pTransactionID);
    }
    HRESULT GetBlockMode(IUnknown* pSink, BSTR szBlock, LONG* pTransactionID) override {
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Get_Block_Mode,
                                   TextVariant(szBlock).Get()[0], pTransactionID);
    }
    HRESULT SetBlockMode(IUnknown* pSink, BSTR szBlock, LONG lMode, LONG* pTransactionID) override {
        SafeArray pair(VT_VARIANT, 2);
        if (!pair) return E_SM_OUT_OF_MEMORY;
        LONG k0 = 0, k1 = 1;
        SafeArrayPutElement(pair.Get(), &k0, TextVariant(szBlock).Get());
        SafeArrayPutElement(pair.Get(), &k1, Variant(lMode).Get());
        VARIANT data;
        data.vt = VT_ARRAY | VT_VARIANT;
        data.parray = pair.Get();
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Set_Block_Mode, data, pTransactionID);
    }
    HRESULT ChangeDeviceAddressFF(IUnknown* pSink, LONG lNewAddress,
                                  LONG* pTransactionID) override {
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Change_Device_Address,
                                   Variant(lNewAddress).Get()[0], pTransactionID);
    }
    HRESULT ReadParameter(IUnknown* pSink, BSTR szParameter, LONG* pTransactionID) override {
        return SendFieldbusCommand(this, pSink, KVRPROT_CMD_Read_Parameter,
                                   TextVariant(szParameter).Get()[0], pTransactionID);
    }
    HRESULT GetDeviceCapabilities(SAFEARRAY** saNames, SAFEARRAY** saValues) override {
        std::vector<std::u16string> names, values;
        if (HRESULT hr = Description().SectionEntries(u"[Device_Capabilities]", &names, &values);
            FAILED(hr))
            return hr;
        if (HRESULT hr = OutStrings(names, saNames); FAILED(hr)) return hr;
        return OutStrings(values, saValues);
    }

    static std::span<const com::Member<Device>> DispatchTable();

private:
    // The worker holds its own references on the device and the sink while it runs.
    template <class Body>
    HRESULT StartOperation(WorkKind kind, IKVRCallBacks* sink, Body body) {
        ComPtr<Device> self(this);
        ComPtr<IKVRCallBacks> keep(sink);
        return StartWorker(kind, [self, keep, body] { body(self.Get(), keep.Get()); });
    }

    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // A BSTR VARIANT holding a copy of the text (empty for null).
    static Variant TextVariant(BSTR text) { return Variant(std::u16string_view(TextOf(text))); }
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

    // Its thread holds a reference on the device while the log runs.
    std::unique_ptr<RegisterLog> log_ = std::make_unique<RegisterLog>();
    std::unique_ptr<CurveState> curve_ = std::make_unique<CurveState>();

    std::string CfgPath() const { return FromUtf16(cfgFilePath_.value_or(u"")); }

    // The texts of a one-dimensional array of strings (BSTR or VARIANT elements).
    static std::vector<std::u16string> StringsOf(SAFEARRAY* a) {
        std::vector<std::u16string> out;
        LONG lo = 0, hi = -1;
        VARTYPE vt = VT_EMPTY;
        if (!a || SafeArrayGetDim(a) != 1) return out;
        SafeArrayGetLBound(a, 1, &lo);
        SafeArrayGetUBound(a, 1, &hi);
        SafeArrayGetVartype(a, &vt);
        for (LONG k = 0; k <= hi - lo; ++k) {
            Variant v;
            if (vt == VT_BSTR || vt == VT_VARIANT) SafeArray::VariantAt(a, k, &v);
            if (v->vt != VT_BSTR) v.ChangeType(VT_BSTR);
            out.emplace_back(v->vt == VT_BSTR ? TextOf(v->bstrVal) : std::u16string());
        }
        return out;
    }

    static HRESULT OutRows(const RegisterRows& rows, SAFEARRAY** name, SAFEARRAY** address,
                           SAFEARRAY** unit, SAFEARRAY** type) {
        if (HRESULT hr = OutStrings(rows.name, name); FAILED(hr)) return hr;
        if (HRESULT hr = OutStrings(rows.address, address); FAILED(hr)) return hr;
        if (HRESULT hr = OutStrings(rows.unit, unit); FAILED(hr)) return hr;
        return OutStrings(rows.type, type);
    }

    // The asynchronous-operation interface of the channel that serves the device's protocol.
    HRESULT AsyncChannel(ComPtr<IKVRChannelAsyncIODisp>* io) const {
        if (!protocol_) return E_SM_OUT_OF_MEMORY;
        return AsyncChannelFor(*protocol_, io);
    }

    // Registers the caller's sink under the context, then sends the request with the device's
    // ID; the connection number goes to *connection.
    template <class Send>
    HRESULT Request(IUnknown* pSink, LONG context, LONG* connection, HRESULT failure, Send send) {
        if (!pSink) return E_SM_SINK_OBJECT_FAILED;
        if (!connection) return E_POINTER;
        ComPtr<IKVRChannelAsyncIODisp> io;
        if (HRESULT hr = AsyncChannel(&io); FAILED(hr)) return hr;
        ComPtr<IDispatch> disp;
        if (FAILED(pSink->QueryInterface(IID_IDispatch, disp.PutVoid())) || !disp)
            return E_SM_INTERNAL_ERROR;
        LONG error = 0;
        if (FAILED(io->AddCallback(context, disp.Get(), connection, &error)) || error)
            return E_SM_ADD_CALLBACK_REF_FAILED;
        auto id = Id();
        Bstr text{std::u16string_view(id ? *id : std::u16string())};
        error = 0;
        if (FAILED(send(io.Get(), text.Get(), &error)) || error)
            return kvr::IsPortOpenReason(error) ? error : failure;
        return S_OK;
    }

    void DropPresenceCheck() {
        if (!presenceRegistered_) return;
        presenceRegistered_ = false;
        DropOwnCallback(presenceConnection_);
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
    LONG presenceConnection_ = 0;
    bool presenceRegistered_ = false;  // presenceConnection_ is registered at the channel
};

namespace {

using D = Device;
const com::Member<D> kDeviceTable[] = {
    LB_PROP(D, UnitID, 0x1),
    LB_PROP(D, Protocol, 0x2),
    LB_PROP(D, Tag, 0x3),
    LB_PROP(D, ID, 0x4),
    LB_PROP(D, Type, 0x5),
    LB_GET(D, Channel, 0x6),
    LB_METHOD(D, AddGroup2, 0x7),
    LB_METHOD(D, AddGroup, 0x8),
    LB_METHOD(D, RemoveGroup, 0x9),
    LB_PROP(D, Address, 0xa),
    LB_METHOD(D, RestartDevice, 0xb),
    LB_METHOD(D, SendDeviceCommand, 0xc),
    LB_METHOD(D, IsConnected, 0xd),
    LB_METHOD(D, StoreCryFile, 0xe),
    LB_GET(D, Online, 0x10),
    LB_METHOD(D, Connect, 0x11),
    LB_METHOD(D, Disconnect, 0x12),
    LB_METHOD(D, GetRegistersByTag, 0x13),
    LB_METHOD(D, GetRegisterByAddress, 0x14),
    LB_METHOD(D, SetIniFileName, 0x15),
    LB_GET(D, IniFilename, 0x16),
    LB_METHOD(D, GenerateConfigurationReport, 0x17),
    LB_METHOD(D, GetDefaultValues, 0x18),
    LB_METHOD(D, GetEnumEntries, 0x19),
    LB_METHOD(D, GetBitFieldEntries, 0x1a),
    LB_METHOD(D, ReadTankSpectra, 0x1b),
    LB_METHOD(D, Configure, 0x1c),
    LB_GET(D, GroupCount, 0x1d),
    LB_METHOD(D, GetGroupByIndex, 0x1e),
    LB_METHOD(D, GetGroupByName, 0x1f),
    LB_PROP(D, SensorBusConnected, 0x20),
    LB_PROP(D, Lock, 0x21),
    LB_GET(D, ConfigFileName, 0x22),
    LB_PROP(D, Version, 0x23),
    LB_METHOD(D, SetDeviceAddress, 0x24),
    LB_METHOD(D, Upload, 0x25),
    LB_METHOD(D, UploadCfgFile, 0x26),
    LB_METHOD(D, Backup, 0x27),
    LB_METHOD(D, LogRegisters, 0x28),
    LB_METHOD(D, GetDeviceFeatures, 0x29),
    LB_METHOD(D, GetDeviceCommand, 0x2a),
    LB_METHOD(D, CheckIdentifier, 0x2b),
    LB_METHOD(D, CheckEnumBitfieldEntry, 0x2c),
    LB_METHOD(D, CheckBit, 0x2d),
    LB_METHOD(D, CheckNewEntries, 0x2e),
    LB_METHOD(D, StopDeviceProgram, 0x2f),
    LB_METHOD(D, UploadCfgParamsFromCfg, 0x30),
    LB_METHOD(D, GetLogRegisters, 0x31),
    LB_METHOD(D, ConvertLongToHex, 0x32),
    LB_METHOD(D, GetRegisterType, 0x33),
    LB_METHOD(D, LoadIniFile, 0x34),
    LB_METHOD(D, UnLoadIniFile, 0x35),
    LB_METHOD(D, RenameCfgFile, 0x36),
    LB_METHOD(D, ReadRegisters, 0x37),
    LB_METHOD(D, StartDeviceProgram, 0x38),
    LB_METHOD(D, DropCallback, 0x39),
    LB_METHOD(D, ClearNewSection, 0x3a),
    LB_METHOD(D, LogFunction, 0x3b),
    LB_METHOD(D, ChangeDeviceAddress, 0x3c),
    LB_METHOD(D, GetRegisterPrefixes, 0x3d),
    LB_METHOD(D, ChangeProtocolMode, 0x3e),
    LB_METHOD(D, GetPropertyFromCfg, 0x3f),
    LB_METHOD(D, ChangeDeviceProperties, 0x40),
    LB_PUT(D, DevOnline, 0x41),
    LB_METHOD(D, AddItemsToServer, 0x42),
    LB_METHOD(D, RemoveGroupFromServer, 0x43),
    LB_METHOD(D, GetLogRegistersData, 0x44),
    LB_PROP(D, CfgFilePath, 0x45),
    LB_METHOD(D, GetDeviceOptions, 0x46),
    LB_METHOD(D, SetDeviceOption, 0x47),
    LB_METHOD(D, GenerateDevicePropertiesReport, 0x48),
    LB_METHOD(D, GetDeviceFeatureValue, 0x49),
    LB_METHOD(D, GetDeviceInformation, 0x4a),
    LB_METHOD(D, CompareBackupnIni, 0x4b),
    LB_METHOD(D, CheckLockRegister, 0x4c),
    LB_METHOD(D, StartSpectrumRead, 0x4d),
    LB_METHOD(D, StartBackup, 0x4e),
    LB_METHOD(D, GetOutputSourceUnits, 0x4f),
    LB_METHOD(D, StartUploadCfgFile, 0x50),
    LB_METHOD(D, StartUpload, 0x51),
    LB_METHOD(D, StartATPCurveRead, 0x52),
    LB_METHOD(D, ReadATPCurve, 0x53),
    LB_METHOD(D, StopOperation, 0x54),
    LB_METHOD(D, StoreATPCurve, 0x55),
    LB_METHOD(D, WriteToDevice, 0x56),
    LB_METHOD(D, ConvertFloatToDword, 0x57),
    LB_METHOD(D, BackupATCCurve, 0x58),
    LB_METHOD(D, UploadATC, 0x59),
    LB_METHOD(D, GetRegisterByAddressIncludingUndefined, 0x5a),
    LB_METHOD(D, GetDeviceTag, 0x5b),
    LB_METHOD(D, SetDeviceTag, 0x5c),
    LB_METHOD(D, GetBlockMode, 0x5d),
    LB_METHOD(D, SetBlockMode, 0x5e),
    LB_METHOD(D, ChangeDeviceAddressFF, 0x5f),
    LB_METHOD(D, ReadParameter, 0x60),
    LB_METHOD(D, GetDeviceCapabilities, 0x61),
    LB_METHOD(D, SetLogColumns, 0x62),
};

}  // namespace

std::span<const com::Member<Device>> Device::DispatchTable() {
    return kDeviceTable;
}

HRESULT CreateDevice(IDevice** out) {
    return MakeInto<Device>(out, E_SM_DEVICE_CREATION_FAILED);
}

HRESULT GetDeviceClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<Device>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
