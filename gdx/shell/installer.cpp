// What the installer leaves in the machine part of the registry for gdx: the shared folder of
// the device descriptions and their package's version, the English language and the two
// communication servers. Values a root already holds stay as they are. Also what the tools beside
// gdx and the chart control look for: the product bit, the program folders and the suite's shared
// folder.
#include "gdx/core/formutils.h"
#include "gdx/core/regop.h"
#include "gdx/shell/splash.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"

namespace gdx {

namespace {

void PutIfAbsent(const std::string& key, const std::string& name, const RegValue& value) {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key(key);
    if (IsEmpty(r.Value(name))) r.Value(name, value);
}

void WriteToolMarks() {
    const std::string programs = hv::ProgramDir().string();
    cls_RegOp orvik;
    orvik.Root(HKEY_LOCAL_MACHINE);
    orvik.Key("Software\\Orvik");
    std::int32_t products = 0;
    const RegValue stored = orvik.Value("InstalledProducts");
    if (const auto* i = std::get_if<std::int32_t>(&stored)) products = *i;
    orvik.Value("InstalledProducts", RegValue(std::int32_t{products | 1}));
    PutIfAbsent("Software\\Orvik\\GDX", "InstallDirPath", RegValue(programs));
    // The 32-bit view of the keys, where the hash-sum tool looks.
    PutIfAbsent("SOFTWARE\\WOW6432Node\\Orvik\\GDX", "App Folder", RegValue(programs));
    PutIfAbsent("SOFTWARE\\WOW6432Node\\Orvik\\Holvista", "", RegValue(programs));
    PutIfAbsent("SOFTWARE\\ORVIK\\HOLVISTA\\Shared", "", RegValue(hv::SharedDir().string()));
}

}  // namespace

void WriteInstallerSettings() {
    WriteToolMarks();
    const std::string gdx = "Software\\Orvik\\GDX";
    PutIfAbsent(gdx, "SharedFilePath", RegValue(hv::SharedDir().string()));
    PutIfAbsent(gdx + "\\Languages", "LanguageCount", RegValue(std::string("1")));
    // The product version the splash and the About box show: the build's version, that of
    // gdx's own file (major, minor, revision; a fourth number only when the build sets one).
    // Written each time, so that an installation anew shows its own.
    if (const auto v = hv::ReadFileVersion(hv::ProgramDir() / "gdx")) {
        std::string version = std::to_string(v->major) + "." + std::to_string(v->minor) + "." +
                              std::to_string(v->build);
        if (v->revision != 0) version += "." + std::to_string(v->revision);
        cls_RegOp product;
        product.Root(HKEY_LOCAL_MACHINE);
        product.Key(gdx);
        product.Value("Version", RegValue(version));
        // The description files ship with the programs and carry their version. Written each
        // time: a package installed anew ends the mark of descriptions gdx copied before.
        cls_RegOp ini;
        ini.Root(HKEY_LOCAL_MACHINE);
        ini.Key("Software\\Orvik\\IniFiles");
        ini.Value("IniFileVersion", RegValue(version));
    }
    PutIfAbsent(gdx + "\\Languages\\1", "LanguageName", RegValue(std::string("English")));
    PutIfAbsent(gdx + "\\Languages\\1", "LocalExt", RegValue(std::string("eng")));
    // The device families whose descriptions the new-device and configuration windows list.
    cls_RegOp types;
    types.Root(HKEY_LOCAL_MACHINE);
    types.Key(gdx + "\\DeviceTypes");
    if (IsEmpty(types.Value("DeviceTypeCount"))) {
        const std::vector<std::string> codes = DeviceTypeCodes();
        for (size_t i = 0; i < codes.size(); ++i)
            PutIfAbsent(gdx + "\\DeviceTypes\\" + std::to_string(i + 1), "DeviceType",
                        RegValue(codes[i]));
        types.Value("DeviceTypeCount", RegValue(std::int32_t(codes.size())));
    }
    cls_RegOp servers;
    servers.Root(HKEY_LOCAL_MACHINE);
    servers.Key(gdx + "\\Servers");
    if (!IsEmpty(servers.Value("ServerCount"))) return;
    struct Server {
        const char *name, *progId;
    };
    const Server list[] = {{"HART", "OrvikVessonic.loopgate"}, {"Modbus", "OrvikVessonic.busgate"}};
    int n = 0;
    for (const Server& s : list) {
        const std::string key = gdx + "\\Servers\\" + std::to_string(++n);
        PutIfAbsent(key, "ServerName", RegValue(std::string(s.name)));
        PutIfAbsent(key, "ProtocolName", RegValue(std::string(s.name)));
        PutIfAbsent(key, "ProgID", RegValue(std::string(s.progId)));
        PutIfAbsent(key, "ServerEnable", RegValue(std::int32_t{1}));
    }
    servers.Value("ServerCount", RegValue(std::int32_t{n}));
}

}  // namespace gdx
