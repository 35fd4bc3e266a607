/*
 * Exercises CRegistryHelper in two ways: by the values and results it returns, and by the exact
 * lines it appends to its trace file. SetRaw stores values past the helper, so that types and
 * sizes it would not write itself can be read through it. The hives, the log options, the log
 * filter and the trace file are state outside the test objects. Trace tests therefore prepare
 * their values first, remove the trace file, make the calls under test and only then compare the
 * text.
 */
#include "servers/common/registry_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/win/root.h"
#include "testing/root.h"

namespace {

const char* const kSub = "SOFTWARE\\ORVIK\\HOLVISTA\\Test";

// Binary mode keeps the bytes as written. A missing file yields an empty string, so a test that
// must tell "no file" from "empty file" has to ask the file system.
std::string TraceText() {
    std::ifstream in(CRegistryHelper::LogFilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// cb is stored as given, so the caller decides whether the terminator counts: "ab" with 3 includes
// it, "abc" with 3 does not. A failed ASSERT leaves only this function; the calling test goes on.
void SetRaw(HKEY root, const char* sub, const char* name, DWORD type, const void* data, DWORD cb) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), cb), ERROR_SUCCESS);
    RegCloseKey(h);
}

class RegistryHelperTrace : public ::testing::Test {
protected:
    // Options 2 switch tracing on. They are set before each test of the fixture because a test may
    // change them, as the filter test does when it ends with options 1.
    void SetUp() override { ASSERT_EQ(CRegistryHelper::SetLogOptions(2), ERROR_SUCCESS); }
};

TEST(RegistryHelper, ValuesRoundTripAndDefaults) {
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "Name", "value"));
    // The number lies above the range of a signed 32-bit integer, so the round trip also shows
    // that it comes back unsigned and unchanged.
    ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "Number", 0xFFFFFFFEu));
    CHLVString s;
    DWORD d = 0;
    // The value was written as "Name" and is found as "name": value names are compared without
    // regard to case.
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "name", "dflt", s));
    EXPECT_STREQ(s, "value");
    EXPECT_TRUE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "Number", 5, d));
    EXPECT_EQ(d, 0xFFFFFFFEu);
    // A failed read still assigns the output: s loses "value" and takes the default, so callers
    // cannot count on keeping the old content.
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Missing", "dflt", s));
    EXPECT_STREQ(s, "dflt");
    EXPECT_FALSE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "Name", 5, d));
    EXPECT_EQ(d, 5u) << "a value of the wrong type counts as missing";

    // A string stored without its terminator ends at the stored byte count.
    SetRaw(HKEY_CURRENT_USER, kSub, "Bare", REG_SZ, "abc", 3);
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Bare", "", s));
    EXPECT_STREQ(s, "abc");

    EXPECT_TRUE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, kSub));
    EXPECT_TRUE(CRegistryHelper::DeleteValue(HKEY_CURRENT_USER, kSub, "Name"));
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Name", "", s));
    EXPECT_FALSE(CRegistryHelper::DeleteValue(HKEY_CURRENT_USER, "SOFTWARE\\Nowhere", "x"));

    // The below-suite forms; an empty subkey is the suite key itself.
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_CURRENT_USER, CSuiteSubkey(""), "Top", "t"));
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSuiteKey, "Top", "", s));
    EXPECT_STREQ(s, "t");
    ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey("Test"), "N", 9));
    // The form for keys below the suite takes no default here, unlike the call with a plain subkey
    // above.
    EXPECT_TRUE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey("Test"), "N", d));
    EXPECT_EQ(d, 9u);
    EXPECT_TRUE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey("Test")));
    EXPECT_FALSE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey("Absent")));
}

// Each step's value against what the step before left stored: only a change takes a write.
TEST(RegistryHelper, AWriteOfTheStoredValueWritesNothing) {
    // The counter belongs to the store as a whole, not to the value read. That is why reading "S"
    // also reveals writes to "T" and "E" in the table below.
    auto writes = [] {
        hv::registry::ValueRead read;  // of any value: a missing one has the version too
        hv::registry::ReadValue(HKEY_CURRENT_USER, kSub, "S", &read);
        EXPECT_NE(read.version.store, 0);
        return read.version.writes;
    };
    const DWORD one = 1;
    // The rows run in order and depend on each other: "same number" writes nothing only because
    // the row before stored 7. "same text" also uses the name in the other case, and "same empty
    // text" shows that a null pointer is written as "".
    struct Step {
        const char* what;
        std::function<BOOL()> write;
        bool writes;
    } steps[] = {
        {"first", [] { return CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "S", 7); },
         true},
        {"same number", [] { return CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "S", 7); },
         false},
        {"other number",
         [] { return CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "S", 8); }, true},
        {"same bytes as binary",
         [&] {
             // This raw write moves the counter by itself, so the row's true says little about the
             // WriteDWORD that follows. The GetDWORD after the loop settles it, since a value
             // still of binary type would count as missing.
             SetRaw(HKEY_CURRENT_USER, kSub, "S", REG_BINARY, &one, sizeof one);
             return CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "S", 1);
         },
         true},
        {"text", [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "T", "ab"); },
         true},
        {"same text",
         [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "t", "ab"); }, false},
        {"shorter text",
         [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "T", "a"); }, true},
        {"longer text",
         [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "T", "abc"); }, true},
        {"empty text",
         [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "E", ""); }, true},
        {"same empty text",
         [] { return CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "E", nullptr); }, false},
    };
    for (const Step& step : steps) {
        const std::int64_t before = writes();
        // A step reports success whether or not it had to write; only the counter shows the
        // difference.
        EXPECT_TRUE(step.write()) << step.what;
        EXPECT_EQ(writes() != before, step.writes) << step.what;
    }
    DWORD d = 0;
    EXPECT_TRUE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "S", 0, d));
    EXPECT_EQ(d, 1u) << "the number replaced the binary value";
    CHLVString s;
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "T", "", s));
    EXPECT_STREQ(s, "abc");
}

TEST(RegistryHelper, ReadOnlyMachineHiveFailsWritesWithoutLosingData) {
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE, kSub, "Kept", "old"));
    // The switch is global, so it is lifted again before the value is read back. The check in
    // between is an EXPECT and cannot skip that.
    hv::registry::SetMachineReadOnly(true);
    EXPECT_FALSE(CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE, kSub, "Kept", "new"));
    hv::registry::SetMachineReadOnly(false);
    CHLVString s;
    EXPECT_TRUE(CRegistryHelper::GetString(HKEY_LOCAL_MACHINE, kSub, "Kept", "", s));
    EXPECT_STREQ(s, "old");
}

TEST_F(RegistryHelperTrace, ReadLinesAreExact) {
    const std::string folder = "/srv/holvista/shared";
    ASSERT_TRUE(CRegistryHelper::WriteString(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", "", folder.c_str()));
    // 299 characters and the terminator make 300 bytes, more than the helper's read accepts. The
    // query then fails with 234, ERROR_MORE_DATA, and the caller gets the default.
    const std::string big(299, 'x');
    SetRaw(HKEY_CURRENT_USER, kSub, "Big", REG_SZ, big.c_str(), 300);
    SetRaw(HKEY_CURRENT_USER, kSub, "Expand", REG_EXPAND_SZ, "%X%", 4);
    const DWORD four = 4;
    SetRaw(HKEY_CURRENT_USER, kSub, "Num", REG_DWORD, &four, 4);
    SetRaw(HKEY_CURRENT_USER, kSub, "Short", REG_SZ, "ab", 3);
    // With options 2 set, the WriteString above has already left a line. Removing the file here
    // makes the trace start with the first read.
    std::filesystem::remove(CRegistryHelper::LogFilePath());

    CHLVString s;
    EXPECT_TRUE(CRegistryHelper::GetSharedFolder(s, TRUE));
    // The returned folder has a separator added, while the trace line shows the value as stored,
    // without it.
    EXPECT_EQ(std::string(s), folder + "/");
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Big", "dflt", s));
    EXPECT_STREQ(s, "dflt");
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Expand", "", s));
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "Num", "", s));
    DWORD d = 0;
    EXPECT_FALSE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "Short", 0, d));
    EXPECT_TRUE(CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "Num", 0, d));
    EXPECT_FALSE(CRegistryHelper::GetString(HKEY_CURRENT_USER, "SOFTWARE\\None", "V", "", s));
    EXPECT_FALSE(CRegistryHelper::GetRemoteString("faraway-host-that-is-not-here",
                                                  HKEY_CURRENT_USER, kSub, "Num", "", s));

    const std::string k = "HKEY_CURRENT_USER\\SOFTWARE\\ORVIK\\HOLVISTA\\Test\\";
    // One line for each of the eight reads, in call order. The word in brackets names the stage
    // that failed: OPEN 2 is a missing key, QUERY an error on reading, TYPE the registry type
    // found (2 for REG_EXPAND_SZ, 4 for REG_DWORD), CONNECT 53 an unreachable host. GETDWORD puts
    // no blank between TYPE and the number, and the comparison is exact.
    const std::string expected =
        "GETSTRING HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVIK\\HOLVISTA\\Shared\\()  SUCCESS '" + folder +
        "' \n"
        "GETSTRING " +
        k +
        "(Big)  FAILED (QUERY 234) \n"
        "GETSTRING " +
        k +
        "(Expand)  FAILED (TYPE 2) \n"
        "GETSTRING " +
        k +
        "(Num)  FAILED (TYPE 4) \n"
        "GETDWORD " +
        k +
        "(Short)  FAILED (TYPE1) \n"
        "GETDWORD " +
        k +
        "(Num)  SUCCESS '4' \n"
        "GETSTRING HKEY_CURRENT_USER\\SOFTWARE\\None\\(V)  FAILED (OPEN 2) \n"
        "GETREMOTESTRING faraway-host-that-is-not-here " +
        k + "(Num)  FAILED (CONNECT 53) \n";
    EXPECT_EQ(TraceText(), expected);
}

TEST_F(RegistryHelperTrace, WritesDeletesAndTheFilter) {
    std::filesystem::remove(CRegistryHelper::LogFilePath());
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_CURRENT_USER, kSub, "S", "text"));
    // Stored as the unsigned 4294967293, the number is traced as signed, hence '-3' in the
    // expected line.
    ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "D", static_cast<DWORD>(-3)));
    EXPECT_TRUE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, kSub));
    const std::string k = "HKEY_CURRENT_USER\\SOFTWARE\\ORVIK\\HOLVISTA\\Test";
    EXPECT_EQ(TraceText(), "WRITESTRING " + k +
                               "\\(S)  SUCCESS 'text' \n"
                               "WRITEDWORD " +
                               k +
                               "\\(D)  SUCCESS '-3' \n"
                               "CHECK " +
                               k + "  SUCCESS \n");

    // Filter words are compared without regard to case; options 1 trace nothing.
    ASSERT_TRUE(CRegistryHelper::SetLogFilter("getdword||delete"));
    // The filter now holds two words separated by "||", and a line that contains one of them is
    // dropped. Of the three calls below only GETSTRING leaves a line.
    std::filesystem::remove(CRegistryHelper::LogFilePath());
    CHLVString s;
    DWORD d = 0;
    CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, kSub, "D", 0, d);
    // Must come before the GetString: the key is gone by then, which accounts for OPEN 2 in its
    // line. The deletion itself is filtered out.
    CRegistryHelper::DeleteKey(HKEY_CURRENT_USER, kSub);
    CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "S", "", s);
    EXPECT_EQ(TraceText(), "GETSTRING " + k + "\\(S)  FAILED (OPEN 2) \n");
    // The word matches anywhere in the line, not just at its start.
    EXPECT_FALSE(CRegistryHelper::PassesLogFilter("x DELETE y"));
    EXPECT_TRUE(CRegistryHelper::PassesLogFilter("GETSTRING"));

    ASSERT_EQ(CRegistryHelper::SetLogOptions(1), ERROR_SUCCESS);
    std::filesystem::remove(CRegistryHelper::LogFilePath());
    CRegistryHelper::GetString(HKEY_CURRENT_USER, kSub, "S", "", s);
    // Asks for the file itself, because TraceText would return the same empty string for a file
    // that was created but left empty.
    EXPECT_FALSE(std::filesystem::exists(CRegistryHelper::LogFilePath()));
}

TEST_F(RegistryHelperTrace, DeleteKeyRemovesATreeDeepestFirst) {
    const std::string base = std::string(kSub) + "\\Tree";
    // Writing to a leaf also creates the keys above it, so three writes build a tree of six: Tree,
    // A, A1, A11, A2 and B.
    for (const char* leaf : {"\\A\\A1\\A11", "\\A\\A2", "\\B"})
        ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, (base + leaf).c_str(), "v", 1));
    std::filesystem::remove(CRegistryHelper::LogFilePath());

    EXPECT_TRUE(CRegistryHelper::DeleteKey(HKEY_CURRENT_USER, base.c_str()));
    EXPECT_FALSE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, base.c_str()));
    EXPECT_TRUE(CRegistryHelper::DeleteKey(HKEY_CURRENT_USER, base.c_str())) << "already gone";

    const std::string trace = TraceText();
    // The search text runs from the verb to the end of the line. Without the two blanks and
    // SUCCESS after the key, "\\A" would already match the line of "\\A\\A1".
    auto pos = [&](const std::string& key) {
        return trace.find("DELETE HKEY_CURRENT_USER\\" + base + key + "  SUCCESS \n");
    };
    ASSERT_NE(pos("\\A\\A1\\A11"), std::string::npos) << trace;
    // An earlier position means an earlier deletion. Each key has to come after its subkeys, while
    // the order among siblings such as A and B is left open.
    EXPECT_LT(pos("\\A\\A1\\A11"), pos("\\A\\A1"));
    EXPECT_LT(pos("\\A\\A1"), pos("\\A"));
    EXPECT_LT(pos("\\A\\A2"), pos("\\A"));
    EXPECT_LT(pos("\\A"), pos(""));
    EXPECT_LT(pos("\\B"), pos(""));
}

TEST(RegistryHelper, DeleteKeyRefusesTheHiveItself) {
    ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, kSub, "v", 1));
    // The cast gives the braced list one element type, const char*, which the loop needs to deduce
    // it. A subkey that is null, empty or made of backslashes alone names nothing below the root,
    // so deleting it would mean the whole hive.
    for (const char* sub : {static_cast<const char*>(nullptr), "", "\\", "\\\\"}) {
        SCOPED_TRACE(sub ? sub : "(null)");
        EXPECT_FALSE(CRegistryHelper::DeleteKey(HKEY_CURRENT_USER, sub));
        EXPECT_TRUE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, kSub));
    }
}

TEST(RegistryHelper, SuiteFolders) {
    CHLVString s;
    // Without registry values the system root's folders stand in.
    EXPECT_TRUE(CRegistryHelper::GetSharedFolder(s, FALSE));
    EXPECT_EQ(std::string(s), hv::SharedDir().string());
    EXPECT_TRUE(CRegistryHelper::GetSuiteFolder(s, TRUE));
    EXPECT_EQ(std::string(s), hv::SystemRoot().string() + "/");

    const std::string suite = (hv::SystemRoot() / "suite").string();
    std::filesystem::create_directories(suite);
    // The folder is kept in the key's unnamed default value, hence the empty value name.
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE, kSuiteKey, "", suite.c_str()));
    ASSERT_TRUE(CRegistryHelper::WriteString(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", "", "/x/shared/"));
    EXPECT_TRUE(CRegistryHelper::GetSharedFolder(s, TRUE));
    EXPECT_STREQ(s, "/x/shared/") << "no second separator";
    EXPECT_STREQ(CRegistryHelper::GetSuiteFolder(), suite.c_str());
    // Without a value of its own the templates folder is derived from the suite folder; once the
    // Templates key has one, that value wins, as the next calls show.
    EXPECT_TRUE(CRegistryHelper::GetTemplatesFolder(s));
    EXPECT_EQ(std::string(s), suite + "/Templates");
    ASSERT_TRUE(CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE,
                                             "SOFTWARE\\ORVIK\\HOLVISTA\\Templates", "", "/t"));
    EXPECT_TRUE(CRegistryHelper::GetTemplatesFolder(s));
    EXPECT_STREQ(s, "/t");

    EXPECT_TRUE(CRegistryHelper::GetServerDataFolder(s));
    EXPECT_EQ(std::string(s), suite + "/Server/Data/");
    // The test created nothing below suite, so the directory exists only because
    // GetServerDataFolder made it.
    EXPECT_TRUE(std::filesystem::is_directory(suite + "/Server/Data"));
}

}  // namespace
