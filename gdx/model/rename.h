// A device's logical name kept to the tag stored in the device, and a fieldbus device's tag
// and revisions shown in and written from the register of a text box control.
#pragma once

#include <cstdint>
#include <string>

#include "gdx/model/boundregister.h"
#include "gdx/model/user.h"

#pragma GCC visibility push(hidden)

namespace gdx {

// The logical name a device of the old name takes from its tag: blanks become "_", a name
// another device bears gets "_0", "_1", ... and a name without letters a leading "_". Empty
// when nothing is to change or the name cannot be a device's file name.
std::string fc_NameFromTag(cls_User& user, const std::string& tag, const std::string& oldName);

// Gives the listed device at the index (1-based) its own tag as its logical name. 0 or the
// error number.
std::int32_t gfl_RenameDeviceToTag(std::int16_t index);

// Writes a new physical device tag into the fieldbus device after the user's Yes; 0 when
// written, -1 when declined, otherwise the error number. The control shows the outcome.
std::int32_t gfl_ChangeFFTag(const std::string& tag, bool& success, BoundRegister* reg,
                             cls_VIDevice& device);

// The fieldbus device's revisions ("05 01") as the register's value. They are no register of
// the description: the caller clears its control's not-found mark.
void gs_ReadFFDDVersion(BoundRegister& reg, cls_VIDevice& device);

}  // namespace gdx

#pragma GCC visibility pop
