/*
 * Converts a 32-bit colour value to a QColor. With the kOleSystemColour bit set, the low byte is
 * an index that RoleOf turns into a palette group and role; without it, the low three bytes are
 * the colour itself. The one-argument form only chooses the palette and leaves the conversion to
 * the other.
 */
#include "platform/forms/olecolor.h"

#include <QGuiApplication>

namespace hv::forms {

namespace {

struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// What each Windows system colour is in a Qt palette.
SystemRole RoleOf(std::uint32_t index) {
    using G = QPalette::ColorGroup;
    using R = QPalette::ColorRole;
    // Several indices share a role, so system colours that differ elsewhere can come out equal
    // here.
    switch (index) {
        case kSysDesktop:
        case kSysAppWorkspace:
            return {G::Active, R::Dark};
        case kSysActiveCaption:
        case kSysHighlight:
        case kSysGradientActiveCaption:
        case kSysMenuHighlight:
            return {G::Active, R::Highlight};
        case kSysInactiveCaption:
        case kSysGradientInactiveCaption:
        case kSysButtonShadow:
            return {G::Active, R::Mid};
        case kSysWindow:
            return {G::Active, R::Base};
        case kSysWindowFrame:
        case kSys3dDarkShadow:
            return {G::Active, R::Shadow};
        case kSysMenuText:
            return {G::Active, R::WindowText};
        case kSysWindowText:
            return {G::Active, R::Text};
        case kSysCaptionText:
        case kSysHighlightText:
            return {G::Active, R::HighlightedText};
        case kSysButtonFace:
            return {G::Active, R::Button};
        case kSysGrayText:
            // Grey text is the ordinary text role taken from the disabled group.
            return {G::Disabled, R::Text};
        case kSysButtonText:
            return {G::Active, R::ButtonText};
        case kSysInactiveCaptionText:
            return {G::Disabled, R::WindowText};
        case kSysButtonHighlight:
            return {G::Active, R::Light};
        case kSys3dLight:
            return {G::Active, R::Midlight};
        case kSysInfoText:
            return {G::Active, R::ToolTipText};
        case kSysInfoBackground:
            return {G::Active, R::ToolTipBase};
        case kSysHotLight:
            return {G::Active, R::Link};
        default:  // scroll bar, menu, borders, menu bar and unknown indices
            return {G::Active, R::Window};
    }
}

}  // namespace

QColor OleToQColor(std::uint32_t ole, const QPalette& palette) {
    if (ole & kOleSystemColour) {
        const SystemRole r = RoleOf(ole & 0xFFu);
        return palette.color(r.group, r.role);
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
}

QColor OleToQColor(std::uint32_t ole) {
    // A plain colour never reads the palette, so a default one fills the parameter. For a system
    // colour the application palette is fetched on each call, so a colour converted earlier does
    // not follow a later palette change.
    if (!(ole & kOleSystemColour)) return OleToQColor(ole, QPalette());
    return OleToQColor(ole, QGuiApplication::palette());
}

}  // namespace hv::forms
