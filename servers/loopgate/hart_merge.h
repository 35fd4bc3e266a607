// Merging items into polled HART queries: the item measures the merge rules use. The Create,
// Match and Remove operations themselves are members of CHartQuery (hart_query.h).
#pragma once

#include "platform/win/types.h"
#include "servers/loopgate/hart_query.h"

// Registers one read of commands 200 and 201 may ask for: the answer's byte count
// (2 * count + 6) must fit into one byte.
inline constexpr LONG kHartMaxReadRegisters = 124;

// Registers one answer of commands 133 and 134 carries.
inline constexpr LONG kHartWindowRegisters = 10;

// Bytes of an item's value, and the registers it covers (size / 2).
LONG HartItemSize(const CDevDef* item);
LONG HartItemRegisters(const CDevDef* item);
