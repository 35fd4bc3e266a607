// The class objects of profilestore's COM classes, for the module's DllGetClassObject.
#pragma once

#include "platform/com/com.h"

namespace hv::profilestore {

// The class factory of LIniDocument, LIniTag or LIniItem; CLASS_E_CLASSNOTAVAILABLE for any
// other class.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace hv::profilestore
