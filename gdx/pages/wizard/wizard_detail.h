// Helpers of the wizard's own sources: the pictures of the installation's images folder, and
// the merge of a register shown by several check boxes or option buttons. UI thread only.
#pragma once

#include <QLabel>

#include <string>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages::wizard_detail {

// Loads InstallDirPath/images/<file> into the picture box and remembers the name as its
// picture attribute, as the tank page does (its marks beside the drawing). A missing file
// throws GdxError 53 and leaves the box as it was.
void LoadPicture(QLabel* box, const std::string& file);
// The same, a failure reported (shown) under the procedure; false then.
bool TryPicture(QLabel* box, const std::string& file, const char* procedure);

// Storing: the record's value with the bits of its modified check boxes (BitFieldEntryIndex),
// marked modified when any box was; not storing: every box gets the record's value and state.
void MergeCheckboxes(binding::MultiControlTag& t, bool storing);
// Storing: the record counts as modified when any of its buttons is, with the picked button's
// value; not storing: every button gets the record's value as its device value, and its state.
void MergeOptionButtons(binding::MultiControlTag& t, bool storing);

}  // namespace gdx::pages::wizard_detail

#pragma GCC visibility pop
