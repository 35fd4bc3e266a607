// The tank tests' fixtures: the simulated transmitter's description gains the tank registers
// (geometry, process conditions, volume method, a strapping table of four points), and the
// installation's images folder holds the drawings the page names.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLocale>

#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/pages/tank/volume.h"
#include "gdx/pages/tests/general_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_tank_test {

namespace fs = std::filesystem;
using gdx::Ctx;

// Sets how many Level and Volume registers are generated. The maximum of Vol-StrapTableLength and
// the StrapPoints line in kTankSections repeat the 4 as text, so a new value has to be entered
// there too.
inline constexpr int kStrapPoints = 4;

// Registers after the General page's, replacing its count; each of the tank's registers
// takes two addresses (DWORD, ENUM and Bitfield are 32-bit).
inline std::string TankRegisters() {
    // Numbering continues at 21 because the description's count, HReg_Num=21, is also the next
    // free entry number. These five carry their addresses themselves; the tank's registers below
    // get theirs in the loop.
    std::string r =
        "HREG_Entry21=0,HART-Tag,100,PCKSTR6,,,,,\n"
        "HREG_Entry22=0,HART-Message,110,PCKSTR24,,,,,\n"
        "HREG_Entry23=0,HART-Descriptor,130,PCKSTR12,,,,,\n"
        "HREG_Entry24=0,HART-LengthUnit,150,ENUM,45,0,255,,HART-LengthUnit\n"
        "HREG_Entry25=0,HART-Date,140,HARTDATE,,,,,\n";
    // Each text is a register line without its address, which is inserted after the first comma.
    // The order here therefore fixes the entry numbers and addresses: Vol-L1, the fourteenth,
    // becomes entry 39 at address 226.
    std::vector<std::string> tank{"Sip-TankHeight_R,DWORD,20000,0,100000,mm,",
                                  "Sip-TankShape,ENUM,0,0,5,,Sip-TankShape",
                                  "Sip-TankBottomType,ENUM,0,0,5,,Sip-TankBottomType",
                                  "Sip-BottomOffsetDist_C,DWORD,0,0,10000,mm,",
                                  "Sip-CalibrationDist,DWORD,0,0,10000,mm,",
                                  "Sip-OffsetDist_G,DWORD,0,0,10000,mm,",
                                  "Sip-TankPresentation,Bitfield,0,,,,Sip-TankPresentation",
                                  "Sip-TankEnvironment,Bitfield,0,,,,Sip-TankEnvironment",
                                  "Sip-ProductDielecRange,ENUM,0,0,3,,Sip-ProductDielecRange",
                                  "Vol-TankGeometry,ENUM,0,0,6,,Vol-TankGeometry",
                                  "Vol-StrapTableLength,DWORD,0,0,4,,",
                                  "Sip-Config,Bitfield,0,,,,Sip-Config",
                                  "Sip-PipeDiameter,DWORD,100,0,1000,mm,",
                                  "Vol-L1,DWORD,1000,0,100000,mm,",
                                  "Vol-VolumeOffs,DWORD,0,0,100000,l,",
                                  "Sip-UpperProductDC,DWORD,2,0,100,,"};
    // The four levels come first, then the four volumes, as entries 42 to 49. No other register
    // here has the maximum 1000000, and TankSession relies on that to find the points' units by
    // text.
    for (const char* kind : {"Level", "Volume"})
        for (int k = 0; k < kStrapPoints; ++k)
            tank.push_back(std::string("Vol-StrapTable.") + kind + "_" + std::to_string(k) +
                           ",DWORD,0,0,1000000," + (kind[0] == 'L' ? "mm" : "l") + ",");
    int entry = 26, address = 200;
    for (const std::string& t : tank) {
        const std::size_t comma = t.find(',');
        // The second substr starts at the comma itself, so the address needs no separator after
        // it: the first line reads "HREG_Entry26=0,Sip-TankHeight_R,200,DWORD,20000,0,100000,mm,".
        r += "HREG_Entry" + std::to_string(entry++) + "=0," + t.substr(0, comma) + "," +
             std::to_string(address) + t.substr(comma) + "\n";
        address += 2;
    }
    // After 16 single registers and 8 table points the count is 50, one above the last entry
    // number. The line is left open; the newline that begins kTankSections ends it.
    r += "HReg_Num=" + std::to_string(entry);
    return r;
}

// The section names repeat the last field of the ENUM and Bitfield registers above. A bitfield
// entry's number is a bit position, not a mask: Foam at 3 and Solid_Product at 4 together store 8
// + 16 = 24.
inline constexpr const char* kTankSections =
    "\n[HREG_ENUM:Sip-TankShape]\nENUM_Entry0=Vertical cylinder,0\nENUM_Entry1=Vertical "
    "cylinder with bottom,1\nENUM_Entry2=Horizontal cylinder,2\nENUM_Entry3=Sphere,3\n"
    "\n[HREG_ENUM:Sip-TankBottomType]\nENUM_Entry0=Flat,0\nENUM_Entry1=Flat inclined,1\n"
    "ENUM_Entry2=Dome,2\nENUM_Entry3=Cone,3\nENUM_Entry4=Inclined,4\n"
    "\n[HREG_ENUM:Sip-ProductDielecRange]\nENUM_Entry0=Unknown,0\nENUM_Entry1=Below 1.9,1\n"
    "ENUM_Entry2=1.9 to 4,2\nENUM_Entry3=Above 4,3\n"
    "\n[HREG_ENUM:Vol-TankGeometry]\nENUM_Entry0=None,0\nENUM_Entry1=Use_Strapping_Table,1\n"
    "ENUM_Entry2=Ideal_Sphere,2\nENUM_Entry3=Ideal_Vertical_Cylinder,3\n"
    "ENUM_Entry4=Ideal_Horizontal_Cylinder,4\nENUM_Entry5=Ideal_Vertical_Bullet,5\n"
    "ENUM_Entry6=Ideal_Horizontal_Bullet,6\n"
    "\n[HREG_Bitfield:Sip-TankPresentation]\nBitfield_Entry0=Show_negative_level_as_zero,0\n"
    "\n[HREG_Bitfield:Sip-TankEnvironment]\nBitfield_Entry0=Rapid_Changes,0\n"
    "Bitfield_Entry1=Turbulent_Surface,2\nBitfield_Entry2=Foam,3\nBitfield_Entry3=Solid_Product,4\n"
    "\n[HREG_Bitfield:Sip-Config]\nBitfield_Entry0=Pipe_Measurement,0\n"
    "\n[Device_Features]\nStrapPoints=4\n";

// Every drawing the tank page and its volume tab name, as small pictures.
inline void WriteImages() {
    // The target folder is derived from the settings, so InstallDirPath has to be set before this
    // is called. A failed ASSERT leaves only this function, hence the ASSERT_NO_FATAL_FAILURE
    // around the call in TankPage.
    const fs::path images = fs::path(gdx::Ctx().o_AppSettings->InstallDirPath()) / "images";
    fs::create_directories(images);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    std::vector<std::string> names{"VCM_Spherical",    "VCM_VertCylinder_YsoldeBrask",
                                   "VCM_VertCylinder", "VCM_HorizCylinder",
                                   "VCM_VertBullet",   "VCM_HorizBullet"};
    for (const char* a :
         {"Antenna-Userdefined", "Antenna-Cone", "Antenna-Pipe", "Antenna-Rod", "Antenna-Parabolic",
          "Antenna-ProcessSeal", "Antenna-PipeArrayFlanged", "Antenna-PipeArrayHatched",
          "Antenna-Rod100", "Antenna-Rod250", "Antenna-Rod_Short", "Antenna-Rod_Long"})
        for (const char* family : {"YsoldeBrask_", "Kelt_"})
            names.push_back(std::string(family) + a);
    // Names are built as family, shape, view, for example YsoldeBrask_HorizCyl_Basic. That makes
    // 11 * 2 * 2 = 44 files, beside the 24 antenna drawings and the 6 of the volume tab.
    for (const char* shape :
         {"_VertCyl-Flat_", "_VertCyl-Dome_", "_VertCyl-Cone_", "_VertCyl-Inclined_", "_HorizCyl_",
          "_Spherical_", "_Cubical-Flat_", "_Cubical-Dome_", "_Cubical-Cone_", "_Cubical-Inclined_",
          "_TankPipe_"})
        for (const char* family : {"YsoldeBrask", "Kelt"})
            for (const char* view : {"Basic", "Advanced"})
                names.push_back(std::string(family) + shape + view);
    for (const std::string& n : names)
        ASSERT_TRUE(picture.save(QString::fromStdString((images / (n + ".jpg")).string()), "JPG"))
            << n;
}

// The session without servers, its one device with the tank registers (the strapping table
// in m and m3) active; message boxes are recorded.
class TankSession : public gdx_test::Model {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        Model::SetUp();
        // The tests compare texts such as "1,234" and "12.500", so the group and decimal signs
        // must not come from the machine's own locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        // Checked before the replacement below, where a position of npos would throw instead of
        // reporting a readable failure.
        const std::string count = "HReg_Num=21";
        ASSERT_NE(text.find(count), std::string::npos);
        // The table's points in m and m3 here.
        std::string registers = gdx_tank_test::TankRegisters();
        // Turns the four level points to m and the four volume points to m3. The inner loop ends
        // because a replaced text no longer contains the one searched for; the other registers
        // keep mm and l.
        for (const auto& [from, to] :
             {std::pair{"1000000,mm,", "1000000,m,"}, std::pair{"1000000,l,", "1000000,m3,"}})
            for (std::size_t at; (at = registers.find(from)) != std::string::npos;)
                registers.replace(at, std::string(from).size(), to);
        text.replace(text.find(count), count.size(), registers + gdx_tank_test::kTankSections);
        // The stream is a temporary, closed at the end of this statement, so the whole description
        // is on disk before the device is loaded.
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary | std::ios::trunc) << text;
        ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
        MakeActive(d);
        // Answers OK at once, so no box blocks a test. The handler captures this fixture and must
        // not be called after it is gone.
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            shown.push_back({text, style});
            return gdx::kAnswerOK;
        };
    }
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        Model::TearDown();
    }
    std::shared_ptr<gdx::cls_VIDevice> d;
    std::vector<std::pair<std::string, std::int32_t>> shown;
};

// The tank page on the simulated transmitter behind loopgate.
class TankPage : public gdx_pages_test::GeneralPage {
protected:
    void SetUp() override {
        // Set before the base's SetUp. Unlike in TankSession the table's points stay in mm and l,
        // so a level entered as 2 m is stored as 2000. A test for another family assigns registers
        // again before it starts the transmitter.
        registers = TankRegisters() + kTankSections;
        GeneralPage::SetUp();
        // The upper product layer's thickness as the device measures it.
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        const std::string count = "IReg_Num=29";
        ASSERT_NE(text.find(count), std::string::npos);
        // Input registers follow the same counting: with 29 present the new one is entry 29 and
        // the count becomes 30.
        text.replace(text.find(count), count.size(),
                     "IREG_Entry29=0,Standard-UpperProductThickness,60,DWORD,mm,\nIReg_Num=30");
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary | std::ios::trunc) << text;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Ctx().o_AppSettings->InstallDirPath((hv::testing::Root() / "Install").string());
        // Display units only; the registers keep mm and l. An entry of 250 is thus 250000 mm and
        // exceeds the tank height's maximum of 100000.
        Ctx().o_AppSettings->LengthUnit(1);   // m
        Ctx().o_AppSettings->VolumeUnit(20);  // m3
        ASSERT_NO_FATAL_FAILURE(WriteImages());
    }
    void TearDown() override {
        // The pointer is already null when a test has closed or deleted the page, so it is not
        // deleted twice. The page goes before the base takes down what it works on.
        if (tank) delete tank.data();
        GeneralPage::TearDown();
    }
    void OpenTank() {
        // The page has no parent, so the fixture must delete it. Before opening a second one a
        // test has to close or delete the first, as this assignment would lose it.
        tank = new gdx::pages::frm_Tank;
        tank->Form_Load();
        tank->show();
    }
    void SetSim(const std::string& id, double v, const char* kind = "hreg") {
        // The value is in the register's own unit, and to_string sends it with six decimals,
        // dropping anything finer. A refusal marks the test as failed but leaves only this
        // function, so the test itself runs on.
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + id + " " + std::to_string(v)),
            "ok\n")
            << id;
    }
    QPointer<gdx::pages::frm_Tank> tank;
};

}  // namespace gdx_tank_test

#pragma GCC visibility pop
