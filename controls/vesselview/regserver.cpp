// The registration entry points of the vesselview module: the type library, the chart control
// and its property page, written to HKEY_CLASSES_ROOT.
#include <string>

#include "platform/com/guid.h"
#include "platform/com/registration.h"
#include "platform/win/types.h"

namespace {

// Returned by both entry points when the type library step fails, as distinct from SELFREG_E_CLASS
// for the class steps.
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200);

GUID Guid(const char* text) {
    GUID g{};
    hv::com::ParseGuid(text, &g);
    return g;
}

// Registering and unregistering both call this, so the same identifiers are written and removed. A
// change to the clsid or progId here affects both directions.
hv::com::ClassRegistration Control() {
    hv::com::ClassRegistration r;
    r.clsid = Guid("{1987718E-6381-448D-8D77-2CDFDAE1089A}");
    r.description = "Orvik Vessonic Vessel View 3 Control";
    r.progId = "OrvikTankControl.VesselViewCtrl3.1";
    r.threadingModel = "Apartment";
    return r;
}

hv::com::ClassRegistration PropPage() {
    hv::com::ClassRegistration r;
    r.clsid = Guid("{084DE377-FC29-11D4-B806-00600864360F}");
    r.description = "Orvik Vessonic Vessel View 3 Property Page";
    r.progId = "vesselview.VesselView3PropPage.1";
    r.threadingModel = "Apartment";
    return r;
}

hv::com::TypeLibRegistration TypeLib() {
    hv::com::TypeLibRegistration lib;
    lib.libid = Guid("{AEF84CAC-3EE3-44CA-B34D-6BED23F886A0}");
    lib.name = "vesselviewLib";
    lib.version = "1.0";
    // Taken from Control() so that the library and the class registration share one clsid. The
    // property page's class is not listed.
    lib.classes = {Control().clsid};
    lib.interfaces = {{Guid("{827EFC26-2EC9-43B7-9DC6-46788CC6FE32}"), "IVesselView3"},
                      {Guid("{02F836F2-C313-411C-B5B0-DBABC3A63AA4}"), "IVesselView3Events"}};
    return lib;
}

}  // namespace

// Exported with C linkage so a loader finds it under its plain name. It stops at the first
// failure, and entries written by earlier steps stay in place.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The function's own address identifies the module whose path is registered.
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty() || FAILED(hv::com::RegisterTypeLib(TypeLib(), path))) return SELFREG_E_TYPELIB;
    if (FAILED(hv::com::RegisterInprocServer(Control(), path)) ||
        FAILED(hv::com::RegisterInprocServer(PropPage(), path)))
        return SELFREG_E_CLASS;
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    if (FAILED(hv::com::UnregisterTypeLib(TypeLib()))) return SELFREG_E_TYPELIB;
    // Both removals run before either result is tested, so a failure with the control does not
    // keep the page from being removed.
    const HRESULT control = hv::com::UnregisterClass(Control());
    const HRESULT page = hv::com::UnregisterClass(PropPage());
    return FAILED(control) || FAILED(page) ? SELFREG_E_CLASS : S_OK;
}
