// A button whose function this program does not offer yet: it stays disabled whatever its page
// enables, and its tooltip says why. UI thread only.
#pragma once

#include <QPushButton>

#pragma GCC visibility push(hidden)

namespace gdx::pages::calib {

void KeepDisabled(QPushButton* button);

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
