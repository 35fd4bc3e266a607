// An in-process server that registers itself with the common library's registration code.
#include "servers/common/tests/test_server.h"
#include "platform/com/object.h"
#include "platform/win/paths.h"
#include "servers/common/com_registration.h"

namespace {

// The constant 42 lets a client confirm that its call reached this object.
class TestValue final : public hv::com::Object<TestValue, ICommonTestValue> {
public:
    LONG GetValue() override { return 42; }
};

}  // namespace

// *ppv is cleared before the class is checked, so a caller that is refused with
// CLASS_E_CLASSNOTAVAILABLE also finds a null pointer. riid names the interface wanted on the
// factory, not on TestValue.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_CommonTestServer) return CLASS_E_CLASSNOTAVAILABLE;
    return hv::com::GetClassFactory<TestValue>(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return RegisterComServer(HvThisModule(), CLSID_CommonTestServer, kCommonTestProgId,
                             kCommonTestVerIndProgId, "Common library test server",
                             "Holvista tests", kComRegBoth);
}

// The class id and both program ids have to match those that DllRegisterServer passes; otherwise
// entries from the registration would stay behind.
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return UnregisterComServer(CLSID_CommonTestServer, kCommonTestProgId, kCommonTestVerIndProgId);
}
