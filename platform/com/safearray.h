// SAFEARRAY helpers beyond the OLE functions.
#pragma once

#include "platform/com/com.h"

namespace hv {

// As SafeArrayCreate, for a caller that writes every element before anything reads one:
// plain elements are not zeroed first (elements that own something still are).
SAFEARRAY* SafeArrayCreateForOverwrite(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);

}  // namespace hv
