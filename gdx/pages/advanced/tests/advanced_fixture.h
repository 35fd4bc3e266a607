// The advanced echo page's fixture: the General page's transmitter (loopgate with the simulated
// HART transmitter), its description extended by the echo registers, as a YSL of version 2B8.
#pragma once

#include <QCheckBox>

#include "controls/widgetpack/checkbox.h"
#include "gdx/pages/advanced/advanced.h"
#include "gdx/pages/tests/general_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_advanced_test {

using gdx::pages::Frm_Advanced;

// Holding registers from 2000, input registers from 1200, all of two registers (loopgate
// reads registers it has no type for as 32-bit integers); bit numbers as the sections say.
inline constexpr const char* kEchoHoldingRegisters =
    "HREG_Entry26=0,Sip-AutoConfMeasFunc,2000,Bitfield,0,,,,Sip-AutoConfMeasFunc\n"
    "HREG_Entry27=0,Sip-TankPresentation,2002,Bitfield,0,,,,Sip-TankPresentation\n"
    "HREG_Entry28=0,Sip-Config,2004,Bitfield,0,,,,Sip-Config\n"
    "HREG_Entry29=0,Echo-EmptyTankDetectArea,2010,DWORD,0,0,1000,,\n"
    "HREG_Entry30=0,Echo-EE_MinAmpl,2012,DWORD,0,0,1000,,\n"
    "HREG_Entry31=0,Echo-EE_MinPos,2014,DWORD,0,0,1000,,\n"
    "HREG_Entry32=0,Echo-EE_MaxPos,2016,DWORD,0,0,1000,,\n"
    "HREG_Entry33=0,Echo-FullTankDetectArea,2018,DWORD,0,0,1000,,\n"
    "HREG_Entry34=0,Sip-HoldOffDist,2020,DWORD,0,0,1000,,\n"
    "HREG_Entry35=0,Echo-DoubleBounceOffset,2022,DWORD,0,-100,1000,,\n"
    "HREG_Entry36=0,Echo-BottomProductDC,2024,DWORD,1,1,1000,,\n"
    "HREG_Entry37=0,Echo-MaxProjDist,2026,DWORD,0,0,1000,,\n"
    "HREG_Entry38=0,Echo-MinProjAmpl,2028,DWORD,0,0,1000,,\n"
    "HREG_Entry39=0,Echo-UpperProductDC,2030,DWORD,1,1,1000,,\n"
    "HREG_Entry40=0,Sip-CFARThreshold,2032,DWORD,0,0,1000,,\n"
    "HREG_Entry41=0,Sip-FFT_WindowFunc,2034,ENUM,0,0,2,,Sip-FFT_WindowFunc\n"
    "HREG_Entry42=0,Echo-FFT_MatchThreshold,2036,DWORD,0,0,1000,,\n"
    "HREG_Entry43=0,Echo-MedFilterSize,2038,DWORD,3,1,99,,\n"
    "HREG_Entry44=0,Echo-MinUpdateRel,2040,DWORD,0,0,1000,,\n"
    "HREG_Entry45=0,Echo-MULT_MatchThreshold,2042,DWORD,0,0,1000,,\n"
    "HREG_Entry46=0,Sip-EchoTimeOut,2044,DWORD,0,0,1000,,\n"
    "HREG_Entry47=0,Echo-CloseDist,2046,DWORD,0,0,1000,,\n"
    "HREG_Entry48=0,Echo-SearchSpeed,2048,DWORD,0,0,1000,,\n"
    "HREG_Entry49=0,Sip-DistFiltFactor,2050,DWORD,0,0,1000,,\n"
    "HReg_Num=50";
inline constexpr const char* kEchoInputRegisters =
    "IREG_Entry29=0,SysInfo-UsedTankPresentation,1200,Bitfield,,SysInfo-UsedTankPresentation\n"
    "IREG_Entry30=0,SysInfo-UsedEmptyTankDetectionArea,1202,DWORD,,\n"
    "IREG_Entry31=0,SysInfo-UsedExtraEchoMinUllage,1204,DWORD,,\n"
    "IREG_Entry32=0,SysInfo-UsedExtraEchoMaxUllage,1206,DWORD,,\n"
    "IREG_Entry33=0,SysInfo-UsedExtraEchoMinAmpl,1208,DWORD,,\n"
    "IREG_Entry34=0,SysInfo-UsedFFT_MatchThresh,1210,DWORD,,\n"
    "IREG_Entry35=0,SysInfo-UsedMedFilterSize,1212,DWORD,,\n"
    "IREG_Entry36=0,SysInfo-UsedMinUpdateRel,1214,DWORD,,\n"
    "IREG_Entry37=0,SysInfo-UsedMULT_MatchThresh,1216,DWORD,,\n"
    "IREG_Entry38=0,SysInfo-UsedFFTWindowFunc,1218,ENUM,,SysInfo-UsedFFTWindowFunc\n"
    "IREG_Entry39=0,SysInfo-UsedCFARThreshold,1220,DWORD,,\n"
    "IREG_Entry40=0,SysInfo-UsedEchoTimeout,1222,DWORD,,\n"
    "IREG_Entry41=0,SysInfo-UsedCloseDist,1224,DWORD,,\n"
    "IREG_Entry42=0,SysInfo-UsedSlowSearchSpeed,1226,DWORD,,\n"
    "IREG_Entry43=0,SysInfo-UsedDistFilterFactor,1228,DWORD,,\n"
    "IReg_Num=44";
inline constexpr const char* kTankPresentationBits =
    "Bottom_echo_always_visible_if_tank_is_empty,0\n"
    "Bitfield_Entry1=Use_Extra_echo_detection,1\n"
    "Bitfield_Entry2=Dont_set_invalid_level_when_empty,2\n"
    "Bitfield_Entry3=Level_above_min_distance_possible,3\n"
    "Bitfield_Entry4=Dont_set_invalid_level_when_full,4\n"
    "Bitfield_Entry5=Tank_contains_double_bounces,5\n"
    "Bitfield_Entry6=Bottom_Projection,6\n"
    "Bitfield_Entry7=Double_Surface,7\n"
    "Bitfield_Entry8=Select_Lower_Surface,8\n"
    "Bitfield_Entry9=Slow_Search,9\n"
    "Bitfield_Entry10=Always_Track_First_Echo,10\n"
    "Bitfield_Entry11=Use_jump_filter,11\n"
    "Bitfield_Entry12=Use_LS_Filter,12\n"
    "Bitfield_Entry13=Use_Adaptive_filter,13\n"
    "Bitfield_Entry14=Calculate_Signal_Quality_Metrics,14\n";

class AdvancedPage : public gdx_pages_test::GeneralPage {
protected:
    void SetUp() override {
        GeneralPage::SetUp();
        version = "2B8";
        registers = std::string(gdx_pages_test::kRegisters);
        registers.replace(registers.find("HReg_Num=26"), 11, kEchoHoldingRegisters);
        // The input registers and the entry sections go into the description the transmitter
        // is made from.
        const auto base = ini / "ysl2A0.ini";
        std::string text = gdx_test::ReadAll(base);
        text.replace(text.find("IReg_Num=29"), 11, kEchoInputRegisters);
        text +=
            "\n[HREG_Bitfield:Sip-AutoConfMeasFunc]\n"
            "Bitfield_Entry0=Empty_Tank_Handling,0\nBitfield_Entry1=Extra_Echo_Detection,1\n"
            "Bitfield_Entry2=Surface_Echo_Tracking,2\n"
            "Bitfield_Entry3=Advanced_Echo_Tracking,3\nBitfield_Entry4=Distance_Filtering,4\n"
            "\n[HREG_Bitfield:Sip-TankPresentation]\nBitfield_Entry0=";
        text += kTankPresentationBits;
        text += "\n[IREG_Bitfield:SysInfo-UsedTankPresentation]\nBitfield_Entry0=";
        text += kTankPresentationBits;
        text +=
            "\n[HREG_Bitfield:Sip-Config]\nBitfield_Entry0=Activate_JUMP_Filter,0\n"
            "Bitfield_Entry1=Pipe_Measurement,1\n"
            "\n[HREG_ENUM:Sip-FFT_WindowFunc]\nENUM_Entry0=Hann,0\nENUM_Entry1=Hamming,1\n"
            "ENUM_Entry2=Flat,2\n"
            "\n[IREG_ENUM:SysInfo-UsedFFTWindowFunc]\nENUM_Entry0=Hann,0\n"
            "ENUM_Entry1=Hamming,1\nENUM_Entry2=Flat,2\n"
            "\n[Device_Capabilities]\nRestart,7,dword,0,dword,5,dword=1\n"
            "SetLevel=1,20,dword,1.5,Float,0x10,DWORDX\n";
        std::ofstream(base, std::ios::binary) << text;
    }
    void TearDown() override {
        if (adv) delete adv.data();
        GeneralPage::TearDown();
    }
    // The transmitter with an odd median filter size, which the page would correct.
    void Start(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartTransmitter(online));
        SetValue("hreg", "Echo-MedFilterSize", 3);
    }
    void OpenAdvanced() {
        adv = new Frm_Advanced;
        adv->Form_Load();
        adv->show();
    }
    QWidget* W(const char* name) const { return adv->W(name); }
    QVariant P(const char* name, const char* property) const {
        return adv->W(name)->property(property);
    }
    // A user's click on a bound check box.
    void Click(const char* name) { W(name)->findChild<QCheckBox*>()->click(); }
    std::string Value(const char* kind, const char* id) {
        return sim->Command(std::string("value ") + kind + " " + id);
    }
    void SetValue(const char* kind, const char* id, double v) {
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + id + " " + std::to_string(v)),
            "ok\n");
    }
    // Waits for the shown tab's group to deliver after `prepare` changed the device.
    bool Delivered(int tab) {
        return Until([&] { return adv->Group(tab).DataReceived; });
    }
    QPointer<Frm_Advanced> adv;
};

}  // namespace gdx_advanced_test

#pragma GCC visibility pop
