// The echo-curve window's fixture: loopgate with the simulated HART transmitter as the
// session's active device, its description grown by the registers the window reads (echo
// list, thresholds, tank geometry), and the window opened on it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <sstream>

#include "gdx/core/settings.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/tests/echo_registers.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {

using gdx::Ctx;
using gdx::echo::frm_SpectraCurves;
using gdx_test::Variant;
namespace fs = std::filesystem;

// Runs `act` on the modal dialog of type D once it shows and `ready` holds.
template <class D>
void WhenShown(std::function<void(D&)> act, std::function<bool(D&)> ready = {}) {
    auto* t = new QTimer;
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [t, act, ready] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || (ready && !ready(*d))) return;
        t->stop();
        t->deleteLater();
        act(*d);
    });
    t->start();
}

class EchoView : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        ModelEndToEnd::SetUp();
        if (HasFatalFailure()) return;
        InstallChartTexts();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
        Ctx().o_AppSettings->SpectraPlotFilePath((hv::testing::Root() / "Plots").string());
        // The learn question after a klt's load only where a test asks for it.
        Ctx().o_AppSettings->InvokelearnDialog(false);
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
        if (type == "klt" || type == "vrn")
            regs.KltEchoes();
        else
            regs.YslEchoes();
        // The echo signal identity the window checks at its load, where the family has it.
        regs.HAt("swp-SignalID", type == "klt" ? 7093 : 7091, "WORD");
        const std::string file = type + version + ".ini";
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        ASSERT_NO_FATAL_FAILURE(regs.AddTo(text));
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
    // The tank height register at `metres`, and the simulated level where the registers named
    // for a distance or an ullage still read 6 m.
    void TankHeight(std::int32_t metres) {
        SetH("Sip-TankHeight_R", metres);
        const std::string level = std::to_string(metres - 6);
        ASSERT_EQ(sim->Command("ramp " + level + " " + level + " 60"), "ok\n");
    }
    void SetI(const std::string& name, std::int32_t v) {
        ASSERT_EQ(sim->Command("set ireg " + std::to_string(regs.iAddress.at(name)) +
                               Words({std::uint32_t(v)})),
                  "ok\n");
    }
    // Two echoes besides the surface: 3 m at 1200 mV (class 3) and 9 m at 800 mV (class 17).
    void TwoEchoes() {
        SetI("Echoinf-NoOfFalseEchoes", 2);
        const int echoes[2][3] = {{3, 1200, 3}, {9, 800, 17}};
        for (int k = 0; k < 2; ++k) {
            SetI("EchoInf-EchoDist_" + std::to_string(k), echoes[k][0]);
            SetI("EchoInf-EchoAmpl_" + std::to_string(k), echoes[k][1]);
            SetI("EchoInf-EchoClass_" + std::to_string(k), echoes[k][2]);
        }
    }
    void Spectrum(const std::vector<float>& amplitudes, std::uint32_t bins = 200,
                  float factor = 0.1f) {
        ASSERT_NO_FATAL_FAILURE(SetSpectrum(*sim, amplitudes, bins, factor));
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
