// The guided forms' fixture: loopgate with the simulated HART transmitter of the guided-wave
// family, whose description holds the registers the device display, the simulation dialog and
// the tank page bind, as the session's active device; the tank pictures in an installation
// folder of the test root.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <sstream>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

// 32-bit registers, low word first; the driver's family file of the test root types them so
// (FamilyTypes).
inline constexpr const char* kVrnDescription =
    "[VERSION]\nfileversion=vrn2b0\n"
    "[IREG]\n"
    "IREG_Entry0=0,Standard-Level,100,FLOAT,mm,\n"
    "IREG_Entry1=0,Standard-Ullage,102,FLOAT,mm,\n"
    "IREG_Entry2=0,Standard-LevelRate,104,FLOAT,m/s,\n"
    "IREG_Entry3=0,Standard-SignalStrength,106,FLOAT,mV,\n"
    "IREG_Entry4=0,Standard-MeasStatus,108,DWORD,,\n"
    "IREG_Entry5=0,Standard-Volume,110,FLOAT,m3,\n"
    "IREG_Entry6=0,Standard-InternalTemperature,112,FLOAT,C,\n"
    "IREG_Entry7=0,Standard-InterfaceDistance,114,FLOAT,mm,\n"
    "IREG_Entry8=0,Standard-InterfaceLevel,116,FLOAT,mm,\n"
    "IREG_Entry9=0,Standard-UpperProductThickness,118,FLOAT,mm,\n"
    "IREG_Entry10=0,Standard-VolumeUpper,120,FLOAT,m3,\n"
    "IREG_Entry11=0,Standard-VolumeLower,122,FLOAT,m3,\n"
    "IREG_Entry12=0,Standard-InterfaceLevelRate,124,FLOAT,m/s,\n"
    "IREG_Entry13=0,Standard-InterfaceSignalStrength,126,FLOAT,mV,\n"
    "IREG_Entry14=0,AOutInfo-PercentOfRangeAout0,128,FLOAT,%,\n"
    "IREG_Entry15=0,AOutInfo-Current,130,FLOAT,mA,\n"
    "IREG_Entry16=0,AOutInfo-UpperRangeAout0,132,FLOAT,,\n"
    "IREG_Entry17=0,AOutInfo-LowerRangeAout0,134,FLOAT,,\n"
    "IREG_Entry18=0,SysInfo-UsedTankPresentation,136,DWORD,,SysInfo-UsedTankPresentation\n"
    "IREG_Entry19=0,VaporCompInfo-VaporCompStatus,138,DWORD,,VaporCompInfo-VaporCompStatus\n"
    "IREG_Entry20=0,Standard-SignalQuality,140,FLOAT,,\n"
    "IREG_Entry21=0,Standard-DeviceStatus,142,DWORD,,\n"
    "IREG_Entry22=0,Standard-VaporDC,144,FLOAT,,\n"
    "IREG_Entry23=0,MeasInfo-UsedHoldOffDist,146,FLOAT,mm,\n"
    "IReg_Num=24\n"
    "[HREG]\n"
    "HREG_Entry0=0,Sip-MeasMode,100,DWORD,0,0,3,,\n"
    "HREG_Entry1=0,Sip-TankPresentation,102,DWORD,0,,,,Sip-TankPresentation\n"
    "HREG_Entry2=0,HART-PV,104,DWORD,0,0,2,,HART-PV\n"
    "HREG_Entry3=0,Sip-TankHeight_R,106,FLOAT,0,0,40000,mm,\n"
    "HREG_Entry4=0,AOutInfo-StatusAout0,108,DWORD,0,,,,\n"
    "HREG_Entry5=0,Sip-HoldOffDist,110,FLOAT,0,0,5000,mm,\n"
    "HREG_Entry6=0,Vol-L1,112,FLOAT,0,0,40000,mm,\n"
    "HREG_Entry7=0,Cmd-Parameter0,65000,DWORD,,,,,\n"
    "HREG_Entry8=0,Cmd-Parameter1,65002,DWORD,,,,,\n"
    "HREG_Entry9=0,Cmd-Parameter2,65004,DWORD,,,,,\n"
    "HReg_Num=10\n"
    "[HREG_ENUM:HART-PV]\nENUM_Entry0=Level,0\nENUM_Entry1=Distance,1\nENUM_Entry2=Volume,2\n"
    "[HREG_Bitfield:Sip-TankPresentation]\n"
    "Bitfield_Entry0=Calculate_Signal_Quality_Metrics,0\n"
    "Bitfield_Entry1=Use_Vapor_Compensation,1\n"
    "[IREG_Bitfield:SysInfo-UsedTankPresentation]\n"
    "Bitfield_Entry0=Calculate_Signal_Quality_Metrics,0\n"
    "[IREG_Bitfield:VaporCompInfo-VaporCompStatus]\n"
    "Bitfield_Entry0=Configuration_Supported,0\n"
    "[OUTPUT_SOURCE_UNITS]\n0=m,m,m\n1=m,m,m\n2=m3,m3,m3\n"
    "[Device_Features]\nStrapPoints=3\n"
    "[Device_Capabilities]\n"
    "EnableSimulation=1,4711,DWORD,x,DWORD,y,FLOAT\n"
    "ResetSQMHistory=1,4712,DWORD,x,DWORD,y,DWORD\n";

class GuidedDevice : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_guided_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
        const fs::path install = hv::testing::Root() / "Install";
        fs::create_directories(install / "images");
        for (const char* picture :
             {"Vorn_DeviceDisplayLevel", "Vorn_DeviceDisplayLevelImmersed",
              "Vorn_Cubical-Flat-Direct_Basic", "Vorn_Cubical-Flat-Direct_Advanced",
              "Vorn_Cubical-Flat-Bridle_Basic", "Vorn_Cubical-Flat-Bridle_Advanced",
              "Vorn_Cubical-Flat-Nozzle_Basic", "Vorn_Cubical-Flat-Nozzle_Advanced",
              "VCM_Spherical", "VCM_VertCylinder", "VCM_HorizCylinder", "VCM_VertBullet",
              "VCM_HorizBullet", "Vorn_Probe-UserDefined", "ProbeAngle",
              "Vorn_MeasMode_LiquidLevel", "Vorn_MeasMode_SolidLevel", "Vorn_MeasMode_Submerged",
              "Vorn_MeasMode_LevelInterface"}) {
            QImage image(40, 50, QImage::Format_RGB32);
            image.fill(Qt::lightGray);
            ASSERT_TRUE(
                image.save(QString::fromStdString(
                               (install / "images" / (std::string(picture) + ".jpg")).string()),
                           "JPG"));
        }
        Ctx().o_AppSettings->InstallDirPath(install.string());
    }
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The guided-wave driver types a register it does not know as a 32-bit integer, high word
    // first: its family file in the root's program folder gets the description's registers.
    void FamilyTypes(const std::string& text) {
        const fs::path family = hv::testing::Root() / "bin" / "vrn.ini";
        std::string familyText = gdx_test::ReadAll(family);
        std::string ireg, hreg;
        std::istringstream lines(text);
        bool input = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("[")) input = line == "[IREG]";
            const size_t eq = line.find('=');
            if (!line.starts_with("IREG_Entry") && !line.starts_with("HREG_Entry")) continue;
            std::vector<std::string> f;
            std::istringstream fields(line.substr(eq + 1));
            for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
            if (f.size() < 4 || std::stoi(f[2]) >= 65000) continue;
            (input ? ireg : hreg) += f[2] + (f[3] == "FLOAT" ? "=4,1,0,14\n" : "=3,1,0,8\n");
        }
        familyText.insert(familyText.find("[HREG]") + 7, hreg);
        familyText.insert(familyText.find("[IREG]") + 7, ireg);
        // The program folder links to the build tree's file: replaced, never written through.
        fs::remove(family);
        std::ofstream(family, std::ios::binary) << familyText;
    }
    // The guided-wave transmitter of version 2B0, connected (or not) and active.
    void StartTransmitter(bool online = true) {
        const std::string file = "vrn2B0.ini";
        std::string text = std::string(kVrnDescription) + extraDescription;
        if (editDescription) editDescription(text);
        if (!extraHoldings.empty()) {
            const std::string count = "HReg_Num=10\n";
            std::string entries;
            int n = 10;
            for (const std::string& e : extraHoldings)
                entries += "HREG_Entry" + std::to_string(n++) + "=0," + e + "\n";
            text.replace(text.find(count), count.size(),
                         entries + "HReg_Num=" + std::to_string(n) + "\n");
        }
        std::ofstream(ini / file, std::ios::binary) << text;
        FamilyTypes(text);
        SharedDescriptions({"vrn2b0.ini"}, text);
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim", std::vector<std::string>{"--device", "type=vrn,ini=" + (ini / file).string(),
                                                "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        ASSERT_NO_FATAL_FAILURE(ConnectActive("vrn", "2B0", online));
    }
    void SetValue(const char* kind, const char* identifier, double value) {
        std::ostringstream c;
        c << "setvalue " << kind << " " << identifier << " " << value;
        const std::string answer = sim->Command(c.str());
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << c.str() << ": " << answer;
    }
    double Value(const char* kind, const char* identifier) {
        std::istringstream in(sim->Command(std::string("value ") + kind + " " + identifier));
        std::string ok;
        double v = -1;
        in >> ok >> v;
        return v;
    }
    // The command registers as the transmitter's description types them.
    std::vector<double> Commands() {
        std::vector<double> words;
        for (LONG w : CommandRegisters()) words.push_back(double(std::uint32_t(w)));
        return words;
    }
    bool Until(const std::function<bool()>& done) {
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    static QVariant DeviceValue(QWidget* form, const char* control) {
        QObject* c = form->findChild<QObject*>(control);
        return c ? c->property("DeviceValue") : QVariant();
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
        QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
        e->selectAll();
        QTest::keyClicks(e, text);
        c->s_ForceOutputValueUpdate();
    }

    std::string extraDescription;
    // Changes the description's text before the transmitter and gdx load it.
    std::function<void(std::string&)> editDescription;
    // Holding registers after the description's own (identifier, address, type and range).
    std::vector<std::string> extraHoldings;
    std::vector<std::string> questions;
    std::int32_t answer = gdx::kAnswerNo;
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
