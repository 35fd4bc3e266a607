// linkhub's result codes: every family's value and its type-library name.
#include "linkhub/errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Pins literal pairs of number and name, so renumbering a code or changing one letter of its name
// fails here even when the range walk in the next test still passes.
TEST(ResultCodes, ValuesAndNamesOfEveryFamily) {
    struct Case {
        // Kept as DWORD because a literal such as 0x80040300 does not fit a signed HRESULT and
        // would be a narrowing error inside the braces; the cast waits until the call.
        DWORD value;
        const char* name;
    };
    // The first and last member of each family and the members with a history.
    const Case cases[] = {
        {0x80040300, "E_SM_INVALID_SERVER"},
        {0x80040301, "E_SM_INVALID_PROTOCOL"},
        {0x80040302, "E_SM_INVALID_CHANNEL"},
        {0x8004030D, "E_SM_SERVER_GROUP_NOT_FOUND"},
        {0x80040310, "E_SM_NO_ITEM_FOUND"},
        {0x80040400, "E_SM_SERVER_GET_CHANNEL_PROP_FAILED"},
        {0x8004040A, "E_SM_SET_CLIENT_NAME_FAILED"},
        {0x8004040B, "E_SM_WRITE_MESSAGE_FAILED"},
        {0x80040500, "E_SM_NO_LOGGING_IN_PROGRESS"},
        {0x80040507, "E_SM_DATA_NOT_AVAILABALE"},
        {0x8004050F, "E_SM_DROP_CALLBACK_FAILED"},
        {0x80040519, "E_SM_PARTIAL_BAK_FAIL"},
        {0x80040600, "E_SM_SERVER_SYNCREAD_FAILED"},
        {0x80040602, "E_SM_SERVER_ASYNCREAD_FAILED"},
        {0x8004060E, "E_SM_GET_ERROR_STRING_FAILED"},
        {0x80040610, "E_SM_OFFLINE_UNADVISE_NOT_SUPPORTED"},
        {0x80040700, "E_SM_UNKNOWN_ERROR"},
        {0x80040701, "E_SM_INTERNAL_ERROR"},
        {0x80040702, "E_SM_OUT_OF_MEMORY"},
        {0x80040703, "E_SM_OUT_OF_LIMIT"},
        {0x80040800, "E_SM_IDENTIFIER_NOT_FOUND"},
        {0x80040803, "E_SM_INIDOC_NOT_FOUND"},
        {0x80040804, "NO_FILE_FOUND"},
        {0x80040806, "E_SM_FILE_RENAME_FAILED"},
    };
    for (const Case& c : cases) {
        const char* name = hv::linkhub::SmErrorName(HRESULT(c.value));
        ASSERT_NE(name, nullptr) << std::hex << c.value;
        EXPECT_STREQ(name, c.name) << std::hex << c.value;
    }
    // Codes between and beyond the families, and codes linkhub only passes on, have no name.
    for (DWORD other : {0x80040311u, 0x8004040Cu, 0x8004051Au, 0x80040611u, 0x80040704u,
                        0x80040807u, 0x80040003u, 0xC0041062u, 0u})
        EXPECT_EQ(hv::linkhub::SmErrorName(HRESULT(other)), nullptr) << std::hex << other;
}

TEST(ResultCodes, EveryFamilyMemberIsNamedOnceAndInItsFamily) {
    // Walk each family's declared range: every value has a distinct name.
    struct Family {
        // Both ends belong to the range: 0x80040700 to 0x80040703 is four codes.
        DWORD first, last;
        // Empty for the last family, because NO_FILE_FOUND at 0x80040804 lacks the usual prefix;
        // an empty prefix matches every name.
        const char* prefix;
    };
    for (const Family& f :
         {Family{0x80040300, 0x80040310, "E_SM_"}, Family{0x80040400, 0x8004040B, "E_SM_"},
          Family{0x80040500, 0x80040519, "E_SM_"}, Family{0x80040600, 0x80040610, "E_SM_"},
          Family{0x80040700, 0x80040703, "E_SM_"}, Family{0x80040800, 0x80040806, ""}}) {
        // A fresh set for each family: names are checked for uniqueness within a family, not
        // across families.
        std::set<std::string> seen;
        for (DWORD v = f.first; v <= f.last; ++v) {
            const char* name = hv::linkhub::SmErrorName(HRESULT(v));
            // Has to end the test on null, since the lines below build a std::string from the
            // pointer.
            ASSERT_NE(name, nullptr) << std::hex << v;
            EXPECT_TRUE(seen.insert(name).second) << name;
            // Searching backwards from position 0 can match only at the start, so this is a
            // starts-with test.
            EXPECT_EQ(std::string(name).rfind(f.prefix, 0), 0u) << name;
        }
    }
}

}  // namespace
