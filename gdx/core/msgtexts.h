// The bound controls' message texts: language texts kept in the settings object under the
// controls' own property names ("MsgCfail"...), loaded once at program start.
#pragma once

#include <string>
#include <string_view>

namespace gdx {

// Fills the settings object's message texts from the language texts.
void gs_LoadMessageTexts();
// The settings object's text for a control's message property; empty for another name.
std::string fc_MessageText(std::string_view property);

}  // namespace gdx
