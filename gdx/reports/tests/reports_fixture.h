// The reports' tests: the simulated HART transmitter whose description gains the diagnostic
// status registers (bit fields and their detail registers), connected as the session's active
// device in offscreen windows.
#pragma once

#include <QApplication>
#include <QStringList>

#include <string>

#include "gdx/model/tests/model_fixture.h"
#include "gdx/shell/tests/shell_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

class ReportsTransmitter : public ModelEndToEnd {
protected:
    void SetUp() override {
        MakeApplication();
        ModelEndToEnd::SetUp();
        std::string text = ReadAll(ini / "ysl2A0.ini");
        const std::string count = "IReg_Num=29";
        ASSERT_NE(text.find(count), std::string::npos);
        // The status words (bit fields take two registers, low word first), one detail register
        // of Status-DeviceError, a measurement status that is no bit field and the two analog
        // output statuses; the registers of the status words are listed beside each test.
        text.replace(text.find(count), count.size(),
                     "IREG_Entry29=0,Status-DeviceStatus,60,Bitfield,,Status-DeviceStatus\n"
                     "IREG_Entry30=0,Status-DeviceError,62,Bitfield,,Status-DeviceError\n"
                     "IREG_Entry31=0,Status-DeviceWarning,64,Bitfield,,Status-DeviceWarning\n"
                     "IREG_Entry32=0,DevError-Sensor_Fault,66,Bitfield,,DevError-Sensor_Fault\n"
                     "IREG_Entry33=0,Standard-MeasStatus,68,SBT,,Standard-MeasStatus\n"
                     "IREG_Entry34=0,AOutInfo-StatusAout0,72,SBT,,AOutInfo-StatusAout0\n"
                     "IREG_Entry35=0,AOutInfo-StatusAout1,74,SBT,,AOutInfo-StatusAout1\n"
                     "IReg_Num=36");
        text +=
            "\n[IREG_Bitfield:Status-DeviceStatus]\nBitfield_Entry0=Write_Protected,0\n"
            "Bitfield_Entry1=Reserved,1\nBitfield_Entry2=Simulation_Active,2\n"
            "\n[IREG_Bitfield:Status-DeviceError]\nBitfield_Entry0=Sensor_Fault,0\n"
            "Bitfield_Entry1=Echo_Lost,1\nBitfield_Entry2=RESERVED,2\n"
            "\n[IREG_Bitfield:Status-DeviceWarning]\nBitfield_Entry0=Supply_Low,0\n"
            "\n[IREG_Bitfield:DevError-Sensor_Fault]\nBitfield_Entry0=Antenna_Dirty,0\n"
            "Bitfield_Entry1=Cable_Broken,1\n"
            "\n[IREG_SBT:Standard-MeasStatus]\nSBT_Entry0=Tracking,0\n"
            "\n[IREG_SBT:AOutInfo-StatusAout0]\nSBT_Entry0=Output_Saturated,0\n"
            "\n[IREG_SBT:AOutInfo-StatusAout1]\nSBT_Entry0=Output_Fixed,0\n";
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
    }
    void TearDown() override {
        window.reset();
        ModelEndToEnd::TearDown();
    }
    // The connected transmitter as the session's active device.
    void StartActive() {
        Start();
        MakeActive(d);
    }
    std::unique_ptr<gdx::Mdi_GDX> window;
};

}  // namespace gdx_test

#pragma GCC visibility pop
