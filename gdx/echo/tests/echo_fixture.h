// The echo-curve window's fixture: loopgate with the simulated HART transmitter as the
// session's active device, its description grown by the registers the window reads (echo
// list, thresholds, tank geometry), and the window opened on it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <sstream>

#include "gdx/core/settings.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {

using gdx::Ctx;
using gdx::echo::frm_SpectraCurves;
using gdx_test::Variant;
namespace fs = std::filesystem;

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
    int hn = 21, in = 29, ha = 1000, ia = 2000;
    void H(const std::string& name, const char* type = "DWORD", const std::string& unit = "m") {
        hreg += "HREG_Entry" + std::to_string(hn++) + "=0," + name + "," + std::to_string(ha) +
                "," + type + ",0,,," + unit + ",\n";
        hAddress[name] = ha;
        ha += 2;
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
    EchoRegisters() {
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
    // The echo list of the YSL family: nine echoes of distance, amplitude and class.
    void YslEchoes() {
        for (int i = 0; i < 9; ++i) {
            I("EchoInf-EchoDist_" + std::to_string(i));
            I("EchoInf-EchoAmpl_" + std::to_string(i), "DWORD", "");
            I("EchoInf-EchoClass_" + std::to_string(i), "DWORD", "");
        }
    }
};

class EchoView : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_echo_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        if (HasFatalFailure()) return;
        {
            // The charts read their texts from the shared folder.
            CHLVString shared;
            CRegistryHelper::GetSharedFolder(shared, TRUE);
            const fs::path csr = fs::path(static_cast<const char*>(shared)) / "vesselview.csr";
            if (!fs::exists(csr))
                fs::copy_file(hv::testing::BuildDir() / "shared" / "vesselview.csr", csr);
            // The chart finds the shared folder through the suite's key only.
            const std::string folder = static_cast<const char*>(shared);
            HKEY k = nullptr;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr);
            RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           DWORD(folder.size() + 1));
            RegCloseKey(k);
        }
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
        Ctx().o_AppSettings->SpectraPlotFilePath((hv::testing::Root() / "Plots").string());
        for (int i = 0; i < gdx::kEchoViewFlagCount; ++i) {
            const bool off = i == int(gdx::EchoViewFlag::PreviousEchoCurves) ||
                             i == int(gdx::EchoViewFlag::EchoPeakTrail);
            Ctx().o_AppSettings->SpectrumCVMode(gdx::EchoViewFlag(i), !off);
            Ctx().o_AppSettings->SpectrumFileMode(gdx::EchoViewFlag(i), !off);
        }
    }
    void TearDown() override {
        if (window) delete window.data();
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The transmitter of `type` and `version` with the echo registers, connected (or not)
    // and active. Its simulated level stands at 14 m in its 20 m tank: the registers named
    // for a distance or an ullage read 6 m.
    void StartTransmitter(bool online = true) {
        if (type == "klt")
            regs.KltEchoes();
        else
            regs.YslEchoes();
        const std::string file = type + version + ".ini";
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        for (const auto& [count, added, n] :
             {std::tuple{std::string("HReg_Num=21"), regs.hreg, regs.hn},
              std::tuple{std::string("IReg_Num=29"), regs.ireg, regs.in}}) {
            ASSERT_NE(text.find(count), std::string::npos);
            text.replace(text.find(count), count.size(),
                         added + count.substr(0, 9) + std::to_string(n));
        }
        text += extraSections;
        std::ofstream(ini / file, std::ios::binary) << text;
        SharedDescriptions({type + "2a0.ini", QString::fromStdString(file).toLower().toStdString()},
                           text);
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim", std::vector<std::string>{"--device",
                                                "type=" + type + ",ini=" + (ini / file).string() +
                                                    ",level-min=14,level-max=14",
                                                "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        ASSERT_NO_FATAL_FAILURE(ConnectActive(type, version, online));
    }
    void SetH(const std::string& name, std::int32_t v) {
        ASSERT_EQ(sim->Command("set hreg " + std::to_string(regs.hAddress.at(name)) +
                               Words({std::uint32_t(v)})),
                  "ok\n");
    }
    void SetI(const std::string& name, std::int32_t v) {
        ASSERT_EQ(sim->Command("set ireg " + std::to_string(regs.iAddress.at(name)) +
                               Words({std::uint32_t(v)})),
                  "ok\n");
    }
    // The spectrum: a NORMAL header of `bins` bins 0.1 m apart from 0, and its amplitudes.
    void Spectrum(const std::vector<float>& amplitudes, std::uint32_t bins = 200,
                  float factor = 0.1f) {
        ASSERT_EQ(sim->Command("set ireg 51000" + Words({5, bins, 1, Bits(factor), Bits(0.0f), 0, 0,
                                                         Bits(1.0f), Bits(0.0f)})),
                  "ok\n");
        std::vector<std::uint32_t> words;
        for (float a : amplitudes) words.push_back(Bits(a));
        // Bin s (from 1) lies at 51018 + 2 s.
        ASSERT_EQ(sim->Command("set ireg 51020" + Words(words)), "ok\n");
    }
    void Open(bool calibration = false) {
        window = new frm_SpectraCurves;
        window->Form_Load(calibration);
        window->show();
    }
    bool Until(const std::function<bool()>& done, int seconds = 60) {
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(seconds), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    std::string type = "ysl", version = "2B8";
    EchoRegisters regs;
    // Sections appended to the description (named commands, bit fields).
    std::string extraSections;
    QPointer<frm_SpectraCurves> window;
    std::vector<std::string> questions;
    std::int32_t answer = gdx::kAnswerNo;
};

}  // namespace gdx_echo_test

#pragma GCC visibility pop
