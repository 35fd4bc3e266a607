// The Application class of linkhub.
#pragma once

#include "platform/com/com.h"

namespace hv::linkhub {

// What DllGetClassObject answers for CLSID_Application.
HRESULT GetApplicationClassObject(REFIID riid, void** ppv);

}  // namespace hv::linkhub
