// The output page's fixture: the General page's transmitter (loopgate with the simulated HART
// transmitter) whose description gains the registers of the outputs, the temperature sensors
// and the output commands.
#pragma once

#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/output/calibrateaout.h"
#include "gdx/pages/output/factorysettings.h"
#include "gdx/pages/output/looptest.h"
#include "gdx/pages/output/output.h"
#include "gdx/pages/output/uploadcry.h"
#include "gdx/pages/tests/general_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_output_test {

// The loopgate's HART registers sit at even numbers; 32-bit ones take two, and the float
// currents sit where the YSL driver's family file has floats.
inline constexpr const char* kHolding =
    "HREG_Entry21=0,Aout-VarNumberChannel0,200,ENUM,0,0,12,,Aout-VarNumberChannel0\n"
    "HREG_Entry22=0,Aout-Level_HiRange,202,INT,20000,0,30000,mm,\n"
    "HREG_Entry23=0,Aout-Level_LoRange,204,INT,0,0,30000,mm,\n"
    "HREG_Entry24=0,Aout-Amplitude_HiRange,206,INT,2000,0,5000,mV,\n"
    "HREG_Entry25=0,Aout-Amplitude_LoRange,208,INT,0,0,5000,mV,\n"
    "HREG_Entry26=0,Aout-AlarmModeChannel0,210,ENUM,0,0,3,,Aout-AlarmModeChannel0\n"
    "HREG_Entry27=0,Aout-AlarmConfig_CH0,212,Bitfield,0,,,,Aout-AlarmConfig_CH0\n"
    "HREG_Entry28=0,Temperature-NumSensors,214,WORD,3,0,6,,\n"
    "HREG_Entry29=0,Aout-VarNumberChannel1,216,ENUM,0,0,12,,Aout-VarNumberChannel0\n"
    "HREG_Entry30=0,FD-FactoryDefaultSettings,218,Bitfield,0,,,,FD-FactoryDefaultSettings\n"
    "HReg_Num=31\n"
    "\n[HREG_ENUM:Aout-VarNumberChannel0]\nENUM_Entry0=Level,0\nENUM_Entry1=Ullage,1\n"
    "ENUM_Entry2=Amplitude,3\n"
    "\n[HREG_ENUM:Aout-AlarmModeChannel0]\nENUM_Entry0=High,0\nENUM_Entry1=Low,1\n"
    "ENUM_Entry2=Freeze,2\n"
    "\n[HREG_Bitfield:Aout-AlarmConfig_CH0]\nBitfield_Entry0=Reserved,0\n"
    "Bitfield_Entry1=Disable_Limit_Alarm,1\n"
    "\n[HREG_Bitfield:FD-FactoryDefaultSettings]\nBitfield_Entry0=Level,0\n"
    "Bitfield_Entry1=Display,3\n"
    "\n[Device_Capabilities]\nEnterConstantCurrentMode_2=1,4101,DWORD,x,DWORD,y,DWORD\n"
    "ExitConstantCurrentMode=1,4102,DWORD,x,DWORD,y,DWORD\n"
    "CalibrateZero_2=1,4103,DWORD,x,DWORD,y,DWORD\nCalibrateGain_2=1,4104,DWORD,x,DWORD,y,DWORD\n"
    "ResetToFactorySettings=1,4105,DWORD,x,DWORD,y,DWORD\n";
inline constexpr const char* kInput =
    "IREG_Entry29=0,AOutInfo-Current,1402,FLOAT,mA,\n"
    "IREG_Entry30=0,AOutInfo-StatusAout0,302,SBT,,AOutInfo-StatusAout0\n"
    "IREG_Entry31=0,AOutInfo-CurrentAout1,1404,FLOAT,mA,\n"
    "IReg_Num=32\n\n[IREG_SBT:AOutInfo-StatusAout0]\nSBT_Entry0=Saturated,0\n";

class OutputPage : public gdx_pages_test::GeneralPage {
protected:
    void TearDown() override {
        if (out) delete out.data();
        if (auto* test = gdx::pages::frm_LoopTest::Open()) delete test;
        GeneralPage::TearDown();
    }
    // The YSL transmitter of version 2B0 with the output registers, connected and active.
    void StartOutputs(bool online = true) {
        registers = kHolding;
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        const std::string count = "IReg_Num=29";
        ASSERT_NE(text.find(count), std::string::npos);
        text.replace(text.find(count), count.size(), kInput);
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
        ASSERT_NO_FATAL_FAILURE(StartTransmitter(online));
        sim->Command("setvalue ireg AOutInfo-Current 12.5");
    }
    void OpenOutput() {
        out = new gdx::pages::frm_Output;
        out->Form_Load();
        out->show();
    }
    QPointer<gdx::pages::frm_Output> out;
};

}  // namespace gdx_output_test

#pragma GCC visibility pop
