// The item properties a server object answers about an item id (IOPCItemProperties): the
// standard's first five and the description, taken from the shared channel item that a
// channel already holds for the id.
#pragma once

#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"
#include "platform/win/types.h"

class CDevDef;

// Hidden like the com bases the classes stand on.
#pragma GCC visibility push(hidden)

struct OpcItemProperty {
    DWORD dwId;
    const char* szDescription;
    VARTYPE vt;  // VT_EMPTY: the item's canonical type
};

// The table, in the order QueryAvailableProperties gives it.
inline constexpr OpcItemProperty kOpcItemProperties[] = {
    {OPC_PROP_CDT, "Item Canonical DataType", VT_I2}, {OPC_PROP_VALUE, "Item Value", VT_EMPTY},
    {OPC_PROP_QUALITY, "Item Quality", VT_I2},        {OPC_PROP_TIME, "Item Timestamp", VT_DATE},
    {OPC_PROP_RIGHTS, "Item Access Rights", VT_I4},   {OPC_PROP_DESC, "Item Description", VT_BSTR},
};
inline constexpr DWORD kOpcItemPropertyCount =
    sizeof(kOpcItemProperties) / sizeof(kOpcItemProperties[0]);

// The channel item registered under the id in any channel (first in channel order; the id is
// compared in lower case), with a reference the caller releases; null when none has it.
CDevDef* AcquireChannelItem(LPCWSTR itemId);

// The value of property id of a channel item into *out (VT_EMPTY for an id not in the table).
void GetItemPropertyValue(CDevDef* item, DWORD id, VARIANT* out);

#pragma GCC visibility pop
