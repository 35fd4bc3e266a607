/*
 * Builds small resource files and checks how `cls_Language` finds application and device texts,
 * and what it gives back when a text is missing. Application texts come from a file opened by the
 * constructor, which throws if that fails. Device texts need a set of handles from
 * `s_OpenDeviceCSRFile`, which the caller passes to the lookups and closes at the end. `AppText`
 * goes through the language object in the program context instead.
 */
#include "gdx/core/language.h"

#include "gdx/core/errorlog.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::BuildCsr;
using test::CoreTest;

class Language : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The texts pass through two rounds of escapes before they reach the file. It holds
        // doubled backslashes, which stand for single ones in the stored text, so the lookup
        // itself has to turn \n and \t into control characters.
        folder = BuildCsr("lang", "Application.csr",
                          "string 1 GREETING \"Hello\"\n"
                          "string 2 ESCAPES \"A\\\\nB\\\\tC\\\\qD\\\\\"\n"
                          "string 3 NULFIRST \"\\x00abc\"\n"
                          "string 4 PLACES \"%s and %s, 100% %d\"\n"
                          "string 5 " +
                              std::string(50, 'K') + " \"Fifty\"\n");
        BuildCsr("lang", "T1_Register.csr", "string 1 Echo-CloseDist \"Close distance\"\n");
        BuildCsr("lang", "T1_Entries.csr", "string 1 On \"Switched on\"\n");
    }
    std::filesystem::path folder;
};

// Trimming and upper case serve the search alone: a missing key comes back with its blanks and its
// case. In the escapes \n becomes CR LF, while the unknown \q and the backslash at the end stay. A
// text that starts with a NUL is empty, not missing.
TEST_F(Language, LooksUpTrimmedUpperCaseKeysAndGivesMissingKeysBackAsPassed) {
    cls_Language lang(folder.string(), "");
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"GREETING", "Hello"},
        {"  greeting ", "Hello"},
        {"   ", ""},
        {" missing_key ", " missing_key "},
        {"ESCAPES", "A\r\nB\tC\\qD\\"},
        {"NULFIRST", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lang.fc_GetAppCSRString(c.key), c.text);
    }
}

TEST_F(Language, AppTextUsesTheProgramsLanguageObject) {
    // Without a language object the key itself is the text, so code that runs before the texts are
    // loaded still shows something.
    EXPECT_EQ(AppText("GREETING"), "GREETING");
    Ctx().o_Language = std::make_unique<cls_Language>(folder.string(), "");
    EXPECT_EQ(AppText("GREETING"), "Hello");
}

TEST_F(Language, TheBuiltApplicationTextsHaveTheErrorBoxKeys) {
    cls_Language lang(test::BuiltLanguageFolder().string(), "");
    EXPECT_EQ(lang.fc_GetAppCSRString("APPID_COMMON_ERROR"), "Error");
    // Unit keys hold "/" and "%", and texts characters outside ASCII.
    EXPECT_EQ(lang.fc_GetAppCSRString("UNIT_VEL_M/S"), "m/s");
    EXPECT_EQ(lang.fc_GetAppCSRString("unit_other_%"), "%");
    // The degree sign is given as its two UTF-8 bytes. The literal is split after them because C
    // would otherwise be read as a further hex digit.
    EXPECT_EQ(lang.fc_GetAppCSRString("UNIT_TEMP_DEGC"),
              "\xC2\xB0"
              "C");
}

TEST_F(Language, AMissingFileIsReportedSilentlyAndRaised) {
    try {
        cls_Language lang((hv::testing::Root() / "none").string(), "");
        FAIL() << "no error raised";
    } catch (const GdxError& e) {
        // The constructor stores the error in the context before it throws, so both must carry the
        // same number. `FAIL` returns from the test and is not caught here.
        EXPECT_EQ(e.Number(), Ctx().Err.Number);
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(test::ReadFile(Ctx().o_ErrorLog->Filename()).find("cls_Language.Class_Initialize"),
              std::string::npos);
}

// Values go to the %s places from left to right. The second %s has no value and vanishes, while
// "100%", "%d" and a % at the very end are left as they are.
TEST_F(Language, SubstitutesPlaceholdersInOrderAndDropsThoseWithoutValue) {
    EXPECT_EQ(cls_Language::fc_SubstituteValuesInString("%s and %s, 100% %d", {"one"}),
              "one and , 100% %d");
    EXPECT_EQ(cls_Language::fc_SubstituteValuesInString("end %", {"x"}), "end %");
}

TEST_F(Language, DeviceTextsAndTheirReadableForms) {
    cls_Language lang(folder.string(), "");
    const DeviceTextFiles files = lang.s_OpenDeviceCSRFile("T1");
    // A handle of 0 means that the file is not open, and the lookups below would then give back
    // plain keys.
    ASSERT_NE(files.Register, 0);
    struct Case {
        const char* key;
        std::int32_t kind;
        const char* text;
    } cases[] = {
        {"Echo-CloseDist", kCsrRegister, "Close distance"},
        {"DevInfo-SerialNo", kCsrRegister, "Serial No"},
        {"Echo-MaxDist", kCsrRegister, "Max Dist"},
        {"SerialNo", kCsrRegister, "SerialNo"},
        {"Trailing-", kCsrRegister, "Trailing-"},
        {"On", kCsrEntries, "Switched on"},
        {"ATPCurve", kCsrEntries, "ATP Curve"},
        {"SerialNo", kCsrEntries, "Serial No"},
        {"low_level", kCsrEntries, "Low level"},
        {"Any\\nKey", 3, "Any\r\nKey"},
    };
    // A missing register key shows the part behind its hyphen, split at the capitals:
    // "DevInfo-SerialNo" gives "Serial No". Without a hyphen, or with nothing behind it, it stays
    // whole. A missing entry key is split as a whole, keeps a run of capitals together as in "ATP
    // Curve", and turns an underscore into a space. Kind 3 gets the escapes alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lang.fc_GetDeviceCSRString(files, c.key, c.kind), c.text);
    }
    // The handles are plain values, so the copy in `files` must not be used for a lookup after
    // this.
    cls_Language::s_CloseDeviceCSRFile(files);
    // A handle of 0 gives the key through the escapes only.
    EXPECT_EQ(lang.fc_GetDeviceCSRString({}, "DevInfo-SerialNo", kCsrRegister), "DevInfo-SerialNo");
}

}  // namespace
}  // namespace gdx
