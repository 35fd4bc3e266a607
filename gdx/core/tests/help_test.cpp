/*
 * Writes small lookup tables to the test root and checks which help topic `cls_GDXHelp` finds for
 * a screen and a device type. A row has five columns divided by tabs, and a hit gives the file and
 * the topic joined by a comma. The installation folder in the settings decides which table is
 * read, so it must be set before a lookup; the last case points it at the shipped data instead.
 */
#include "gdx/core/help.h"

#include <filesystem>
#include <fstream>

#include "gdx/core/errorlog.h"
#include "gdx/core/settings.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

class HelpLookup : public test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        Ctx().o_AppSettings->InstallDirPath(hv::testing::Root().string());
        std::filesystem::create_directories(hv::testing::Root() / "Help");
    }
    // Replaces the table under a header row. Binary mode keeps the line ends as written, so the
    // tests decide on CRLF themselves.
    void Table(const std::string& rows) {
        std::ofstream(hv::testing::Root() / "Help" / "Lookup.txt", std::ios::binary)
            << "Screen\tNote\tType\tFile\tTopic\r\n"
            << rows;
    }
    std::string Find(const std::string& screen, const std::string& type) {
        // A new help object for each lookup, so that a table rewritten within a case is read
        // afresh.
        return cls_GDXHelp().f_GetHelp(screen, "English", type);
    }
};

TEST_F(HelpLookup, TheFirstMatchingRowWinsWhateverTheCase) {
    Table(
        "screenid_frm_tank1\t\t*\tall.chm\t1\r\n"
        "ScreenID_frm_Tank1\t\tVRN\tvrn.chm\t2\r\n"
        "\r\n"
        "ScreenID_Other\t\tvrn\tvrn.chm\t3\r\n"
        "ScreenID_Blank\t\t* \tx.chm\t4\r\n");
    // Row order beats precision: the wildcard row comes first and wins over the later row made for
    // VRN.
    EXPECT_EQ(Find("ScreenID_frm_Tank1", "VRN"), "all.chm,1");
    EXPECT_EQ(Find("ScreenID_frm_Tank1", kNoDeviceType), "all.chm,1");
    // This row stands after the empty line, so an empty line is passed over and does not end the
    // search.
    EXPECT_EQ(Find("SCREENID_OTHER", "VRN"), "vrn.chm,3");
    EXPECT_EQ(Find("ScreenID_Other", "YSL"), "");
    EXPECT_EQ(Find("ScreenID_Blank", "YSL"), "");  // "* " is no wildcard
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpLookup, AMalformedRowOrAMissingTableEndsTheLookupLogged) {
    // A line of blanks is not an empty line: it ends the lookup, and the valid row behind it is
    // never reached.
    Table("   \r\nScreenID_A\t\t*\ta.chm\t1\r\n");
    EXPECT_EQ(Find("ScreenID_A", "YSL"), "");
    // The topic column is missing, so even a matching row gives nothing.
    Table("ScreenID_A\t\t*\ta.chm\r\n");
    EXPECT_EQ(Find("ScreenID_A", "YSL"), "");
    std::filesystem::remove(hv::testing::Root() / "Help" / "Lookup.txt");
    EXPECT_EQ(Find("ScreenID_A", "YSL"), "");
    // A failed lookup must not leave a new, empty table behind, as opening the file for writing
    // would.
    EXPECT_FALSE(std::filesystem::exists(hv::testing::Root() / "Help" / "Lookup.txt"));
    EXPECT_NE(test::ReadFile(Ctx().o_ErrorLog->Filename()).find("cls_GDXHelp.f_GetHelp"),
              std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpLookup, TheInstalledTableNamesTopicsThatExist) {
    Ctx().o_AppSettings->InstallDirPath((hv::testing::SourceDir() / "data").string());
    for (int tab = 1; tab <= 5; ++tab) {
        const std::string found = Find("ScreenID_Frm_AppSettings" + std::to_string(tab), "YSL");
        ASSERT_FALSE(found.empty()) << tab;
        // In the shipped data the part before the comma is a folder and the part behind it a page,
        // so "a.chm,1" would stand for a.chm/1.html.
        const auto comma = found.find(',');
        EXPECT_TRUE(std::filesystem::exists(hv::testing::SourceDir() / "data" / "Help" /
                                            found.substr(0, comma) /
                                            (found.substr(comma + 1) + ".html")))
            << found;
    }
}

}  // namespace
}  // namespace gdx
