// The chart's enumerations (false-echo adjustment codes, line styles, menu commands, drag
// states; the element type bits are in objecttypes.h) and the OLE colour it stores everywhere.
#pragma once

#include <QColor>
#include <cstdint>

#include "controls/vesselview/objecttypes.h"
#include "platform/forms/olecolor.h"

namespace hv::vesselview {

// An OLE colour as hosts pass it: 0x00BBGGRR, or a system colour (platform/forms/olecolor.h).
using OLE_COLOR = std::uint32_t;

inline QColor ToQColor(OLE_COLOR c) {
    return hv::forms::OleToQColor(c);
}
inline OLE_COLOR ToOleColor(int r, int g, int b) {
    return static_cast<OLE_COLOR>(r & 0xFF) | static_cast<OLE_COLOR>((g & 0xFF) << 8) |
           static_cast<OLE_COLOR>((b & 0xFF) << 16);
}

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
