// Finding a group's server again: the server that serves a protocol, then the server-side
// group by its name. Nothing is kept between calls.
#pragma once

#include <string>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/server_table.h"
#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"

namespace hv::linkhub {

// A call that failed because the server process is gone (ended, killed) says so, whatever the
// call's own failure code would be.
inline bool ServerGone(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE;
}
// A failed call of the server as its caller is told it: a server that died meanwhile says so
// (not that the device did not answer); any other failure is `otherwise`.
inline HRESULT ServerFailure(HRESULT hr, HRESULT otherwise) {
    return ServerGone(hr) ? hr : otherwise;
}

inline HRESULT FindOpcServer(const std::u16string& protocol, ComPtr<IOPCServer>* server) {
    ComPtr<IUnknown> unk = ServerTable::Instance().LookupServer(protocol);
    if (!unk) return E_SM_INVALID_PROTOCOL;
    if (FAILED(unk->QueryInterface(IID_IOPCServer, server->PutVoid())) || !*server)
        return E_SM_INTERNAL_ERROR;
    return S_OK;
}

inline HRESULT FindServerGroup(const std::u16string& protocol, const std::u16string& name,
                               ComPtr<IOPCServer>* server, ComPtr<IOPCItemMgt>* mgt) {
    if (HRESULT hr = FindOpcServer(protocol, server); FAILED(hr)) return hr;
    ComPtr<IUnknown> unk;
    const HRESULT found = (*server)->GetGroupByName(name.c_str(), IID_IOPCItemMgt, unk.Put());
    if (ServerGone(found)) return found;
    if (FAILED(found) || !unk) return E_SM_SERVER_GROUP_NOT_FOUND;
    if (FAILED(unk->QueryInterface(IID_IOPCItemMgt, mgt->PutVoid())) || !*mgt)
        return E_SM_SERVER_GROUP_NOT_FOUND;
    return S_OK;
}

}  // namespace hv::linkhub
