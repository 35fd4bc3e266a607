// One bit per graph element of the chart: the Element argument of the chart's events and the
// element mask of echo frames and custom menu items. Several names share a bit (the role
// names of the lines).
#pragma once

#include "platform/win/types.h"

namespace hv::vesselview {

enum OBJECT_TYPES : DWORD {
    OT_NOTHING = 0,
    OT_TANK_ECHO = 1,
    OT_OLD_TANK_ECHO = 2,  // the earlier curves of the echo curve, in frame masks only
    OT_HORIZ_LINE1 = 4,
    OT_GENERAL_THRESH = 4,
    OT_VERT_LINE1 = 8,
    OT_HOLDOFF_DIST = 8,
    OT_THRESH_POINTS = 16,
    OT_THRESH_CURVE = 32,
    OT_VERT_LINE2 = 64,
    OT_TANK_BOTTOM = 64,
    OT_VERT_LINE3 = 128,
    OT_ZERO_REF = 128,
    OT_FALSE_ECHO_AREAS = 256,
    OT_ECHO_PEAKS = 512,
    OT_ECHO_OLD_PEAKS = 1024,  // the peak trail, in frame masks only
    OT_VERT_LINE4 = 2048,
    OT_GAUGE_REF_POINT = 2048,
    OT_HORIZ_LINE2 = 4096,
    OT_INTERFACE_THRESH = 4096,
    OT_HORIZ_LINE3 = 8192,
    OT_REFERENCE_THRESH = 8192,
    OT_HORIZ_LINE4 = 16384,
    OT_HORIZ_LINE5 = 32768,
    OT_HORIZ_LINE6 = 65536,
    OT_HORIZ_LINE7 = 131072,
    OT_HORIZ_LINE8 = 262144,
    OT_VERT_LINE5 = 524288,
    OT_PROBE_END = 524288,
    OT_VERT_LINE6 = 1048576,
    OT_TANK_REF_POINT = 1048576,
    OT_VERT_LINE7 = 2097152,
    OT_HLOF_ALARM_LIMIT = 2097152,
    OT_VERT_LINE8 = 4194304,
};

// The type bit of horizontal line i and vertical line i (0-7).
constexpr DWORD HorizLineType(int i) {
    return i == 0 ? OT_HORIZ_LINE1 : DWORD(OT_HORIZ_LINE2) << (i - 1);
}
constexpr DWORD VertLineType(int i) {
    return i == 0   ? OT_VERT_LINE1
           : i == 1 ? OT_VERT_LINE2
           : i == 2 ? OT_VERT_LINE3
           : i == 3 ? OT_VERT_LINE4
                    : DWORD(OT_VERT_LINE5) << (i - 4);
}

}  // namespace hv::vesselview
