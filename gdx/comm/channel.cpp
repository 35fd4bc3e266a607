/*
 * Reads and writes the properties of the communication servers through the session's client, and
 * turns a failed result into a GdxError. Both accessors first check that the client is there and
 * then map the caller's name to the one in the server list. ChannelWrites builds on them: it
 * compares, writes and remembers the old value, so that a failed save can be undone. The remaining
 * functions interpret port and modem texts and tell whether a protocol is in use.
 */
#include "gdx/comm/channel.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr std::int32_t kErrProtocolInUse = -111;
constexpr std::int32_t kErrNoClient = -115;

void NeedClient() {
    if (!o_User().fb_ClientAvailable())
        throw GdxError(kErrNoClient, "The communication client is not available.");
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsEmptyValue(const hv::Variant& v) {
    return v.Type() == VT_EMPTY || v.Type() == VT_NULL;
}

bool IsText(const hv::Variant& v) {
    return v.Type() == VT_BSTR;
}

// linkhub knows a server by the exact name it was given; the callers' names ("hart", a
// protocol name) meet it without regard to case.
std::string LinkhubName(const std::string& name) {
    const cls_AppSettings* settings = Ctx().o_AppSettings.get();
    // Without settings, or without a match, the name goes on as it came. The list counts from 1,
    // and its first match by server or protocol name wins.
    if (settings)
        for (std::int16_t i = 1; i <= settings->ServerCount(); ++i) {
            const t_Server s = settings->ft_GetServer(i);
            if (Lower(s.ServerName) == Lower(name) || Lower(s.ProtocolName) == Lower(name))
                return s.ServerName;
        }
    return name;
}

}  // namespace

hv::Variant ChannelGet(const std::string& server, const std::string& property) {
    NeedClient();
    hv::Variant value;
    const HRESULT hr = o_User().fl_GetChannelProperty(LinkhubName(server), property, value);
    if (FAILED(hr)) throw GdxError(std::int32_t(hr), gfc_GetErrorText(std::int32_t(hr)));
    return value;
}

void ChannelSet(const std::string& server, const std::string& property, const hv::Variant& value) {
    NeedClient();
    const HRESULT hr = o_User().fl_SetChannelProperty(LinkhubName(server), property, value);
    if (FAILED(hr)) throw GdxError(std::int32_t(hr), gfc_GetErrorText(std::int32_t(hr)));
}

bool ChannelEnabled(const std::string& server) {
    const hv::Variant v = ChannelGet(server, "Enabled");
    return !IsEmptyValue(v) && v.ToBool();
}

std::string ChannelCommDevice(const std::string& server) {
    const hv::Variant v = ChannelGet(server, "CommDevice");
    return IsEmptyValue(v) ? std::string() : v.ToString();
}

// The type of the wanted value picks the comparison. A wanted 3 equals a stored text "3", a wanted
// 0 or False equals a missing value, and a stored text that does not convert to a number counts as
// different, so it gets written.
bool ChannelValueDiffers(const hv::Variant& current, const hv::Variant& wanted) {
    if (IsText(wanted))
        return (IsEmptyValue(current) ? "" : current.ToString()) != wanted.ToString();
    if (IsEmptyValue(current)) return wanted.ToDouble() != 0;
    // Compared as truth values, since a VARIANT True read as a number is -1 and would differ from
    // a stored 1.
    if (wanted.Type() == VT_BOOL) return current.ToBool() != wanted.ToBool();
    HRESULT hr = S_OK;
    const double c = current.ToDouble(&hr);
    return FAILED(hr) || c != wanted.ToDouble();
}

bool ChannelWrites::Write(const std::string& server, const std::string& property,
                          const hv::Variant& value, bool always) {
    // The old value is read even when the write is forced, because Rollback needs it.
    hv::Variant old = ChannelGet(server, property);
    if (!always && !ChannelValueDiffers(old, value)) return false;
    ChannelSet(server, property, value);
    // Recorded after ChannelSet has returned, so a write that throws is not put on the list.
    m_undo.push_back({server, property, std::move(old)});
    return true;
}

std::vector<std::string> ChannelWrites::Rollback() noexcept {
    std::vector<std::string> lost;
    // Newest first matters when a property was written twice: after 1 to 2 and 2 to 3, the undo
    // writes 2 and then 1.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        try {
            if (!IsEmptyValue(it->old)) ChannelSet(it->server, it->property, it->old);
        } catch (const std::exception&) {
            lost.push_back(it->server + " " + it->property);
        }
    }
    m_undo.clear();
    return lost;
}

std::int32_t PortModemModification(int tab, const std::string& entryText,
                                   const std::string& driver) {
    // Either text can hold the hint, so both are searched as one. On the HART tab the first match
    // wins, Bluetooth and null-modem emulators coming before the rest.
    const std::string t = Lower(entryText) + " " + Lower(driver);
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    const bool rs485 = has("usb rs485 serial converter") || has("usb-rs485 serial converter");
    if (tab == 0) return rs485 ? 3 : 0;
    if (has("bluetooth") || has("com0com") || has("tty0tty")) return 1;
    if (has("microlink")) return 2;
    if (rs485) return 3;
    return 0;
}

bool ParseFFCommDevice(const std::string& commDevice, std::int32_t& modem, std::int32_t& port,
                       std::string& why) {
    std::string up = commDevice;
    for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Exactly one colon is accepted, and a port text of "3" gives index 2. Both outputs are set
    // after the last check, so a false result leaves them untouched.
    const size_t colon = up.find(':');
    if (colon == std::string::npos || up.find(':', colon + 1) != std::string::npos) {
        why = "c_CommDevice invalid. c_CommDevice=" + commDevice;
        return false;
    }
    const std::string iface = up.substr(0, colon), p = up.substr(colon + 1);
    if (iface != "NI_FBUS" && iface != "DALMOOR_USB") {
        why = "Modem type not supported. Modem=" + iface;
        return false;
    }
    if (!hv::forms::IsNumeric(p)) {
        why = "Invalid port. Port=" + p;
        return false;
    }
    const std::int32_t n = hv::forms::CLng(hv::forms::Val(p)).value_or(0);
    if (n < 1 || n > 8) {
        why = "Port not supported. Port=" + std::to_string(n);
        return false;
    }
    modem = iface == "NI_FBUS" ? 1 : 0;
    port = n - 1;
    return true;
}

std::int32_t fl_CanProtcolBeDisabled(const std::string& serverName) {
    cls_User& user = o_User();
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
        auto d = user.fo_GetDeviceFromList(i);
        if (!d) continue;
        // Devices that are not on line do not block. The number is returned as well as logged, so
        // the caller can throw it.
        if (Lower(d->Protocol()) == Lower(serverName) && d->DeviceState()) {
            gs_ReportError(kErrProtocolInUse, "Frm_CommSettings", "fl_CanProtcolBeDisabled", true);
            return kErrProtocolInUse;
        }
    }
    return 0;
}

}  // namespace gdx
