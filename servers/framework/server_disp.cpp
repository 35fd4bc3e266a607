#include "servers/framework/server_disp.h"

#include <algorithm>
#include <string>

#include "platform/rpc/proxy.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/channel_list.h"
#include "servers/framework/channel_object.h"

namespace {

HRESULT ResultOf(LONG error) {
    return error >= 0 ? S_OK : S_FALSE;
}

std::string Text(BSTR b) {
    return hv::FromUtf16(std::u16string_view(b ? b : u"", SysStringLen(b)));
}

BSTR NewBstr(const CHLVString& text) {
    return hv::Bstr(std::string_view(text, text.GetLength())).Detach();
}

}  // namespace

DATE KvrLocalTimeNow() {
    const CLogDateTime now = CLogDateTime::Now();
    return now.IsValid() ? now.m_dt : 0;
}

DATE KvrFileTimeToLocalDate(const FILETIME& when) {
    FILETIME local{};
    SYSTEMTIME st{};
    DATE date = 0;
    if (!FileTimeToLocalFileTime(&when, &local) || !FileTimeToSystemTime(&local, &st) ||
        !SystemTimeToVariantTime(&st, &date))
        return 0;
    return date;
}

// ---- IKVRProtocolServerDisp ----

HRESULT CKVRProtocolServerDispImpl::GetBuildNumber(SHORT* build) {
    if (!build) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *build = static_cast<SHORT>(app->GetBuildNumber() & 0xFFFF);
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetChannelCount(LONG* count) {
    if (!count) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *count = app->GetChannels().CountEnabled();
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetCurrentTime(DATE* now) {
    if (!now) return E_INVALIDARG;
    *now = KvrLocalTimeNow();
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetMajorVersion(SHORT* major) {
    if (!major) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *major = static_cast<SHORT>(app->GetMajorVersion() & 0xFFFF);
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetMinorVersion(SHORT* minor) {
    if (!minor) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *minor = static_cast<SHORT>(app->GetMinorVersion() & 0xFFFF);
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetStartTime(DATE* start) {
    if (!start) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *start = KvrFileTimeToLocalDate(app->GetStartTime());
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetVendorInfo(BSTR* vendor) {
    if (!vendor) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    // Without a vendor text the caller's variable stays as it was.
    if (!app->GetVendorText().IsEmpty()) *vendor = NewBstr(app->GetVendorText());
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::GetChannelByCommDevice(BSTR portName, IUnknown** channel) {
    if (!channel) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return S_FALSE;
    CChannel* found = app->FindChannelByPort(Text(portName).c_str());
    if (!found) return S_FALSE;
    return CKVRChannelBase::Create(GetOwnerServer(), found, channel);
}

HRESULT CKVRProtocolServerDispImpl::GetChannel(SHORT channelNumber, IUnknown** channel) {
    if (!channel) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app || channelNumber < 1 || channelNumber > CAppChannels::kSlotCount) return S_FALSE;
    CChannel* found = app->GetChannel(channelNumber - 1);
    if (!found) return S_FALSE;
    return CKVRChannelBase::Create(GetOwnerServer(), found, channel);
}

HRESULT CKVRProtocolServerDispImpl::GetErrorString(LONG code, LONG locale, BSTR* text) {
    if (!text) return E_INVALIDARG;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *text = NewBstr(app->GetOpcErrorText(code, static_cast<LANGID>(locale)));
    return S_OK;
}

HRESULT CKVRProtocolServerDispImpl::ReleaseChannel(IUnknown* channel) {
    return CKVRChannelBase::ReleaseFromServer(GetOwnerServer(), channel);
}

// ---- IKVRAdministrationDisp ----

HRESULT CKVRAdministrationDispImpl::Shutdown(LONG mode, LONG delay, BSTR reason, LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = 0;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    if (reason) app->SetShutdownReason(Text(reason).c_str());
    app->SetServerState(KVR_STATUS_SHUTDOWN_REQUESTED);
    const LONG seconds = std::clamp<LONG>(delay, 0, kMaxShutdownDelay);
    app->StartShutdownThread(static_cast<DWORD>(seconds) * 1000, mode);
    return S_OK;
}

HRESULT CKVRAdministrationDispImpl::GetServerInfo(DATE* startDate, DATE* currentTime,
                                                  DATE* lastUpdateDate, LONG* serverState,
                                                  LONG* bandWidth, LONG* majorVersion,
                                                  LONG* minorVersion, LONG* buildNumber,
                                                  LONG* reserved, BSTR* vendorText, LONG* error) {
    if (!startDate || !currentTime || !lastUpdateDate || !serverState || !bandWidth ||
        !majorVersion || !minorVersion || !buildNumber || !reserved || !vendorText || !error)
        return E_INVALIDARG;
    *error = 0;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return E_UNEXPECTED;
    *startDate = app->GetStartDate().m_dt;
    *currentTime = KvrLocalTimeNow();
    *lastUpdateDate = app->GetLastUpdateDate().m_dt;
    *serverState = app->GetServerState();
    *bandWidth = static_cast<LONG>(app->GetBandWidth());
    *majorVersion = static_cast<LONG>(app->GetMajorVersion());
    *minorVersion = static_cast<LONG>(app->GetMinorVersion());
    *buildNumber = static_cast<LONG>(app->GetBuildNumber());
    *reserved = 0;
    *vendorText = NewBstr(app->GetVendorText());
    return S_OK;
}

HRESULT CKVRAdministrationDispImpl::Backup(BSTR folder, LONG* error) {
    if (!error || SysStringLen(folder) == 0) return E_INVALIDARG;
    *error = GetServerBackup().Backup(Text(folder).c_str());
    return ResultOf(*error);
}

HRESULT CKVRAdministrationDispImpl::GetBackupInfo(DATE* startDate, LONG* value1, LONG* value2,
                                                  LONG* value3, LONG* error) {
    if (!startDate || !value1 || !value2 || !value3 || !error) return E_INVALIDARG;
    CLogDateTime start, end;
    DWORD counters[3] = {};
    CHLVString destination, source;
    GetServerBackup().GetInfo(start, counters, destination, source, end);
    *startDate = start.m_dt;
    *value1 = static_cast<LONG>(counters[0]);
    *value2 = static_cast<LONG>(counters[1]);
    *value3 = static_cast<LONG>(counters[2]);
    *error = 0;
    return S_OK;
}

HRESULT CKVRAdministrationDispImpl::GetBackupState(LONG* error) {
    if (!error) return E_INVALIDARG;
    *error = GetServerBackup().GetState();
    return ResultOf(*error);
}

HRESULT CKVRAdministrationDispImpl::GetBackupStatus(DATE* startDate, LONG* value1, LONG* value2,
                                                    LONG* value3, LONG* error) {
    if (!startDate || !value1 || !value2 || !value3 || !error) return E_INVALIDARG;
    const HRESULT state = GetServerBackup().GetState();
    if (FAILED(state)) {
        *error = state;
        return S_FALSE;
    }
    return GetBackupInfo(startDate, value1, value2, value3, error);
}

// ---- IKVRDeviceMgtDisp: each method checks its pointers, then answers E_NOTIMPL ----

HRESULT CKVRDeviceMgtDispImpl::DeviceMethod1(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                             VARIANT* a6) {
    return a6 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                             VARIANT* a6) {
    return a6 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod3(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                             VARIANT*, VARIANT* a7) {
    return a7 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod4(VARIANT*, VARIANT*, VARIANT* a3) {
    return a3 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod5(VARIANT*, VARIANT* a2, VARIANT* a3, VARIANT* a4,
                                             VARIANT* a5, VARIANT* a6, VARIANT* a7, VARIANT* a8) {
    return a2 && a3 && a4 && a5 && a6 && a7 && a8 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod6(VARIANT*, VARIANT*, VARIANT* a3) {
    return a3 ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT CKVRDeviceMgtDispImpl::DeviceMethod7(VARIANT* a1, VARIANT* a2, VARIANT* a3) {
    return a1 && a2 && a3 ? E_NOTIMPL : E_INVALIDARG;
}

// ---- the server object ----

hv::ComPtr<CKVRServerObject> CKVRServerObject::Create() {
    hv::ComPtr<CKVRServerObject> server;
    if (CKVRServerObject* s = new (std::nothrow) CKVRServerObject) server = s;
    return server;
}

HRESULT CKVRServerObject::QueryExtra(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (riid == IID_IKVRProtocolServerDisp || riid == IID_IDispatch)
        *ppv = static_cast<IKVRProtocolServerDisp*>(this);
    else if (riid == IID_IKVRAdministrationDisp)
        *ppv = static_cast<IKVRAdministrationDisp*>(this);
    else if (riid == IID_IKVRDeviceMgtDisp)
        *ppv = static_cast<IKVRDeviceMgtDisp*>(this);
    else
        return OPCServer::QueryExtra(riid, ppv);
    AddRef();
    return S_OK;
}

// ---- late binding: dispatch ids follow the slots ----

std::span<const hv::com::Member<IKVRProtocolServerDisp>> DispatchTable(IKVRProtocolServerDisp*) {
    using I = IKVRProtocolServerDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, GetBuildNumber, 1),  HV_KVR_MEMBER(I, GetChannelCount, 2),
        HV_KVR_MEMBER(I, GetCurrentTime, 3),  HV_KVR_MEMBER(I, GetMajorVersion, 4),
        HV_KVR_MEMBER(I, GetMinorVersion, 5), HV_KVR_MEMBER(I, GetStartTime, 6),
        HV_KVR_MEMBER(I, GetVendorInfo, 7),   HV_KVR_MEMBER(I, GetChannelByCommDevice, 8),
        HV_KVR_MEMBER(I, GetChannel, 9),      HV_KVR_MEMBER(I, GetErrorString, 10),
        HV_KVR_MEMBER(I, ReleaseChannel, 11),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRAdministrationDisp>> DispatchTable(IKVRAdministrationDisp*) {
    using I = IKVRAdministrationDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, Shutdown, 1),       HV_KVR_MEMBER(I, GetServerInfo, 2),
        HV_KVR_MEMBER(I, Backup, 3),         HV_KVR_MEMBER(I, GetBackupInfo, 4),
        HV_KVR_MEMBER(I, GetBackupState, 5), HV_KVR_MEMBER(I, GetBackupStatus, 6),
    };
    return kTable;
}

std::span<const hv::com::Member<IKVRDeviceMgtDisp>> DispatchTable(IKVRDeviceMgtDisp*) {
    using I = IKVRDeviceMgtDisp;
    static const hv::com::Member<I> kTable[] = {
        HV_KVR_MEMBER(I, DeviceMethod1, 1), HV_KVR_MEMBER(I, DeviceMethod2, 2),
        HV_KVR_MEMBER(I, DeviceMethod3, 3), HV_KVR_MEMBER(I, DeviceMethod4, 4),
        HV_KVR_MEMBER(I, DeviceMethod5, 5), HV_KVR_MEMBER(I, DeviceMethod6, 6),
        HV_KVR_MEMBER(I, DeviceMethod7, 7),
    };
    return kTable;
}
