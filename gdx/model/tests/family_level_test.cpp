// Each family's shipped description over loopgate and the simulated transmitter: the level the
// device model reads is the simulator's, in the description's unit.
#include <cmath>

#include "gdx/model/tests/model_fixture.h"

namespace gdx_test {
namespace {

struct FamilyCase {
    const char* type;
    const char* version;
};

class FamilyLevel : public ModelEndToEnd, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FamilyLevel, TheDeviceModelReadsTheSimulatorsLevel) {
    const FamilyCase c = GetParam();
    const std::string file = std::string(c.type) + c.version + ".ini";
    // Copied before the simulator starts, because its command line names this copy; for the first
    // case that is ysl2B8.ini in the fixture's description folder.
    fs::copy_file(hv::testing::BuildDir() / "shared" / file, ini / file,
                  fs::copy_options::overwrite_existing);
    sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
        "hartsim", std::vector<std::string>{
                       "--device", std::string("type=") + c.type + ",ini=" + (ini / file).string(),
                       "--no-hartip"});
    ASSERT_FALSE(sim->Pty().empty());
    // Searching backwards from position 0 can match only at the start, so a reply beginning with
    // ok passes, whatever follows it.
    ASSERT_EQ(sim->Command("ramp 7.5 7.5 60").rfind("ok", 0), 0u);
    Device("Tank1");
    // Writes Tank1.cfg again with this case's type and version, then moves user into the program's
    // session; from here on the device is reached through d.
    ASSERT_NO_FATAL_FAILURE(ConnectActive(c.type, c.version, true));
    const std::string simulated = sim->Command("value ireg Standard-Level");
    ASSERT_EQ(simulated.rfind("ok ", 0), 0u) << simulated;
    hv::Variant value;
    ASSERT_EQ(d->fl_GetSingleRegValue("Standard-Level", 1, value), 0);
    // The reply is ok, a blank and the number, so substr(3) leaves the number.
    EXPECT_NEAR(value.ToDouble(), std::stod(simulated.substr(3)), 1e-3) << file;
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyLevel,
                         ::testing::Values(FamilyCase{"ysl", "2B8"}, FamilyCase{"klt", "2D0"},
                                           FamilyCase{"vrn", "2L0"}),
                         [](const auto& info) {
                             return std::string(info.param.type) + info.param.version;
                         });

}  // namespace
}  // namespace gdx_test
