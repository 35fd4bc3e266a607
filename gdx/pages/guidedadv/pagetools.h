// What the guided-wave pages share: the check boxes of one bit-field register merged into its
// record. UI thread only.
#pragma once

#include <QLabel>

#include "gdx/binding/binding.h"
#include "gdx/pages/pagekit.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages::guided {

// Loading hands the record's value to its boxes; storing joins the changed boxes' bits into
// OutputValue and sets Modified.
void MergeBoxes(binding::MultiControlTag& record, bool storing);

}  // namespace gdx::pages::guided

#pragma GCC visibility pop
