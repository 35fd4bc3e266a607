// Test set-up shared by the tests that drive linkhub against a real server: linkhub's
// application, created and initialised with one server.
#pragma once

#include <string_view>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"

namespace lhtest {

// A new application serving one protocol name through the server of progId on channel.
inline HRESULT NewApplicationWithServer(std::u16string_view progId, std::u16string_view name,
                                        std::u16string_view channel,
                                        hv::ComPtr<IApplication>* app) {
    hv::ComPtr<IClassFactory> factory;
    if (HRESULT hr = hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid());
        FAILED(hr))
        return hr;
    if (HRESULT hr = factory->CreateInstance(nullptr, IID_IApplication, app->PutVoid()); FAILED(hr))
        return hr;
    hv::SafeArray progIds(VT_BSTR, 1), names(VT_BSTR, 1), channels(VT_BSTR, 1);
    LONG k = 0;
    progIds.PutAt({k}, hv::Bstr{progId}.Get());
    names.PutAt({k}, hv::Bstr{name}.Get());
    channels.PutAt({k}, hv::Bstr{channel}.Get());
    SAFEARRAY* a = progIds.Get();
    SAFEARRAY* b = names.Get();
    SAFEARRAY* c = channels.Get();
    return (*app)->Initialize(&a, &b, &c);
}

}  // namespace lhtest
