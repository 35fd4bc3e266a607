// The channel properties clients list, read and set by name, as a table: each row names a
// property, its VARIANT type and the settings slot (text or value) behind it.
#pragma once

#include <optional>
#include <span>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/framework/channel.h"

// The results of a property set that a row refuses.
inline constexpr LONG KVR_E_PROPERTY_UNKNOWN = LONG(0xC0041060);
inline constexpr LONG KVR_E_PROPERTY_ABOVE = LONG(0xC0041063);
inline constexpr LONG KVR_E_PROPERTY_BELOW = LONG(0xC0041064);

struct ChannelPropertyDef {
    const char* name;
    VARTYPE vt;
    int text;   // text slot, or -1
    int value;  // value slot, or -1
    bool ranged;
    LONG min;
    LONG max;
    // A value inside the range the property still refuses (as above the range).
    std::optional<LONG> refused{};
};

// How a table keeps a VT_BOOL property: the client's VARIANT_BOOL as it came, read back as
// stored; or as 1 and 0, read back as VARIANT_TRUE and VARIANT_FALSE.
enum class ChannelBoolForm { AsGiven, OneOrZero };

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

// GetChannelProperty over a table: 0 and the value from the settings (the row without a slot
// lists the serial ports); 1 for a missing pointer or a name the table lacks.
LONG ReadChannelProperty(std::span<const ChannelPropertyDef> table, ChannelBoolForm form,
                         const ChannelSettings& current, LPCSTR name, VARIANT* value);
// SetChannelProperty over a table: the value, checked against its row, put into *pending;
// 0 with *changed the row, or KVR_E_PROPERTY_UNKNOWN (no row of that name and type, or one
// that cannot be set), _BELOW or _ABOVE with *pending as it was.
LONG WriteChannelProperty(std::span<const ChannelPropertyDef> table, ChannelBoolForm form,
                          LPCSTR name, const VARIANT& value, ChannelSettings* pending,
                          const ChannelPropertyDef** changed);
