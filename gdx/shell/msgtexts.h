// The input widgets' state texts copied from the language file into the settings.
#pragma once

namespace gdx {

void gs_LoadMessageTexts();

}  // namespace gdx
