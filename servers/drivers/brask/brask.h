// The Brask family (BSK and YSL): values its sources share.
#pragma once

#include "platform/win/types.h"

namespace hv::drivers {

// Sent with HART command 130 around every write to a device of the family.
inline constexpr LONG kBraskWriteKey = 0x2B5D;

inline constexpr LONG kBraskBlockCount = 23;

// Block indexes of the family's device database.
enum BraskBlock : LONG {
    kBlockId = 0,
    kBlockAlarm = 1,
    kBlockTp = 2,
    kBlockDs = 3,
    kBlockGt = 4,
    kBlockWi = 5,
    kBlockZuv = 6,
    kBlockPm = 7,
    kBlockLl32 = 8,
    kBlockLl16 = 9,
    kBlockSts = 10,
    kBlockLr = 11,
    kBlockUll = 12,
    kBlockAt = 13,
    kBlockSs = 14,
    kBlockWiSts = 15,
    kBlockTt0 = 16,  // TT[0] .. TT[5] are 16 .. 21
    kBlockTt5 = 21,
    kBlockWiAckSts = 22,
};

}  // namespace hv::drivers
