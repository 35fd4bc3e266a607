// loopgate's application object: channel names, server settings, and the program's
// registration and start by hand.
#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "servers/common/registry_helper.h"
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

// Exercises the application object inside the staged fixture, then the built program as a separate
// process. The fixture tests call name lookup and settings reading directly on the application;
// the program test stages its own root and judges each run by its exit code and by the registry
// keys and log file it leaves.
class LoopgateAppTest : public ChannelTest {};

TEST_F(LoopgateAppTest, ChannelNamesSelectSlots) {
    // Names count from 1 and slots from 0, so slot 6 is the one that "7" must find.
    CHartChannel* seventh = MakeChannel(6, [](CHartChannel&) {});
    struct Case {
        const char16_t* name;
        BOOL cut;
        LONG index;
    };
    // With cut set, a full item name such as LOOPGATE7.0.vrn.inp.1 is accepted for its first part.
    // Without it, LOOPGATE7.0 is refused, yet a bare number may still be followed by a dot:
    // 7.0.vrn.inp.1 gives 6.
    const Case cases[] = {
        {u"lpgate7", FALSE, 6},
        {u"LOOPGATE7.0.vrn.inp.1", TRUE, 6},
        {u"7", FALSE, 6},
        {u"Loopgate7", TRUE, 6},
        {u"0", FALSE, -1},
        {u"33", FALSE, -1},
        {u"-1", FALSE, -1},
        {u"LPGATE33", FALSE, -1},
        {u"...", TRUE, -1},
        {u"", FALSE, -1},
        {u"LOOPGATE7.0", FALSE, -1},
        {u"GATE7", FALSE, -1},
        {u"7.0.vrn.inp.1", FALSE, 6},
        {u"33.0.vrn", FALSE, -1},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so a lookup that left the index unwritten would fail the
        // comparison.
        LONG index = 99;
        CChannel* ch =
            app_->GetChannelByName(reinterpret_cast<const WCHAR*>(c.name), &index, c.cut);
        const std::string name = hv::FromUtf16(std::u16string_view(c.name));
        EXPECT_EQ(index, c.index) << name;
        EXPECT_EQ(ch, c.index == 6 ? static_cast<CChannel*>(seventh) : nullptr) << name;
    }
}

TEST_F(LoopgateAppTest, SyncWriteTimeoutDefaultsToTenSeconds) {
    const std::string ini = (hv::testing::Root() / "loopgate.ini").string();
    app_->ReadServerSettings(ini.c_str());
    EXPECT_EQ(app_->GetSyncWriteTimeout(), 10000u);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // settings are read again.
    std::ofstream(ini) << "[SYNC_WRITE]\nTimeOut=5000\n[ALARM_LIMIT]\nOldCmd9Value=300\n";
    app_->ReadServerSettings(ini.c_str());
    EXPECT_EQ(app_->GetSyncWriteTimeout(), 5000u);
    EXPECT_EQ(app_->GetHartSettings().nOldCmd9Value, 300);
    // The file does not name this setting, so the 10 has to come from its default.
    EXPECT_EQ(app_->GetHartSettings().nLostHLVUpdates, 10);
}

TEST(LoopgateProgram, RegserverRegistersTheLocalServerAndAHandStartServesNothing) {
    hv::testing::StageRoot();
    ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
    CHLVString clsid;
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_CLASSES_ROOT, "OrvikVessonic.loopgate\\CLSID", "",
                                           "", clsid));
    EXPECT_EQ(std::string(clsid), "{C71A51E0-F3F2-11D5-9E6B-00500436F94C}");
    CHLVString server;
    EXPECT_TRUE(CRegistryHelper::GetString(
        HKEY_CLASSES_ROOT, "CLSID\\{C71A51E0-F3F2-11D5-9E6B-00500436F94C}\\LocalServer32", "", "",
        server));
    EXPECT_NE(std::string(server).find("loopgate"), std::string::npos) << server;

    // Started by hand: the error log is opened, no channel is made, the program ends.
    EXPECT_EQ(hv::testing::RunProgram("loopgate", {}), 0);
    CHLVString logs;
    CRegistryHelper::GetSuiteLogFolder(logs, TRUE);
    EXPECT_TRUE(std::filesystem::exists(std::string(logs) + "loopgate/loopgateError.log"));

    // Unregistering comes last because the checks above read the keys it removes.
    ASSERT_EQ(hv::testing::RunProgram("loopgate", {"unregserver"}), 0);
    EXPECT_FALSE(CRegistryHelper::CheckKey(HKEY_CLASSES_ROOT,
                                           "CLSID\\{C71A51E0-F3F2-11D5-9E6B-00500436F94C}"));
}
