// The OPC DA interface ids and the proxies and stubs of every OPC and OLE data-transfer
// interface that crosses between processes, made from their method tables.
#include "platform/opcda/opcda.h"

#include "platform/opcda/opcda_wire.h"

// Each OPC interface is known to its peers by an id defined here: iid() in opcda.h returns a
// reference to it, and the method tables further down describe how the same interface's calls
// cross a process boundary. opcda.h has to be included first, because a const at namespace scope
// has internal linkage unless an earlier extern declaration says otherwise, and other modules
// would then have no symbol to link to. A changed digit still compiles, but a peer that holds the
// old value no longer recognises the interface.
const IID IID_IOPCServer = {
    0x39C13A4D, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// This id and the others down to IID_IOPCItemProperties differ from IID_IOPCServer in their first
// field alone, so that one number is all that keeps two of these interfaces apart.
const IID IID_IOPCGroupStateMgt = {
    0x39C13A50, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// In this interface's table the element count moves: Read has dwSource first, so its arrays name
// argument 1, while Write starts with dwCount and its arrays name argument 0.
const IID IID_IOPCSyncIO = {
    0x39C13A52, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// Its calls start with dwConnection, except Cancel, which pushes the counts back: Read's arrays
// name argument 2 and Write's name argument 1. The IOPCAsyncIO2 rows have no connection and use
// argument 0.
const IID IID_IOPCAsyncIO = {
    0x39C13A53, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// Argument 0 has two roles in this table: it is the element count for the array methods, but in
// CreateEnumerator it is the riid that types the returned pointer.
const IID IID_IOPCItemMgt = {
    0x39C13A54, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// Next names two counts, pceltFetched (argument 2) and celt (argument 0), because an enumerator
// may return fewer records than asked for: 10 requested with 3 left yields 3. The OLE enumerators
// name the same two arguments in the opposite order, OutFixedArray<0, 2>.
const IID IID_IEnumOPCItemAttributes = {
    0x39C13A55, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// The client implements this interface and the server calls it, so the In arrays travel from
// server to client. OnWriteComplete has no hrMasterquality, which is why its arrays name argument
// 3 where the data calls name 4.
const IID IID_IOPCDataCallback = {
    0x39C13A70, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// It needs an id of its own because its methods take other arguments than those of IOPCAsyncIO; a
// pointer to one cannot stand in for the other.
const IID IID_IOPCAsyncIO2 = {
    0x39C13A71, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// Argument 1 is the count in all three rows, but QueryAvailableProperties returns it (Out) while
// the other two methods receive it (In).
const IID IID_IOPCItemProperties = {
    0x39C13A72, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// This id and IID_IOPCShutdown share their later fields and differ only in the last digit of the
// first one.
const IID IID_IOPCCommon = {
    0xF31DFDE2, 0x07B6, 0x11D2, {0xB2, 0xD8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
// Like the data callback, this is called by the server on an object of the client.
const IID IID_IOPCShutdown = {
    0xF31DFDE1, 0x07B6, 0x11D2, {0xB2, 0xD8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
// A component category, not an interface: no iid() returns it and no table is built for it.
// Clients browse the category to find the servers registered as supporting DA 1.0.
const GUID CATID_OPCDAServer10 = {
    0x63D5F430, 0xCFE4, 0x11D1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
// The same for DA 2.0; a server that supports both is registered under both ids.
const GUID CATID_OPCDAServer20 = {
    0x63D5F432, 0xCFE4, 0x11D1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};

using namespace hv::rpc;

// ---- method tables ----

#define HV_IOPCSERVER_METHODS(M)                                                               \
    M(IOPCServer, AddGroup, 11, (In, In, In, In, InPtr, InPtr, In, Out, Out, In, OutIface<9>)) \
    M(IOPCServer, GetErrorString, 3, (In, In, Out))                                            \
    M(IOPCServer, GetGroupByName, 3, (In, In, OutIface<1>))                                    \
    M(IOPCServer, GetStatus, 1, (Out))                                                         \
    M(IOPCServer, RemoveGroup, 2, (In, In))                                                    \
    M(IOPCServer, CreateGroupEnumerator, 3, (In, In, OutIface<1>))
// The numbers in angle brackets are argument positions counted from 0. AddGroup has 11 arguments,
// and OutIface<9> says that the pointer returned in argument 10 has the type named by the riid in
// argument 9; for arrays the number names the argument that holds the element count. A row must
// change together with its method in opcda.h: one more argument ahead of riid would make it 12
// arguments and OutIface<10>.
HV_RPC_DEFINE_INTERFACE(IOPCServer, HV_IOPCSERVER_METHODS)

#define HV_IOPCCOMMON_METHODS(M)                                  \
    M(IOPCCommon, SetLocaleID, 1, (In))                           \
    M(IOPCCommon, GetLocaleID, 1, (Out))                          \
    M(IOPCCommon, QueryAvailableLocaleIDs, 2, (Out, OutArray<0>)) \
    M(IOPCCommon, GetErrorString, 2, (In, Out))                   \
    M(IOPCCommon, SetClientName, 1, (In))
HV_RPC_DEFINE_INTERFACE(IOPCCommon, HV_IOPCCOMMON_METHODS)

#define HV_IOPCSHUTDOWN_METHODS(M) M(IOPCShutdown, ShutdownRequest, 1, (In))
HV_RPC_DEFINE_INTERFACE(IOPCShutdown, HV_IOPCSHUTDOWN_METHODS)

#define HV_IOPCITEMPROPERTIES_METHODS(M)                                                        \
    M(IOPCItemProperties, QueryAvailableProperties, 5,                                          \
      (In, Out, OutArray<1>, OutArray<1>, OutArray<1>))                                         \
    M(IOPCItemProperties, GetItemProperties, 5, (In, In, InArray<1>, OutArray<1>, OutArray<1>)) \
    M(IOPCItemProperties, LookupItemIDs, 5, (In, In, InArray<1>, OutArray<1>, OutArray<1>))
HV_RPC_DEFINE_INTERFACE(IOPCItemProperties, HV_IOPCITEMPROPERTIES_METHODS)

#define HV_IOPCGROUPSTATEMGT_METHODS(M)                                                \
    M(IOPCGroupStateMgt, GetState, 8, (Out, Out, Out, Out, Out, Out, Out, Out))        \
    M(IOPCGroupStateMgt, SetState, 7, (InPtr, Out, InPtr, InPtr, InPtr, InPtr, InPtr)) \
    M(IOPCGroupStateMgt, SetName, 1, (In))                                             \
    M(IOPCGroupStateMgt, CloneGroup, 3, (In, In, OutIface<1>))
HV_RPC_DEFINE_INTERFACE(IOPCGroupStateMgt, HV_IOPCGROUPSTATEMGT_METHODS)

#define HV_IENUMOPCITEMATTRIBUTES_METHODS(M)                      \
    M(IEnumOPCItemAttributes, Next, 3, (In, OutArray<2, 0>, Out)) \
    M(IEnumOPCItemAttributes, Skip, 1, (In))                      \
    M(IEnumOPCItemAttributes, Reset, 0, ())                       \
    M(IEnumOPCItemAttributes, Clone, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IEnumOPCItemAttributes, HV_IENUMOPCITEMATTRIBUTES_METHODS)

#define HV_IOPCITEMMGT_METHODS(M)                                                    \
    M(IOPCItemMgt, AddItems, 4, (In, InArray<0>, OutArray<0>, OutArray<0>))          \
    M(IOPCItemMgt, ValidateItems, 5, (In, InArray<0>, In, OutArray<0>, OutArray<0>)) \
    M(IOPCItemMgt, RemoveItems, 3, (In, InArray<0>, OutArray<0>))                    \
    M(IOPCItemMgt, SetActiveState, 4, (In, InArray<0>, In, OutArray<0>))             \
    M(IOPCItemMgt, SetClientHandles, 4, (In, InArray<0>, InArray<0>, OutArray<0>))   \
    M(IOPCItemMgt, SetDatatypes, 4, (In, InArray<0>, InArray<0>, OutArray<0>))       \
    M(IOPCItemMgt, CreateEnumerator, 2, (In, OutIface<0>))
HV_RPC_DEFINE_INTERFACE(IOPCItemMgt, HV_IOPCITEMMGT_METHODS)

#define HV_IOPCSYNCIO_METHODS(M)                                           \
    M(IOPCSyncIO, Read, 5, (In, In, InArray<1>, OutArray<1>, OutArray<1>)) \
    M(IOPCSyncIO, Write, 4, (In, InArray<0>, InArray<0>, OutArray<0>))
HV_RPC_DEFINE_INTERFACE(IOPCSyncIO, HV_IOPCSYNCIO_METHODS)

#define HV_IOPCASYNCIO_METHODS(M)                                                \
    M(IOPCAsyncIO, Read, 6, (In, In, In, InArray<2>, Out, OutArray<2>))          \
    M(IOPCAsyncIO, Write, 6, (In, In, InArray<1>, InArray<1>, Out, OutArray<1>)) \
    M(IOPCAsyncIO, Refresh, 3, (In, In, Out))                                    \
    M(IOPCAsyncIO, Cancel, 1, (In))
HV_RPC_DEFINE_INTERFACE(IOPCAsyncIO, HV_IOPCASYNCIO_METHODS)

#define HV_IOPCASYNCIO2_METHODS(M)                                                \
    M(IOPCAsyncIO2, Read, 5, (In, InArray<0>, In, Out, OutArray<0>))              \
    M(IOPCAsyncIO2, Write, 6, (In, InArray<0>, InArray<0>, In, Out, OutArray<0>)) \
    M(IOPCAsyncIO2, Refresh2, 3, (In, In, Out))                                   \
    M(IOPCAsyncIO2, Cancel2, 1, (In))                                             \
    M(IOPCAsyncIO2, SetEnable, 1, (In))                                           \
    M(IOPCAsyncIO2, GetEnable, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IOPCAsyncIO2, HV_IOPCASYNCIO2_METHODS)

#define HV_IOPCDATACALLBACK_METHODS(M)                                                  \
    M(IOPCDataCallback, OnDataChange, 10,                                               \
      (In, In, In, In, In, InArray<4>, InArray<4>, InArray<4>, InArray<4>, InArray<4>)) \
    M(IOPCDataCallback, OnReadComplete, 10,                                             \
      (In, In, In, In, In, InArray<4>, InArray<4>, InArray<4>, InArray<4>, InArray<4>)) \
    M(IOPCDataCallback, OnWriteComplete, 6, (In, In, In, In, InArray<3>, InArray<3>))   \
    M(IOPCDataCallback, OnCancelComplete, 2, (In, In))
HV_RPC_DEFINE_INTERFACE(IOPCDataCallback, HV_IOPCDATACALLBACK_METHODS)

#define HV_IADVISESINK_METHODS(M)                   \
    M(IAdviseSink, OnDataChange, 2, (InPtr, InPtr)) \
    M(IAdviseSink, OnViewChange, 2, (In, In))       \
    M(IAdviseSink, OnRename, 1, (In))               \
    M(IAdviseSink, OnSave, 0, ())                   \
    M(IAdviseSink, OnClose, 0, ())
HV_RPC_DEFINE_INTERFACE(IAdviseSink, HV_IADVISESINK_METHODS)

#define HV_IDATAOBJECT_METHODS(M)                          \
    M(IDataObject, GetData, 2, (InPtr, Out))               \
    M(IDataObject, GetDataHere, 2, (InPtr, Out))           \
    M(IDataObject, QueryGetData, 1, (InPtr))               \
    M(IDataObject, GetCanonicalFormatEtc, 2, (InPtr, Out)) \
    M(IDataObject, SetData, 3, (InPtr, InPtr, In))         \
    M(IDataObject, EnumFormatEtc, 2, (In, Out))            \
    M(IDataObject, DAdvise, 4, (InPtr, In, In, Out))       \
    M(IDataObject, DUnadvise, 1, (In))                     \
    M(IDataObject, EnumDAdvise, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IDataObject, HV_IDATAOBJECT_METHODS)

#define HV_IENUMFORMATETC_METHODS(M)                           \
    M(IEnumFORMATETC, Next, 3, (In, OutFixedArray<0, 2>, Out)) \
    M(IEnumFORMATETC, Skip, 1, (In))                           \
    M(IEnumFORMATETC, Reset, 0, ())                            \
    M(IEnumFORMATETC, Clone, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IEnumFORMATETC, HV_IENUMFORMATETC_METHODS)

#define HV_IENUMSTATDATA_METHODS(M)                           \
    M(IEnumSTATDATA, Next, 3, (In, OutFixedArray<0, 2>, Out)) \
    M(IEnumSTATDATA, Skip, 1, (In))                           \
    M(IEnumSTATDATA, Reset, 0, ())                            \
    M(IEnumSTATDATA, Clone, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IEnumSTATDATA, HV_IENUMSTATDATA_METHODS)
