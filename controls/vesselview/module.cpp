/*
 * Holds the helpers that the chart's other code calls for registry strings, text conversion,
 * message boxes, error texts and paths, and keeps no state between calls. Text is converted at the
 * edges: resource and file texts go from ANSI through UTF-8 into QString, and back again on the
 * way out. Error codes pass from ShowOsErrorMessage through OsErrorText to ShowMessageFmt, which
 * hands the finished text to the resource library's message handler. OpenChartResources uses
 * ReadSharedRegString for its second attempt, when the module's own folder has not yielded the
 * resource file.
 */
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
    // A value larger than the buffer makes the query fail with a code other than ERROR_SUCCESS, so
    // a long value is refused and not cut short.
    const LONG rc = RegQueryValueExA(key, valueName && *valueName ? valueName : nullptr, nullptr,
                                     &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    // The stored size may or may not count the terminator.
    std::string read(buffer, std::min<DWORD>(size, sizeof(buffer)));
    // Cuts at the first zero byte, which drops a counted terminator and anything stored after it.
    // The length-based constructor above copes with data that has no terminator.
    if (const auto nul = read.find('\0'); nul != std::string::npos) read.resize(nul);
    value = read;
    return true;
}

bool LoadResText(CKVRResources& resources, QString& text, const char* key) {
    text = QString::fromStdString(AnsiToUtf8(resources.GetStringErrorCheck(key, TRUE)));
    return !text.isEmpty();
}

std::string ToAnsi(const QString& s) {
    return Utf8ToAnsi(s.toStdString());
}

QString FromAnsi(const std::string& s) {
    return QString::fromStdString(AnsiToUtf8(s));
}

int ShowMessageText(UINT type, const QString& text) {
    return hv::textres::ShowMessage(Utf8ToAnsi(text.toStdString()), type);
}

std::string OsErrorText(DWORD code, const char* path) {
    // The Win32 texts of the errors the storage reports; storage and Win32 HRESULTs carry the
    // Win32 code in their low word.
    struct Entry {
        DWORD code;
        const char* text;
    };
    static constexpr Entry kTexts[] = {
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {4, "The system cannot open the file."},
        {5, "Access is denied."},
        {8, "Not enough memory resources are available to process this command."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33,
         "The process cannot access the file because another process has locked a portion "
         "of the file."},
        {38, "Reached the end of the file."},
        {80, "The file exists."},
        {87, "The parameter is incorrect."},
        {112, "There is not enough space on the disk."},
        {0x80030002, "%1 could not be found."},
        {0x80030003, "The path %1 could not be found."},
        {0x80030005, "Access Denied."},
        {0x80030020, "A file was not accessible because of a sharing violation."},
        {0x80030050, "%1 already exists."},
        {0x80030070, "There is insufficient disk space to complete operation."},
        {0x800300FB, "The file %1 is not a valid compound file."},
        {0x80070057, "The parameter is incorrect."},
        {0x8000FFFF, "Catastrophic failure"},
    };
    // Bits 16 to 28 of an HRESULT are its facility. For 0x80070020 that is 7 (Win32), so the low
    // word 0x20 = 32 finds the sharing violation text. For 0x80030002 it is 3, the code stays
    // whole and matches its own entry.
    const DWORD facility = (code >> 16) & 0x1FFF;
    const DWORD win32 = (code & 0x80000000u) && facility == 7 ? (code & 0xFFFF) : code;
    for (const Entry& e : kTexts) {
        if (e.code != code && e.code != win32) continue;
        std::string text = e.text;
        // Only the first %1 is replaced, and a null path leaves nothing in its place.
        if (const std::size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, path ? path : "");
        return text;
    }
    // An empty result makes ShowOsErrorMessage print the code in hex.
    return {};
}

void ShowOsErrorMessage(const char* context, DWORD code, const char* path) {
    const std::string text = OsErrorText(code, path);
    if (!text.empty())
        ShowMessageFmt(MB_OK | MB_ICONSTOP, 0, "%s\n%s", context, text.c_str());
    else
        ShowMessageFmt(MB_OK | MB_ICONSTOP, 0, "%s\nError %lX", context,
                       static_cast<unsigned long>(code));
}

int ShowMessageFmt(UINT type, UINT helpId, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // Output beyond 255 characters is cut and the buffer stays terminated, so a long path can
    // shorten the message but not overrun it.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    hv::textres::MessageBoxRequest request;
    request.text = buffer;
    request.type = type;
    request.helpId = helpId;
    return hv::textres::ShowMessage(request);
}

std::string FolderOfPath(const std::string& path) {
    // "C:\Data\Tank.dat" gives "c:\data". "C:tank.dat" has no backslash, so the colon is the cut
    // and the result is "c".
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) cut = path.rfind(':');
    if (cut == std::string::npos) return {};
    std::string folder = path.substr(0, cut);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // The unsigned char parameter matters: tolower is undefined for negative values, which
    // accented ANSI characters would be where char is signed.
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folder;
}

bool OpenChartResources(CKVRResources& resources) {
    // The address of this very function tells ModulePath which loaded module to look up, so the
    // function has to stay in the chart's own module.
    std::string folder = hv::com::ModulePath(reinterpret_cast<const void*>(&OpenChartResources));
    const std::size_t cut = folder.find_last_of("\\/");
    // Without a separator past the first character the module's folder is not used.
    if (cut != std::string::npos && cut > 0) {
        // Keeps the separator, so the file name can be appended directly.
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
