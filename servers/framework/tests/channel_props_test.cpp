/*
 * Lists, looks up, writes and reads channel properties against two small constant tables, without
 * a channel object. A lookup or a write reports the row it met as a pointer into the table, so
 * results are compared by address, not by content. Writes go to a local ChannelSettings whose
 * slots are seeded first, which lets a refused write be told from an accepted one.
 */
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

// SafeArrayGetElement hands out a copy of the string that the caller must free, so Attach passes
// it to held instead of copying it again.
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
    // Three elements counted from 0 end at 2; a second listing appended to the first would end at
    // 5.
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(names.Get()->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 2);
}

// The count is filled in even though the call fails for want of the types array, and names stays
// empty rather than half a result.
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
        // The row expected by address; null means that nothing may match.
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
        // The typed flag picks the overload, so c.vt plays no part in the untyped cases.
        const ChannelPropertyDef* got = c.typed ? FindChannelProperty(kTable, c.name, c.vt)
                                                : FindChannelProperty(kTable, c.name);
        EXPECT_EQ(got, c.want);
    }
}

// The two numbers after the type index strTexts and nValues, with -1 for none: ModemType lives in
// nValues[0], Enabled in nValues[1]. A row with -1 in both has no place to be written to.
// ModemType takes 0 to 4 except 3, its last field.
constexpr ChannelPropertyDef kSettable[] = {
    {"ChannelInfo", VT_BSTR, 0, -1, false, 0, 0},
    {"ModemType", VT_I4, -1, 0, true, 0, 4, 3},
    {"Enabled", VT_BOOL, -1, 1, false, 0, 0},
    {"AvailableCommDevices", VT_BSTR, -1, -1, false, 0, 0},
};

hv::Variant Long(LONG v) {
    hv::Variant value;
    value.Get()->vt = VT_I4;
    value.Get()->lVal = v;
    return value;
}

hv::Variant Bool(VARIANT_BOOL v) {
    hv::Variant value;
    value.Get()->vt = VT_BOOL;
    value.Get()->boolVal = v;
    return value;
}

TEST(ChannelProps, WriteChecksTheRowAndLeavesTheSettingsOnRefusal) {
    struct Case {
        const char* name;
        LONG value;
        LONG want;
    };
    const Case cases[] = {
        {"ModemType", 4, 0},
        {"ModemType", -1, KVR_E_PROPERTY_BELOW},
        {"ModemType", 5, KVR_E_PROPERTY_ABOVE},
        // Inside the range, and still refused.
        {"ModemType", 3, KVR_E_PROPERTY_ABOVE},
        {"Modem", 2, KVR_E_PROPERTY_UNKNOWN},
        // The right name with a value of another type changes nothing.
        {"Enabled", 1, KVR_E_PROPERTY_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        ChannelSettings pending;
        // No ModemType case writes 2 and no case writes 7, so a slot changed by a refused
        // ModemType or Enabled write shows.
        pending.nValues[0] = 2;
        pending.nValues[1] = 7;
        const ChannelPropertyDef* changed = nullptr;
        hv::Variant value = Long(c.value);
        EXPECT_EQ(WriteChannelProperty(kSettable, ChannelBoolForm::OneOrZero, c.name, *value.Get(),
                                       &pending, &changed),
                  c.want);
        // Value 4 is accepted, so slot 0 becomes 4 and changed points at row 1. Value 5 lies above
        // the limit of 4, so slot 0 stays 2 and changed stays null.
        EXPECT_EQ(pending.nValues[0], c.want == 0 ? c.value : 2);
        EXPECT_EQ(pending.nValues[1], 7);
        EXPECT_EQ(changed, c.want == 0 ? &kSettable[1] : nullptr);
    }
    // The port list is read only.
    ChannelSettings pending;
    hv::Variant ports;
    ports.Get()->vt = VT_BSTR;
    // Detach leaves the string to the variant; the temporary Bstr would otherwise free it at the
    // end of this statement.
    ports.Get()->bstrVal = hv::Bstr(std::string_view("COM1")).Detach();
    EXPECT_EQ(WriteChannelProperty(kSettable, ChannelBoolForm::AsGiven, "AvailableCommDevices",
                                   *ports.Get(), &pending, nullptr),
              KVR_E_PROPERTY_UNKNOWN);
}

TEST(ChannelProps, BooleansAreKeptInTheTablesForm) {
    for (const ChannelBoolForm form : {ChannelBoolForm::AsGiven, ChannelBoolForm::OneOrZero}) {
        const bool asGiven = form == ChannelBoolForm::AsGiven;
        SCOPED_TRACE(asGiven ? "as given" : "one or zero");
        ChannelSettings s;
        hv::Variant on = Bool(VARIANT_TRUE);
        ASSERT_EQ(WriteChannelProperty(kSettable, form, "enabled", *on.Get(), &s, nullptr), 0);
        // VARIANT_TRUE is -1, so the same write stores -1 in one form and 1 in the other.
        EXPECT_EQ(s.nValues[1], asGiven ? LONG(VARIANT_TRUE) : 1);
        // A stored 1 (a default) reads back as it is, or as VARIANT_TRUE.
        s.nValues[1] = 1;
        hv::Variant read;
        ASSERT_EQ(ReadChannelProperty(kSettable, form, s, "Enabled", read.Get()), 0);
        EXPECT_EQ(read.Get()->vt, VT_BOOL);
        EXPECT_EQ(read.Get()->boolVal, asGiven ? VARIANT_BOOL(1) : VARIANT_TRUE);
    }
}

TEST(ChannelProps, ReadGivesTextsAndValuesOfTheSettings) {
    ChannelSettings s;
    s.strTexts[0] = "line A";
    s.nValues[0] = 2;
    hv::Variant text, number, none;
    ASSERT_EQ(
        ReadChannelProperty(kSettable, ChannelBoolForm::AsGiven, s, "channelinfo", text.Get()), 0);
    ASSERT_EQ(text.Get()->vt, VT_BSTR);
    EXPECT_EQ(hv::Bstr(text.Get()->bstrVal).ToString(), "line A");
    ASSERT_EQ(
        ReadChannelProperty(kSettable, ChannelBoolForm::AsGiven, s, "ModemType", number.Get()), 0);
    EXPECT_EQ(number.Get()->vt, VT_I4);
    EXPECT_EQ(number.Get()->lVal, 2);
    // An unknown name and a null name both give 1, not an HRESULT failure code.
    EXPECT_EQ(ReadChannelProperty(kSettable, ChannelBoolForm::AsGiven, s, "Nothing", none.Get()),
              1);
    EXPECT_EQ(ReadChannelProperty(kSettable, ChannelBoolForm::AsGiven, s, nullptr, none.Get()), 1);
}

}  // namespace
