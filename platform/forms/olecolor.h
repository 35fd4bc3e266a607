// OLE colours as hosts and stored files pass them: 0x00BBGGRR, or 0x800000nn for the system
// colour nn (COLOR_WINDOW, COLOR_INFOBK, ...), which follows the user's palette. Every place that
// paints an OLE colour translates it here, so a system colour never shows as its raw index.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace hv::forms {

inline constexpr std::uint32_t kOleSystemColour = 0x80000000u;

// System colour indices the suite's controls and files use.
enum OleSystemIndex : std::uint32_t {
    kSysScrollBar = 0,
    kSysDesktop = 1,
    kSysActiveCaption = 2,
    kSysInactiveCaption = 3,
    kSysMenu = 4,
    kSysWindow = 5,
    kSysWindowFrame = 6,
    kSysMenuText = 7,
    kSysWindowText = 8,
    kSysCaptionText = 9,
    kSysActiveBorder = 10,
    kSysInactiveBorder = 11,
    kSysAppWorkspace = 12,
    kSysHighlight = 13,
    kSysHighlightText = 14,
    kSysButtonFace = 15,
    kSysButtonShadow = 16,
    kSysGrayText = 17,
    kSysButtonText = 18,
    kSysInactiveCaptionText = 19,
    kSysButtonHighlight = 20,
    kSys3dDarkShadow = 21,
    kSys3dLight = 22,
    kSysInfoText = 23,
    kSysInfoBackground = 24,
    kSysHotLight = 26,
    kSysGradientActiveCaption = 27,
    kSysGradientInactiveCaption = 28,
    kSysMenuHighlight = 29,
    kSysMenuBar = 30,
};

constexpr std::uint32_t OleSystemColour(OleSystemIndex index) {
    return kOleSystemColour | index;
}

// The colour to paint: RGB as stored, a system colour from `palette`.
QColor OleToQColor(std::uint32_t ole, const QPalette& palette);
// The same against the application's palette (the default palette before one exists).
QColor OleToQColor(std::uint32_t ole);

}  // namespace hv::forms
