// linkhub.so's entry points: class objects, unloading and self-registration.
#include <string>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

namespace {

// Registration and unregistration both walk this table. A class ID appears here, in kTypeLib and
// in the chain of DllGetClassObject, and nothing ties the three together, so a class added to one
// must be added to the others by hand. "Free" is the COM threading model: clients may call these
// objects from several threads at once, so the classes must guard their own state.
const hv::com::ClassRegistration kClasses[] = {
    {CLSID_Application, "Application Class", kProgIdApplication1, kProgIdApplication, "Free", true},
    {CLSID_Device, "Device Class", kProgIdDevice1, kProgIdDevice, "Free", true},
    {CLSID_Group, "Group Class", kProgIdGroup1, kProgIdGroup, "Free", true},
    {CLSID_Item, "Item Class", kProgIdItem1, kProgIdItem, "Free", true},
    {CLSID_OPCCallBacks, "OPCCallBacks Class", kProgIdOPCCallBacks1, kProgIdOPCCallBacks, "Free",
     true},
    {CLSID_KVRCallBacks, "KVRCallBacks Class", kProgIdKVRCallBacks1, kProgIdKVRCallBacks, "Free",
     true},
    {CLSID_DeviceCollection, "DeviceCollection Class", kProgIdDeviceCollection1,
     kProgIdDeviceCollection, "Free", true},
    {CLSID_GroupCollection, "GroupCollection Class", kProgIdGroupCollection1,
     kProgIdGroupCollection, "Free", true},
    {CLSID_ItemCollection, "ItemCollection Class", kProgIdItemCollection1, kProgIdItemCollection,
     "Free", true},
};

// Lists the same class IDs as kClasses, each with a matching interface. The interface names are
// registered next to their IDs, so a renamed interface must be changed here as well.
const hv::com::TypeLibRegistration kTypeLib = {
    .libid = LIBID_LINKHUBLib,
    .name = "linkhub 1.0 Type Library",
    .classes = {CLSID_Application, CLSID_Device, CLSID_Group, CLSID_Item, CLSID_OPCCallBacks,
                CLSID_KVRCallBacks, CLSID_DeviceCollection, CLSID_GroupCollection,
                CLSID_ItemCollection},
    .interfaces = {{IID_IApplication, "IApplication"},
                   {IID_IDevice, "IDevice"},
                   {IID_IGroup, "IGroup"},
                   {IID_IItem, "IItem"},
                   {IID_IOPCCallBacks, "IOPCCallBacks"},
                   {IID_IKVRCallBacks, "IKVRCallBacks"},
                   {IID_IDeviceCollection, "IDeviceCollection"},
                   {IID_IGroupCollection, "IGroupCollection"},
                   {IID_IItemCollection, "IItemCollection"}},
};

}  // namespace

extern "C" {

// Compares the class ID with each known one in turn and passes riid and ppv on to that class's own
// getter, whose result is returned unchanged.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) {
    // The out pointer is cleared before the lookup, so an unknown class ID leaves null behind
    // along with CLASS_E_CLASSNOTAVAILABLE.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid == CLSID_Application) return hv::linkhub::GetApplicationClassObject(riid, ppv);
    if (rclsid == CLSID_Device) return hv::linkhub::GetDeviceClassObject(riid, ppv);
    if (rclsid == CLSID_Group) return hv::linkhub::GetGroupClassObject(riid, ppv);
    if (rclsid == CLSID_Item) return hv::linkhub::GetItemClassObject(riid, ppv);
    if (rclsid == CLSID_OPCCallBacks) return hv::linkhub::GetOPCCallBacksClassObject(riid, ppv);
    if (rclsid == CLSID_KVRCallBacks) return hv::linkhub::GetKVRCallBacksClassObject(riid, ppv);
    if (rclsid == CLSID_DeviceCollection)
        return hv::linkhub::GetDeviceCollectionClassObject(riid, ppv);
    if (rclsid == CLSID_GroupCollection)
        return hv::linkhub::GetGroupCollectionClassObject(riid, ppv);
    if (rclsid == CLSID_ItemCollection) return hv::linkhub::GetItemCollectionClassObject(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

// Stops at the first failure and returns it. Classes registered before that point stay registered,
// and the type library, which comes last, is not reached.
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The function's own address lies inside this library, so the path found is the library's and
    // not that of the process that loaded it.
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return E_UNEXPECTED;
    for (const auto& c : kClasses)
        if (HRESULT hr = hv::com::RegisterInprocServer(c, path); FAILED(hr)) return hr;
    return hv::com::RegisterTypeLib(kTypeLib, path);
}

// Unlike registration, this goes on after a failure so that as much as possible is removed, and it
// remembers the first error. If the third and the sixth class fail, the third's code is returned
// and the type library has still been tried.
__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT first = S_OK;
    for (const auto& c : kClasses)
        if (HRESULT hr = hv::com::UnregisterClass(c); FAILED(hr) && SUCCEEDED(first)) first = hr;
    const HRESULT lib = hv::com::UnregisterTypeLib(kTypeLib);
    // A type library failure is reported only when no class failed before it.
    return SUCCEEDED(first) ? lib : first;
}

}  // extern "C"
