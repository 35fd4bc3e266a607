// Reading HKCR for activation (internal to hv_com).
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace hv::com::detail {

// The default value (REG_SZ or REG_EXPAND_SZ) of root\subKey; a Win32 error code.
LONG ReadDefaultValue(HKEY root, const std::string& subKey, std::string* value);
// A named string value of root\subKey.
LONG ReadStringValue(HKEY root, const std::string& subKey, const char* name, std::string* value);

}  // namespace hv::com::detail
