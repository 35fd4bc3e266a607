/*
 * Sends requests to the device server to identify a device, list a protocol's devices, write a
 * message, and set or find burst mode. Except for the burst mode search, whose call answers
 * directly through out parameters, requests share one path: create a KvrOperation, make the call
 * with its sink, pass the connection to DropWhenRegistered, check the result, then wait for an
 * answer whose values are read by position. The ft_ methods go through Identify, which keeps the
 * latest answer in m_identity and returns a copy. fva_WriteMessage lets a GdxError reach its
 * caller; the others turn it into gl_LastError or a returned number.
 */
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/model/lookup.h"
#include "gdx/model/user.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

const char* const kObject = "cls_User";
// The server's answer for a device whose type it does not know.
constexpr std::int32_t kStatusUnknownDeviceType = std::int32_t(0xC0042097);

// "2A0" from program version 2, function 65 and revision 0.
std::string VersionText(std::int32_t version, std::int32_t function, std::int32_t revision) {
    return std::to_string(version) + char(function) + std::to_string(revision);
}

// The answer of one identification into the identity (Found stays false on a failure).
void StoreAnswer(const std::vector<hv::Variant>& a, DeviceIdentity& identity) {
    // An answer of another length changes nothing, so Found keeps the false that Identify set
    // before the request.
    if (a.size() != 8) return;
    const std::int32_t status = a[7].ToLong();
    identity.Status = status;
    // The status sits last, at index 7, and decides which fields are filled. An unknown device
    // type still counts as found: the device answered, so its unit ID is taken and only type and
    // version get placeholders. Any other status is stored alone.
    if (status == 0) {
        identity.DeviceType = a[1].ToString();
        identity.Version = VersionText(a[3].ToLong(), a[4].ToLong(), a[5].ToLong());
    } else if (status == kStatusUnknownDeviceType) {
        identity.DeviceType = "Unknown";
        identity.Version = "-";
    } else {
        return;
    }
    identity.UnitID = a[6].ToLong();
    identity.Found = true;
}

// The operation is the protocol's server's: its end ends the wait. A sink that the server
// registered is dropped when the operation ends, also when the request itself was refused
// after the registration.
void DropWhenRegistered(KvrOperation& op, IApplication* app, const std::string& protocol,
                        LONG connection) {
    // This comes before the test of the connection, so that the wait is tied to the server even
    // when no sink was registered.
    op.ServedBy(ServerWatch(app, protocol));
    if (connection == 0) return;
    // The captures are copies, with a counted reference on the application, because the drop runs
    // later, when the caller's pointer and string may be gone.
    op.DropWith([app = hv::ComPtr<IApplication>(app), protocol, connection] {
        app->DropCallback(B(protocol).Get(), connection);
    });
}

}  // namespace

std::vector<hv::Variant> cls_User::fva_WriteMessage(const std::string& message,
                                                    const std::string& deviceId,
                                                    const std::string& protocol) {
    IApplication* app = SMApp();
    // Without an application object nothing can be asked; the standard "class not registered" code
    // stands for that case.
    if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
    KvrOperation op(this, DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE);
    Check(op.Created());
    LONG connection = 0;
    const HRESULT hr =
        app->WriteMessage(op.Sink(), B(message).Get(), B(deviceId).Get(), &connection);
    // The result is checked only after this call. Checking it first would throw past the
    // registration and leave the server holding a sink that nobody drops.
    DropWhenRegistered(op, app, protocol, connection);
    Check(hr);
    std::vector<hv::Variant> args;
    Check(op.Wait(&args));
    return args;
}

DeviceIdentity cls_User::Identify(const std::string& protocol, const std::string& id,
                                  const std::string& tag, DISPID completion) {
    // Cleared outside the try, so that every failure below leaves the shared identity marked as
    // not found, while its other fields keep their earlier values.
    m_identity.Found = false;
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        KvrOperation op(this, completion);
        Check(op.Created());
        LONG connection = 0;
        // An empty tag asks by id alone, any other asks by tag. The caller's completion must
        // belong to the same choice, since the operation is created with it.
        const HRESULT hr =
            tag.empty() ? app->GetDeviceUnitIDAndType2(op.Sink(), B(protocol).Get(), B(id).Get(),
                                                       &connection)
                        : app->GetDeviceUnitIDAndTypeByTag(op.Sink(), B(protocol).Get(),
                                                           B(id).Get(), B(tag).Get(), &connection);
        DropWhenRegistered(op, app, protocol, connection);
        Check(hr);
        std::vector<hv::Variant> answer;
        Check(op.Wait(&answer));
        StoreAnswer(answer, m_identity);
        // Zero means only that the exchange worked. The device may still have answered with a
        // failing status, so callers test Found as well.
        Ctx().gl_LastError = 0;
        return m_identity;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return DeviceIdentity{};
    }
}

DeviceIdentity cls_User::ft_IdentifyDevice(const std::string& protocol, std::int32_t connectionKind,
                                           std::int16_t address) {
    // For other connection kinds no request is made and the last identity is returned, whatever
    // earlier call filled it.
    if (connectionKind != 1) return m_identity;
    DeviceIdentity found = Identify(protocol, std::to_string(address) + ".YSL", {},
                                    DISPID_KVREV_REPORTSLAVEIDCOMPLETE);
    if (found.Found) {
        // The returned identity is a copy, so each field is written to both it and m_identity to
        // keep them equal.
        found.Protocol = m_identity.Protocol = protocol;
        found.Address = m_identity.Address = address;
        found.SensorBusConnection = m_identity.SensorBusConnection = false;
        gs_AddRecentlySearchedAddress(address, protocol);
    }
    return found;
}

DeviceIdentity cls_User::ft_IdentifyDeviceForConnect(const std::string& protocol,
                                                     std::int16_t address,
                                                     std::int32_t fieldbusAddress,
                                                     const std::string& deviceType) {
    std::string id;
    if (hv::forms::LCase(protocol) == "ff") {
        // For "ff", an address below 248 with a positive fieldbus address is replaced by the
        // negated fieldbus address: address 20 with fieldbus address 12 gives "-12.YSL". Address
        // 250 with type "klt" gives "250.KLT".
        const std::string number = address < 248 && fieldbusAddress > 0
                                       ? "-" + std::to_string(fieldbusAddress)
                                       : std::to_string(address);
        id = number + "." + (deviceType.empty() ? "YSL" : hv::forms::UCase(deviceType));
    } else {
        id = std::to_string(address) + ".YSL";
    }
    // Copied once, so that the request, its completion and the address stored below all rest on
    // the same tag.
    const std::string tag = Ctx().gc_SearchTag;
    DeviceIdentity found = Identify(
        protocol, id, tag,
        tag.empty() ? DISPID_KVREV_REPORTSLAVEIDCOMPLETE : DISPID_KVREV_REPORTSLAVEIDBYTAGCOMPLETE);
    if (found.Found) {
        // A device found by tag need not sit at the address passed in, so -1 marks the address as
        // not known.
        found.Address = m_identity.Address = tag.empty() ? address : std::int16_t(-1);
        found.SensorBusConnection = m_identity.SensorBusConnection = false;
    }
    return found;
}

DeviceIdentity cls_User::ft_IdentifyDeviceByTag(const std::string& tag) {
    // The tag must not be empty, because Identify picks the by-tag request, which this completion
    // belongs to, only for a non-empty one.
    DeviceIdentity found = Identify("HART", "1.YSL", tag, DISPID_KVREV_REPORTSLAVEIDBYTAGCOMPLETE);
    if (found.Found) {
        found.Protocol = m_identity.Protocol = "HART";
        found.Address = m_identity.Address = -1;
        found.SensorBusConnection = m_identity.SensorBusConnection = false;
    }
    return found;
}

std::int32_t cls_User::fl_GetDeviceList(const std::string& protocol, std::int32_t& count,
                                        std::vector<DeviceIdentity>& identities) {
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        KvrOperation op(this, DISPID_KVREV_REPORTSLAVEIDWITHTAGCOMPLETE);
        Check(op.Created());
        LONG connection = 0;
        const HRESULT hr = app->GetDeviceUnitIDAndTypeWithTag(op.Sink(), B(protocol).Get(),
                                                              B("*.*").Get(), &connection);
        DropWhenRegistered(op, app, protocol, connection);
        Check(hr);
        std::vector<hv::Variant> a;
        Check(op.Wait(&a));
        // The count is at index 0 and the status at index 9, with the columns of the list between
        // them, so a shorter or longer answer cannot be read.
        if (a.size() != 10) throw GdxError(std::int32_t(E_UNEXPECTED), "");
        const std::int32_t number = a[0].ToLong();
        const std::int32_t status = a[9].ToLong();
        count = number;
        if (number > 0) {
            const auto ids = ArrayElements(*a[1].Get()), versions = ArrayElements(*a[3].Get()),
                       functions = ArrayElements(*a[4].Get()),
                       revisions = ArrayElements(*a[5].Get()), units = ArrayElements(*a[6].Get()),
                       tags = ArrayElements(*a[8].Get());
            const size_t n = size_t(number);
            // Every column is measured before the list is touched. The loop can then index freely,
            // and a short column leaves the caller's identities as they were.
            if (ids.size() < n || versions.size() < n || functions.size() < n ||
                revisions.size() < n || units.size() < n || tags.size() < n)
                throw GdxError(9, "Subscript out of range");
            const bool ff = hv::forms::LCase(protocol) == "ff";
            identities.assign(n, DeviceIdentity{});
            for (size_t i = 0; i < n; ++i) {
                DeviceIdentity& d = identities[i];
                d.Found = true;
                d.Protocol = protocol;
                const std::string id = ids[i].ToString();
                // "12.ysl" gives address 12 and type "YSL". Without a dot the whole id is read as
                // the number and the type stays empty, which leads to "unknown" below. Text that
                // does not start with a number gives address 0.
                const size_t dot = id.find('.');
                const std::string type = dot == std::string::npos ? "" : id.substr(dot + 1);
                d.Address = std::int16_t(std::atoi(id.substr(0, dot).c_str()));
                d.Tag = tags[i].ToString();
                if (type.empty()) {
                    d.DeviceType = "unknown";
                    d.Version = "-";
                } else {
                    d.DeviceType = hv::forms::UCase(type);
                    d.Version = VersionText(versions[i].ToLong(), functions[i].ToLong(),
                                            revisions[i].ToLong());
                }
                d.UnitID = units[i].ToLong();
                // On "ff", addresses from 248 up keep their type and tag but lose version and unit
                // ID; 247 keeps them all.
                if (ff && d.Address > 247) {
                    d.Version.clear();
                    d.UnitID = 0;
                }
            }
        }
        // A failing status is reported and returned, yet the entries already filled stay with the
        // caller.
        if (status != 0) {
            std::string description;
            gs_ReportError(status, description, kObject,
                           "st_KVRCallBack_ReportSlaveIDWithTagComplete", true);
        }
        return status;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, "fl_GetDeviceList", true);
        return e.Number();
    }
}

std::int32_t cls_User::fl_SetBurstMode(const std::string& c_DeviceID, bool b_BurstMode) {
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        std::int32_t status = 0;
        {
            // The block ends the operation's lifetime before the result is announced; only the
            // status is carried out of it.
            KvrOperation op(this, DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE);
            Check(op.Created());
            LONG connection = 0;
            const HRESULT hr =
                app->SetBurstMode(op.Sink(), b_BurstMode ? 1 : 0, B(c_DeviceID).Get(), &connection);
            DropWhenRegistered(op, app, "HART", connection);
            Check(hr);
            std::vector<hv::Variant> answer;
            Check(op.Wait(&answer));
            if (answer.size() == 3) status = answer[2].ToLong();
        }
        if (status == 0) {
            const std::shared_ptr<cls_VIDevice>& active = o_ActiveDevice();
            // There may be no active device; the message then goes out without a name.
            gs_AddInfoMessage(
                AppText(b_BurstMode ? "APPID_BURSTMODE_ENABLED" : "APPID_BURSTMODE_DISABLED") +
                " " + (active ? active->LogicalDeviceName() : std::string()));
        }
        return status;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, "fl_SetBurstMode", true);
        return e.Number();
    }
}

bool cls_User::fb_CheckBurstMode(std::string& c_DeviceIDin, std::int32_t& l_HartIdin,
                                 std::int32_t& l_ManufacturerIDin, std::int32_t& l_UnitIDin) {
    Ctx().gl_LastError = 0;
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        // The call writes into locals, so the caller's four values change only when it succeeds.
        LONG found = 0, hart = 0, manufacturer = 0, unit = 0;
        hv::Bstr id;
        Check(app->SearchBurstModeDevice2(&found, id.Put(), &hart, &manufacturer, &unit));
        c_DeviceIDin = id.ToString();
        l_HartIdin = hart;
        l_ManufacturerIDin = manufacturer;
        l_UnitIDin = unit;
        // False stands both for no device found and for a failed search; gl_LastError, cleared at
        // the start, tells them apart.
        return found != 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        std::string description = AppText("APPID_BURSTMODE_SEARCHFAILED_ERRMSG");
        gs_ReportError(e.Number(), description, kObject, "fb_CheckBurstMode", false);
        return false;
    }
}

}  // namespace gdx
