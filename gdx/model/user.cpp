#include "gdx/model/user.h"

#include <charconv>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/model/connect.h"
#include "platform/com/activation.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

const char* const kObject = "cls_User";

std::string Text(HRESULT (IDevice::*get)(BSTR*), IDevice* d) {
    hv::Bstr b;
    Check((d->*get)(b.Put()));
    return b.ToString();
}

hv::SafeArray Strings(const std::vector<std::string>& texts) {
    hv::SafeArray a(VT_BSTR, ULONG(texts.size()));
    for (LONG k = 0; k < LONG(texts.size()); ++k) a.PutAt({k}, B(texts[size_t(k)]).Get());
    return a;
}

// Visual Basic's CInt of an address text: a number within 16 bits, else an error.
std::int16_t AddressNumber(const std::string& text) {
    std::string t = text;
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw GdxError(13, "Type mismatch");
    if (v < -32768.5 || v > 32767.5) throw GdxError(6, "Overflow");
    return std::int16_t(std::nearbyint(v));
}

}  // namespace

cls_User::cls_User() = default;
cls_User::~cls_User() {
    m_devices.clear();
    m_app = nullptr;
}

IApplication* cls_User::SMApp() {
    if (!m_app)
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IApplication,
                         m_app.PutVoid());
    return m_app.Get();
}

void cls_User::s_TerminateClient() {
    if (IApplication* app = SMApp()) app->Terminate();
}

std::int32_t cls_User::fl_InitializeServerManager() {
    m_serverStartFailure.clear();
    try {
        cls_AppSettings& settings = *Ctx().o_AppSettings;
        const std::int16_t n = settings.ServerCount();
        std::vector<std::string> progIds, names, channels;
        // Every configured server goes in, enabled or not.
        for (std::int16_t i = 0; i < n; ++i) {
            const t_Server server = settings.ft_GetServer(std::int16_t(i + 1));
            progIds.push_back(server.ProgID);
            names.push_back(server.ServerName);
            channels.push_back("1");
        }
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        hv::SafeArray a = Strings(progIds), b = Strings(names), c = Strings(channels);
        SAFEARRAY* pa = a.Get();
        SAFEARRAY* pb = b.Get();
        SAFEARRAY* pc = c.Get();
        if (const HRESULT hr = app->Initialize(&pa, &pb, &pc); FAILED(hr)) {
            m_serverStartFailure = hv::com::LastActivationFailure();
            throw GdxError(std::int32_t(hr), m_serverStartFailure);
        }
        Check(app->put_CfgFilePath(B(settings.ConfigFilePath()).Get()));
        Check(app->put_IniFilePath(B(settings.IniFilePath()).Get()));
        return 0;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, "fl_InitializeServerManager", true);
        return e.Number();
    }
}

std::int32_t cls_User::fl_LoadDevices() {
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        Check(app->LoadConfiguredDevices());
        LONG count = 0;
        Check(app->get_DeviceCount(&count));
        m_devices.clear();
        m_unreadable.clear();
        std::int32_t skipped = 0;
        for (LONG i = 1; i <= std::int16_t(count); ++i) {
            auto device = std::make_shared<cls_VIDevice>();
            hv::ComPtr<IDevice> sm;
            Check(app->GetDeviceByIndex(i, sm.Put()));
            device->SetSMDevice(sm.Get());
            device->SensorBusConnection = false;
            LONG online = 0, lock = 0, unit = 0;
            Check(sm->get_Online(&online));
            device->SetDeviceState(online != 0);
            Check(sm->get_Lock(&lock));
            device->LockState = lock != 0;
            device->SetConfigFileName(Text(&IDevice::get_ConfigFileName, sm.Get()));
            device->SetDeviceType(Text(&IDevice::get_Type, sm.Get()));
            device->SetDeviceVersion(Text(&IDevice::get_Version, sm.Get()));
            device->SetLogicalDeviceName(Text(&IDevice::get_Tag, sm.Get()));
            device->SetProtocol(Text(&IDevice::get_Protocol, sm.Get()));
            try {
                device->SetDeviceAddress(AddressNumber(Text(&IDevice::get_Address, sm.Get())));
            } catch (const GdxError& e) {
                // One damaged file must not hide every other device: it is left out and named.
                m_unreadable.push_back(device->ConfigFileName());
                if (skipped == 0) skipped = e.Number();
                continue;
            }
            Check(sm->get_UnitID(&unit));
            device->SetDeviceUnitID(unit);
            device->SetCfgFileFullPath(Text(&IDevice::get_CfgFilePath, sm.Get()));
            m_devices.push_back(std::move(device));
        }
        return skipped;
    } catch (const GdxError& e) {
        return e.Number();
    }
}

std::shared_ptr<cls_VIDevice> cls_User::fo_GetDeviceFromList(std::int16_t i_Index) {
    Ctx().gl_LastError = 0;
    if (i_Index < 1 || i_Index > DeviceCount()) {
        Ctx().gl_LastError = 9;  // subscript out of range
        return nullptr;
    }
    return m_devices[size_t(i_Index - 1)];
}

std::int32_t cls_User::fl_RemoveDevice(std::int16_t i_Index) {
    try {
        if (i_Index < 1 || i_Index > DeviceCount()) throw GdxError(9, "Subscript out of range");
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        Check(app->DeleteDevice(m_devices[size_t(i_Index - 1)]->SMDevice()));
        m_devices.erase(m_devices.begin() + (i_Index - 1));
        return 0;
    } catch (const GdxError& e) {
        return e.Number();
    }
}

std::int32_t cls_User::fl_RemoveAllDevices() {
    // Each device is removed once: one that cannot be removed stays listed and the others
    // still go.
    std::int32_t first = 0;
    for (std::int16_t i = DeviceCount(); i >= 1; --i) {
        const std::int32_t r = fl_RemoveDevice(i);
        if (r != 0 && first == 0) first = r;
    }
    return first;
}

namespace {
struct ModelState {
    std::shared_ptr<cls_VIDevice> activeDevice;
    std::unique_ptr<cls_User> user;
};
ModelState& State();
std::shared_ptr<cls_VIDevice> ActiveListDevice() {
    const ModelState& s = State();
    return s.user ? s.user->ActiveDeviceEntry() : nullptr;
}
ModelState& State() {
    auto& slot = Ctx().DeviceModel;
    if (!slot) {
        slot = std::make_shared<ModelState>();
        // What the layers below learn of the active device, unless a test put its own.
        if (!Ctx().ActiveDeviceOnline)
            Ctx().ActiveDeviceOnline = [] {
                const std::shared_ptr<cls_VIDevice>& d = o_ActiveDevice();
                return d && d->DeviceState();
            };
        if (!Ctx().ActiveDeviceContext)
            Ctx().ActiveDeviceContext = [] {
                ErrorContext c;
                if (const std::shared_ptr<cls_VIDevice>& d = o_ActiveDevice()) {
                    c.Device = d->LogicalDeviceName();
                    c.Protocol = d->Protocol();
                    c.Address = std::to_string(d->DeviceAddress());
                    c.Port = fc_DevicePort(o_User().SMAppIfMade(), *d);
                }
                return c;
            };
        if (!Ctx().ActiveDeviceName)
            Ctx().ActiveDeviceName = [] {
                const std::shared_ptr<cls_VIDevice> d = ActiveListDevice();
                return d ? d->LogicalDeviceName() : std::string();
            };
        if (!Ctx().ActiveDeviceType)
            Ctx().ActiveDeviceType = [] {
                const std::shared_ptr<cls_VIDevice> d = ActiveListDevice();
                return d ? d->DeviceType() : std::string();
            };
        // The server of the active device's protocol knows its codes; only a client already
        // running is asked: a text is not worth starting one.
        if (!Ctx().CommErrorText)
            Ctx().CommErrorText = [](std::int32_t code) {
                if (!o_User().SMAppIfMade()) return std::string();
                const std::shared_ptr<cls_VIDevice> d = ActiveListDevice();
                std::string protocol = d && !d->Protocol().empty() ? d->Protocol() : "HART";
                return gfc_GetErrorString(protocol, code);
            };
        if (!Ctx().RegisterName)
            Ctx().RegisterName = [](const std::string& id) {
                const std::shared_ptr<cls_VIDevice>& d = o_ActiveDevice();
                if (!d || !Ctx().o_Language) return std::string();
                return Ctx().o_Language->fc_GetDeviceCSRString(
                    {d->DevCSRRegFileHandle, d->DevCSREntriesFileHandle}, id, 1);
            };
    }
    return *static_cast<ModelState*>(slot.get());
}
}  // namespace

cls_User& o_User() {
    ModelState& s = State();
    if (!s.user) s.user = std::make_unique<cls_User>();
    return *s.user;
}

std::shared_ptr<cls_VIDevice>& o_ActiveDevice() {
    return State().activeDevice;
}

void SetSession(std::unique_ptr<cls_User> user) {
    State().user = std::move(user);
}

void gs_GetRegisterPrefixes() {
    cls_User& user = o_User();
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!o_ActiveDevice() || !o_ActiveDevice()->SMDevice())
        throw GdxError(Ctx().gl_LastError ? Ctx().gl_LastError : 91,
                       "Object variable or With block variable not set");
    IDevice* sm = o_ActiveDevice()->SMDevice();
    for (LONG kind : {0, 1}) {
        hv::SafeArray prefixes;
        Check(sm->GetRegisterPrefixes(kind, prefixes.Put()));
        hv::Variant v;
        v->vt = VT_ARRAY | VT_BSTR;
        v->parray = prefixes.Detach();
        std::vector<std::string> texts;
        for (const hv::Variant& e : ArrayElements(*v.Get())) texts.push_back(e.ToString());
        (kind == 0 ? Ctx().ca_InputRegisterPrefixes : Ctx().ca_HoldingRegisterPrefixes) = texts;
    }
}

}  // namespace gdx
