/*
 * Checks the installed file of server error texts and the csrbuild program, which turns a text
 * source into a resource file. The first test opens the staged file and looks texts up by id and
 * by name. The others write a source to the test directory, run the program and judge it by its
 * exit code and by the file it leaves. Each test calls StageRoot before it uses anything from the
 * installation.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/root.h"
#include "support.h"
#include "textres/resedit.h"

using namespace textres_test;

// The servers' error texts as installed: string id = code AND 0x3FFF.
TEST(OpcErrorCsr, StagedFileHasATextForEveryServerCode) {
    hv::testing::StageRoot();
    const std::string path = (hv::SharedDir() / "OpcError.csr").string();
    // Set up before the file is opened so that messages from the open and from the lookups count;
    // the test ends by expecting none.
    Messages msgs;
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(path.c_str(), FALSE, TRUE));

    // The mask keeps the low 14 bits: 0xC00410AB becomes id 0x10AB, and 0xC0042000 becomes 0x2000.
    // The device statuses follow from there, up to 0x20B2 for 178.
    const DWORD codes[] = {
        0xC0040001, 0xC0040004, 0xC0040006, 0xC0040007, 0xC0040008, 0xC004000C, 0xC0041021,
        0xC0041025, 0xC0041026, 0xC0041027, 0xC0041028, 0xC0041060, 0xC0041061, 0xC0041062,
        0xC0041063, 0xC0041064, 0xC0041066, 0xC0041068, 0xC004106A, 0xC004106B, 0xC004106C,
        0xC004106D, 0xC004106E, 0xC004106F, 0xC0041070, 0xC0041071, 0xC0041072, 0xC0041074,
        0xC0041075, 0xC0041076, 0xC0041079, 0xC004107A, 0xC0041082, 0xC004108E, 0xC0041099,
        0xC004109A, 0xC004109B, 0xC00410AB, 0xC00410AC, 0xC0041141, 0xC0041149, 0xC0042000,
    };
    for (DWORD code : codes)
        EXPECT_FALSE(r.GetString(static_cast<WORD>(code & 0x3FFF)).empty()) << std::hex << code;
    // Device statuses 1 to 178 arrive as 0xC0042000 plus the status.
    for (DWORD status = 1; status <= 178; ++status)
        EXPECT_FALSE(r.GetString(static_cast<WORD>((0xC0042000 + status) & 0x3FFF)).empty())
            << status;
    EXPECT_EQ(r.GetString(WORD(0x10AB)),
              "The channel watchdog timed out: the channel does not respond.");
    // The trailing space belongs to the stored text and must not be trimmed.
    EXPECT_EQ(r.GetString("ZQKS_UKNOWN_ERROR_CODE"), "Unknown error code ");
    EXPECT_EQ(msgs.Count(), 0u);
}

namespace {

// Returns the exit code of the program, 0 for success and 1 for a refused source. The temporary
// stream is destroyed at the end of its statement, so the source is complete on disk before the
// program starts. Binary mode keeps the line ends as given.
int Build(const std::string& source, const fs::path& out) {
    const fs::path src = Dir() / "source.txt";
    std::ofstream(src, std::ios::binary) << source;
    return hv::testing::RunProgram("csrbuild", {src.string(), out.string()});
}

}  // namespace

TEST(CsrBuild, TextsEscapesAndCodePage) {
    hv::testing::StageRoot();
    const fs::path out = Dir() / "built.csr";
    // Ids may be hexadecimal or decimal. The source is UTF-8, so C3 A9 has to become the single
    // Windows-1252 byte E9, while the escape \x80 names its output byte directly.
    ASSERT_EQ(Build("# comment\n"
                    "product \"Suite\"\n"
                    "string 0x10 ZQKS_A \"caf\xC3\xA9 \\\"quoted\\\"\\tand\\x80\" comment \"c\"\n"
                    "string 17 ZQKS_B \"  spaces kept  \" text2 \"two\"\n"
                    "data 1 ZQKD_A \"a=1\\r\\nb=2\"\n",
                    out),
              0);
    CKVRResourcesEdit e;
    ASSERT_TRUE(e.OpenResources(out.c_str(), FALSE, TRUE));
    EXPECT_EQ(e.GetProductName(), "Suite");
    EXPECT_EQ(e.GetString("ZQKS_A"), "caf\xE9 \"quoted\"\tand\x80");
    EXPECT_EQ(e.GetById("ZQKS_A")->m_sComment, "c");
    EXPECT_EQ(e.GetString(WORD(17)), "  spaces kept  ");
    CKVRResData d;
    ASSERT_TRUE(e.GetResource(&d, 1));
    EXPECT_EQ(d.GetText(), "a=1\r\nb=2");
}

TEST(CsrBuild, BadSourcesAreRefusedWithoutOutput) {
    hv::testing::StageRoot();
    const char* sources[] = {
        "string 1 A \"a\"\nstring 1 B \"b\"\n",  // the same id twice
        "string 1 A \"a\"\ndata 2 A \"b\"\n",    // the same name twice
        "string 1 A \"unterminated\n",
        "string 1 A \"bad \\q escape\"\n",
        "string 0xFFFF A \"id out of range\"\n",
        "string 1 A+B \"bad name\"\n",
        "string 1 A \"\xE4\xB8\xAD not in Windows-1252\"\n",
        "strung 1 A \"unknown statement\"\n",
        "string 1 A \"a\" colour \"red\"\n",
    };
    // All sources share one output path, so a file left by one of them would make the checks after
    // it fail as well. The second source shows that a name must be unique across record types,
    // even when the ids differ.
    for (const char* s : sources) {
        const fs::path out = Dir() / "refused.csr";
        EXPECT_EQ(Build(s, out), 1) << s;
        EXPECT_FALSE(fs::exists(out)) << s;
    }
}
