// Makers of the device model's objects and the class objects behind DllGetClassObject.
#pragma once

#include <memory>
#include <string>

#include "linkhub/linkhub_interfaces.h"

namespace hv::linkhub {

HRESULT CreateDevice(IDevice** out);
HRESULT CreateGroup(IGroup** out);
HRESULT CreateItem(IItem** out);
HRESULT CreateOPCCallBacks(IOPCCallBacks** out);
HRESULT CreateKVRCallBacks(IKVRCallBacks** out);
// The status the server completed the sink's presence check with (0 until then, and for a
// sink of another implementation, which keeps only whether it succeeded).
LONG PresenceStatus(IKVRCallBacks* sink);
HRESULT CreateDeviceCollection(IDeviceCollection** out);
HRESULT CreateGroupCollection(IGroupCollection** out);
HRESULT CreateItemCollection(IItemCollection** out);

class DescribedFloats;
// The table of a group of ours that types its items as the description does; null for a group
// of another implementation.
std::shared_ptr<DescribedFloats> DescribedFloatsOf(IGroup* group);

// The device-type code of an identification's slave type (empty for an unknown one) and the
// version text of its program version, function (a letter) and revision.
std::u16string SlaveTypeText(LONG slaveType);
std::u16string VersionText(LONG version, LONG function, LONG revision);

HRESULT GetDeviceClassObject(REFIID riid, void** ppv);
HRESULT GetGroupClassObject(REFIID riid, void** ppv);
HRESULT GetItemClassObject(REFIID riid, void** ppv);
HRESULT GetOPCCallBacksClassObject(REFIID riid, void** ppv);
HRESULT GetKVRCallBacksClassObject(REFIID riid, void** ppv);
HRESULT GetDeviceCollectionClassObject(REFIID riid, void** ppv);
HRESULT GetGroupCollectionClassObject(REFIID riid, void** ppv);
HRESULT GetItemCollectionClassObject(REFIID riid, void** ppv);

}  // namespace hv::linkhub
