// The settings store: cls_AppSettings to and from the registry tree of gdx.
#include <algorithm>
#include <cmath>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/settings.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"

namespace gdx {
namespace {

using hv::forms::LCase;

constexpr const char* kGdx = "Software\\Orvik\\GDX";
constexpr const char* kSuiteShared = "Software\\Orvik\\Holvista\\Shared";
constexpr std::int32_t kErrIniPathNotFound = -110;
constexpr std::int32_t kErrSubscript = 9;

// Puts a key below gdx's own root: Sub("Servers") is Software\Orvik\GDX\Servers. The hive is not
// part of the path, so the same helper serves the machine tree and the user tree.
std::string Sub(const char* key) {
    return std::string(kGdx) + "\\" + key;
}

std::string Folder(const std::string& base, const char* name) {
    if (!base.empty() && (base.back() == '/' || base.back() == '\\')) return base + name;
    return base + "/" + name;
}

// A stored value that does not convert to its member's kind.
struct BadValue {};

// Takes a number as it is and a text through CDbl and CLng. The words true and false, in any
// letter case, give -1 and 0, the values Visual Basic uses. Everything else throws BadValue, which
// the calling methods of Values catch, so it does not leave the class.
std::int32_t NumberOf(const RegValue& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* t = std::get_if<std::string>(&v)) {
        if (const auto d = hv::forms::CDbl(*t))
            if (const auto l = hv::forms::CLng(*d)) return *l;
        if (LCase(*t) == "true") return -1;
        if (LCase(*t) == "false") return 0;
    }
    throw BadValue{};
}

// One group of values: the access object on one key, reading with defaults.
class Values {
public:
    Values(HKEY root, const std::string& key) {
        m_reg.Root(root);
        m_reg.Key(key);
    }

    // fv_GetRegKeyVal: the stored value, or the default, which is then stored.
    RegValue Get(const std::string& name, const RegValue& def) {
        const RegValue v = m_reg.Value(name);
        const auto* text = std::get_if<std::string>(&v);
        // An empty text counts as absent, so a value that was blanked comes back as its default.
        // Storing that default at once fills a new tree during the first read. An Empty default is
        // how a caller reads without creating anything.
        if (IsEmpty(v) || (text && text->empty())) {
            if (!IsEmpty(def)) m_reg.Value(name, def);
            return def;
        }
        return v;
    }
    // A value that does not convert is replaced by its default and logged, so that one bad
    // value does not stop the start.
    template <class T>
    T Number(const std::string& name, T def) {
        const RegValue v = Get(name, RegValue(static_cast<std::int32_t>(def)));
        try {
            const std::int32_t n = NumberOf(v);
            // The check sits inside the try so that a number too large for the member ends like an
            // unreadable text, logged and replaced by the default. Without it the cast would
            // change the number silently: 40000 would become -25536.
            if constexpr (std::is_same_v<T, std::int16_t>)
                if (n < INT16_MIN || n > INT16_MAX) throw BadValue{};
            return static_cast<T>(n);
        } catch (const BadValue&) {
            Replace(name, RegValue(static_cast<std::int32_t>(def)), v);
            return def;
        }
    }
    bool Flag(const std::string& name, bool def) {
        const RegValue v = Get(name, RegValue(std::int32_t{def ? 1 : 0}));
        try {
            // Any number but 0 is true, so the 1 this store writes and the -1 that NumberOf gives
            // for the word "true" both read as set.
            return NumberOf(v) != 0;
        } catch (const BadValue&) {
            Replace(name, RegValue(std::int32_t{def ? 1 : 0}), v);
            return def;
        }
    }
    std::string Text(const std::string& name, const std::string& def) {
        // With an empty default, Get receives an Empty value, so a missing text such as a search
        // range's Tag reads as "" and no value is created for it.
        return TextOf(Get(name, def.empty() ? RegValue{} : RegValue(def)));
    }
    // A value without default: absent reads as 0 or an empty text and nothing is created.
    std::string Plain(const std::string& name) { return TextOf(m_reg.Value(name)); }
    // Unlike Number, this leaves a value that does not convert in the registry and only logs it.
    // The caller sees 0 for a missing and for a bad value alike; for LanguageCount that 0 ends the
    // load with an error, for ServerCount it means no servers.
    std::int32_t PlainNumber(const std::string& name) {
        const RegValue v = m_reg.Value(name);
        if (IsEmpty(v)) return 0;
        try {
            return NumberOf(v);
        } catch (const BadValue&) {
            LogBad(name, v);
            return 0;
        }
    }
    bool Put(const std::string& name, const RegValue& v) { return m_reg.Value(name, v); }
    // For what the typed readers cannot do: ReadAddresses has to tell a missing count from a
    // stored 0, and WriteCustomRegisters deletes the whole key.
    cls_RegOp& Reg() { return m_reg; }

private:
    void LogBad(const std::string& name, const RegValue& v) {
        std::int32_t n = 13;
        std::string desc = "The stored value \"" + TextOf(v) +
                           "\" does not fit; its default is used [" + name + "]";
        gs_ReportError(n, desc, "cls_AppSettings", "fv_GetRegKeyVal", true);
    }
    // Called when a value was found but did not convert. Once the default stands in its place, the
    // next read finds a value that fits and logs nothing more.
    void Replace(const std::string& name, const RegValue& def, const RegValue& bad) {
        LogBad(name, bad);
        m_reg.DeleteValue(name);
        m_reg.Value(name, def);
    }
    cls_RegOp m_reg;
};

// A row's position is the numeric value of its EchoViewFlag, because the flag arrays are indexed
// by the enum and filled by row. A new flag therefore needs the same place in both; the registry
// itself goes by name and does not depend on the order.
struct EchoFlagRow {
    const char* name;
    bool def;
};
constexpr EchoFlagRow kEchoFlags[kEchoViewFlagCount] = {
    {"EchoCurve", true},       {"EchoPeaks", true},      {"MeasOutput", true},
    {"AmplThresh", true},      {"ATPCurve", true},       {"InterfaceThresh", true},
    {"ReferenceThresh", true}, {"FalseEchoAreas", true}, {"HoldOffDist", true},
    {"ZeroReference", true},   {"MaxMeasDist", true},    {"PreviousEchoCurves", false},
    {"EchoPeakTrail", false},  {"EchoPeakLabels", true},
};

// Links a toolbar's registry value with the name the program asks for. The row number is the index
// into m_toolbars. The name column must stay in lower case, since the lookups compare it with a
// lower-cased argument.
struct ToolbarRow {
    const char* value;
    const char* name;
    bool def;
};
constexpr ToolbarRow kToolbars[5] = {{"Device", "device", true},
                                     {"View", "view", true},
                                     {"Settings", "settings", false},
                                     {"Service", "service", true},
                                     {"General", "general", false}};

// Links a registry value with its unit type, the index into m_units, and gives one default for a
// metric installation and one for all others. PressureUnits, for example, is type 4 and starts as
// 28 or 32. The rows are not sorted by type, so a row number must not be used as a type.
struct UnitRow {
    const char* name;
    int type;
    std::int32_t metric, other;
};
// In the order of the reader.
constexpr UnitRow kUnitRows[] = {
    {"LevelRateUnits", 1, 11, 13},      {"LengthUnits", 0, 1, 6},
    {"TemperatureUnits", 2, 15, 16},    {"PressureUnits", 4, 28, 32},
    {"VolumetricFlowUnits", 5, 33, 34}, {"VolumeUnits", 3, 20, 21},
    {"CurrentUnits", 7, 37, 37},        {"ElectricPotentialUnits", 6, 36, 36},
    {"FrequencyUnits", 9, 42, 42},      {"OtherUnits", 10, 46, 46},
    {"TimeUnits", 8, 38, 38},
};
// In the order of the writer.
constexpr const char* kUnitWriteOrder[] = {
    "LevelRateUnits",         "LengthUnits",    "TemperatureUnits", "VolumeUnits",   "CurrentUnits",
    "ElectricPotentialUnits", "FrequencyUnits", "OtherUnits",       "PressureUnits", "TimeUnits",
    "VolumetricFlowUnits"};

using BoolMember = const bool& (cls_AppSettings::*)() const;
using BoolSetter = void (cls_AppSettings::*)(const bool&);
// The getter and the setter of a property share one name, so &cls_AppSettings::X alone is
// ambiguous. The types of the two pointer fields select the overload, which lets one loop read all
// options and another write them.
struct OptionRow {
    const char* name;
    bool def;
    BoolMember get;
    BoolSetter set;
};
// The registry names are part of the stored data and some differ from their member: PresentLiveVal
// fills PresentLiveValues and ShowCfgReportAfterBackUp fills CfgReportAfterBackUp. Renaming a text
// here would make users' stored choices read as absent. CommLogOnStartup is the one option that
// starts as off.
const OptionRow kOptions[] = {
    {"IncludeRegisterLog", true, &cls_AppSettings::IncludeRegisterLog,
     &cls_AppSettings::IncludeRegisterLog},
    {"SelectCommProtOnStartup", true, &cls_AppSettings::SelectCommProtOnStartup,
     &cls_AppSettings::SelectCommProtOnStartup},
    {"AutoSearchOnStartup", true, &cls_AppSettings::AutoSearchOnStartup,
     &cls_AppSettings::AutoSearchOnStartup},
    {"CommLogOnStartup", false, &cls_AppSettings::CommLogOnStartup,
     &cls_AppSettings::CommLogOnStartup},
    {"MessageAfterSearch", true, &cls_AppSettings::MessageAfterSearch,
     &cls_AppSettings::MessageAfterSearch},
    {"CheckFFModeOnConnectDisconnect", true, &cls_AppSettings::CheckFFModeOnConnectDisconnect,
     &cls_AppSettings::CheckFFModeOnConnectDisconnect},
    {"ShowGuidedSetupAfterConnect", true, &cls_AppSettings::ShowGuidedSetupAfterConnect,
     &cls_AppSettings::ShowGuidedSetupAfterConnect},
    {"PresentLiveVal", true, &cls_AppSettings::PresentLiveValues,
     &cls_AppSettings::PresentLiveValues},
    {"CheckDiagnosticsAfterConnect", true, &cls_AppSettings::CheckDiagnosticsAfterConnect,
     &cls_AppSettings::CheckDiagnosticsAfterConnect},
    {"ShowCfgReportAfterBackUp", true, &cls_AppSettings::CfgReportAfterBackUp,
     &cls_AppSettings::CfgReportAfterBackUp},
    {"AutoRenameDependingOnTag", true, &cls_AppSettings::AutoRenameDependingOnTag,
     &cls_AppSettings::AutoRenameDependingOnTag},
    {"CheckUntitledDevicesOnShutdown", true, &cls_AppSettings::CheckUntitledDevicesOnShutdown,
     &cls_AppSettings::CheckUntitledDevicesOnShutdown},
};

// The defaults of one search range: its key below gdx's root, its index in the context's
// SearchRanges, then scan type, first and last address. Modbus starts with scan type 0 and
// addresses 1 to 247.
struct RangeRow {
    const char* key;
    int entry;
    std::int32_t scan;
    std::int16_t start, end;
};
constexpr RangeRow kRanges[] = {{"SearchSettings\\Modbus", 1, 0, 1, 247},
                                {"SearchSettings\\HART", 2, 1, 0, 0},
                                {"SearchSettings\\All", 3, 0, 0, 0}};

// The configuration folder has no row here, because ReadUserPart always sets it from the
// installation folder and does not take it from the registry.
struct FolderRow {
    const char* name;
    std::int32_t type;
    const char* sub;  // below InstallDirPath
};
// In the order of the reader.
constexpr FolderRow kFolders[] = {{"CommLogFilePath", ftCommLog, "CommLog"},
                                  {"RegLogFilePath", ftRegLog, "RegLog"},
                                  {"SpectraPlotFilePath", ftSpectraPlot, "SpectraPlot"},
                                  {"BackupFilePath", ftBackup, "Backup"},
                                  {"ArchiveFilePath", ftArchive, "Archive"}};

// Flags are stored as 1 or 0, the same form in which Flag stores a default.
RegValue Bit(bool b) {
    return std::int32_t{b ? 1 : 0};
}

// Runs a step of the store; a failure is reported silently and thrown on to the caller.
template <class F>
std::int32_t Trapped(const char* proc, const std::string& descriptionKey, F&& step) {
    // The result is 0 or an exception, never an error number. Exceptions other than GdxError pass
    // through without a report.
    try {
        step();
        return 0;
    } catch (const GdxError& e) {
        std::int32_t n = e.Number();
        std::string desc = descriptionKey.empty() ? std::string(e.what()) : AppText(descriptionKey);
        // The context keeps the error's own text, while the report carries the application text of
        // descriptionKey when one is given. A missing ini path during the read, for example, is
        // reported with its own message, because fl_ReadAppSettings passes an empty key.
        Ctx().Err = {n, e.what()};
        gs_ReportError(n, desc, "cls_AppSettings", proc, true);
        throw;
    }
}

}  // namespace

std::string cls_AppSettings::fc_GetZQKVersion(const std::string& version) {
    const std::string text = hv::forms::Trim(version);
    if (text.empty()) return "Unknown version";
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // For the last part dot is npos, and substr cuts the oversized length at the end of the
        // text.
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string out = parts[0];
    if (parts.size() > 1) {
        const auto n = hv::forms::CDbl(parts[1]);
        // The second part has to be a number. With "2.x.1" the whole result is "Unknown version"
        // and an error is reported, so no half-converted text reaches the caller.
        const auto code = n ? hv::forms::CLng(*n) : std::nullopt;
        if (!code || 65 + *code < 0 || 65 + *code > 255) {
            gs_ReportError(13, "cls_AppSettings", "fc_GetZQKVersion", true);
            return "Unknown version";
        }
        out += ".";
        out += static_cast<char>(std::toupper(65 + *code));
    }
    if (parts.size() > 2) out += parts[2];
    if (parts.size() > 3) out += " build " + parts[3];
    return out;
}

std::string cls_AppSettings::VersionQVLExe() const {
    char path[4096] = {};
    // With a null module this is the path of the running program. If the path or the version
    // cannot be read, the empty text passed on comes back as "Unknown version".
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return fc_GetZQKVersion("");
    const std::optional<hv::FileVersion> v = hv::ReadFileVersion(path);
    if (!v) return fc_GetZQKVersion("");
    // The file's third number is the build's revision (its project version's last), as the
    // product version counts it; the fourth is never set.
    return fc_GetZQKVersion(std::to_string(v->major) + "." + std::to_string(v->minor) + "." +
                            std::to_string(v->build) + ".2");
}

namespace {

constexpr const char* kServices = "System\\CurrentControlSet\\Services";

// A value of the service whose key name, trimmed, is `service` in any case; empty without one.
std::string ServiceValue(const std::string& service, const std::string& value) {
    cls_RegOp services;
    services.Root(HKEY_LOCAL_MACHINE);
    services.Key(kServices);
    if (services.KeyCount() <= 0) return {};
    for (const std::string& name : services.AllKeys()) {
        // Only the comparison ignores blanks and letter case. The key is then opened under the
        // name exactly as it was listed, since a trimmed name could miss it. The first match
        // decides, even if it lacks the value.
        if (hv::forms::LCase(hv::forms::Trim(name)) != hv::forms::LCase(service)) continue;
        cls_RegOp reg;
        reg.Root(HKEY_LOCAL_MACHINE);
        reg.Key(std::string(kServices) + "\\" + name);
        return TextOf(reg.Value(value));
    }
    return {};
}

// The separator a path uses: a Windows path keeps its backslashes.
char SeparatorOf(const std::string& path) {
    return path.find('\\') != std::string::npos ? '\\' : '/';
}

}  // namespace

std::string cls_AppSettings::NIServerPath() const {
    try {
        std::string path = ServiceValue("nifb", "InstallPath");
        if (path.empty()) return {};
        const char sep = SeparatorOf(path);
        if (path.back() != sep) path += sep;
        return path + "Binaries" + sep + "nifb.exe";
    } catch (const std::exception& e) {
        std::string description = e.what();
        gs_ReportError(5, description, "cls_AppSettings", "NIServerPath", true);
        return {};
    }
}

std::string cls_AppSettings::VkdTarnPath() const {
    try {
        std::string image = ServiceValue("TarnFieldbusService", "ImagePath");
        if (image.empty()) return {};
        // A service's image path may be quoted and followed by arguments. Only the opening quote
        // has to go, because everything from the service folder on, the closing quote included, is
        // cut off below.
        if (image.front() == '"') image.erase(0, 1);
        const char sep = SeparatorOf(image);
        // The separators on both sides make this match a whole folder name, not part of one such
        // as ServiceTools. For C:\Tarn\Service\svc.exe the match is at 7, the first 8 characters
        // are C:\Tarn\, and the result is C:\Tarn\Utils\FoundationFieldbus.dll.
        const std::string service = std::string(1, sep) + "Service" + sep;
        const std::size_t at = image.find(service);
        // Without the service's folder nothing of the path is kept, as the interface's own
        // set-up reads it.
        std::string path = at == std::string::npos ? std::string() : image.substr(0, at + 1);
        if (path.empty() || path.back() != sep) path += sep;
        return path + "Utils" + sep + "FoundationFieldbus.dll";
    } catch (const std::exception& e) {
        std::string description = e.what();
        gs_ReportError(5, description, "cls_AppSettings", "VkdTarnPath", true);
        return {};
    }
}

std::string cls_AppSettings::ServerPath() const {
    try {
        cls_RegOp reg;
        reg.Root(HKEY_LOCAL_MACHINE);
        reg.Key(kGdx);
        const std::string shared = TextOf(reg.Value("SharedFilePath"));
        if (shared.empty()) return {};
        // The folder's own separator, so that a Windows path and this platform's both work;
        // a path without the shared folder names no server folder (rather than one at the
        // top of the drive).
        for (const char* name : {"\\Shared", "/Shared", "/shared"}) {
            const std::size_t at = shared.find(name);
            if (at == std::string::npos) continue;
            // Keeps the text up to and including the separator before the shared folder:
            // C:\Suite\Shared gives C:\Suite\Server.
            return shared.substr(0, at + 1) + "Server";
        }
        return {};
    } catch (const std::exception& e) {
        std::string description = e.what();
        gs_ReportError(5, description, "cls_AppSettings", "ServerPath", true);
        return {};
    }
}

// Fills the members that belong to the installation. It must run before ReadUserPart, which builds
// its default folders from InstallDirPath and picks its default units by UnitSystem. A missing ini
// path or language list throws and ends the whole load, while missing texts with a default are
// filled in.
void cls_AppSettings::ReadMachinePart() {
    Values gdx(HKEY_LOCAL_MACHINE, kGdx);
    UnitSystem(gdx.Text("UnitSystem", "Metric"));
    InstallDirPath(gdx.Text("InstallDirPath", hv::ProgramDir().string()));
    // The language files are built into the suite's shared folder.
    LanguageFilePath(gdx.Text("LanguageFilePath", hv::SharedDir().string()));
    ConfigFilePath(Folder(InstallDirPath(), "Config"));

    Values suite(HKEY_LOCAL_MACHINE, kSuiteShared);
    // The empty name addresses the key's unnamed default value. When that is empty, gdx's own
    // SharedFilePath takes its place and is copied there, so the next start finds it at the first
    // attempt.
    std::string ini = suite.Plain("");
    if (ini.empty()) {
        ini = gdx.Plain("SharedFilePath");
        if (ini.empty())
            throw GdxError(kErrIniPathNotFound, "Ini file path not found in Registry!");
        suite.Put("", ini);
    }
    IniFilePath(ini);
    s_UpdateDeviceVersions();

    VersionQVLProduct(fc_GetZQKVersion(gdx.Plain("Version")));
    Values iniFiles(HKEY_LOCAL_MACHINE, "Software\\Orvik\\IniFiles");
    VersionIniFilePackage(fc_GetZQKVersion(iniFiles.Plain("IniFileVersion")));

    Values langs(HKEY_LOCAL_MACHINE, Sub("Languages"));
    const std::int32_t count = langs.PlainNumber("LanguageCount");
    // The upper bound exists because LanguageCount() and the index of Languages() are 16-bit; a
    // longer list could not be addressed.
    if (count < 1 || count > INT16_MAX)
        throw GdxError(kErrSubscript, "No languages are installed (LanguageCount).");
    std::vector<std::string> names, exts;
    // The subkeys are numbered from 1 without gaps. A missing one adds empty texts rather than
    // ending the loop, so names and extensions keep matching positions.
    for (std::int32_t i = 1; i <= count; ++i) {
        Values lang(HKEY_LOCAL_MACHINE, Sub("Languages") + "\\" + std::to_string(i));
        names.push_back(lang.Plain("LanguageName"));
        exts.push_back(lang.Plain("LocalExt"));
    }
    SetLanguages(std::move(names), std::move(exts));

    Values servers(HKEY_LOCAL_MACHINE, Sub("Servers"));
    const std::int32_t serverCount = servers.PlainNumber("ServerCount");
    // Unlike the languages, an installation may have no servers at all; a missing, unreadable or
    // negative count becomes 0.
    ServerCount(static_cast<std::int16_t>(std::clamp<std::int32_t>(serverCount, 0, INT16_MAX)));
    // The table needs its size first, because s_SetServer throws for a slot outside the allocated
    // ones.
    AllocateOPCServers(ServerCount());
    for (std::int16_t i = 1; i <= ServerCount(); ++i) {
        Values s(HKEY_LOCAL_MACHINE, Sub("Servers") + "\\" + std::to_string(i));
        // EnabledThisRun starts as false at every load and is not read from the registry.
        // ServerEnable is true only for exactly 1, which is stricter than Flag.
        t_Server rec{s.Plain("ServerName"), s.Plain("ProtocolName"), s.Plain("ProgID"), false,
                     s.PlainNumber("ServerEnable") == 1};
        s_SetServer(rec, i);
    }

    const std::string stored = gdx.Plain("ServiceModePassword");
    // Whatever the registry holds, the member receives the hashed form, which is what
    // CheckStoredPassword expects.
    ServicePassword(StoredFormOf(stored));
    if (stored.empty()) gdx.Put("ServiceModePassword", ServicePassword());
}

// Fills the members that belong to the user, and the search settings in the shared context. Most
// reads go through Values with a default, so a new user's tree is created along the way and a
// single bad value costs only that value.
void cls_AppSettings::ReadUserPart() {
    Values app(HKEY_CURRENT_USER, Sub("AppSettings"));
    ConfigTabVisible(app.Flag("ConfigTab", true));
    InfoWindowVisible(app.Flag("InfoWindow", true));
    DeviceExplorerVisible(app.Flag("DeviceExplorer", true));

    Values bars(HKEY_CURRENT_USER, Sub("AppSettings\\Toolbar"));
    for (int i = 0; i < 5; ++i) m_toolbars[i] = bars.Flag(kToolbars[i].value, kToolbars[i].def);

    Values cv(HKEY_CURRENT_USER, Sub("AppSettings\\CVSpectraLegends"));
    for (int i = 0; i < kEchoViewFlagCount; ++i)
        m_cvFlags[i] = cv.Flag(kEchoFlags[i].name, kEchoFlags[i].def);
    InvokelearnDialog(cv.Flag("InvokeLearnDialog", true));
    Values file(HKEY_CURRENT_USER, Sub("AppSettings\\FileSpectraLegends"));
    for (int i = 0; i < kEchoViewFlagCount; ++i)
        m_fileFlags[i] = file.Flag(kEchoFlags[i].name, kEchoFlags[i].def);
    {
        // The rate is a float but may be stored as text, and Number would round "1.5" to a whole
        // number, so numeric texts are converted here. A stored integer goes on to Number, and so
        // does a text like "fast", which is logged there and replaced by 200.
        const RegValue rate = file.Get("FilePlayRate", std::int32_t{200});
        const auto* t = std::get_if<std::string>(&rate);
        const auto d = t ? hv::forms::CDbl(*t) : std::nullopt;
        FilePlayRate(d ? static_cast<float>(*d)
                       : static_cast<float>(file.Number<std::int32_t>("FilePlayRate", 200)));
    }

    auto& ctx = Ctx();
    Values search(HKEY_CURRENT_USER, Sub("SearchSettings"));
    ctx.SearchProtocol = search.Text("Protocol", "HART");
    for (const auto& r : kRanges) {
        Values v(HKEY_CURRENT_USER, Sub(r.key));
        auto& range = ctx.SearchRanges[r.entry];
        range.ScanType = v.Number<std::int32_t>("ScanType", r.scan);
        range.StartAddress = v.Number<std::int16_t>("StartAddress", r.start);
        range.EndAddress = v.Number<std::int16_t>("EndAddress", r.end);
        range.Tag = v.Text("Tag", "");
    }

    Values folders(HKEY_CURRENT_USER, Sub("FileSettings"));
    for (const auto& f : kFolders)
        fl_SetFilePath(f.type, folders.Text(f.name, Folder(InstallDirPath(), f.sub)));
    // The configuration folder is always the installation's.
    ConfigFilePath(Folder(InstallDirPath(), "Config"));

    Values units(HKEY_CURRENT_USER, Sub("MeasurementUnits"));
    // Decides only which defaults are used. Units the user has already stored are kept, even if
    // the installation's unit system changes later.
    const bool metric = LCase(UnitSystem()) == "metric";
    for (const auto& u : kUnitRows)
        s_SetUnits(u.type, units.Number<std::int32_t>(u.name, metric ? u.metric : u.other));
    AutoMatchUnits(units.Flag("AutoMatchUnits", true));

    Values options(HKEY_CURRENT_USER, Sub("ConfigFileOptions"));
    AutoSaveConfigMode(options.Flag("AutoSaveConfigFile", true));
    NumberOfFrames(options.Number<std::int16_t>("NumberOfFrames", 3));
    for (const auto& o : kOptions) (this->*o.set)(options.Flag(o.name, o.def));

    Values gdx(HKEY_CURRENT_USER, kGdx);
    Language(gdx.Text("Language", "English"));
    MDIWindowPosition(gdx.Number<std::int16_t>("MDIWindowPosition", 0));

    ReadAddresses("RecentlySearchedDevices\\Modbus", true);
    ReadAddresses("RecentlySearchedDevices\\HART", false);

    Values regSet(HKEY_CURRENT_USER, Sub("RegisterSet"));
    SelectedRegisterSet(regSet.Text("RegSet", "Standard"));
    ReadCustomRegisters();

    cls_RegOp servers;
    servers.Key(Sub("Servers"));
    servers.DeleteKey();
}

// Loads one list of recent addresses. The registry numbers them from the oldest, while the member
// holds the most recent first, so the list is turned round after reading.
void cls_AppSettings::ReadAddresses(const char* key, bool modbus) {
    Values v(HKEY_CURRENT_USER, Sub(key));
    // Read without the typed helpers because a missing count and a stored 0 differ: a missing one
    // gives Modbus a first entry, the sensor-bus address, while a stored 0 leaves the list empty.
    const RegValue stored = v.Reg().Value("AddressCount");
    if (IsEmpty(stored) || TextOf(stored).empty()) {
        v.Put("AddressCount", std::int32_t{modbus ? 1 : 0});
        if (modbus) v.Put("Address1", kSensorBusAddress);
    }
    const std::int16_t count = v.Number<std::int16_t>("AddressCount", modbus ? 1 : 0);
    (modbus ? m_LastSearchedModbusAddCount : m_LastSearchedHARTAddCount) = count;
    std::vector<std::int32_t> list;
    if (count >= 1) {
        list.assign(static_cast<std::size_t>(count), 0);
        for (int k = 1; k <= count; ++k) list[k - 1] = v.PlainNumber("Address" + std::to_string(k));
        // With Address1 = 246 and Address2 = 5 the member becomes {5, 246}. WriteAddresses turns
        // the list back; changing only one of the two would reverse the history at every start.
        std::reverse(list.begin(), list.end());
    }
    (modbus ? m_modbus : m_hart) = list;
}

// Fills two parallel lists that must keep the same length, since WriteCustomRegisters uses one
// index for both. They are cleared before the count is tested, so a count of 0 also removes what
// an earlier load left.
void cls_AppSettings::ReadCustomRegisters() {
    Values v(HKEY_CURRENT_USER, Sub("CustomRegisterList"));
    const std::int16_t count = std::max<std::int16_t>(0, v.Number<std::int16_t>("RegCount", 0));
    m_customNames.clear();
    m_customUnits.clear();
    if (count == 0) return;
    // Reads prefix1, prefix2 and so on, and stops at the first missing or empty text; later
    // entries are not looked at. Limiting the units to the number of names found ensures that the
    // resize below can only shorten the names.
    auto readList = [&](const char* prefix, std::size_t most) {
        std::vector<std::string> out;
        for (std::size_t n = 1; n <= most; ++n) {
            const std::string s = v.Plain(prefix + std::to_string(n));
            if (s.empty()) break;
            out.push_back(s);
        }
        return out;
    };
    m_customNames = readList("Register", static_cast<std::size_t>(count) + 1);
    m_customUnits = readList("RegisterUnit", m_customNames.size());
    // Names without units are dropped with them, so both lists keep one length.
    m_customNames.resize(m_customUnits.size());
}

std::int32_t cls_AppSettings::fl_ReadAppSettings(const std::string&) {
    // The order is fixed. The user part takes folder and unit defaults from the machine part, and
    // s_UpdateUnits works on the unit values that the user part has read or created.
    return Trapped("fl_ReadAppSettings", "", [this] {
        ReadMachinePart();
        SaveInputRegs(true);
        ReadUserPart();
        s_UpdateUnits();
    });
}

// Moves unit numbers stored under an older numbering to the present one. The volumetric flow unit
// shows which numbering is in use: both of its present defaults, 33 and 34, lie above 32, so a
// greater value means there is nothing to do.
void cls_AppSettings::s_UpdateUnits() {
    try {
        Values units(HKEY_CURRENT_USER, Sub("MeasurementUnits"));
        if (units.Number<std::int32_t>("VolumetricFlowUnits", 34) > 32) return;
        const bool metric = LCase(UnitSystem()) == "metric";
        // Indexed by unit type, not by row: the shift grows with the type, from 0 for length to 6
        // for pressure and everything after it. A stored pressure unit of 22 becomes 28, and a
        // flow unit of 27 becomes 33.
        static constexpr int kOffsets[kUnitTypesWithDisplayUnit] = {0, 1, 2, 2, 6, 6,
                                                                    6, 6, 6, 6, 6};
        for (const auto& u : kUnitRows)
            s_SetUnits(u.type, units.Number<std::int32_t>(u.name, metric ? u.metric : u.other) +
                                   kOffsets[u.type]);
        // Storing the new numbers is what ends the conversion: a flow unit that is now 33 makes
        // the next start return at the test above, where otherwise the shift would be added again.
        for (const auto* name : kUnitWriteOrder)
            for (const auto& u : kUnitRows)
                if (std::string(u.name) == name) units.Put(name, fl_GetUnits(u.type));
    } catch (const GdxError& e) {
        // The failure is reported but not passed on, so a conversion that does not succeed does
        // not stop the load.
        gs_ReportError(e.Number(), "cls_AppSettings", "s_UpdateUnits", true);
    }
}

void cls_AppSettings::WriteAddresses(const char* key, const std::vector<std::int32_t>& list,
                                     std::int16_t count) {
    if (count < 1) return;
    Values v(HKEY_CURRENT_USER, Sub(key));
    // The member has the most recent address first, the registry the oldest: {5, 246} is written
    // as Address1 = 246 and Address2 = 5, the order ReadAddresses expects.
    std::vector<std::int32_t> reversed(list.rbegin(), list.rend());
    for (int k = 1; k <= count && k <= static_cast<int>(reversed.size()); ++k)
        v.Put("Address" + std::to_string(k), reversed[k - 1]);
    v.Put("AddressCount", static_cast<std::int32_t>(list.size()));
}

// Replaces the stored list with the one in memory. Both member lists have the same length, so one
// index serves names and units.
void cls_AppSettings::WriteCustomRegisters() {
    const std::string key = Sub("CustomRegisterList");
    const auto count = static_cast<std::int32_t>(m_customNames.size());
    {
        Values v(HKEY_CURRENT_USER, key);
        // A different length means the key may hold entries beyond the new end.
        // ReadCustomRegisters looks one past the count, so after shrinking from five registers to
        // three a leftover Register4 would come back. Deleting the key first prevents that; with
        // an equal count every entry is simply overwritten.
        if (v.PlainNumber("RegCount") != count) {
            v.Reg().DeleteKey();
        }
    }
    Values v(HKEY_CURRENT_USER, key);
    v.Put("RegCount", count);
    for (std::int32_t n = 1; n <= count; ++n) {
        v.Put("Register" + std::to_string(n), m_customNames[n - 1]);
        v.Put("RegisterUnit" + std::to_string(n), m_customUnits[n - 1]);
    }
}

// Writes the whole model each time, with no record of what has changed. The search protocol and
// ranges come from the shared context, not from this object. The user's tree is written first and
// the machine's password last.
std::int32_t cls_AppSettings::fl_WriteAppSettings(const std::string&) {
    return Trapped("fl_WriteAppSettings", "APPID_CLSAPP_WRITEAPPSTTNGSFAILED", [this] {
        Values gdx(HKEY_CURRENT_USER, kGdx);
        gdx.Put("Language", Language());
        gdx.Put("MDIWindowPosition", MDIWindowPosition());

        Values app(HKEY_CURRENT_USER, Sub("AppSettings"));
        app.Put("ConfigTab", Bit(ConfigTabVisible()));
        app.Put("InfoWindow", Bit(InfoWindowVisible()));
        app.Put("DeviceExplorer", Bit(DeviceExplorerVisible()));
        Values bars(HKEY_CURRENT_USER, Sub("AppSettings\\Toolbar"));
        for (int i = 0; i < 5; ++i) bars.Put(kToolbars[i].value, Bit(m_toolbars[i]));

        Values cv(HKEY_CURRENT_USER, Sub("AppSettings\\CVSpectraLegends"));
        for (int i = 0; i < kEchoViewFlagCount; ++i) cv.Put(kEchoFlags[i].name, Bit(m_cvFlags[i]));
        cv.Put("InvokeLearnDialog", Bit(InvokelearnDialog()));
        Values file(HKEY_CURRENT_USER, Sub("AppSettings\\FileSpectraLegends"));
        for (int i = 0; i < kEchoViewFlagCount; ++i)
            file.Put(kEchoFlags[i].name, Bit(m_fileFlags[i]));
        // Stored as a whole number. A rate that CLng cannot convert is written as 200, the default
        // of the reader.
        file.Put("FilePlayRate", hv::forms::CLng(FilePlayRate()).value_or(200));

        Values regSet(HKEY_CURRENT_USER, Sub("RegisterSet"));
        regSet.Put("RegSet", SelectedRegisterSet());
        WriteCustomRegisters();

        auto& ctx = Ctx();
        Values search(HKEY_CURRENT_USER, Sub("SearchSettings"));
        search.Put("Protocol", ctx.SearchProtocol);
        for (const auto& r : kRanges) {
            const auto& range = ctx.SearchRanges[r.entry];
            // A range with an unknown scan type is left out, and its stored values stay as they
            // were.
            if (range.ScanType < 0 || range.ScanType > 2) continue;
            Values v(HKEY_CURRENT_USER, Sub(r.key));
            v.Put("ScanType", range.ScanType);
            // Only the fields the scan type uses are written: addresses for 1, the tag for 2. What
            // the user last entered for the other type stays in the registry and is read again at
            // the next start.
            if (range.ScanType == 1) {
                v.Put("StartAddress", range.StartAddress);
                v.Put("EndAddress", range.EndAddress);
            }
            if (range.ScanType == 2) v.Put("Tag", range.Tag);
        }

        Values folders(HKEY_CURRENT_USER, Sub("FileSettings"));
        // ReadUserPart does not take this value back; it derives the configuration folder from
        // InstallDirPath.
        folders.Put("ConfigFilePath", fc_GetFilePath(ftConfig));
        folders.Put("CommLogFilePath", fc_GetFilePath(ftCommLog));
        folders.Put("RegLogFilePath", fc_GetFilePath(ftRegLog));
        folders.Put("SpectraPlotFilePath", fc_GetFilePath(ftSpectraPlot));
        folders.Put("BackupFilePath", fc_GetFilePath(ftBackup));
        folders.Put("ArchiveFilePath", fc_GetFilePath(ftArchive));

        Values units(HKEY_CURRENT_USER, Sub("MeasurementUnits"));
        // The outer loop sets the order and the inner one finds the row with the unit type. The
        // names are compared as std::string because == on two char pointers would compare
        // addresses. A name without a row would be passed over silently, so both tables have to
        // list the same units.
        for (const auto* name : kUnitWriteOrder)
            for (const auto& u : kUnitRows)
                if (std::string(u.name) == name) units.Put(name, fl_GetUnits(u.type));
        units.Put("AutoMatchUnits", Bit(AutoMatchUnits()));

        Values options(HKEY_CURRENT_USER, Sub("ConfigFileOptions"));
        options.Put("AutoSaveConfigFile", Bit(AutoSaveConfigMode()));
        options.Put("SaveInputRegs", Bit(SaveInputRegs()));
        options.Put("NumberOfFrames", NumberOfFrames());
        for (const auto& o : kOptions) options.Put(o.name, Bit((this->*o.get)()));

        WriteAddresses("RecentlySearchedDevices\\Modbus", m_modbus, LastSearchedModbusAddCount());
        WriteAddresses("RecentlySearchedDevices\\HART", m_hart, LastSearchedHARTAddCount());

        Values machine(HKEY_LOCAL_MACHINE, kGdx);
        // Comes last and needs write access to the machine tree. If the write is refused, the
        // user's values above have already been written; the caller still gets the exception,
        // after Trapped has reported it.
        if (!machine.Put("ServiceModePassword", ServicePassword()))
            throw GdxError(ERROR_ACCESS_DENIED,
                           "The service password could not be stored in the machine settings.");
    });
}

namespace {
// Copies a key with its values and subkeys to the same path below another root. Values already at
// the target are overwritten where the names match, and others remain. Each level has its own try,
// so a failure in one subkey is reported there and the copy goes on with the next.
void CopyTree(HKEY from, HKEY to, const std::string& path) {
    try {
        cls_RegOp src, dst;
        src.Root(from);
        dst.Root(to);
        src.Key(path);
        dst.Key(path);
        for (const auto& [name, value] : src.AllValues()) dst.Value(name, value);
        for (const auto& sub : src.AllKeys())
            if (!sub.empty()) CopyTree(from, to, path + "\\" + sub);
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), "cls_AppSettings", "s_CopyRegKeysItems", true);
    }
}
}  // namespace

std::int32_t cls_AppSettings::fl_ReadXDockFloatSettings(const std::string&) {
    Values dock(HKEY_CURRENT_USER, Sub("DockState"));
    // "Top" serves as the sign that the user already has a layout. If it is present nothing is
    // copied, so a layout the user has arranged is not overwritten.
    if (dock.Plain("Top").empty())
        CopyTree(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "SOFTWARE\\Orvik\\Gdx\\DockState");
    return 0;
}

void cls_AppSettings::s_GetCustomRegisters(std::vector<std::string>& names,
                                           std::vector<std::string>& units) const {
    // Callers get at least one entry: with no registers stored, both lists come back with a single
    // empty text rather than empty.
    if (m_customNames.empty()) {
        names.assign(1, "");
        units.assign(1, "");
        return;
    }
    names = m_customNames;
    units = m_customUnits;
}

void cls_AppSettings::s_SetCustomRegisters(const std::vector<std::string>& names,
                                           const std::vector<std::string>& units) {
    if (names.empty()) return;
    // The count is read back as a 16-bit number. A larger one would not fit, Number would replace
    // it with 0, and the whole list would be lost at the next start.
    const std::size_t count = std::min<std::size_t>(names.size(), INT16_MAX);
    // Tested before either member changes, so a units list that is too short throws and leaves the
    // old registers in place. Surplus units are ignored.
    if (units.size() < count) throw GdxError(kErrSubscript, "Subscript out of range");
    m_customNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    m_customUnits.assign(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(count));
    // This writes every setting, not only the registers, and can throw GdxError. By then the new
    // lists are already in memory and stay there.
    fl_WriteAppSettings("");
}

// The letter case of the name does not matter. An unknown name reads as false, which a caller
// cannot tell from a hidden toolbar.
bool cls_AppSettings::fb_GetToolbarStatus(const std::string& name) const {
    const std::string n = LCase(name);
    for (int i = 0; i < 5; ++i)
        if (n == kToolbars[i].name) return m_toolbars[i];
    return false;
}

// Changes the state in memory only; the registry gets it at the next fl_WriteAppSettings. An
// unknown name changes nothing.
void cls_AppSettings::SetToolbarStatus(const std::string& name, bool on) {
    const std::string n = LCase(name);
    for (int i = 0; i < 5; ++i)
        if (n == kToolbars[i].name) m_toolbars[i] = on;
}

}  // namespace gdx
