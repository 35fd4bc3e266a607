// The guided-wave pages' fixture: loopgate with the simulated HART transmitter answering as a
// Vorn ("vrn") device, whose description gains the registers of the advanced and expert
// pages and their named commands, as the session's active device.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cstring>

#include "gdx/core/ui/msgbox.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

inline constexpr const char* kInputRegisters =
    "IREG_Entry16=0,SysInfo-UsedInterfaceThresh,300,INT,mV,\n"
    "IREG_Entry17=0,SysInfo-CfgDone,302,Bitfield,,SysInfo-CfgDone\n"
    "IREG_Entry18=0,PEP_Info-PEP_Status,304,Bitfield,,PEP_Info-PEP_Status\n"
    "IREG_Entry19=0,HLSInfo-Status,306,Bitfield,,HLSInfo-Status\n"
    "IREG_Entry20=0,HLSInfo-TestModeStatus,308,Bitfield,,HLSInfo-TestModeStatus\n"
    "IREG_Entry21=0,HLSInfo-RRDist,310,FLOAT,m,\n"
    "IREG_Entry22=0,HLSInfo-RRCalibDist,312,FLOAT,m,\n"
    "IREG_Entry23=0,SysInfo-DeviceCommandStatus,314,WORD,,\n"
    "IREG_Entry24=0,VaporCompInfo-VaporCompStatus,316,Bitfield,,VaporCompInfo-VaporCompStatus\n"
    "IREG_Entry25=0,VaporCompInfo-Status_RR0,318,Bitfield,,VaporCompInfo-Status_RR0\n"
    "IReg_Num=26";
inline constexpr const char* kHoldingRegisters =
    "HREG_Entry22=0,Sip-AutoConfMeasFunc,400,Bitfield,0,,,,Sip-AutoConfMeasFunc\n"
    "HREG_Entry23=0,Sip-InterfaceThresh,402,SWORD,0,0,5000,mV,\n"
    "HREG_Entry24=0,Sip-TankPresentation,404,Bitfield,0,,,,Sip-TankPresentation\n"
    "HREG_Entry25=0,FidElim-FidElimActive,406,ENUM,1,0,1,,FidElim-FidElimActive\n"
    "HREG_Entry26=0,Sip-PEP_ProductDC_Lim,408,FLOAT,0,0,1,,\n"
    "HREG_Entry27=0,SipAux-SQM_AlertCtrl,410,Bitfield,0,,,,SipAux-SQM_AlertCtrl\n"
    "HREG_Entry28=0,Sip-ReferencePulsePolicy,412,ENUM,0,0,1,,Sip-ReferencePulsePolicy\n"
    "HREG_Entry29=0,Sip-IntersectionPeakOffset,414,SWORD,0,0,1000,mm,\n"
    "HREG_Entry30=0,Factory-SwpHwCtrl,416,Bitfield,0,,,,Factory-SwpHwCtrl\n"
    "HREG_Entry31=0,DefaultProtected-RRType,418,ENUM,0,0,1,,DefaultProtected-RRType\n"
    "HREG_Entry32=0,SipAux-HLS_AutoExitDistance,420,FLOAT,0.5,0,10,m,\n"
    "HReg_Num=33";
inline constexpr const char* kSections =
    "\n[HREG_Bitfield:Sip-AutoConfMeasFunc]\n"
    "Bitfield_Entry0=Auto_Surface_Thresh,0\nBitfield_Entry1=Auto_Interface_Thresh,1\n"
    "Bitfield_Entry2=Auto_Reference_Thresh,2\nBitfield_Entry3=Auto_Probe_End_Thresh,3\n"
    "Bitfield_Entry4=Auto_Probe_End_Projection,4\nBitfield_Entry5=Auto_Echo_Tracking,5\n"
    "\n[HREG_Bitfield:Sip-TankPresentation]\n"
    "Bitfield_Entry0=Probe_End_Projection,0\n"
    "Bitfield_Entry1=Dont_Use_Automatic_PEP_DC_Estimation,1\n"
    "Bitfield_Entry2=Use_Vapor_Compensation,2\n"
    "Bitfield_Entry3=Calculate_Signal_Quality_Metrics,3\n"
    "Bitfield_Entry4=Use_High_Level_Supervision,4\n"
    "Bitfield_Entry5=Use_Surface_Intersection_Detection,5\n"
    "Bitfield_Entry6=Use_Thin_Surface_Intersection_Estimation,6\n"
    "\n[HREG_Bitfield:SipAux-SQM_AlertCtrl]\n"
    "Bitfield_Entry0=Enable_Signal_Quality_Alert,0\n"
    "Bitfield_Entry1=Enable_Signal_Noise_Margin_Alert,1\n"
    "\n[HREG_Bitfield:Factory-SwpHwCtrl]\nBitfield_Entry0=Enable_QS_Mode,0\n"
    "\n[HREG_ENUM:FidElim-FidElimActive]\nENUM_Entry0=Off,0\nENUM_Entry1=On,1\n"
    "\n[HREG_ENUM:Sip-ReferencePulsePolicy]\nENUM_Entry0=Normal,0\nENUM_Entry1=Inverted,1\n"
    "\n[HREG_ENUM:DefaultProtected-RRType]\nENUM_Entry0=Ring,0\nENUM_Entry1=Plate,1\n"
    "\n[IREG_Bitfield:SysInfo-CfgDone]\n"
    "Bitfield_Entry0=TNZConfigDone,0\nBitfield_Entry1=VCConfigDone,1\n"
    "\n[IREG_Bitfield:PEP_Info-PEP_Status]\n"
    "Bitfield_Entry0=TrimPEPEmptyDone,0\nBitfield_Entry1=PEPPossible,1\n"
    "\n[IREG_Bitfield:HLSInfo-Status]\n"
    "Bitfield_Entry0=Calibrated_OK,0\nBitfield_Entry1=Surface_Close_Below_RR,1\n"
    "\n[IREG_Bitfield:HLSInfo-TestModeStatus]\n"
    "Bitfield_Entry0=Test_Active,0\nBitfield_Entry1=Test_Disabled_Surface_Too_Close,3\n"
    "\n[IREG_Bitfield:VaporCompInfo-VaporCompStatus]\nBitfield_Entry0=Configuration_Supported,0\n"
    "\n[IREG_Bitfield:VaporCompInfo-Status_RR0]\n"
    "Bitfield_Entry0=RE_Distance_Close_To_Search_Limit,2\n"
    "\n[Device_Capabilities]\n"
    "VCUserCalib=1,21,DWORD,x,DWORD,y,DWORD\n"
    "HLSActivateTestMode=1,31,DWORD,x,DWORD,y,DWORD\n"
    "HLSDeactivateTestMode=1,32,DWORD,x,DWORD,y,DWORD\n"
    "ResetPEPDCEst=1,41,DWORD,x,DWORD,y,DWORD\n"
    "TrimNearZone=1,51,DWORD,x,DWORD,y,DWORD\n";

class GuidedPage : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_pages_guidedadv_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            questions.push_back(text);
            styles.push_back(style);
            if (answers.empty()) return gdx::kAnswerNo;
            const std::int32_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    void TearDown() override {
        if (page) delete page.data();
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The Vorn transmitter of the given version with the pages' registers, connected (or not)
    // and active, with all three device options.
    void StartVorn(bool online = true) {
        std::string text = gdx_test::ReadAll(hv::testing::SmallDescription("vrn2A0.ini"));
        for (const auto& [count, added] : {std::pair{"IReg_Num=16", kInputRegisters},
                                           std::pair{"HReg_Num=22", kHoldingRegisters}}) {
            const std::string c = count;
            ASSERT_NE(text.find(c), std::string::npos);
            text.replace(text.find(c), c.size(), added);
        }
        text += kSections;
        if (editDescription) editDescription(text);
        const fs::path file = ini / ("vrn" + version + ".ini");
        std::ofstream(file, std::ios::binary) << text;
        // loopgate takes the registers' types from its own copy, named by the answered version.
        SharedDescriptions({std::string("vrn2A0.ini"), std::string("vrn2a0.ini"),
                            "vrn" + version + ".ini", "vrn" + Lower(version) + ".ini"},
                           text);
        // The driver module takes the types of registers outside its own table from the
        // family file: the pages' floats.
        {
            const fs::path family = hv::testing::Root() / "bin" / "vrn.ini";
            std::string f = gdx_test::ReadAll(family);
            // The staged file links into the build tree: replaced, never written through.
            fs::remove(family);
            const std::string ireg = "310=4,1,0,14\n312=4,1,0,14\n" + familyIReg;
            for (const auto& [section, lines] :
                 {std::pair<const char*, std::string>{"[HREG]\n", "408=4,1,0,14\n420=4,1,0,14\n"},
                  std::pair<const char*, std::string>{"[IREG]\n", ireg}}) {
                const size_t at = f.find(section);
                ASSERT_NE(at, std::string::npos) << section;
                f.insert(at + std::strlen(section), lines);
            }
            std::ofstream(family, std::ios::binary) << f;
        }
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=vrn,ini=" + file.string(), "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        ASSERT_NO_FATAL_FAILURE(ConnectActive("vrn", version, online));
        d->SetVaporCompensationAvailable(true);
        d->SetDiagnosticsSuiteAvailable(true);
        d->SetHighLevelSupervisionAvailable(true);
    }
    template <class Page>
    Page* Open() {
        auto* p = new Page;
        page = p;
        p->Form_Load();
        p->show();
        for (const auto& b : boxes) ADD_FAILURE() << "box: " << b;
        return p;
    }
    bool Until(const std::function<bool()>& done) {
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    std::string Value(const char* kind, const char* name) {
        return sim->Command(std::string("value ") + kind + " " + name);
    }
    void SetValue(const char* kind, const char* name, double v) {
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + name + " " + std::to_string(v)),
            "ok\n");
    }
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::string version = "2E0";
    // Further input-register types of the family file ("number=a,b,c,d" lines), and a change
    // of the description before it is written.
    std::string familyIReg;
    std::function<void(std::string&)> editDescription;
    QPointer<QWidget> page;
    std::vector<std::string> questions;
    std::vector<std::int32_t> styles, answers;
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
