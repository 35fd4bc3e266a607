// Twips of the form-based tools' layouts in pixels of the screen (15 twips a pixel at 96 dpi),
// and back.
#pragma once

namespace hv::tools {

inline int Px(double twips) {
    return int(twips / 15.0);
}
inline int Tw(int pixels) {
    return pixels * 15;
}

}  // namespace hv::tools
