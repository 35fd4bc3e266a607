// The fieldbus requests of a device without fieldbus and their argument checks, the session's
// node address change, and a device's logical name taken from its tag.
#include <QVariant>

#include "gdx/model/rename.h"
#include "gdx/model/tests/model_fixture.h"

namespace {

using namespace gdx_test;

class Fieldbus : public Model {
protected:
    void SetUp() override {
        Model::SetUp();
        Device("tank_1_level");
        Device("Other");
        ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
        ASSERT_EQ(user->DeviceCount(), 3);
        // LoadTank1 leaves d on the first entry of the list, which need not be Tank1 once three
        // devices are listed. The list counts from 1.
        for (std::int16_t k = 1; k <= 3; ++k)
            if (user->fo_GetDeviceFromList(k)->LogicalDeviceName() == "Tank1")
                d = user->fo_GetDeviceFromList(k);
        ASSERT_EQ(d->LogicalDeviceName(), "Tank1");
    }
    std::shared_ptr<gdx::cls_VIDevice> d;
};

TEST_F(Fieldbus, EveryRequestOfADeviceWithoutFieldbusIsNotSupported) {
    ASSERT_EQ(gdx::o_User().DeviceCount(), 0);  // the fixture's session is its own
    std::string tag = "T";
    std::int32_t mode = 1, address = 20;
    Variant value(LONG(5));
    // Tag, address and value are compared again afterwards: a refused request must also leave them
    // unchanged.
    const std::int32_t results[] = {d->fl_GetFFTag(tag),
                                    d->fl_SetFFTag(tag),
                                    d->fl_GetFFBlockMode(mode, "RESOURCE 1000"),
                                    d->fl_SetFFBlockMode(mode, "RESOURCE 1000"),
                                    d->fl_SetFFDeviceAddress(address),
                                    d->fl_ReadFFParameter("RESOURCE 1000.DEV_REV", value)};
    for (std::int32_t r : results) EXPECT_EQ(r, gdx::kErrFFNotSupported);
    EXPECT_EQ(tag, "T");
    EXPECT_EQ(address, 20);
    EXPECT_EQ(value.ToString(), "5");
    EXPECT_TRUE(boxes.empty());  // reported silently
}

TEST_F(Fieldbus, ArgumentsCheckedBeforeAnyRequest) {
    d->SetProtocol("ff");
    struct AddressCase {
        std::int32_t address;
        bool valid;
    };
    // Accepted are -1 and the range's ends 17 and 255; 16 and 256 lie just outside, and 0 is
    // refused although -1 is not.
    for (const AddressCase c :
         {AddressCase{-1, true}, {17, true}, {255, true}, {16, false}, {256, false}, {0, false}}) {
        std::int32_t a = c.address;
        const std::int32_t r = d->fl_SetFFDeviceAddress(a);
        // A valid address need only get past this check; the request may still fail with another
        // code, as no server was started.
        if (c.valid)
            EXPECT_NE(r, gdx::kErrFFInvalidAddress) << c.address;
        else
            EXPECT_EQ(r, gdx::kErrFFInvalidAddress) << c.address;
    }
    for (std::int32_t m : {2, -1}) EXPECT_EQ(d->fl_SetFFBlockMode(m, "resource 1000"), -108);
    for (std::int32_t m : {0, 1}) EXPECT_NE(d->fl_SetFFBlockMode(m, "resource 1000"), -108);
    std::string blanks = "   ";
    EXPECT_EQ(d->fl_SetFFTag(blanks), gdx::kErrFFZeroLengthTag);
    // Blanks go first, then the cut to 32: 43 characters become 40, then 32 letters. Cutting first
    // would count the two leading blanks and leave only 30 letters. The result is written back
    // into the caller's string.
    std::string longTag = "  " + std::string(40, 'A') + " ";
    EXPECT_NE(d->fl_SetFFTag(longTag), gdx::kErrFFZeroLengthTag);
    EXPECT_EQ(longTag, std::string(32, 'A'));

    // The first case fails on its protocol alone, as 20 is within the range; the other two have
    // the right protocol and an address just outside.
    for (const auto& [protocol, address] :
         std::vector<std::pair<std::string, std::int32_t>>{{"hart", 20}, {"FF", 16}, {"FF", 256}}) {
        std::int32_t a = address;
        EXPECT_EQ(user->fl_ChangeDeviceAddressFF(protocol, " 20.ysl ", a), -1) << protocol;
    }
    std::int32_t a = 17;
    EXPECT_NE(user->fl_ChangeDeviceAddressFF("FF", "20.ysl", a), -1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Fieldbus, NameFromTagIsUniqueAndAFileNameOfTheFolder) {
    // The active device's name counts like any other.
    user->SetActiveDevice(gdx::gfi_FindDeviceByName(*user, "Other"));
    ASSERT_GT(user->ActiveDevice(), 0);
    // An empty name means no rename. Blanks inside a tag become underscores, a leading digit gets
    // one in front, and a name already listed, compared without regard to case, gets a suffix:
    // TANK 1 LEVEL becomes TANK_1_LEVEL, meets tank_1_level and ends as TANK_1_LEVEL_0.
    const struct {
        std::string tag, name;
    } cases[] = {
        {"TANK 1 LEVEL", "TANK_1_LEVEL_0"},  // tank_1_level is listed
        {"1234", "_1234"},
        {"TANK1 ", ""},  // the name it has, in another case
        {"", ""},
        {"   ", ""},
        {"../up", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {std::string("ab\x01", 3), ""},
        {"Silo", "Silo"},
        // Packed ASCII's padding: no part of the name, and a tag never set renames nothing.
        {"SILO 2@@@@", "SILO_2"},
        {"@@@@@@@@", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gdx::fc_NameFromTag(*user, c.tag, "Tank1"), c.name) << c.tag;
    EXPECT_EQ(gdx::fc_NameFromTag(*user, "OTHER", "Tank1"), "OTHER_0");
}

TEST_F(Fieldbus, RenameLeavesAnOfflineDeviceAlone) {
    // The rename takes only an index, which is looked up in the program's session, so the
    // fixture's session is moved there first; user is null afterwards.
    gdx::SetSession(std::move(user));
    const std::int16_t index = gdx::gfi_FindDeviceByName(gdx::o_User(), "Tank1");
    // Being off line is no error here: 0 comes back with name and file unchanged.
    EXPECT_EQ(gdx::gfl_RenameDeviceToTag(index), 0);
    EXPECT_EQ(d->LogicalDeviceName(), "Tank1");
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
}

TEST_F(Fieldbus, TagChangeAndRevisionsOfADeviceWithoutFieldbus) {
    gdx::BoundRegister reg(gdx::RegisterDefinition{});
    // Old text and a set failure flag, so that the read has to clear both.
    reg.SetDeviceValue("old");
    reg.SetFailed(true);
    gdx::gs_ReadFFDDVersion(reg, *d);  // off line
    EXPECT_EQ(reg.DeviceValue().toString(), "");
    EXPECT_TRUE(reg.DataNotAvailable());
    EXPECT_FALSE(reg.Failed());

    // Only the state changes; no server is running, so the read now fails and the register reports
    // a failure where it reported missing data.
    d->SetDeviceState(true);
    gdx::gs_ReadFFDDVersion(reg, *d);
    EXPECT_EQ(reg.DeviceValue().toString(), "");
    EXPECT_FALSE(reg.DataNotAvailable());
    EXPECT_TRUE(reg.Failed());

    int asked = 0;
    Ctx().Shell.MsgBox = [&](const std::string&, std::int32_t, const std::string&) {
        ++asked;
        return 6;
    };
    bool success = true;
    EXPECT_EQ(gdx::gfl_ChangeFFTag("NEWTAG", success, &reg, *d), gdx::kErrFFNotSupported);
    EXPECT_FALSE(success);
    EXPECT_EQ(asked, 0);          // nothing is asked when the block mode cannot be read
    EXPECT_EQ(boxes.size(), 1u);  // that failure is shown
}

// The transmitter's tag as a number register of the test's description: a tag of digits.
TEST_F(ModelEndToEnd, ConnectedDeviceTakesItsTagAsName) {
    {
        std::string text = ReadAll(ini / "ysl2A0.ini");
        // Must match byte for byte, line end included; the new entry goes right behind it and so
        // stays in the same section.
        const std::string entry = "HREG_Entry3=0,Gauge-Damping,5,WORD,10,0,600,s,\r\n";
        const size_t at = text.find(entry);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + entry.size(), "HREG_Entry99=0,HART-Tag,12,WORD,0,0,65535,,\r\n");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Start passes it to the simulator and the device model.
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    // A tag starting with a digit, hence the underscore in the name expected below.
    sim->Command("set hreg 12 1234");
    d->SetDeviceVersion("2B0");
    std::vector<std::string> relabelled;
    Ctx().Shell.RefreshDeviceTree = [&](std::int32_t action, const std::string& text,
                                        const std::string&, bool, std::int32_t) {
        if (action == 5) relabelled.push_back(text);
    };
    gdx::SetSession(std::move(user));
    EXPECT_EQ(gdx::gfl_RenameDeviceToTag(1), 0);
    EXPECT_EQ(d->LogicalDeviceName(), "_1234");
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "_1234.cfg"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    // The tree is told once, and by the old name, although the device already carries the new one.
    EXPECT_EQ(relabelled, std::vector<std::string>{"Tank1"});
    ASSERT_FALSE(info.empty());
}

}  // namespace
