#include <gtest/gtest.h>

#include <string>

#include "platform/com/comptr.h"
#include "servers/framework/channel_props.h"

namespace {

constexpr ChannelPropertyDef kTable[] = {
    {"ChannelInfo", VT_BSTR, 0, -1, false, 0, 0},
    {"Baudrate", VT_I4, -1, 0, true, 0, 50000},
    {"Enabled", VT_BOOL, -1, 1, false, 0, 0},
};

std::string NameAt(SAFEARRAY* names, LONG i) {
    BSTR name = nullptr;
    EXPECT_EQ(SafeArrayGetElement(names, &i, &name), S_OK);
    hv::Bstr held;
    held.Attach(name);
    return held.ToString();
}

TEST(ChannelProps, ListGivesNamesAndTypesInTableOrder) {
    LONG count = 0;
    hv::Variant names, types;
    ASSERT_EQ(ListChannelProperties(kTable, &count, names.Get(), types.Get()), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(names.Get()->vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(types.Get()->vt, VT_ARRAY | VT_I2);
    for (LONG i = 0; i < 3; ++i) {
        EXPECT_EQ(NameAt(names.Get()->parray, i), kTable[i].name);
        SHORT vt = 0;
        ASSERT_EQ(SafeArrayGetElement(types.Get()->parray, &i, &vt), S_OK);
        EXPECT_EQ(VARTYPE(vt), kTable[i].vt);
    }
    // A second listing replaces the arrays rather than leaking or appending to them.
    ASSERT_EQ(ListChannelProperties(kTable, &count, names.Get(), types.Get()), S_OK);
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(names.Get()->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 2);
}

TEST(ChannelProps, MissingArraysStillReportTheCount) {
    LONG count = 0;
    hv::Variant names;
    EXPECT_EQ(ListChannelProperties(kTable, &count, names.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names.Get()->vt, VT_EMPTY);
    EXPECT_EQ(ListChannelProperties(kTable, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST(ChannelProps, FindByNameAndType) {
    struct Case {
        const char* name;
        bool typed;
        VARTYPE vt;
        const ChannelPropertyDef* want;
    };
    const Case cases[] = {
        {"Baudrate", false, VT_EMPTY, &kTable[1]},
        {"bAUDRATE", false, VT_EMPTY, &kTable[1]},
        {"Baud", false, VT_EMPTY, nullptr},
        {"", false, VT_EMPTY, nullptr},
        {nullptr, false, VT_EMPTY, nullptr},
        {"Baudrate", true, VT_I4, &kTable[1]},
        {"Baudrate", true, VT_BSTR, nullptr},
        // An empty value must not match a row as if the type were left open.
        {"Enabled", true, VT_EMPTY, nullptr},
        {"enabled", true, VT_BOOL, &kTable[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const ChannelPropertyDef* got = c.typed ? FindChannelProperty(kTable, c.name, c.vt)
                                                : FindChannelProperty(kTable, c.name);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
