/*
 * Follows an error number from its code to the text the user reads. `gfc_GetErrorText` resolves
 * the number through the language texts or the communication client, `gs_ReportError` settles the
 * description, logs it and may show a box, and `gfc_ErrorBoxText` words the cause and the remedy
 * from the number and an `ErrorContext`. They share the program context: its language object,
 * current error, callbacks and open error scopes. A case therefore sets up those parts of the
 * context before it calls anything.
 */
#include "gdx/core/errors.h"

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;

// The suffix in parentheses names the class of the code, and it depends on the range the number
// falls in. The table takes codes from the start, middle and end of the ranges, plus two just past
// an end, which must give empty text without even a suffix.
TEST(ErrorText, ResolvesEachClassOfCode) {
    // There is no fixture here, so the context is reset by hand; a client callback left by another
    // case could answer for the codes that must stay empty.
    ResetContext();
    Ctx().o_Language = std::make_unique<cls_Language>(test::BuiltLanguageFolder().string(), "");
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
        {static_cast<std::uint32_t>(-117),
         "The filled-tank calibration failed: the tank must be empty first. (QVL)"},
        {0x80040519,
         "Some holding registers of the backup file could not be written to the device. (SM "
         "Device)"},
        {0xC00420B0,
         "Change address failed. Communication with the Device has been lost because Device "
         "switched to a non-permanent address.\r\nPlease, open Search for Device window and "
         "try searching for the Device. (OPC Server)"},
        // Just past the end of a run: no table holds it and there is no client.
        {0x80040311, ""},
        {0x80040807, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Codes are written as unsigned hex for reading, but the function takes a signed number,
        // so the cast keeps the bits: 0x80040300 becomes -2147220736.
        EXPECT_EQ(gfc_GetErrorText(static_cast<std::int32_t>(c.code)), c.text);
    }
    // This text has a placeholder for the download page, so the expected value is built from the
    // constant and follows it when the page changes.
    EXPECT_EQ(gfc_GetErrorText(-124),
              std::string("Unable to open the web page ") + kDefaultDownloadPage +
                  "\r\nPlease check your connection to the Internet. (QVL)");
    // Without its text a key shows as the key, still with its class.
    Ctx().o_Language.reset();
    // The key is made from the number: -99 loses its sign and becomes QVL_99, while 0x80040300 is
    // spelled in hex digits.
    EXPECT_EQ(gfc_GetErrorText(-99), "APPID_ERRSTR_QVL_99 (QVL)");
    EXPECT_EQ(gfc_GetErrorText(0x80040300), "APPID_ERRSTR_80040300 (SM General)");
}

TEST(ErrorText, AsksTheCommunicationClientForOtherCodes) {
    ResetContext();
    std::vector<std::int32_t> asked;
    std::string answer = "Timeout of the device";
    // `answer` is captured by reference, so assigning to it changes the next reply without
    // installing a new callback.
    Ctx().CommErrorText = [&](std::int32_t n) {
        asked.push_back(n);
        return answer;
    };
    // No table holds this code, which is what sends the question to the client. The client's text
    // gets the class suffix as a table text does.
    const auto code = static_cast<std::int32_t>(0xC00420AFu);
    EXPECT_EQ(gfc_GetErrorText(code), "Timeout of the device (OPC Server)");
    // An answer in parentheses is the client's way of having no text. It must count as empty and
    // must not be given the suffix.
    answer = "(no text)";
    EXPECT_EQ(gfc_GetErrorText(code), "");
    answer = "";
    EXPECT_EQ(gfc_GetErrorText(code), "");
    // Three calls with the same code reach the client three times, so a reply is not cached; a
    // cache would have kept the first text.
    EXPECT_EQ(asked, std::vector<std::int32_t>(3, code));
}

// Adds the language texts to the base fixture, so that resolved descriptions are readable
// sentences and not keys. The base set-up has to run first, because the object is stored in the
// context it prepares.
class ReportError : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Ctx().o_Language = std::make_unique<cls_Language>(test::BuiltLanguageFolder().string(), "");
    }
    // Reads the file of the program's own log object, the one `gs_ReportError` writes to.
    std::string Log() { return test::ReadFile(Ctx().o_ErrorLog->Filename()); }
};

TEST_F(ReportError, NumberZeroWithoutDescriptionIsUnknownErrorAndStillLoggedAndShown) {
    std::string desc;
    // The description is passed by reference and filled in when empty, so the caller sees the same
    // words as the log. Zero is not taken as "no error": the report still goes out in full.
    gs_ReportError(0, desc, "Frm_Main", "s_Do", false);
    EXPECT_EQ(desc, "Unknown Error.");
    EXPECT_EQ(Ctx().Err.Description, "Unknown Error.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes[0].title, "gdx - Error");
    EXPECT_NE(Log().find("Frm_Main.s_Do: 0 Unknown Error.[Unknown Error.]\t\r\n"),
              std::string::npos);
}

TEST_F(ReportError, UsesTheCurrentErrorsDescriptionOnlyForTheSameNumber) {
    // The stored error has the reported number, so its description fills the empty one. Without
    // that match the text would have to be resolved from the number.
    Ctx().Err = {5, "Access denied by the platform"};
    std::string desc;
    gs_ReportError(5, desc, "cls_X", "p", true);
    EXPECT_EQ(desc, "Access denied by the platform");

    // The state is set again because the report above may have changed it. Now the stored number 5
    // differs from -113, so its words must not leak into the new report.
    Ctx().Err = {5, "Access denied by the platform"};
    std::string desc2 = "Saving failed";
    gs_ReportError(-113, desc2, "cls_X", "p", true);
    EXPECT_EQ(desc2, "Saving failed");
    // The stored error takes the new number with its resolved text, while the caller's own "Saving
    // failed" stays in the caller's variable.
    EXPECT_EQ(Ctx().Err.Number, -113);
    EXPECT_EQ(Ctx().Err.Description, "File not found. (QVL)");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReportError, FillsAnEmptyDescriptionWithTheResolvedText) {
    std::string desc;
    // The empty description takes the resolved text, and the log line therefore shows that text
    // twice, once as the detail and once in the brackets.
    gs_ReportError(-113, desc, "Frm_AppSettings", "cmd_DefaultMeasUnits_Click", false);
    EXPECT_EQ(desc, "File not found. (QVL)");
    EXPECT_EQ(Ctx().Err.Description, "File not found. (QVL)");
    ASSERT_EQ(boxes.size(), 1u);
    // The place of the failure goes to the log only; the box gives the cause and the number.
    EXPECT_EQ(boxes[0].text,
              "gdx could not complete the last action.\r\n\r\nCause: The file was not found."
              "\r\nWhat you can do: Check the file's name and folder, then try again.\r\n\r\n"
              "[-113]");
    EXPECT_NE(Log().find("\t(2)\tFrm_AppSettings.cmd_DefaultMeasUnits_Click: -113 File not "
                         "found. (QVL)[File not found. (QVL)]\t\r\n"),
              std::string::npos);
}

TEST_F(ReportError, ClientAnswerInParenthesesGivesUnknownError) {
    // The parenthesised answer leaves the resolved text empty, so the report falls back to the
    // same words as number zero. The object name is empty as well, which must not stop it.
    Ctx().CommErrorText = [](std::int32_t) { return std::string("(unknown)"); };
    std::string desc;
    gs_ReportError(static_cast<std::int32_t>(0xC00420AFu), desc, "", "", true);
    EXPECT_EQ(desc, "Unknown Error.");
}

// Error boxes as the user reads them, with the shipped English texts: every failure the codes
// name, with and without its circumstances, says what failed, why and what to do, ends with the
// number, and shows no internal name.
class ErrorBox : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Ctx().o_Language = std::make_unique<cls_Language>(test::BuiltLanguageFolder().string(), "");
    }
};

// Runs 129 codes through three contexts, 387 texts in all, and checks the shape of each text, not
// its wording. A new code inside the listed ranges is covered at once; one beyond them needs its
// range extended here.
TEST_F(ErrorBox, EveryCodeNamesCauseAndActionWithAndWithoutItsContext) {
    // Three levels of knowledge: nothing, the device alone, and the device with port, register,
    // value, range and file. A text must read well at each level, with no gaps where a field is
    // empty.
    const ErrorContext none;
    ErrorContext device;
    device.Device = "Tank1";
    device.Protocol = "HART";
    device.Address = "2";
    ErrorContext full = device;
    full.Port = "/dev/pts/3";
    full.Register = "Standard-HoldOff";
    full.Value = "150";
    full.Low = "0";
    full.High = "100";
    full.File = "/home/user/Tank1.bak";
    // Turns the internal register name into the one the user knows. The raw name is among the
    // words forbidden below, so a text that skips this lookup fails.
    Ctx().RegisterName = [](const std::string& id) {
        return id == "Standard-HoldOff" ? std::string("Hold-off distance") : std::string();
    };
    // The client knows a single code and stays empty for the others, so codes with and without a
    // client text both pass through the checks.
    Ctx().CommErrorText = [](std::int32_t n) {
        return n == std::int32_t(0x80004005u) ? std::string("Unspecified failure") : std::string();
    };

    std::vector<std::int32_t> codes;
    for (std::int32_t n = -132; n <= -99; ++n) codes.push_back(n);
    // Both ends belong to the run, as the loop below tests with `<=`. The last numbers match the
    // table ends: 0x80040310 still has a text and 0x80040311 has none.
    const std::pair<std::uint32_t, std::uint32_t> runs[] = {
        {0x80040300, 0x80040310}, {0x80040400, 0x80040409}, {0x80040500, 0x80040519},
        {0x80040600, 0x80040610}, {0x80040700, 0x80040703}, {0x80040800, 0x80040806}};
    for (const auto& [first, last] : runs)
        for (std::uint32_t u = first; u <= last; ++u) codes.push_back(std::int32_t(u));
    // Single codes outside the runs, from the server and the system, with one the client answers
    // and with zero, which has no text of its own.
    for (std::uint32_t u :
         {0xC0042007u, 0xC00420AAu, 0xC00420B0u, 0xC0042085u, 0xC0042003u, 0xC004203Cu, 0xC0042093u,
          0xC004107Au, 0x80070070u, 0x80070013u, 0x800706BAu, 0x80004005u, 0x80049999u, 0u})
        codes.push_back(std::int32_t(u));

    for (const std::int32_t n : codes) {
        // The casts are needed because the braced list must have one element type: `&none` points
        // to a const object and the other two do not.
        for (const ErrorContext* c : {&none, static_cast<const ErrorContext*>(&device),
                                      static_cast<const ErrorContext*>(&full)}) {
            SCOPED_TRACE(std::to_string(n) + " with device " + c->Device);
            const std::string text = gfc_ErrorBoxText("The configuration could not be uploaded.", n,
                                                      gfc_GetErrorText(n), *c);
            // The blank line before "Cause: " and the single break before the remedy are part of
            // the layout, so the searches include them.
            const auto why = text.find("\r\n\r\nCause: ");
            const auto todo = text.find("\r\nWhat you can do: ");
            ASSERT_NE(why, std::string::npos) << text;
            ASSERT_NE(todo, std::string::npos) << text;
            EXPECT_EQ(text.rfind("The configuration could not be uploaded.", 0), 0u);
            // The label with its line breaks is 11 characters long. A distance above 14 thus asks
            // for at least four characters of cause, which an empty or blank one would not reach.
            EXPECT_GT(todo, why + 14) << "empty cause: " << text;
            // The remedy must end in a full stop, and the signed decimal number in brackets must
            // be the very last thing in the box.
            EXPECT_TRUE(text.ends_with(".\r\n\r\n[" + std::to_string(n) + "]")) << text;
            // Words that belong in the log or the source: text keys, class suffixes, form names,
            // the raw register name and a placeholder that was never filled.
            for (const char* internal : {"APPID_", "(SM ", "(QVL)", "Unknown Error", "N/A", "Frm_",
                                         "Standard-HoldOff", "%s"})
                EXPECT_EQ(text.find(internal), std::string::npos) << internal << ": " << text;
        }
    }
}

// Here the wording counts. One context with all but the port is used for the whole table, so the
// code alone decides which fields appear: -115 uses device and address, 0x80040703 the value and
// range, -113 the file.
TEST_F(ErrorBox, NamesTheCircumstancesTheContextKnows) {
    ErrorContext c;
    c.Device = "Tank3";
    c.Protocol = "HART";
    c.Address = "1";
    c.Register = "Standard-HoldOff";
    c.Value = "150 m";
    c.Low = "0 m";
    c.High = "100 m";
    c.File = "/tmp/x/Tank3.bak";
    // Answers the same name for any register, since the context holds just one.
    Ctx().RegisterName = [](const std::string&) { return std::string("Hold-off distance"); };
    struct Case {
        std::uint32_t code;
        const char* cause;
    } cases[] = {
        {static_cast<std::uint32_t>(-115), "Cause: Tank3 did not answer at HART address 1."},
        {0x80040510, "Cause: Tank3 did not answer at HART address 1."},
        {0x80040703,
         "Cause: The device refused the value 150 m as outside its range 0 m to "
         "100 m."},
        // A refusal of a value whose range is known: the range's remedy goes with it.
        {0xC0042074,
         "Cause: The device refused the value 150 m as outside its range 0 m to 100 m.\r\nWhat "
         "you can do: Enter a value within the range and store again."},
        {0x80040800, "Cause: The device description has no register Hold-off distance."},
        {static_cast<std::uint32_t>(-113), "Cause: The file /tmp/x/Tank3.bak was not found."},
        {0x80070070, "Cause: The disk is full."},
        {0x80040401, "Cause: Another program holds the communication port."},
        {0x8004050A, "Cause: This device does not have this function"},
        // The server's status of a device that never answered.
        {0xC0042085, "Cause: Tank3 did not answer at HART address 1."},
        {0xC004203D, "Cause: The device is write-protected."},
        // A server's port that did not open, by its cause.
        {0x80070020,
         "Cause: Another program holds the communication port.\r\nWhat you can do: Close the "
         "other program"},
        {0x8007048F,
         "Cause: The communication port set for this device does not exist on this "
         "computer.\r\nWhat you can do: Connect the serial port or USB adapter"},
        {0x80070522,
         "Cause: This user may not open the communication port.\r\nWhat you can do: Give this "
         "user access to the port"},
        // The calibration's own text is the cause.
        {static_cast<std::uint32_t>(-117),
         "Cause: The filled-tank calibration failed: the tank "
         "must be empty first."},
    };
    for (const auto& k : cases) {
        const auto n = static_cast<std::int32_t>(k.code);
        // A search for a part of the text, so an entry may stop within a sentence. Entries that
        // run on into "What you can do" also tie the remedy to the cause.
        EXPECT_NE(gfc_ErrorBoxText("x", n, gfc_GetErrorText(n), c).find(k.cause), std::string::npos)
            << gfc_ErrorBoxText("x", n, gfc_GetErrorText(n), c);
    }
    // With a port known, the sentence names it in place of the protocol: "at HART address 1"
    // becomes "on /dev/ttyUSB0 at address 1". The empty error text shows that -115 does not need
    // one for its cause.
    c.Port = "/dev/ttyUSB0";
    EXPECT_NE(gfc_ErrorBoxText("x", -115, "", c)
                  .find("Tank3 did not answer on /dev/ttyUSB0 at "
                        "address 1."),
              std::string::npos);
}

// Reports four failures in a row, so `boxes` grows and is indexed in the order of the calls. The
// first merges the active device with the file of an open scope; the others differ in who wrote
// the description.
TEST_F(ErrorBox, AReportWithoutAWhatOfItsOwnSaysWhichDeviceAndKeepsThePlaceInTheLog) {
    Ctx().ActiveDeviceContext = [] {
        ErrorContext c;
        c.Device = "Tank2";
        c.Protocol = "Modbus";
        c.Address = "1";
        return c;
    };
    {
        ErrorContext file;
        file.File = "/tmp/none.cfg";
        // The scope adds its file to reports made while it is alive, so the report must come
        // before the closing brace. The device still comes from the callback, and the box names
        // both.
        ErrorScope scope(file);
        gs_ReportError(static_cast<std::int32_t>(0x80040804u), "Frm_General",
                       "CallBack_ChangeDeviceAddressComplete", false);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "gdx could not complete the last action on Tank2.\r\n\r\nCause: The file "
              "/tmp/none.cfg was not found.\r\nWhat you can do: Check the file's name and "
              "folder, then try again.\r\n\r\n[-2147219452]");
    // Leaving the block must remove the entry, or the reports below would name /tmp/none.cfg as
    // well.
    EXPECT_TRUE(Ctx().ErrorScopes.empty());
    // The runtime's own wording stays in the log; a path in it names the file.
    std::string runtime = "Object variable or With block variable not set";
    // The message is recognised as the runtime's, not the caller's, and is replaced by a general
    // cause, since its words would tell a user nothing.
    gs_ReportError(91, runtime, "cls_X", "p", false);
    std::string missing = "File not found: /tmp/x/Tank2.cfg";
    // No scope names a file this time. The path is taken out of the message, after "File not
    // found: ".
    gs_ReportError(53, missing, "cls_X", "p", false);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text.find("Object variable"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("Cause: gdx met an unexpected fault of its own."),
              std::string::npos)
        << boxes[1].text;
    EXPECT_NE(boxes[2].text.find("Cause: The file /tmp/x/Tank2.cfg was not found."),
              std::string::npos)
        << boxes[2].text;
    // A caller's own words stay the first line.
    std::string own = "The configuration could not be uploaded.";
    // A description in the caller's words opens the box in place of "could not complete the last
    // action".
    gs_ReportError(13, own, "cls_X", "p", false);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_TRUE(boxes[3].text.starts_with(own)) << boxes[3].text;
    const std::string log = test::ReadFile(Ctx().o_ErrorLog->Filename());
    // The log keeps what the box leaves out: form, procedure and class suffix. The number is
    // 0x80040804 read as a signed value.
    EXPECT_NE(log.find("Frm_General.CallBack_ChangeDeviceAddressComplete: -2147219452 No file "
                       "found (SM Ini File)"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace gdx
