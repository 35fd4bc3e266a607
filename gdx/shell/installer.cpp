// What the installer leaves in the machine part of the registry for gdx: the shared folder of
// the device descriptions, the English language and the two communication servers. Values a
// root already holds stay as they are.
#include "gdx/core/regop.h"
#include "gdx/shell/splash.h"
#include "platform/win/root.h"

namespace gdx {

namespace {

void PutIfAbsent(const std::string& key, const std::string& name, const RegValue& value) {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key(key);
    if (IsEmpty(r.Value(name))) r.Value(name, value);
}

}  // namespace

void WriteInstallerSettings() {
    const std::string gdx = "Software\\Orvik\\GDX";
    PutIfAbsent(gdx, "SharedFilePath", RegValue(hv::SharedDir().string()));
    PutIfAbsent(gdx + "\\Languages", "LanguageCount", RegValue(std::string("1")));
    PutIfAbsent(gdx + "\\Languages\\1", "LanguageName", RegValue(std::string("English")));
    PutIfAbsent(gdx + "\\Languages\\1", "LocalExt", RegValue(std::string("eng")));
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
