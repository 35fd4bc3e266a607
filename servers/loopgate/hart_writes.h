// HART register write requests: the write commands and their fixed sizes. The builders and
// the grouping tests are members of CHartQuery (hart_query.h).
#pragma once

#include "platform/win/types.h"
#include "servers/loopgate/hart_query.h"

enum : LONG {
    kHartWriteOne = 135,     // one register
    kHartWritePair = 136,    // two registers
    kHartWriteTen = 137,     // ten registers
    kHartWriteBlock = 202,   // a block of adjacent registers
    kHartWriteMessage = 17,  // the device's message, 24 bytes of packed text
    kHartWriteLongTag = 22,  // the device's long tag, 32 characters
};

// Registers of a command 137 request; a block is written only when its entries cover all of
// them, so that no register is overwritten with a filler value.
inline constexpr LONG kHartWriteTenRegisters = 10;
// Registers of one 202 block: its byte count (2 * count + 4) must fit into one byte.
inline constexpr LONG kHartMaxWriteBlockRegisters = 125;
