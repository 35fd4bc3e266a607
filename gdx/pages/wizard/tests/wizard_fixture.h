// The wizard's fixture: the General page's simulated HART transmitter behind loopgate, whose
// description gains the registers of the wizard's tank, volume and output frames, and an
// installation folder with the pictures that the frames load.
#pragma once

#include <QPointer>

#include "gdx/core/settings.h"
#include "gdx/pages/tests/general_fixture.h"
#include "gdx/pages/wizard/wizard.h"

#pragma GCC visibility push(hidden)

namespace gdx_wizard_test {

using gdx::Ctx;
using gdx::pages::frm_Wizard;
namespace fs = std::filesystem;

// Holding registers from 200 on (even numbers: the driver reads 32 bits), after the General page's,
// with their entry tables.
inline std::string WizardRegisters() {
    std::string r = gdx_pages_test::kRegisters;
    r.erase(r.find("HReg_Num=26"));
    r += "HREG_Entry26=0,Sip-AntennaType,200,ENUM,0,0,40,,Sip-AntennaType\n"
         "HREG_Entry27=0,Sip-PipeDiameter,202,WORD,100,0,1000,mm,\n"
         "HREG_Entry28=0,Sip-HoldOffDist,204,WORD,300,0,5000,mm,\n"
         "HREG_Entry29=0,Sip-TankShape,206,ENUM,0,0,4,,Sip-TankShape\n"
         "HREG_Entry30=0,Sip-TankBottomType,208,ENUM,0,0,4,,Sip-TankBottomType\n"
         "HREG_Entry31=0,Sip-TankHeight_R,210,WORD,10000,0,30000,mm,\n"
         "HREG_Entry32=0,Sip-TankEnvironment,212,Bitfield,0,,,,Sip-TankEnvironment\n"
         "HREG_Entry33=0,Vol-L1,214,WORD,0,0,30000,mm,\n"
         "HREG_Entry34=0,Aout-VarNumberChannel0,216,ENUM,0,0,12,,Aout-VarNumberChannel0\n"
         "HREG_Entry35=0,Aout-Level_HiRange,218,WORD,20000,0,30000,mm,\n"
         "HREG_Entry36=0,Aout-Level_LoRange,220,WORD,0,0,30000,mm,\n"
         "HREG_Entry37=0,Vol-TankGeometry,222,ENUM,0,0,6,,Vol-TankGeometry\n"
         "HREG_Entry38=0,HART-VelocityUnit,224,ENUM,21,0,255,,HART-VelocityUnit\n"
         "HReg_Num=39\n"
         "\n[HREG_ENUM:Sip-AntennaType]\nENUM_Entry0=User,0\nENUM_Entry1=Cone,2\n"
         "ENUM_Entry2=Pipe,13\nENUM_Entry3=Rod,15\n"
         "\n[HREG_ENUM:Sip-TankShape]\nENUM_Entry0=Flat,0\nENUM_Entry1=Vertical,1\n"
         "ENUM_Entry2=Horizontal,2\nENUM_Entry3=Sphere,3\nENUM_Entry4=Cubical,4\n"
         "\n[HREG_ENUM:Sip-TankBottomType]\nENUM_Entry0=Flat,0\nENUM_Entry1=Flat2,1\n"
         "ENUM_Entry2=Dome,2\nENUM_Entry3=Cone,3\nENUM_Entry4=Inclined,4\n"
         "\n[HREG_Bitfield:Sip-TankEnvironment]\nBitfield_Entry0=Foam,0\n"
         "Bitfield_Entry1=Rapid_Changes,1\nBitfield_Entry2=Turbulent_Surface,2\n"
         "Bitfield_Entry3=Solid_Product,3\n"
         "\n[HREG_ENUM:Vol-TankGeometry]\nENUM_Entry0=None,0\nENUM_Entry1=Use_Strapping_Table,1\n"
         "ENUM_Entry2=Ideal_Sphere,2\nENUM_Entry3=Ideal_Vertical_Cylinder,3\n"
         "ENUM_Entry4=Ideal_Horizontal_Cylinder,4\nENUM_Entry5=Ideal_Vertical_Bullet,5\n"
         "ENUM_Entry6=Ideal_Horizontal_Bullet,6\n"
         "\n[HREG_ENUM:HART-VelocityUnit]\nENUM_Entry0=feet_per_second,20\n"
         "ENUM_Entry1=meters_per_second,21\n"
         "\n[HREG_ENUM:Aout-VarNumberChannel0]\nENUM_Entry0=Level,0\nENUM_Entry1=Ullage,1\n";
    return r;
}

class Wizard : public gdx_pages_test::GeneralPage {
protected:
    void SetUp() override {
        GeneralPage::SetUp();
        registers = WizardRegisters();
        const fs::path install = hv::testing::Root() / "Install";
        fs::create_directories(install / "images");
        // The shipped drawings: the loader takes only pictures.
        const fs::path shipped = hv::testing::BuildDir() / "bin" / "images";
        for (const std::string& name : Pictures())
            fs::copy_file(shipped / name, install / "images" / name,
                          fs::copy_options::overwrite_existing);
        Ctx().o_AppSettings->InstallDirPath(install.string());
    }
    void TearDown() override {
        if (wizard) delete wizard.data();
        GeneralPage::TearDown();
    }
    void OpenWizard() {
        wizard = new frm_Wizard;
        wizard->Form_Load();
        wizard->show();
    }
    // Presses Next until the frame shows. On line each frame's values are in first, as a user
    // waits for them: the tag frame refuses Next while its date is still unread.
    bool WalkTo(int frame) {
        for (int guard = 0; guard < 20 && wizard->CurrentFrame() != frame; ++guard) {
            const auto shown = std::size_t(wizard->CurrentFrame());
            if (d->DeviceState() && !Until([&] { return wizard->ba_FrameDataArrived[shown]; }))
                return false;
            wizard->cmd_Next_Click();
        }
        return wizard->CurrentFrame() == frame;
    }
    // The frames shown by pressing Next from the first to the finish frame.
    std::vector<int> Walk() {
        std::vector<int> seen{wizard->CurrentFrame()};
        for (int guard = 0; guard < 20 && !wizard->cmd_Finish->isVisibleTo(wizard); ++guard) {
            wizard->cmd_Next_Click();
            if (wizard->CurrentFrame() != seen.back()) seen.push_back(wizard->CurrentFrame());
        }
        return seen;
    }
    // Whether a box began with the key's text (a frame check adds the entries it names).
    bool Asked(const std::string& key) const {
        const std::string text = gdx::AppText(key);
        return std::any_of(questions.begin(), questions.end(),
                           [&](const std::string& q) { return q.rfind(text, 0) == 0; });
    }
    static std::vector<std::string> Pictures() {
        std::vector<std::string> p;
        for (const char* family : {"YsoldeBrask", "Kelt"}) {
            for (const char* shape :
                 {"_VertCyl-Flat_", "_VertCyl-Dome_", "_VertCyl-Cone_", "_VertCyl-Inclined_",
                  "_HorizCyl_", "_Spherical_", "_Cubical-Flat_", "_Cubical-Dome_", "_Cubical-Cone_",
                  "_Cubical-Inclined_", "_TankPipe_"})
                p.push_back(std::string(family) + shape + "Basic.jpg");
        }
        for (const char* a : {"Userdefined", "Cone", "Pipe", "Rod", "Parabolic", "ProcessSeal",
                              "PipeArrayFlanged", "PipeArrayHatched", "Rod100", "Rod250"})
            p.push_back(std::string("YsoldeBrask_Antenna-") + a + ".jpg");
        for (const char* m : {"LiquidLevel", "SolidLevel", "Submerged", "LevelInterface"})
            p.push_back(std::string("Vorn_MeasMode_") + m + ".jpg");
        for (const char* m : {"Direct", "Bridle", "Nozzle"})
            p.push_back(std::string("Vorn_Cubical-Flat-") + m + "_Basic.jpg");
        for (const char* v : {"VCM_Spherical", "VCM_VertCylinder_YsoldeBrask", "VCM_VertCylinder",
                              "VCM_HorizCylinder", "VCM_VertBullet", "VCM_HorizBullet"})
            p.push_back(std::string(v) + ".jpg");
        return p;
    }
    QPointer<frm_Wizard> wizard;
};

}  // namespace gdx_wizard_test

#pragma GCC visibility pop
