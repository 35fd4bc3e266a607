// Makers of the device model's objects and the class objects behind DllGetClassObject.
#pragma once

#include "linkhub/linkhub_interfaces.h"

namespace hv::linkhub {

HRESULT CreateDevice(IDevice** out);
HRESULT CreateGroup(IGroup** out);
HRESULT CreateItem(IItem** out);
HRESULT CreateOPCCallBacks(IOPCCallBacks** out);

HRESULT GetDeviceClassObject(REFIID riid, void** ppv);
HRESULT GetGroupClassObject(REFIID riid, void** ppv);
HRESULT GetItemClassObject(REFIID riid, void** ppv);
HRESULT GetOPCCallBacksClassObject(REFIID riid, void** ppv);

}  // namespace hv::linkhub
