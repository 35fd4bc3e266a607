/*
 * Checks the decoder that turns one logged line of hex bytes into readable text. Tables of
 * hand-made lines go through HartFrameBreakdown, which returns the text together with a failure
 * string that stays empty when decoding succeeds. The remaining tests cover the byte parser
 * underneath and the two wrappers the window calls, which must never bring up a message box.
 */
#include "gdx/reports/logs/hartframe.h"

#include <gtest/gtest.h>

#include "gdx/core/context.h"

namespace gdx::logs {
namespace {

// Ends each line with "\r\n", empty ones included. A closing checksum or parse notice is added by
// the caller, since the decoder puts no line end after it.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// In the long address the manufacturer is the low six bits of its byte, so A6 gives 38, and the
// serial number is three bytes with the high one first: 01 02 03 is 65536 + 512 + 3 = 66051. A
// first byte of C6 announces two expansion bytes, and AA BB are passed over. The byte count takes
// in the two status bytes of a response: count 4 is status 00 40 plus data 3F 80.
TEST(HartFrame, DecodesTheFieldsOfKnownFrames) {
    struct Case {
        const char* name;
        const char* line;
        std::string text;
    } cases[] = {
        {"short-address query, command 0", "10:00:00.001  Q OK 02 80 00 00 82",
         Lines({"10:00:00.001 Query OK", "Short address: 0", "", "Cmd: 0", "Number of bytes: 0", "",
                "Data:", ""}) +
             "Checksum: 82"},
        {"long-address response with status and data",
         "10:00:00.002  R OK 86 A6 4E 01 02 03 01 04 00 40 3F 80 4C",
         Lines({"10:00:00.002 Response OK", "Mfr ID: 38", "Dev ID: 78", "Serial #: 66051", "",
                "Cmd: 1", "Number of bytes: 4", "Status: 00 40", "", "Data:", "3F 80 "}) +
             "Checksum: 4C"},
        {"two expansion bytes skipped", "10:00:00.003  q ok C6 26 4E 00 00 01 AA BB 03 00 11",
         Lines({"10:00:00.003 Query ok", "Mfr ID: 38", "Dev ID: 78", "Serial #: 1", "", "Cmd: 3",
                "Number of bytes: 0", "", "Data:", ""}) +
             "Checksum: 11"},
        {"command 200 register range", "10:00:00.004  Q OK 02 81 C8 05 00 0A 00 02 77 5A",
         Lines({"10:00:00.004 Query OK", "Short address: 1", "", "Cmd: 200", "Number of bytes: 5",
                "", "Start register: 10", "Number of registers: 2", "", "Data:", "77 "}) +
             "Checksum: 5A"},
        {"command 202 query has a count", "10:00:00.005  Q OK 02 80 CA 04 01 00 00 03 9E",
         Lines({"10:00:00.005 Query OK", "Short address: 0", "", "Cmd: 202", "Number of bytes: 4",
                "", "Start register: 256", "Number of registers: 3", "", "Data:", ""}) +
             "Checksum: 9E"},
        {"command 202 response has none", "10:00:00.006  R OK 06 80 CA 06 00 00 01 00 12 34 E1",
         Lines({"10:00:00.006 Response OK", "Short address: 0", "", "Cmd: 202",
                "Number of bytes: 6", "Status: 00 00", "", "Start register: 256", "",
                "Data:", "12 34 "}) +
             "Checksum: E1"},
        {"a failed exchange gives the header only", "10:00:00.007  R TIMEOUT 06 80",
         Lines({"10:00:00.007 Response TIMEOUT"})},
        {"unknown direction", "10:00:00.008  X NAK", Lines({"10:00:00.008 Unknown NAK"})},
        // The checksum is shown as logged, not verified.
        {"wrong checksum shown as logged", "10:00:00.009  Q OK 02 80 00 00 FF",
         Lines({"10:00:00.009 Query OK", "Short address: 0", "", "Cmd: 0", "Number of bytes: 0", "",
                "Data:", ""}) +
             "Checksum: FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameBreakdown b = HartFrameBreakdown(c.line);
        EXPECT_EQ(b.text, c.text);
        // A TIMEOUT or an unknown direction is no decoding failure: the header is the whole result
        // and the failure string stays empty.
        EXPECT_EQ(b.failure, "");
    }
}

// What was decoded before the frame ran out is kept and the notice is put after it. With "82 A6
// 4E" the manufacturer and device appear, but the serial number has no bytes left. With a count of
// 9 and two fields remaining, the count is still shown. A line too short for a header gives the
// notice alone.
TEST(HartFrame, RefusesFramesShorterThanTheyClaim) {
    struct Case {
        const char* name;
        const char* line;
        std::string text;
    } cases[] = {
        {"fewer than four fields", "10:00:00.001  Q", " ... Unable to parse!"},
        {"empty line", "", " ... Unable to parse!"},
        {"ends in the address", "10:00:00.002  Q OK 82 A6 4E",
         Lines({"10:00:00.002 Query OK", "Mfr ID: 38", "Dev ID: 78"}) + " ... Unable to parse!"},
        {"byte count beyond the fields", "10:00:00.003  Q OK 02 80 01 09 00 00",
         Lines({"10:00:00.003 Query OK", "Short address: 0", "", "Cmd: 1", "Number of bytes: 9",
                ""}) +
             " ... Unable to parse!"},
        {"no checksum", "10:00:00.004  Q OK 02 80 00 00",
         Lines({"10:00:00.004 Query OK", "Short address: 0", "", "Cmd: 0", "Number of bytes: 0",
                ""}) +
             " ... Unable to parse!"},
        {"response without status bytes", "10:00:00.005  R OK 06 80 00 02",
         Lines(
             {"10:00:00.005 Response OK", "Short address: 0", "", "Cmd: 0", "Number of bytes: 2"}) +
             " ... Unable to parse!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameBreakdown b = HartFrameBreakdown(c.line);
        EXPECT_EQ(b.text, c.text);
        // Only the presence of a failure text is required; its wording is left open.
        EXPECT_NE(b.failure, "");
    }
}

// A lone digit is taken as the high one, so "A" is 10 * 16 = 160. A character that is no hex digit
// counts as 0 without being refused: "7G" is 7 * 16 + 0 = 112. Three characters are refused
// whatever they are, and an empty text is a plain 0.
TEST(HartFrame, ByteTextsFillTheHighDigitFirst) {
    struct Case {
        const char* text;
        std::int32_t value;
        bool refused;
    } cases[] = {
        {"0A", 10, false},  {"a7", 167, false}, {"A", 160, false}, {"", 0, false},
        {"FF", 255, false}, {"7G", 112, false}, {"ABC", 0, true},  {"--1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails the case.
        bool refused = !c.refused;
        EXPECT_EQ(HexByteValue(c.text, refused), c.value);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(HartFrame, TheWindowsFunctionsReportFailuresSilently) {
    ResetContext();
    std::vector<BoxRequest> boxes;
    // Collects boxes so that the test can show none was asked for, although both wrappers are
    // given input that fails.
    Ctx().ShowBox = [&](const BoxRequest& b) { boxes.push_back(b); };
    EXPECT_EQ(fl_HexToLong("123"), 0);
    EXPECT_EQ(fc_TranslateHART("10:00:00.001  Q OK 02 80 00 00"),
              Lines({"10:00:00.001 Query OK", "Short address: 0", "", "Cmd: 0",
                     "Number of bytes: 0", ""}) +
                  " ... Unable to parse!");
    // A byte text with three digits counts as 0 and the decoding goes on.
    EXPECT_NE(fc_TranslateHART("10:00:00.002  Q OK 02 180 00 00 82").find("Short address: 0"),
              std::string::npos);
    EXPECT_TRUE(boxes.empty());
    // Drops the handler above, which refers to the local vector and must not outlive this test.
    ResetContext();
}

}  // namespace
}  // namespace gdx::logs
