// linkhub's classes served from the test process, so that a test reaches the channels its own
// gdx objects open. Between CoInitializeEx and CoUninitialize.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "platform/com/com.h"
#include "platform/com/comptr.h"

namespace gdx_test {

class InProcLinkhub {
public:
    // Registers linkhub's application and call-back classes; a failure fails the test.
    void Register() {
        Add(CLSID_Application, hv::linkhub::GetApplicationClassObject);
        Add(CLSID_OPCCallBacks, hv::linkhub::GetOPCCallBacksClassObject);
        Add(CLSID_KVRCallBacks, hv::linkhub::GetKVRCallBacksClassObject);
    }
    void Revoke() {
        for (DWORD c : cookies_) CoRevokeClassObject(c);
        cookies_.clear();
    }

private:
    void Add(REFCLSID clsid, HRESULT (*get)(REFIID, void**)) {
        hv::ComPtr<IUnknown> factory;
        ASSERT_EQ(get(IID_IClassFactory, factory.PutVoid()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        cookies_.push_back(cookie);
    }
    std::vector<DWORD> cookies_;
};

}  // namespace gdx_test
