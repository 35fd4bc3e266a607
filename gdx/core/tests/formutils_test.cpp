/*
 * Checks the helpers that forms share: captions and family names, the joining of check boxes into
 * one register value, and a wait that keeps handling events. The captions and the wait read the
 * program context, so a case changes a callback or a flag there and watches the result. The check
 * box merge works on the tag passed to it and writes its results back into that tag.
 */
#include "gdx/core/formutils.h"

#include <QCoreApplication>
#include <QTimer>

#include "gdx/core/tests/support.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

using test::CoreTest;

class FormUtils : public CoreTest {};

TEST_F(FormUtils, CaptionsAndFamilyNames) {
    EXPECT_EQ(gfc_GetFormCaption("APPID_X"), "APPID_X");
    Ctx().ActiveDeviceName = [] { return std::string("Tank 3"); };
    EXPECT_EQ(gfc_GetFormCaption("APPID_X"), "APPID_X - [Tank 3]");
    EXPECT_EQ(gfc_GetDeviceTypeName(" vrn "), "Vorn");
    EXPECT_EQ(gfc_GetDeviceTypeName("abc"), "ABC");
    EXPECT_EQ(gfc_GetDeviceTypeName("unknown"), "Unknown");
    // The display function falls back to "Unknown", but the search gives an empty optional, so a
    // caller can tell a missing family from a real name.
    EXPECT_FALSE(gfc_FindDeviceTypeName("UNKNOWN"));
    // Every family's name leads back to its code, whatever the case it is typed in.
    for (const std::string& code : DeviceTypeCodes()) {
        // The lower-case code and the upper-case name must both be found, which also requires the
        // names to be unique, or one would lead back to another family's code.
        const std::string name = gfc_GetDeviceTypeName(code);
        EXPECT_EQ(gfc_FindDeviceTypeName(hv::forms::LCase(code)).value_or(""), name);
        EXPECT_EQ(gfc_GetDeviceTypeCode(hv::forms::UCase(name)), code) << name;
    }
    EXPECT_EQ(gfc_GetDeviceTypeCode("Other"), "Other");
    gs_SetDeviceCompareAnswer(6);
    EXPECT_EQ(Ctx().DeviceCompareAnswer, 6);
}

TEST_F(FormUtils, CheckBoxesJoinTheirBitsIntoOneValue) {
    MultiControlTag tag;
    tag.DeviceValue = 0b1001;
    // With the second member true the bit comes from the third, otherwise from the device value.
    // Bit 0 is cleared, bit 1 set, bit 2 stays 0 and bit 3 stays 1, so 1001 becomes 1010.
    tag.Controls = {{0, true, false}, {1, true, true}, {2, false, true}, {3, false, false}};
    gs_MergeCheckboxVals(tag, true);
    EXPECT_TRUE(tag.Modified);
    EXPECT_EQ(tag.OutputValue, 0b1010);

    tag.Controls.push_back({31, true, true});  // beyond 32 signed bits
    gs_MergeCheckboxVals(tag, true);
    EXPECT_EQ(tag.OutputValue, 0b1010);
    EXPECT_EQ(boxes.size(), 1u);

    tag.NotAvailable = true;
    // The merge hands the unavailable state and the device value down to the single controls.
    gs_MergeCheckboxVals(tag, false);
    EXPECT_TRUE(tag.Controls[0].DataNotAvailable);
    EXPECT_EQ(tag.Controls[2].DeviceValue, 0b1001);
}

TEST_F(FormUtils, TheCooperativeWaitEndsWhenAnArchiveIsCancelled) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The flag is set by a timer, which fires just while events are handled. A wait that blocked
    // the thread would run its full time and miss the 30 second bound.
    QTimer::singleShot(20, [] { Ctx().b_ArchiveCancelInvoked = true; });
    const auto start = std::chrono::steady_clock::now();
    SleepDoEvents(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Ctx().b_ArchiveCancelInvoked);
}

}  // namespace
}  // namespace gdx
