// The pages of the demonstration's transmitter (YSL 2A0) with the description the suite ships:
// they open without an error box, the tank page finds its strapping-table size, and the
// device display shows the simulator's level. With HV_PAGE_GRABS set to a folder the pages are
// grabbed there as PNG files, to be looked at.
#include <QPixmap>

#include <cmath>
#include <cstdlib>

#include "gdx/pages/tank/strappingtable.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace {

class DemoPages : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        gdx_test::MakeApplication();
        ModelEndToEnd::SetUp();
        std::filesystem::copy_file(hv::testing::BuildDir() / "shared" / "ysl2A0.ini",
                                   ini / "ysl2A0.ini",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        window.reset();
        ModelEndToEnd::TearDown();
    }
    void StartActive() {
        ASSERT_NO_FATAL_FAILURE(Start());
        MakeActive(d);
        window = std::make_unique<gdx::Mdi_GDX>();
        window->gs_CustomizeDeviceStateOptions();
        // The pictures lie beside the built programs.
        gdx_test::Ctx().o_AppSettings->InstallDirPath((hv::testing::BuildDir() / "bin").string());
    }
    // When asked to: lets the page read the device for a while, then grabs it.
    static void Grab(QWidget* page, const char* name) {
        const char* folder = std::getenv("HV_PAGE_GRABS");
        if (!folder) return;
        hv::forms::SleepDoEvents(std::chrono::seconds(4), nullptr);
        page->grab().save(QString("%1/%2.png").arg(folder, name));
    }
    std::string Boxes() const {
        std::string all;
        for (const auto& b : boxes) all += b + "\n";
        return all;
    }
    std::unique_ptr<gdx::Mdi_GDX> window;
};

TEST_F(DemoPages, GeneralTankAndAdvancedOpenWithoutAnErrorBox) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->MenuCommand("Mnu_General");
    ASSERT_TRUE(window->GeneralPage());
    Grab(window->GeneralPage(), "General");
    window->MenuCommand("Mnu_Tank");
    ASSERT_TRUE(window->TankPage());
    // The strapping table takes its size from the description's feature.
    auto* table = window->TankPage()->findChild<gdx::pages::grd_ctlStrapTable*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->TableLengthMax(), 20);
    Grab(window->TankPage(), "Tank");
    window->MenuCommand("Mnu_Advanced");
    ASSERT_TRUE(window->AdvancedPage());
    Grab(window->AdvancedPage(), "Advanced");
    EXPECT_EQ(Boxes(), "");
}

TEST_F(DemoPages, TheDeviceDisplaysLevelIsTheSimulatorsLevel) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("ramp 6.25 6.25 60");
    window->MenuCommand("Mnu_TankDisplay");
    QWidget* display = window->TankDisplay();
    ASSERT_TRUE(display);
    QObject* level = display->findChild<QObject*>("ctx_txtLevel");
    ASSERT_TRUE(level);
    const std::string simulated = sim->Command("value ireg Standard-Level");
    ASSERT_EQ(simulated.rfind("ok ", 0), 0u) << simulated;
    const double want = std::stod(simulated.substr(3));
    EXPECT_NEAR(want, 6.25, 1e-6);
    hv::forms::WaitFor(
        [&] { return std::fabs(level->property("DeviceValue").toDouble() - want) < 1e-3; },
        std::chrono::seconds(60), nullptr);
    EXPECT_NEAR(level->property("DeviceValue").toDouble(), want, 1e-3);
    Grab(display, "DeviceDisplay");
    EXPECT_EQ(Boxes(), "");
}

}  // namespace
