// A second process for the registry tests. It uses the root of $HOLVISTA_ROOT.
//   write <key> <tag> <count>  sets <count> values "<tag>-<i>" (and a subkey every tenth)
//                              below HKCU\<key>; exit 0 when all were written
//   spin <key>                 writes for ever below HKCU\<key>; after each finished write of
//                              value "v<i>" and subkey "k<i>" prints "<i>\n" on stdout
//   set <key> <name> <text>    sets one REG_SZ value below HKCU\<key>
//   read <key> <name>          reads the value below HKCU\<key> for ever, one read a call
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace {

int Fail(const char* what, LONG e) {
    std::fprintf(stderr, "registry_helper: %s failed with %ld\n", what, static_cast<long>(e));
    return 1;
}

HKEY Create(const char* path, LONG* e) {
    HKEY k = nullptr;
    *e = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                         nullptr);
    return k;
}

int Write(const char* path, const char* tag, int count) {
    LONG e;
    HKEY k = Create(path, &e);
    if (e != ERROR_SUCCESS) return Fail("create", e);
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string(tag) + "-" + std::to_string(i);
        const DWORD v = static_cast<DWORD>(i);
        e = RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
        if (e != ERROR_SUCCESS) return Fail("set", e);
        if (i % 10 == 0) {
            HKEY sub = nullptr;
            const std::string subName = std::string(tag) + "-sub-" + std::to_string(i);
            e = RegCreateKeyExA(k, subName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                                nullptr);
            if (e != ERROR_SUCCESS) return Fail("create sub", e);
            RegCloseKey(sub);
        }
    }
    RegCloseKey(k);
    return 0;
}

int Spin(const char* path) {
    LONG e;
    HKEY k = Create(path, &e);
    if (e != ERROR_SUCCESS) return Fail("create", e);
    // Large values keep each transaction busy long enough for a kill to land inside one.
    std::string payload(64 * 1024, '\0');
    for (int i = 0;; ++i) {
        std::memset(payload.data(), 'a' + i % 26, payload.size());
        const std::string name = "v" + std::to_string(i);
        e = RegSetValueExA(k, name.c_str(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(payload.data()),
                           static_cast<DWORD>(payload.size()));
        if (e != ERROR_SUCCESS) return Fail("set", e);
        HKEY sub = nullptr;
        const std::string subName = "k" + std::to_string(i);
        e = RegCreateKeyExA(k, subName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                            nullptr);
        if (e != ERROR_SUCCESS) return Fail("create sub", e);
        RegCloseKey(sub);
        const std::string line = std::to_string(i) + "\n";
        if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
}

int Set(const char* path, const char* name, const char* text) {
    LONG e;
    HKEY k = Create(path, &e);
    if (e != ERROR_SUCCESS) return Fail("create", e);
    e = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(k);
    return e == ERROR_SUCCESS ? 0 : Fail("set", e);
}

int Read(const char* path, const char* name) {
    std::string buf(128 * 1024, '\0');
    for (;;) {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) continue;
        DWORD size = static_cast<DWORD>(buf.size());
        (void)RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()),
                               &size);
        RegCloseKey(k);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) return Write(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "spin" && argc == 3) return Spin(argv[2]);
    if (mode == "set" && argc == 5) return Set(argv[2], argv[3], argv[4]);
    if (mode == "read" && argc == 4) return Read(argv[2], argv[3]);
    std::fprintf(stderr, "usage: registry_helper write|spin|set ...\n");
    return 2;
}
