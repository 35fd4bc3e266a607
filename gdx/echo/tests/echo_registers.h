// What the tests of the echo-curve window share with the main window's: the echo registers
// that a transmitter's description gains, the spectrum the simulated transmitter answers with,
// and the chart's texts in the staged shared folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "linkhub/tests/late_bound_client.h"
#include "servers/common/registry_helper.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {

inline std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// 32-bit values as the transmitter keeps them: the low word in the first register.
inline std::string Words(const std::vector<std::uint32_t>& values) {
    std::string text;
    for (std::uint32_t v : values)
        text += " " + std::to_string(v & 0xFFFF) + " " + std::to_string(v >> 16);
    return text;
}

// Holding registers from 1000 and input registers from 2000, two per value. loopgate hands
// the transmitter's 32-bit registers over as whole numbers, so the values are whole units.
struct EchoRegisters {
    std::string hreg, ireg;
    std::map<std::string, int> hAddress, iAddress;
    int hn, in, h0 = hn, i0 = in, ha = 1000, ia = 2000;
    void H(const std::string& name, const char* type = "DWORD", const std::string& unit = "m") {
        hreg += "HREG_Entry" + std::to_string(hn++) + "=0," + name + "," + std::to_string(ha) +
                "," + type + ",0,,," + unit + ",\n";
        hAddress[name] = ha;
        ha += 2;
    }
    // A holding register where the family keeps it.
    void HAt(const std::string& name, int address, const char* type) {
        hreg += "HREG_Entry" + std::to_string(hn++) + "=0," + name + "," + std::to_string(address) +
                "," + type + ",0,,,,\n";
        hAddress[name] = address;
    }
    void I(const std::string& name, const char* type = "DWORD", const std::string& unit = "m") {
        ireg += "IREG_Entry" + std::to_string(in++) + "=0," + name + "," + std::to_string(ia) +
                "," + type + "," + unit + ",\n";
        iAddress[name] = ia;
        ia += 2;
    }
    // The echo lists of the KLT family: five echoes of six values, as found and as taken
    // with the curve.
    void KltEchoes() {
        for (const char* group : {"EchoInf-", "EchoInfSync-"}) {
            for (int i = 0; i < 5; ++i)
                for (const char* v : {"EchoDist_", "EchoAmpl_", "EchoLevelRate_", "EchoClass_",
                                      "EchoMatch_", "EchoUpdateRel_"})
                    I(std::string(group) + v + std::to_string(i), "DWORD",
                      std::string(v) == "EchoDist_" ? "m" : "");
        }
        I("EchoInfSync-InterfaceDistance");
    }
    // The description's register entries so far: `holding` and `input` are the next numbers.
    explicit EchoRegisters(int holding = 21, int input = 29) : hn(holding), in(input) {
        for (const char* n : {"Sip-AmplitudeThreshold", "Sip-HoldOffDist", "Sip-TankHeight_R",
                              "Sip-BottomOffsetDist_C", "Sip-OffsetDist_G"})
            H(n);
        H("Sip-ATP_Len", "DWORD", "");
        for (int i = 0; i < 10; ++i) {
            H("Sip-ATP_Ampl_" + std::to_string(i), "DWORD", "");
            H("Sip-ATP_Dist_" + std::to_string(i));
        }
        for (int i = 0; i < 9; ++i) {
            H("Echo-DisturbDist_" + std::to_string(i));
            H("Echo-DisturbWidth_" + std::to_string(i));
        }
        for (const char* n :
             {"MeasInfo-UsedHoldOffDist", "MeasInfo-MinHoldOffDist", "MeasInfo-UsedTCL",
              "Echoinf-SurfaceDistance", "Standard-Ullage", "EchoInf-InterfaceDistance"})
            I(n);
        I("Echoinf-SurfaceAmplitude", "DWORD", "");
        I("Echoinf-NoOfFalseEchoes", "DWORD", "");
    }
    // The entries added to a description before its register counts.
    void AddTo(std::string& text) const {
        for (const auto& [count, added, n] :
             {std::tuple{"HReg_Num=" + std::to_string(h0), hreg, hn},
              std::tuple{"IReg_Num=" + std::to_string(i0), ireg, in}}) {
            ASSERT_NE(text.find(count), std::string::npos) << count;
            text.replace(text.find(count), count.size(),
                         added + count.substr(0, 9) + std::to_string(n));
        }
    }
    // The echo list of the YSL family: nine echoes of distance, amplitude and class.
    void YslEchoes() {
        for (int i = 0; i < 9; ++i) {
            I("EchoInf-EchoDist_" + std::to_string(i));
            I("EchoInf-EchoAmpl_" + std::to_string(i), "DWORD", "");
            I("EchoInf-EchoClass_" + std::to_string(i), "DWORD", "");
        }
    }
};

// The spectrum: a NORMAL header of `bins` bins `factor` metres apart from 0, and its amplitudes.
inline void SetSpectrum(hv::linkhub::testclient::SimProgram& sim,
                        const std::vector<float>& amplitudes, std::uint32_t bins = 200,
                        float factor = 0.1f) {
    ASSERT_EQ(sim.Command("set ireg 51000" + Words({5, bins, 1, Bits(factor), Bits(0.0f), 0, 0,
                                                    Bits(1.0f), Bits(0.0f)})),
              "ok\n");
    // Bin s (from 1) lies at 51018 + 2 s; a command line takes a hundred of them.
    for (std::size_t from = 0; from < amplitudes.size(); from += 100) {
        std::vector<std::uint32_t> words;
        for (std::size_t i = from; i < amplitudes.size() && i < from + 100; ++i)
            words.push_back(Bits(amplitudes[i]));
        ASSERT_EQ(sim.Command("set ireg " + std::to_string(51020 + 2 * from) + Words(words)),
                  "ok\n");
    }
}

// The charts read their texts from the shared folder, which they find through the suite's key.
inline void InstallChartTexts() {
    namespace fs = std::filesystem;
    CHLVString shared;
    CRegistryHelper::GetSharedFolder(shared, TRUE);
    const fs::path csr = fs::path(static_cast<const char*>(shared)) / "vesselview.csr";
    if (!fs::exists(csr)) fs::copy_file(hv::testing::BuildDir() / "shared" / "vesselview.csr", csr);
    const std::string folder = static_cast<const char*>(shared);
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD(folder.size() + 1));
    RegCloseKey(k);
}

}  // namespace gdx_echo_test

#pragma GCC visibility pop
