// The control-language and description-file pieces both simulators rely on.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/root.h"
#include "testing/simcore/control.h"
#include "testing/simcore/program.h"
#include "testing/simcore/regfile.h"
#include "testing/simcore/text.h"

using namespace hv::simcore;

TEST(SimcoreText, NumbersMustBeWholeAndInRange) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    } cases[] = {{"42", true, 42},
                 {"0x1F", true, 31},
                 {"-7", true, -7},
                 {"", false, 0},
                 {"12x", false, 0},
                 {" 1", true, 1},
                 {"1 ", false, 0},
                 // An overflow is no number: it must not turn into LONG_MAX.
                 {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        long v = -1;
        EXPECT_EQ(ToLong(c.text, &v), c.ok) << c.text;
        // A refused text must leave the output untouched, so the -1 set before the call has to
        // survive.
        EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
    }
    double d = -1;
    EXPECT_TRUE(ToDouble("2.5", &d));
    EXPECT_EQ(d, 2.5);
    // Being readable as a floating-point number is not enough: "inf" and "nan" are refused, and so
    // is "1e999", which is beyond the range of a double.
    for (const char* bad : {"", "2.5m", "inf", "nan", "1e999"}) {
        d = -1;
        EXPECT_FALSE(ToDouble(bad, &d)) << bad;
        EXPECT_EQ(d, -1) << bad;
    }
    // With false a number at the start is enough and the unit after it is ignored; with true the
    // whole field must be the number.
    EXPECT_EQ(FieldNumber("12.5kg", false), 12.5);
    EXPECT_EQ(FieldNumber("12.5kg", true), std::nullopt);
    EXPECT_EQ(FieldNumber("~", false), std::nullopt);
    // The empty text after a trailing comma is a field too, so it counts towards the minimum sizes
    // that the register file readers ask for.
    EXPECT_EQ(SplitFields(" a , b,"), (std::vector<std::string>{"a", "b", ""}));
}

TEST(SimcoreRegisterFile, TakesOnlyRegisterEntriesWithAllTheirFields) {
    const std::string path = (hv::testing::Root() / "vrn2A0.ini").string();
    // Apart from the two good entries, each line here is skipped for its own reason: an entry key
    // outside the register sections, a comment, an [IReg] entry with three fields, a key without
    // "_entry", and an [HREG] entry with seven fields where eight are needed. The mixed case and
    // the CRLF endings must make no difference.
    std::ofstream(path) << "[General]\nA_entry=1,Not,2,WORD,m\n"
                           "[IReg]\r\n ; comment\nIREG_Entry1 = 1, Level, 100, FLOAT, m\r\n"
                           "IReg_entry2=2,Short,101\nCount=3\n"
                           "[HREG]\nHREG_ENTRY1=1,Offset,200,WORD,5,0,10,mm\n"
                           "HREG_ENTRY2=1,Few,201,WORD,5,0,10\n";
    std::vector<std::pair<bool, std::vector<std::string>>> seen;
    ASSERT_TRUE(
        ReadRegisterEntries(path, [&](bool input, const auto& f) { seen.emplace_back(input, f); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_EQ(seen[0].second, (std::vector<std::string>{"1", "Level", "100", "FLOAT", "m"}));
    EXPECT_FALSE(seen[1].first);
    EXPECT_EQ(seen[1].second.at(7), "mm");

    // The callback fails the test when called, so an unreadable file must give false without a
    // single entry.
    EXPECT_FALSE(ReadRegisterEntries(path + ".none", [](bool, const auto&) { FAIL(); }));
    EXPECT_EQ(RegisterWidth("QBX2_LINT"), 2u);
    EXPECT_EQ(RegisterWidth("PCKSTR12"), 6u);
    EXPECT_EQ(RegisterWidth("float"), 0u);  // type names are case-sensitive
}

TEST(SimcoreControl, PicksTheDeviceAnywhereInTheLine) {
    // Device numbers start at 0 and the 2 passed below is how many there are, so "dev 1" is the
    // last valid one. Both words are taken out of the line, and the caller finds "5" at the place
    // it would have without them.
    auto w = Words("get hreg dev 1 5");
    size_t index = 0;
    std::string reply;
    ASSERT_TRUE(TakeDeviceWord(w, 2, &index, &reply));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(w, (std::vector<std::string>{"get", "hreg", "5"}));

    w = Words("status dev 2");
    EXPECT_FALSE(TakeDeviceWord(w, 2, &index, &reply));
    EXPECT_EQ(reply, "error no device 2\n");
    w = Words("tag dev");  // no number after it: a word like any other
    EXPECT_TRUE(TakeDeviceWord(w, 2, &index, &reply));
    EXPECT_EQ(w.size(), 2u);
}

TEST(SimcoreControl, FaultOptions) {
    struct Case {
        const char* line;
        std::string error;
        int code, count, filter, after = 0;
    } cases[] = {
        {"fault silent", "", 9, -1, -1},
        {"fault code 33 count 2 cmd 48", "", 33, 2, 48},
        {"fault busy cmd 65535", "", 9, -1, 65535},
        {"fault silent after 3 cmd 137", "", 9, -1, 137, 3},
        {"fault silent after 0", "bad option after", 9, -1, -1},
        {"fault code", "code needs 0-255", 9, -1, -1},
        {"fault code 256", "code needs 0-255", 9, -1, -1},
        {"fault cut count 0", "bad option count", 9, -1, -1},
        {"fault cut cmd 65536", "bad option cmd", 9, -1, -1},
        {"fault cut fc 3", "bad option fc", 9, -1, -1},
        {"fault cut count x", "bad number x", 9, -1, -1},
        {"fault cut count", "option without value", 9, -1, -1},
        // Too large for a number: before, it became a count of -1, an endless fault.
        {"fault cut count 99999999999999999999", "bad number 99999999999999999999", 9, -1, -1},
    };
    for (const auto& c : cases) {
        // The 9 is the caller's default code. It is set afresh for each case, so a line that names
        // no code must still show 9 afterwards. The limits passed are the lowest code, the word
        // for the filter and the highest filter value: "cmd 65535" passes, "cmd 65536" does not,
        // and "fc" is unknown here.
        FaultWords fw{9, -1, -1};
        EXPECT_EQ(ParseFaultWords(Words(c.line), {0, "cmd", 65535}, &fw), c.error) << c.line;
        // After an error only the message is checked; what the fields then hold is left open.
        if (!c.error.empty()) continue;
        EXPECT_EQ(fw.code, c.code) << c.line;
        EXPECT_EQ(fw.count, c.count) << c.line;
        EXPECT_EQ(fw.filter, c.filter) << c.line;
        EXPECT_EQ(fw.after, c.after) << c.line;
    }
    // With a lowest code of 1 the same parser refuses 0, and the message names the new range.
    FaultWords fw;
    EXPECT_EQ(ParseFaultWords(Words("fault code 0"), {1, "fc", 255}, &fw), "code needs 1-255");
}

TEST(SimcoreControl, HistoryListsTheLastRequests) {
    const auto line = [](size_t i) { return "r" + std::to_string(i) + "\n"; };
    // Of five requests the last two are r3 and r4, listed oldest first. The number after "ok" is
    // the total, not how many lines were listed.
    EXPECT_EQ(HistoryReply(Words("history 2"), 5, line), "r3\nr4\nok 5\n");
    EXPECT_EQ(HistoryReply(Words("history"), 2, line), "r0\nr1\nok 2\n");
    // Asking for more than there are is no error: the reply lists what exists, here nothing.
    EXPECT_EQ(HistoryReply(Words("history 9"), 0, line), "ok 0\n");
    for (const char* bad : {"history 0", "history -1", "history many"})
        EXPECT_EQ(HistoryReply(Words(bad), 5, line), "error bad count\n") << bad;
}

TEST(SimcoreProgram, FindsDescriptionFilesWithoutRegardToCase) {
    const auto dir = hv::testing::Root() / "data";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "VRN2a0.INI") << "";
    CommonOptions opt;
    opt.dataDir = dir.string();
    std::string ini;
    ASSERT_TRUE(ResolveIni("sim", opt, "vrn", "2A0", &ini));
    // The path comes back in the spelling the file has on disk, not the one built from type and
    // version, since it must open on a case-sensitive file system.
    EXPECT_EQ(ini, (dir / "VRN2a0.INI").string());
    // ResolveIni looks for a file only when the path is empty, so the earlier result has to go
    // before the next lookup.
    ini.clear();
    EXPECT_FALSE(ResolveIni("sim", opt, "bsk", "2A0", &ini));
    opt.noIni = true;
    // The same missing type now succeeds, with the path left empty: running without a description
    // file is a valid choice.
    EXPECT_TRUE(ResolveIni("sim", opt, "bsk", "2A0", &ini));
    EXPECT_TRUE(ini.empty());
}

TEST(SimcoreProgram, AFailedStartLeavesNoControlSocketBehind) {
    LoopOptions opt;
    opt.program = "sim";
    opt.banner = "ready\n";
    opt.controlPath = (hv::testing::Root() / "ctl").string();
    // The folder of the info file does not exist, so the banner cannot be written there and the
    // start fails with code 1. The socket path must be gone by the time the loop returns.
    opt.infoFile = (hv::testing::Root() / "no" / "such" / "info").string();
    EXPECT_EQ(RunControlLoop(opt, [](const std::string&, bool*) { return std::string(); }), 1);
    EXPECT_FALSE(std::filesystem::exists(opt.controlPath));
}
