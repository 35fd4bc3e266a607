#include "controls/vesselview/module.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/com/registration.h"
#include "platform/registry/registry.h"
#include "platform/win/codepage.h"
#include "textres/message.h"
#include "textres/textres.h"

namespace hv::vesselview {

namespace {

constexpr DWORD kRegValueBuffer = 260;

}  // namespace

bool ReadSharedRegString(const char* subKey, const char* valueName, std::string& value) {
    std::string path = kSuiteRegKey;
    if (subKey && *subKey) path += std::string("\\") + subKey;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[kRegValueBuffer] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, valueName && *valueName ? valueName : nullptr, nullptr,
                                     &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    // The stored size may or may not count the terminator.
    std::string read(buffer, std::min<DWORD>(size, sizeof(buffer)));
    if (const auto nul = read.find('\0'); nul != std::string::npos) read.resize(nul);
    value = read;
    return true;
}

bool LoadResText(CKVRResources& resources, QString& text, const char* key) {
    text = QString::fromStdString(AnsiToUtf8(resources.GetStringErrorCheck(key, TRUE)));
    return !text.isEmpty();
}

int ShowMessageText(UINT type, const QString& text) {
    return hv::textres::ShowMessage(Utf8ToAnsi(text.toStdString()), type);
}

int ShowMessageFmt(UINT type, UINT helpId, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    hv::textres::MessageBoxRequest request;
    request.text = buffer;
    request.type = type;
    request.helpId = helpId;
    return hv::textres::ShowMessage(request);
}

std::string FolderOfPath(const std::string& path) {
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) cut = path.rfind(':');
    if (cut == std::string::npos) return {};
    std::string folder = path.substr(0, cut);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folder;
}

bool OpenChartResources(CKVRResources& resources) {
    std::string folder = hv::com::ModulePath(reinterpret_cast<const void*>(&OpenChartResources));
    const std::size_t cut = folder.find_last_of("\\/");
    // Without a separator past the first character the module's folder is not used.
    if (cut != std::string::npos && cut > 0) {
        folder.resize(cut + 1);
        if (resources.OpenResources((folder + kResourceFileName).c_str(), TRUE, FALSE)) return true;
    }
    std::string shared;
    if (ReadSharedRegString("Shared", "", shared) && !shared.empty()) {
        if (shared.back() != '\\' && shared.back() != '/') shared += '/';
        if (resources.OpenResources((shared + kResourceFileName).c_str(), TRUE, FALSE)) return true;
    }
    return false;
}

}  // namespace hv::vesselview
