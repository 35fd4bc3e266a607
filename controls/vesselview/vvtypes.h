// The chart's enumerations (element type bits, false-echo adjustment codes, line styles) and
// the OLE colour it stores everywhere.
#pragma once

#include <QColor>
#include <cstdint>

namespace hv::vesselview {

// An OLE colour as hosts pass it: 0x00BBGGRR.
using OLE_COLOR = std::uint32_t;

inline QColor ToQColor(OLE_COLOR c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline OLE_COLOR ToOleColor(int r, int g, int b) {
    return static_cast<OLE_COLOR>(r & 0xFF) | static_cast<OLE_COLOR>((g & 0xFF) << 8) |
           static_cast<OLE_COLOR>((b & 0xFF) << 16);
}

// One bit per graph element; several names share a bit (the role names of the lines).
enum OBJECT_TYPES : std::uint32_t {
    OT_NOTHING = 0,
    OT_TANK_ECHO = 1,
    OT_OLD_TANK_ECHO = 2,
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
    OT_ECHO_OLD_PEAKS = 1024,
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

enum FEA_ADJUST_CODES : short {
    FEA_ADJUST_CANNOT_ADD2 = -3,
    FEA_ADJUST_CANNOT_ADD1 = -2,
    FEA_ADJUST_CANNOT_MOVE = -1,
    FEA_ADJUST_ADDED_OK = 0,
    FEA_ADJUST_ADDED_AND_FIXED = 1,
    FEA_ADJUST_MOVED_EXISTING = 2,
};

enum LINE_STYLE : short {
    LINE_SOLID = 0,
    LINE_DASHED = 1,
    LINE_DOTTED = 2,
    LINE_DIAG_DASHED1 = 3,
    LINE_DIAG_DASHED2 = 4,
};

// Menu command ids of the chart and its elements.
enum MenuCommand : int {
    ID_ZOOM_OUT = 1200,
    ID_LOG_MODE = 1201,
    ID_SHOW_NEG_AMPL = 1202,
    ID_ELEM_PROPERTIES = 1203,
    ID_ATP_NEW = 1222,
    ID_ATP_DELETE = 1223,
    ID_FEA_NEW = 1252,
    ID_FEA_DELETE = 1253,
    ID_FEA_PROPERTIES = 1254,
    ID_CUSTOM_FIRST = 2000,
    ID_CUSTOM_LAST = 2255,
};

// The drag states of the mouse interaction.
enum DragStates : int {
    DRAG_IDLE = 0,
    DRAG_PENDING = 1,
    DRAG_POINT = 2,
    DRAG_ZOOM = 3,
};

}  // namespace hv::vesselview
