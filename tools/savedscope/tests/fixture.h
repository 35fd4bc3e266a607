// What savedscope's tests share: backups written by the communication client's own backup
// writer (linkhub's CBakFile over a configuration file that its WriteIdentity made), and the
// installed device descriptions of the build's shared folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "linkhub/cfg_file.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

namespace savedscope_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::pair<std::string, std::string>>;

// The root staged with profilestore registered, as the client needs it.
inline bool StageClient() {
    hv::testing::StageRoot();
    if (hv::testing::RegisterModule("profilestore.so") != 0) return false;
    return CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK;
}

struct BackupContent {
    std::string type = "BSK", version = "2A0", tag = "LT-101";
    Lines hreg, ireg, atc;
    std::string stamp = "2026-12-27 07:00:00";
};

// The backup file as the client writes it.
inline bool WriteBackup(const fs::path& path, const BackupContent& c) {
    const fs::path cfg = path.parent_path() / (path.stem().string() + "_device.cfg");
    fs::remove(cfg);
    hv::linkhub::CCfgFile::Identity id{
        u"HART", u"0", hv::ToUtf16(c.tag), hv::ToUtf16(c.type), hv::ToUtf16(c.version), false, 7};
    if (FAILED(hv::linkhub::CCfgFile::WriteIdentity(cfg.string(), id))) return false;
    hv::linkhub::CBakFile bak;
    if (FAILED(bak.NewFromConfig(cfg.string()))) return false;
    bool ok = SUCCEEDED(bak.AddInfo(u"Time_Stamp", hv::ToUtf16(c.stamp)));
    for (const auto& [k, v] : c.hreg)
        ok = ok && SUCCEEDED(bak.AddHreg(hv::ToUtf16(k), hv::ToUtf16(v)));
    for (const auto& [k, v] : c.ireg)
        ok = ok && SUCCEEDED(bak.AddIreg(hv::ToUtf16(k), hv::ToUtf16(v)));
    for (const auto& [k, v] : c.atc)
        ok = ok && SUCCEEDED(bak.AddAtc(hv::ToUtf16(k), hv::ToUtf16(v)));
    // Whole, as the client writes its backups.
    return ok && SUCCEEDED(bak.MarkComplete()) && SUCCEEDED(bak.Save(path.string()));
}

// A backup of the Brask transmitter of data/bsk2A0.ini: the baud rate off its default, a
// bit-field and a status, a register the description lacks, and ATC lines.
inline BackupContent BraskBackup() {
    BackupContent c;
    c.hreg = {{"Modbus-Baudrate", "4"}, {"Modbus-Parity", "0"}, {"Gauge-Damping", "10"},
              {"Gauge-Config", "5"},    {"Gauge-Unknown", "3"}, {"Temp-Type", "1"}};
    c.ireg = {{"Gauge-Status", "5"}, {"Float-Value0", "4.000000"}};
    c.atc = {{"ATC_SignalLen", "2"}, {"ATC_Entry0", "120"}};
    return c;
}

// The build's shared folder (the installed device descriptions) as the registry names it.
inline fs::path SharedFolder() {
    return hv::testing::BuildDir() / "shared";
}

inline void NameSharedFolder(const fs::path& folder) {
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\Holvista\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    const std::string path = folder.string();
    RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD(path.size() + 1));
    RegCloseKey(k);
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace savedscope_test
