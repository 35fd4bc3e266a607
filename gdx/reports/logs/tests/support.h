// What the log windows' tests share: the widget application on the offscreen platform.
#pragma once

#include "gdx/core/ui/tests/support.h"

namespace gdx::logs::test {

using gdx::test::MakeApplication;

}  // namespace gdx::logs::test
