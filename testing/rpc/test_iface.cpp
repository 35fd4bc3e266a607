/*
 * Defines the ids the test client and server share, and expands each interface's method list
 * through HV_RPC_DEFINE_INTERFACE.
 */
#include "testing/rpc/test_iface.h"

#include "platform/rpc/proxy.h"

const IID IID_IRpcTest = {
    0x3b8e2f10, 0x5a61, 0x4c2e, {0x9d, 0x47, 0x1e, 0x6a, 0x20, 0x55, 0x31, 0x01}};
const IID IID_IRpcTestCallback = {
    0x3b8e2f10, 0x5a61, 0x4c2e, {0x9d, 0x47, 0x1e, 0x6a, 0x20, 0x55, 0x31, 0x02}};
const CLSID CLSID_RpcTest = {
    0x3b8e2f10, 0x5a61, 0x4c2e, {0x9d, 0x47, 0x1e, 0x6a, 0x20, 0x55, 0x31, 0x03}};

using namespace hv::rpc;

// The number is the method's argument count and the list gives their directions in declaration
// order: OnValue(value, result) is 2 with (In, Out). A signature changed in the header needs its
// row changed too.
#define HV_IRPCTESTCALLBACK_METHODS(M) M(IRpcTestCallback, OnValue, 2, (In, Out))
HV_RPC_DEFINE_INTERFACE(IRpcTestCallback, HV_IRPCTESTCALLBACK_METHODS)

#define HV_IRPCTEST_METHODS(M)              \
    M(IRpcTest, Add, 3, (In, In, Out))      \
    M(IRpcTest, Echo, 2, (InBstr, OutBstr)) \
    M(IRpcTest, EchoVariant, 2, (In, Out))  \
    M(IRpcTest, GetPid, 1, (Out))           \
    M(IRpcTest, Wait, 1, (In))              \
    M(IRpcTest, SetCallback, 1, (In))       \
    M(IRpcTest, CallBack, 2, (In, Out))     \
    M(IRpcTest, LiveObjects, 1, (Out))      \
    M(IRpcTest, MakeChild, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IRpcTest, HV_IRPCTEST_METHODS)
