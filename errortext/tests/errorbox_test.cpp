#include "errortext/errorbox.h"

#include <gtest/gtest.h>

#include <map>

namespace hv::errortext {
namespace {

// A program other than gdx, with a few texts of its own: the box speaks of that program and its
// log, never of gdx's.
Words ToolWords() {
    static const std::map<std::string, std::string> texts = {
        {"APPID_ERRBOX_WHY", "Cause"},
        {"APPID_ERRBOX_TODO", "What you can do"},
        {"APPID_ERRBOX_NOTDONE", "%s could not complete the last action."},
        {"APPID_ERRWHY_UNKNOWN", "%s was given no cause for this error."},
        {"APPID_ERRWHY_INTERNAL", "%s met an unexpected fault of its own."},
        {"APPID_ERRTODO_INTERNAL", "Give the diagnostic log (%s) to the service desk."},
        {"APPID_ERRWHY_FILEMISSING_AT", "The file %s was not found."},
        {"APPID_ERRTODO_FILEMISSING", "Check the file's name and folder."},
        {"APPID_ERRWHY_DISKFULL", "The disk is full."},
        {"APPID_ERRTODO_DISKFULL", "Make room on the disk."},
    };
    Words w;
    w.text = [](const std::string& key) {
        const auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    };
    w.program = "curvescope";
    w.logName = "logs/curvescope.log";
    return w;
}

TEST(ErrorBox, SpeaksOfTheReportingProgramAndItsLog) {
    const Words w = ToolWords();
    struct Case {
        const char* what;
        std::int32_t number;
        const char* text;
    } cases[] = {
        // A fault of the program itself: its name and its log, never another's.
        {"The plot could not be drawn.", 9,
         "The plot could not be drawn.\r\n\r\nCause: curvescope met an unexpected fault of its "
         "own.\r\nWhat you can do: Give the diagnostic log (logs/curvescope.log) to the service "
         "desk.\r\n\r\n[9]"},
        // No code at all: said so, not a made-up cause.
        {"", 0,
         "curvescope could not complete the last action.\r\n\r\nCause: curvescope was given no "
         "cause for this error.\r\nWhat you can do: Give the diagnostic log "
         "(logs/curvescope.log) to the service desk.\r\n\r\n[0]"},
        // The runtime's wording gives way; its path, up to the end of its line, is the cause.
        {"File not found: /tmp/a b.plt\nmore", 53,
         "curvescope could not complete the last action.\r\n\r\nCause: The file /tmp/a b.plt "
         "was not found.\r\nWhat you can do: Check the file's name and folder.\r\n\r\n[53]"},
        {"The settings could not be saved.", 61,
         "The settings could not be saved.\r\n\r\nCause: The disk is full.\r\nWhat you can do: "
         "Make room on the disk.\r\n\r\n[61]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BoxText(c.what, c.number, c.what, {}, w), c.text);
    }
}

TEST(ErrorBox, SubstitutesValuesInOrderAndDropsMarksWithoutOne) {
    EXPECT_EQ(SubstituteValues("%s at %s, %s", {"a", "b"}), "a at b, ");
    EXPECT_EQ(SubstituteValues("100 %", {"x"}), "100 %");
}

}  // namespace
}  // namespace hv::errortext
