/*
 * Derives the settings of a report job from the path of the program. SetDefaults fills in each
 * field from the base folder, and Read then overlays what the INI file gives, so Read has to come
 * second: a missing key or a number out of range leaves the field as it stands. The zip masks
 * differ, as Read replaces the whole list once the INI file exists. The path functions work on
 * plain strings and look only for "/", so folders and masks from the INI file pass through
 * ToPosixPath first.
 */
#include "tools/crashcatch/settings.h"

#include <algorithm>
#include <cctype>

#include "platform/win/paths.h"
#include "platform/win/profile.h"

namespace hv::crashcatch {

namespace {

constexpr const char* kSection = "DEBUG";
constexpr int kMaxZipSpecs = 20;
// Counts the terminating null, so at most 259 characters of a value are read.
constexpr unsigned kValueSize = 260;

// tolower is undefined for negative values, hence the unsigned char parameter.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing key and an empty value both come back as "", so callers cannot tell them apart.
std::string ReadText(const std::string& ini, const char* key) {
    char buf[kValueSize] = {};
    GetPrivateProfileStringA(kSection, key, "", buf, sizeof buf, ini.c_str());
    return buf;
}

// A folder value: empty leaves the default, otherwise absolute with a trailing "/".
void ReadFolder(const std::string& ini, const char* key, const std::string& base,
                std::string& field) {
    const std::string value = hv::ToPosixPath(ReadText(ini, key));
    if (value.empty()) return;
    field = AddSlash(AbsolutePath(base, value));
}

void ReadBool(const std::string& ini, const char* key, bool& field) {
    // The current value serves as the default, so a missing key changes nothing. Any number but 0
    // means true.
    field = static_cast<INT>(GetPrivateProfileIntA(kSection, key, field ? 1 : 0, ini.c_str())) != 0;
}

void ReadRange(const std::string& ini, const char* key, int low, int high, int& field) {
    // The cast back to signed lets a negative value fail the lower bound. A value out of range is
    // dropped, not clamped: MiniDumpLevel=5 leaves the level at 3.
    const int v = static_cast<INT>(GetPrivateProfileIntA(kSection, key, field, ini.c_str()));
    if (v >= low && v <= high) field = v;
}

}  // namespace

long long LeadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned, because too many digits then wrap around, where a signed sum would be undefined.
    unsigned long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string AddSlash(const std::string& path) {
    // An empty path stays empty; with a slash added it would name the file system's root.
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

std::string ChangeExtension(const std::string& path, const std::string& ext) {
    std::string out = path;
    const auto dot = out.rfind('.');
    const auto slash = out.rfind('/');
    // A dot counts only behind the last "/": "/a.b/prog" becomes "/a.b/prog.INI", not "/a.INI".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
    return out + "." + ext;
}

// For "/a/Server/CrashCatch/Debug/crashcatch" the build folder goes first, then the project
// folder, and the parent of the remaining "/a/Server" gives "/a".
std::string BaseFolder(const std::string& programPath) {
    std::string folder = FolderOf(programPath);
    const std::string last = Lower(FileNameOf(folder));
    if (last.find("debug") != std::string::npos || last.find("release") != std::string::npos)
        folder = FolderOf(folder);
    if (Lower(FileNameOf(folder)) == "crashcatch") folder = FolderOf(folder);
    return FolderOf(folder);
}

std::string AbsolutePath(const std::string& base, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return base + "/" + name;
}

std::string IniFileName(const std::string& programPath) {
    return ChangeExtension(programPath, "INI");
}

bool ParseZipFileSpec(const std::string& value, ZipFileSpec& out) {
    if (value.empty()) return false;
    std::string mask, rest;
    if (value[0] == '"') {
        const auto close = value.find('"', 1);
        // Without a closing quote the whole remainder is the mask and the flag stays off.
        mask = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? std::string() : value.substr(close + 1);
    } else {
        const auto comma = value.find(',');
        mask = value.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : value.substr(comma);
    }
    while (!mask.empty() && std::isspace(static_cast<unsigned char>(mask.back()))) mask.pop_back();
    // A mask of blanks only, as in "  ,1", gives no entry, and out is still untouched here.
    if (mask.empty()) return false;
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ',' || rest[i] == ' ')) ++i;
    out.mask = hv::ToPosixPath(mask);
    out.recursive = LeadingInteger(rest.substr(i)) > 0;
    return true;
}

void ReportSettings::SetDefaults(const std::string& programPath) {
    const std::string base = BaseFolder(programPath);
    crashFolder = base + "/CrashLog/";
    versionInfoFolder = base + "/";
    dbgHelpFolder = versionInfoFolder + "Lib/";
    miniDumpLevel = 3;
    makeTxtReport = true;
    collectVersionInfo = false;
    makeZip = true;
    showCrashDialog = true;
    crashDlgTimeout = 0;
    // The system root's folders: the logs, the programs' settings beside them, and the
    // programs' Data folder, where the servers keep their channel files.
    zipSpecs = {{"logs/*.*", true}, {"bin/*.ini", false}, {"bin/Data/*", false}};
}

void ReportSettings::Read(const std::string& programPath) {
    const std::string ini = IniFileName(programPath);
    // Returning before the list is cleared keeps the default masks when there is no INI file.
    if (!FileExists(ini)) return;
    const std::string base = BaseFolder(programPath);
    ReadFolder(ini, "CrashLogDir", base, crashFolder);
    ReadFolder(ini, "VersionInfoDir", base, versionInfoFolder);
    ReadFolder(ini, "DbgHelpDir", base, dbgHelpFolder);
    ReadRange(ini, "MiniDumpLevel", 0, 4, miniDumpLevel);
    ReadBool(ini, "MakeTxtReport", makeTxtReport);
    ReadBool(ini, "CollectVersionInfo", collectVersionInfo);
    ReadBool(ini, "MakeZip", makeZip);
    ReadBool(ini, "ShowCrashDialog", showCrashDialog);
    ReadRange(ini, "CrashDlgTimeout", 0, 3600, crashDlgTimeout);
    zipSpecs.clear();
    // Gaps in the numbering are allowed: keys 1, 3 and 20 give three masks in that order.
    for (int n = 1; n <= kMaxZipSpecs; ++n) {
        const std::string key = "ZipFilespec" + std::to_string(n);
        ZipFileSpec spec;
        if (ParseZipFileSpec(ReadText(ini, key.c_str()), spec)) zipSpecs.push_back(spec);
    }
}

}  // namespace hv::crashcatch
