#include "gdx/core/errors.h"

#include "gdx/core/errorlog.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;

TEST(ErrorText, ResolvesEachClassOfCode) {
    ResetContext();
    struct Case {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {static_cast<std::uint32_t>(-113), "File not found. (QVL)"},
        {static_cast<std::uint32_t>(-99), "Unknown error. (QVL)"},
        {0x80040300, "Invalid Server (SM General)"},
        {0x8004030B, "Add group failed (SM General)"},
        {0x80040310, "No item found (SM General)"},
        {0x80040409, "Stop file log failed (SM App)"},
        {0x80040505, "Stop device program failed (SM Device)"},
        {0x8004050E, "Stop device program failed (SM Device)"},
        {0x80040518, "Cannot create file. Access is denied. (SM Device)"},
        {0x80040605, "Add group failed (SM Group)"},
        {0x80040703, "Out of limits (SM Critical)"},
        {0x80040806, "File rename failed (SM Ini File)"},
        {0xC00420AE, "Invalid FF address (OPC Server)"},
        {0x80070070, "There is not enough space on the disk. Make room and try again. (System)"},
        {0x800706BA, "The server program is not running: it ended or was stopped. (System)"},
        // A key whose text is missing shows as the key.
        {static_cast<std::uint32_t>(-117),
         "APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILED_EMPTYREQ (QVL)"},
        {0x80040519, "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR_DETAILS (SM Device)"},
        // Just past the end of a run: no table holds it and there is no client.
        {0x80040311, ""},
        {0x80040807, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(gfc_GetErrorText(static_cast<std::int32_t>(c.code)), c.text);
    }
    EXPECT_EQ(gfc_GetErrorText(-124), std::string("APPID_ABOUT_UNABLETOOPEN") +
                                          kDefaultDownloadPage +
                                          "\r\nAPPID_ABOUT_NOINTERNET (QVL)");
}

TEST(ErrorText, AsksTheCommunicationClientForOtherCodes) {
    ResetContext();
    std::vector<std::int32_t> asked;
    std::string answer = "Timeout of the device";
    Ctx().CommErrorText = [&](std::int32_t n) {
        asked.push_back(n);
        return answer;
    };
    const auto code = static_cast<std::int32_t>(0xC00420AFu);
    EXPECT_EQ(gfc_GetErrorText(code), "Timeout of the device (OPC Server)");
    answer = "(no text)";
    EXPECT_EQ(gfc_GetErrorText(code), "");
    answer = "";
    EXPECT_EQ(gfc_GetErrorText(code), "");
    EXPECT_EQ(asked, std::vector<std::int32_t>(3, code));
}

class ReportError : public CoreTest {
protected:
    std::string Log() { return test::ReadFile(Ctx().o_ErrorLog->Filename()); }
};

TEST_F(ReportError, NumberZeroWithoutDescriptionIsUnknownErrorAndStillLoggedAndShown) {
    std::string desc;
    gs_ReportError(0, desc, "Frm_Main", "s_Do", false);
    EXPECT_EQ(desc, "Unknown Error.");
    EXPECT_EQ(Ctx().Err.Description, "Unknown Error.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes[0].title, "gdx - APPID_COMMON_ERROR");
    EXPECT_NE(Log().find("Frm_Main.s_Do: 0 Unknown Error.[Unknown Error.]\t\r\n"),
              std::string::npos);
}

TEST_F(ReportError, UsesTheCurrentErrorsDescriptionOnlyForTheSameNumber) {
    Ctx().Err = {5, "Access denied by the platform"};
    std::string desc;
    gs_ReportError(5, desc, "cls_X", "p", true);
    EXPECT_EQ(desc, "Access denied by the platform");

    Ctx().Err = {5, "Access denied by the platform"};
    std::string desc2 = "Saving failed";
    gs_ReportError(-113, desc2, "cls_X", "p", true);
    EXPECT_EQ(desc2, "Saving failed");
    EXPECT_EQ(Ctx().Err.Number, -113);
    EXPECT_EQ(Ctx().Err.Description, "File not found. (QVL)");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReportError, FillsAnEmptyDescriptionWithTheResolvedText) {
    std::string desc;
    gs_ReportError(-113, desc, "Frm_AppSettings", "cmd_DefaultMeasUnits_Click", false);
    EXPECT_EQ(desc, "File not found. (QVL)");
    EXPECT_EQ(Ctx().Err.Description, "File not found. (QVL)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "File not found. (QVL)\r\n\r\nAPPID_ERRDESC:\r\nFile not found. (QVL) [-113]"
              "\r\n\r\nAPPID_ERROROCCUREDIN:\r\nFrm_AppSettings.cmd_DefaultMeasUnits_Click");
    EXPECT_NE(Log().find("\t(2)\tFrm_AppSettings.cmd_DefaultMeasUnits_Click: -113 File not "
                         "found. (QVL)[File not found. (QVL)]\t\r\n"),
              std::string::npos);
}

TEST_F(ReportError, ClientAnswerInParenthesesGivesUnknownError) {
    Ctx().CommErrorText = [](std::int32_t) { return std::string("(unknown)"); };
    std::string desc;
    gs_ReportError(static_cast<std::int32_t>(0xC00420AFu), desc, "", "", true);
    EXPECT_EQ(desc, "Unknown Error.");
}

}  // namespace
}  // namespace gdx
