// OPC Data Access 2.0: the interfaces, records, qualities and result codes the servers and
// their clients use. Our own declarations, following the published standard's layouts (the
// records cross process boundaries and the DA 1.0 streams are binary).
#pragma once

#include "platform/com/com.h"
#include "platform/opcda/dataobject.h"

using OPCHANDLE = DWORD;

// Chooses between the value the server already holds and a fresh read from the device. Numbering
// starts at 1, so a zeroed argument is neither.
enum OPCDATASOURCE : DWORD { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };

// With DWORD as the fixed underlying type, a number outside this list that arrives from a peer is
// still a valid value of the enum, so a switch over it needs a default.
enum OPCSERVERSTATE : DWORD {
    OPC_STATUS_RUNNING = 1,
    OPC_STATUS_FAILED = 2,
    OPC_STATUS_NOCONFIG = 3,
    OPC_STATUS_SUSPENDED = 4,
    OPC_STATUS_TEST = 5,
};

// These are not bit flags. 1 | 2 happens to give OPC_ENUM_ALL_CONNECTIONS, but 4 | 5 gives 5,
// which is OPC_ENUM_PUBLIC and not OPC_ENUM_ALL.
enum OPCENUMSCOPE : DWORD {
    OPC_ENUM_PRIVATE_CONNECTIONS = 1,
    OPC_ENUM_PUBLIC_CONNECTIONS = 2,
    OPC_ENUM_ALL_CONNECTIONS = 3,
    OPC_ENUM_PRIVATE = 4,
    OPC_ENUM_PUBLIC = 5,
    OPC_ENUM_ALL = 6,
};

// Tells how to read OPCITEMATTRIBUTES::vEUInfo: a low and high limit for analog items, a list of
// state names for enumerated ones.
enum OPCEUTYPE : DWORD { OPC_NOENUM = 0, OPC_ANALOG = 1, OPC_ENUMERATED = 2 };

// ---- records ----

struct OPCITEMDEF {
    LPWSTR szAccessPath;
    LPWSTR szItemID;
    BOOL bActive;
    OPCHANDLE hClient;
    // Length of pBlob in bytes. The field list in opcda_wire.h uses it to carry the blob, so the
    // two must be set together.
    DWORD dwBlobSize;
    BYTE* pBlob;
    // VT_EMPTY asks for the item's canonical type.
    VARTYPE vtRequestedDataType;
    // The field list sends this too, so set it to zero rather than leave it uninitialised.
    WORD wReserved;
};

// The results are an array parallel to the OPCITEMDEF input, with the outcome of each item at the
// same index in ppErrors. pBlob is an allocation of its own and has to be freed before the array.
struct OPCITEMRESULT {
    OPCHANDLE hServer;
    VARTYPE vtCanonicalDataType;
    WORD wReserved;
    // A combination of OPC_READABLE and OPC_WRITEABLE; 3 means both.
    DWORD dwAccessRights;
    DWORD dwBlobSize;
    BYTE* pBlob;
};

// A read is asked for by server handles but answered with hClient, the client's own handle, so the
// client can find its item without a lookup table of server handles.
struct OPCITEMSTATE {
    OPCHANDLE hClient;
    FILETIME ftTimeStamp;
    WORD wQuality;
    WORD wReserved;
    // May own a string or an array, so each element needs VariantClear before the array itself is
    // freed.
    VARIANT vDataValue;
};

// Carries both handles of an item, and both the requested and the canonical type. Two strings, the
// blob and the variant may each own memory besides the record.
struct OPCITEMATTRIBUTES {
    LPWSTR szAccessPath;
    LPWSTR szItemID;
    BOOL bActive;
    OPCHANDLE hClient;
    OPCHANDLE hServer;
    DWORD dwAccessRights;
    DWORD dwBlobSize;
    BYTE* pBlob;
    VARTYPE vtRequestedDataType;
    VARTYPE vtCanonicalDataType;
    OPCEUTYPE dwEUType;
    VARIANT vEUInfo;
};

struct OPCSERVERSTATUS {
    FILETIME ftStartTime;
    FILETIME ftCurrentTime;
    FILETIME ftLastUpdateTime;
    OPCSERVERSTATE dwServerState;
    DWORD dwGroupCount;
    DWORD dwBandWidth;
    WORD wMajorVersion;
    WORD wMinorVersion;
    WORD wBuildNumber;
    WORD wReserved;
    // A separate allocation inside the record: free the string first, then the record, or the
    // pointer to it is lost.
    LPWSTR szVendorInfo;
};

// The DA 1.0 stream headers ("OPCSTMFORMATDATA", "OPCSTMFORMATDATATIME",
// "OPCSTMFORMATWRITECOMPLETE").
struct OPCGROUPHEADER {
    // Size in bytes of the whole block, headers and values included. For 3 items the headers alone
    // take 20 + 3 * 20 = 80 bytes with time stamps, or 20 + 3 * 12 = 56 without.
    DWORD dwSize;
    DWORD dwItemCount;
    OPCHANDLE hClientGroup;
    DWORD dwTransactionID;
    HRESULT hrStatus;
};
struct OPCITEMHEADER1 {  // with time stamp
    OPCHANDLE hClient;
    // Values vary in length, so they cannot be indexed like the headers; this offset leads to the
    // item's value.
    DWORD dwValueOffset;
    WORD wQuality;
    WORD wReserved;
    // FILETIME is two DWORDs and needs only 4-byte alignment, so it sits at offset 12 and the
    // header is 20 bytes. A 64-bit integer here would move to offset 16 and make it 24.
    FILETIME ftTimeStampItem;
};
struct OPCITEMHEADER2 {  // without
    OPCHANDLE hClient;
    DWORD dwValueOffset;
    WORD wQuality;
    WORD wReserved;
};
// Unlike OPCGROUPHEADER this has no dwSize, so dwItemCount is at offset 0. No values follow a
// write, only one OPCITEMHEADERWRITE per item.
struct OPCGROUPHEADERWRITE {
    DWORD dwItemCount;
    OPCHANDLE hClientGroup;
    DWORD dwTransactionID;
    HRESULT hrStatus;
};
struct OPCITEMHEADERWRITE {
    OPCHANDLE hClient;
    HRESULT dwError;
};
// The streams are read as raw bytes, so a change of size or padding would shift every item header
// after the first. The build stops here instead.
static_assert(sizeof(OPCGROUPHEADER) == 20 && sizeof(OPCITEMHEADER1) == 20 &&
              sizeof(OPCITEMHEADER2) == 12 && sizeof(OPCGROUPHEADERWRITE) == 16 &&
              sizeof(OPCITEMHEADERWRITE) == 8);

// Clipboard formats are registered by name and the number assigned can differ between systems, so
// the text is what both sides must share exactly.
inline constexpr const char* OPCSTMFORMATDATA = "OPCSTMFORMATDATA";
inline constexpr const char* OPCSTMFORMATDATATIME = "OPCSTMFORMATDATATIME";
inline constexpr const char* OPCSTMFORMATWRITECOMPLETE = "OPCSTMFORMATWRITECOMPLETE";

// ---- access rights, qualities, properties ----

inline constexpr DWORD OPC_READABLE = 1;
// Rights are bits: test them with &, since an item that is both readable and writeable has 3 and
// equals neither constant.
inline constexpr DWORD OPC_WRITEABLE = 2;

// Compare the masked value instead of testing it for non-zero: uncertain (0x40) and good (0xC0)
// share a bit. For a quality of 0x55, this mask gives 0x40, uncertain.
inline constexpr WORD OPC_QUALITY_MASK = 0xC0;
// Keeps the major quality and its substatus but drops the limit bits: 0x55 & 0xFC is 0x54,
// OPC_QUALITY_EGU_EXCEEDED.
inline constexpr WORD OPC_STATUS_MASK = 0xFC;
// The two lowest bits are independent of the rest: 0x55 & 0x03 is 1, OPC_LIMIT_LOW.
inline constexpr WORD OPC_LIMIT_MASK = 0x03;
// Zero, so a cleared record reads as bad and not as good.
inline constexpr WORD OPC_QUALITY_BAD = 0x00;
inline constexpr WORD OPC_QUALITY_UNCERTAIN = 0x40;
inline constexpr WORD OPC_QUALITY_GOOD = 0xC0;
// From here to 0x20 the top two bits are clear, so each of these codes is a kind of bad.
inline constexpr WORD OPC_QUALITY_CONFIG_ERROR = 0x04;
inline constexpr WORD OPC_QUALITY_NOT_CONNECTED = 0x08;
inline constexpr WORD OPC_QUALITY_DEVICE_FAILURE = 0x0C;
inline constexpr WORD OPC_QUALITY_SENSOR_FAILURE = 0x10;
inline constexpr WORD OPC_QUALITY_LAST_KNOWN = 0x14;
inline constexpr WORD OPC_QUALITY_COMM_FAILURE = 0x18;
inline constexpr WORD OPC_QUALITY_OUT_OF_SERVICE = 0x1C;
inline constexpr WORD OPC_QUALITY_WAITING_FOR_INITIAL_DATA = 0x20;
// The same substatus bits as OPC_QUALITY_CONFIG_ERROR under another major quality (0x40 + 0x04). A
// substatus means nothing without the top two bits.
inline constexpr WORD OPC_QUALITY_LAST_USABLE = 0x44;
inline constexpr WORD OPC_QUALITY_SENSOR_CAL = 0x50;
inline constexpr WORD OPC_QUALITY_EGU_EXCEEDED = 0x54;
inline constexpr WORD OPC_QUALITY_SUB_NORMAL = 0x58;
// 0xD8 & 0xC0 is 0xC0, so an overridden value still counts as good.
inline constexpr WORD OPC_QUALITY_LOCAL_OVERRIDE = 0xD8;
inline constexpr WORD OPC_LIMIT_OK = 0x00;
inline constexpr WORD OPC_LIMIT_LOW = 0x01;
inline constexpr WORD OPC_LIMIT_HIGH = 0x02;
// Both limit bits together, so testing only the OPC_LIMIT_LOW bit would also match a constant
// value.
inline constexpr WORD OPC_LIMIT_CONST = 0x03;

inline constexpr DWORD OPC_PROP_CDT = 1;
inline constexpr DWORD OPC_PROP_VALUE = 2;
inline constexpr DWORD OPC_PROP_QUALITY = 3;
inline constexpr DWORD OPC_PROP_TIME = 4;
inline constexpr DWORD OPC_PROP_RIGHTS = 5;
inline constexpr DWORD OPC_PROP_SCANRATE = 6;
inline constexpr DWORD OPC_PROP_DESC = 101;

// ---- result codes ----

inline constexpr HRESULT OPC_E_INVALIDHANDLE = hr_(0xC0040001);
// HRESULT is signed and these codes have the top bit set, so they are negative and FAILED() is
// true for them.
inline constexpr HRESULT OPC_E_BADTYPE = hr_(0xC0040004);
inline constexpr HRESULT OPC_E_PUBLIC = hr_(0xC0040005);
inline constexpr HRESULT OPC_E_BADRIGHTS = hr_(0xC0040006);
inline constexpr HRESULT OPC_E_UNKNOWNITEMID = hr_(0xC0040007);
inline constexpr HRESULT OPC_E_INVALIDITEMID = hr_(0xC0040008);
inline constexpr HRESULT OPC_E_INVALIDFILTER = hr_(0xC0040009);
inline constexpr HRESULT OPC_E_UNKNOWNPATH = hr_(0xC004000A);
inline constexpr HRESULT OPC_E_RANGE = hr_(0xC004000B);
inline constexpr HRESULT OPC_E_DUPLICATENAME = hr_(0xC004000C);
// The OPC_S_ codes have the top bit clear: SUCCEEDED() is true, and only a comparison with the
// code shows that the server adjusted or qualified the request.
inline constexpr HRESULT OPC_S_UNSUPPORTEDRATE = hr_(0x0004000D);
inline constexpr HRESULT OPC_S_CLAMP = hr_(0x0004000E);
inline constexpr HRESULT OPC_S_INUSE = hr_(0x0004000F);
inline constexpr HRESULT OPC_E_INVALIDCONFIGFILE = hr_(0xC0040010);
inline constexpr HRESULT OPC_E_NOTFOUND = hr_(0xC0040011);
inline constexpr HRESULT OPC_E_INVALID_PID = hr_(0xC0040203);

// ---- interface and category ids ----

HV_OPCDA_EXPORT extern const IID IID_IOPCServer;
// The iid() functions below are inline and compiled into the calling module, which then refers to
// these objects directly; without the export mark it could not link against them.
HV_OPCDA_EXPORT extern const IID IID_IOPCGroupStateMgt;
HV_OPCDA_EXPORT extern const IID IID_IOPCSyncIO;
HV_OPCDA_EXPORT extern const IID IID_IOPCAsyncIO;
HV_OPCDA_EXPORT extern const IID IID_IOPCItemMgt;
HV_OPCDA_EXPORT extern const IID IID_IEnumOPCItemAttributes;
HV_OPCDA_EXPORT extern const IID IID_IOPCDataCallback;
HV_OPCDA_EXPORT extern const IID IID_IOPCAsyncIO2;
HV_OPCDA_EXPORT extern const IID IID_IOPCItemProperties;
HV_OPCDA_EXPORT extern const IID IID_IOPCCommon;
HV_OPCDA_EXPORT extern const IID IID_IOPCShutdown;
HV_OPCDA_EXPORT extern const GUID CATID_OPCDAServer10;
HV_OPCDA_EXPORT extern const GUID CATID_OPCDAServer20;

// ---- interfaces ----

struct IOPCServer : IUnknown {
    // Static, so template code can get the id from the type alone, and it takes no slot in the
    // method table.
    static const IID& iid() { return IID_IOPCServer; }
    // The order of the virtual methods fixes their slots, so new ones cannot be inserted or moved
    // without breaking callers already built. pTimeBias and pPercentDeadband are optional inputs
    // despite being pointers; pRevisedUpdateRate returns the rate the server really uses, which
    // may differ from the request.
    virtual HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                             OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband,
                             DWORD dwLCID, OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate,
                             REFIID riid, LPUNKNOWN* ppUnk) = 0;
    // Takes the locale with each call, whereas IOPCCommon::GetErrorString uses the one set by
    // SetLocaleID.
    virtual HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) = 0;
    virtual HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) = 0;
    virtual HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) = 0;
    virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
    virtual HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) = 0;

protected:
    // Protected and not virtual: delete through an interface pointer does not compile, so lifetime
    // stays with AddRef and Release, and no destructor slots are added to the method table.
    ~IOPCServer() = default;
};

struct IOPCCommon : IUnknown {
    static const IID& iid() { return IID_IOPCCommon; }
    virtual HRESULT SetLocaleID(LCID dwLcid) = 0;
    virtual HRESULT GetLocaleID(LCID* pdwLcid) = 0;
    virtual HRESULT QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) = 0;
    virtual HRESULT GetErrorString(HRESULT dwError, LPWSTR* ppString) = 0;
    virtual HRESULT SetClientName(LPCWSTR szName) = 0;

protected:
    ~IOPCCommon() = default;
};

struct IOPCShutdown : IUnknown {
    static const IID& iid() { return IID_IOPCShutdown; }
    virtual HRESULT ShutdownRequest(LPCWSTR szReason) = 0;

protected:
    ~IOPCShutdown() = default;
};

struct IOPCItemProperties : IUnknown {
    static const IID& iid() { return IID_IOPCItemProperties; }
    // Returns three parallel arrays with one shared count; the descriptions are also separate
    // strings to free.
    virtual HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount,
                                             DWORD** ppPropertyIDs, LPWSTR** ppDescriptions,
                                             VARTYPE** ppvtDataTypes) = 0;
    // Success of the call does not mean success of each property: look at ppErrors at the same
    // index before using a value.
    virtual HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                      VARIANT** ppvData, HRESULT** ppErrors) = 0;
    virtual HRESULT LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                  LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) = 0;

protected:
    ~IOPCItemProperties() = default;
};

struct IOPCGroupStateMgt : IUnknown {
    static const IID& iid() { return IID_IOPCGroupStateMgt; }
    virtual HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                             FLOAT* pPercentDeadband, LCID* pLCID, OPCHANDLE* phClientGroup,
                             OPCHANDLE* phServerGroup) = 0;
    // The pointers are inputs, null meaning leave that setting as it is; only pRevisedUpdateRate
    // is an output.
    virtual HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                             LONG* pTimeBias, FLOAT* pPercentDeadband, LCID* pLCID,
                             OPCHANDLE* phClientGroup) = 0;
    virtual HRESULT SetName(LPCWSTR szName) = 0;
    virtual HRESULT CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) = 0;

protected:
    ~IOPCGroupStateMgt() = default;
};

struct IEnumOPCItemAttributes : IUnknown {
    static const IID& iid() { return IID_IEnumOPCItemAttributes; }
    // The array is allocated by the callee, unlike in the OLE enumerators, where the caller
    // supplies it.
    virtual HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) = 0;

protected:
    ~IEnumOPCItemAttributes() = default;
};

struct IOPCItemMgt : IUnknown {
    static const IID& iid() { return IID_IOPCItemMgt; }
    virtual HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                             HRESULT** ppErrors) = 0;
    // Checks items as AddItems would, but adds none to the group.
    virtual HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                                  OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) = 0;
    virtual HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) = 0;
    virtual HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                                   HRESULT** ppErrors) = 0;
    // phServer and phClient are parallel arrays: the item at phServer[i] gets phClient[i].
    virtual HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                                     HRESULT** ppErrors) = 0;
    virtual HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                                 HRESULT** ppErrors) = 0;
    virtual HRESULT CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) = 0;

protected:
    ~IOPCItemMgt() = default;
};

struct IOPCSyncIO : IUnknown {
    static const IID& iid() { return IID_IOPCSyncIO; }
    virtual HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                         OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) = 0;
    virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                          HRESULT** ppErrors) = 0;

protected:
    ~IOPCSyncIO() = default;
};

struct IOPCAsyncIO : IUnknown {
    static const IID& iid() { return IID_IOPCAsyncIO; }
    // The result arrives later through the data advise connection named by dwConnection;
    // pTransactionID is chosen by the server and matches that reply to this call.
    virtual HRESULT Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount,
                         OPCHANDLE* phServer, DWORD* pTransactionID, HRESULT** ppErrors) = 0;
    virtual HRESULT Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer,
                          VARIANT* pItemValues, DWORD* pTransactionID, HRESULT** ppErrors) = 0;
    virtual HRESULT Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) = 0;
    virtual HRESULT Cancel(DWORD dwTransactionID) = 0;

protected:
    ~IOPCAsyncIO() = default;
};

struct IOPCAsyncIO2 : IUnknown {
    static const IID& iid() { return IID_IOPCAsyncIO2; }
    // Here the caller chooses dwTransactionID, which comes back in IOPCDataCallback; the server
    // returns a different number, pdwCancelID, and that one goes to Cancel2.
    virtual HRESULT Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID,
                         DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
    virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                          DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
    virtual HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) = 0;
    virtual HRESULT Cancel2(DWORD dwCancelID) = 0;
    virtual HRESULT SetEnable(BOOL bEnable) = 0;
    virtual HRESULT GetEnable(BOOL* pbEnable) = 0;

protected:
    ~IOPCAsyncIO2() = default;
};

struct IOPCDataCallback : IUnknown {
    static const IID& iid() { return IID_IOPCDataCallback; }
    // The five arrays are parallel, each dwCount long, and are inputs owned by the caller: a
    // client that wants to keep a value has to copy it before returning.
    virtual HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                 HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                                 VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                                 HRESULT* pErrors) = 0;
    virtual HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                   HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                                   VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                                   HRESULT* pErrors) = 0;
    virtual HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr,
                                    DWORD dwCount, OPCHANDLE* pClienthandles, HRESULT* pErrors) = 0;
    // Carries no item arrays; dwTransid alone tells which request has ended.
    virtual HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) = 0;

protected:
    ~IOPCDataCallback() = default;
};
