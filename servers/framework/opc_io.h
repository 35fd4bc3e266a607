// Reads and writes of an OPC group: the waiting asynchronous requests (OPC DA 1.0 IOPCAsyncIO
// and OPC DA 2.0 IOPCAsyncIO2) and the process-wide write token of the channels' write path.
// The methods themselves belong to OPCGroupBase (opc_group.h) and live in opc_io.cpp.
#pragma once

#include <vector>

#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"
#include "servers/framework/opc_items.h"

// Hidden like the com bases the classes stand on.
#pragma GCC visibility push(hidden)

// One waiting asynchronous request. The items it names are held, so an item removed while its
// request waits stays valid and is answered as gone (OPC_E_INVALIDHANDLE, client handle 0).
struct ASyncRequest {
    enum Kind : DWORD {
        kRead1 = 0,
        kWrite1 = 1,
        kRefresh1 = 2,
        kRead2 = 3,
        kWrite2 = 4,
        kRefresh2 = 5,
        // Not a client request: the answer of a Cancel2 that found its request
        // (OnCancelComplete, sent by the asynchronous thread, never from the client's call).
        kCancelled2 = 6,
    };

    DWORD dwId = 0;  // DA 2.0: the cancel id; DA 1.0: the connection (clipboard format id)
    DWORD dwSource = OPC_DS_DEVICE;
    std::vector<OPCHANDLE> handles;
    std::vector<COPCItemPtr> items;   // one per handle
    std::vector<hv::Variant> values;  // writes only
    std::vector<HRESULT> errors;
    DWORD dwTransactionId = 0;  // DA 2.0: the client's; DA 1.0: the one generated for it
    Kind kind = kRead2;

    DWORD Count() const { return static_cast<DWORD>(handles.size()); }
    bool IsDa2() const { return kind >= kRead2; }
};

// More waiting requests than this are refused (CONNECT_E_ADVISELIMIT); Refresh2 is not counted.
inline constexpr DWORD kAsyncRequestLimit = 1000;

// The write token of the next write: one process-wide counter, never 0 (after 0xFFFFFFFF comes
// 1); the first is 1.
DWORD NextWriteToken();

#pragma GCC visibility pop
