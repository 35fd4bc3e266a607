// The names of linkhub's own result codes, as the type library declares them.
#pragma once

#include "linkhub/linkhub_interfaces.h"

namespace hv::linkhub {

// The enumerator name of one of the six SM_ families ("E_SM_INVALID_SERVER"); null for any
// other code.
const char* SmErrorName(HRESULT code);

// The texts that stand in for a missing value in returned value lists. The declared name of
// 0x80040507 is misspelt; the group's offline read uses the correct spelling.
inline constexpr const char* kTextDataNotAvailableCfg = "E_SM_DATA_NOT_AVAILABALE";
inline constexpr const char* kTextDeviceTagNotFound = "E_SM_DEVICE_TAG_NOT_FOUND";
inline constexpr const char* kTextDataNotAvailableGroup = "E_SM_DATA_NOT_AVAILABLE";

}  // namespace hv::linkhub
