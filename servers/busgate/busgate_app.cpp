#include "servers/busgate/busgate_app.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/codepage.h"
#include "servers/common/com_registration.h"

namespace {

bool BusgateText(UINT id, CHLVString& text) {
    switch (id) {
        case 101:
            text = "Veltrane Holvista/busgate OPC Server";
            return true;
        case 102:
            text = "Veltrane Vessonic AB";
            return true;
        default:
            return false;
    }
}

// Digits only: no sign, no blanks, not empty.
bool IsDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

CBusgateApp* GetBusgateApp() {
    return dynamic_cast<CBusgateApp*>(GetProtocolMasterApp());
}

CBusgateApp::CBusgateApp() {
    hv::SetStringResourceLoader(&BusgateText);
}

CBusgateApp::~CBusgateApp() = default;

BOOL CBusgateApp::InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) {
    if (m_bEmbedded) m_channels.Init(moduleFolder, baseName, iniPath);
    return TRUE;
}

LONG CBusgateApp::ChannelIndexOf(const std::string& name, BOOL cut) {
    std::string text = name;
    if (cut) {
        const size_t dot = text.find('.');
        if (dot != std::string::npos) text.resize(dot);
    }
    if (text.empty()) return -1;
    if (IsDigits(text)) {
        const long n = std::strtol(text.c_str(), nullptr, 10);
        return n >= 1 && n <= 32 ? LONG(n - 1) : -1;
    }
    for (const char* stem : {"BUSGATE", "BSGATE"}) {
        const size_t len = std::strlen(stem);
        if (text.size() <= len || strncasecmp(text.c_str(), stem, len) != 0) continue;
        const std::string number = text.substr(len);
        if (!IsDigits(number)) return -1;
        const long n = std::strtol(number.c_str(), nullptr, 10);
        return n >= 1 && n <= 32 ? LONG(n - 1) : -1;
    }
    return -1;
}

CChannel* CBusgateApp::GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) {
    if (index) *index = -1;
    const std::string text = name ? hv::FromUtf16(std::u16string_view(name)) : std::string();
    const LONG slot = ChannelIndexOf(text, cut);
    if (slot < 0) return nullptr;
    if (index) *index = slot;
    return m_channels.GetAt(slot);
}

HRESULT CBusgateApp::RegisterBusgateServer(BOOL reg) {
    HRESULT hr = S_OK;
    if (reg) {
        hr = RegisterComServer(nullptr, CLSID_Busgate, kBusgateVersionedProgId, kBusgateProgId,
                               GetDescriptionText(), GetVendorText(), 0);
        if (SUCCEEDED(hr)) {
            for (const char* lib : {"opcauto.tlb", "kvrprot.tlb", "kvradmin.tlb"})
                (void)RegisterTypeLibFromSystemDir(lib);
        }
    } else {
        hr = UnregisterComServer(CLSID_Busgate, kBusgateVersionedProgId, kBusgateProgId);
    }
    CHLVString line;
    line.Format("Register err=0x%x\n", unsigned(hr));
    m_debugLog.Write(line, 1);
    return hr;
}

HRESULT CBusgateApp::RegisterClassEntries(BOOL reg) {
    return RegisterBusgateServer(reg);
}
