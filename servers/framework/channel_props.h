// The channel properties clients list, read and set by name, as a table: each row names a
// property, its VARIANT type and the settings slot (text or value) behind it.
#pragma once

#include <span>

#include "platform/com/com.h"
#include "platform/win/types.h"

struct ChannelPropertyDef {
    const char* name;
    VARTYPE vt;
    int text;   // text slot, or -1
    int value;  // value slot, or -1
    bool ranged;
    LONG min;
    LONG max;
};

// GetChannelProperties of a table: *count is the table's size (set even when an array
// pointer is missing: E_INVALIDARG), names a BSTR array and types a VT_I2 array, in table order.
LONG ListChannelProperties(std::span<const ChannelPropertyDef> table, LONG* count, VARIANT* names,
                           VARIANT* types);

// The first row whose name matches (any case); null for none.
const ChannelPropertyDef* FindChannelProperty(std::span<const ChannelPropertyDef> table,
                                              LPCSTR name);
// The same, of type vt only: what a set with a value of that type may change.
const ChannelPropertyDef* FindChannelProperty(std::span<const ChannelPropertyDef> table,
                                              LPCSTR name, VARTYPE vt);
