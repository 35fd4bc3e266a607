// linkhub's object model as its clients bind it: the type library's identifiers, the result
// code families, the callback contexts and the dual interface IApplication with its dispatch
// ids. Methods follow IDispatch's in the order of the type library.
#pragma once

#include "platform/com/com.h"
#include "servers/kvrapi/interfaces.h"

// LINKHUBLib
inline constexpr GUID LIBID_LINKHUBLib = {
    0xA60CA891, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
// Class and interface ids differ by a single digit here (0xA60CA89E and 0xA60CA89D). Both have the
// layout of a GUID, so the compiler does not notice when one is used for the other.
inline constexpr CLSID CLSID_Application = {
    0xA60CA89E, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr IID IID_IApplication = {
    0xA60CA89D, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};

// The version-independent name; the one ending in .1 names a particular version. Scripts and
// registrations refer to these strings, so they are as fixed as the class id.
inline constexpr const char* kProgIdApplication = "linkhub.Application";
inline constexpr const char* kProgIdApplication1 = "linkhub.Application.1";

// ---- result codes: one type-library enumeration per area ----

inline constexpr GUID GUID_SM_GENERAL_ERRORS = {
    0xE5B3B696, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
// The six enumeration ids run on in their first field, from 0xE5B3B696 to 0xE5B3B69B, in the same
// order as the enumerations below. They identify the enumerations in the type library and play no
// part in the numeric codes.
inline constexpr GUID GUID_SM_IAPPLICATION_ERRORS = {
    0xE5B3B697, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr GUID GUID_SM_IDEVICE_ERRORS = {
    0xE5B3B698, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr GUID GUID_SM_IGROUP_ERRORS = {
    0xE5B3B699, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr GUID GUID_SM_CRITICAL_ERRORS = {
    0xE5B3B69A, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr GUID GUID_SM_INIFILEIO_ERRORS = {
    0xE5B3B69B, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};

// SM_GENERAL_ERRORS
enum SM_GENERAL_ERRORS : HRESULT {
    // Read as an HRESULT, 0x80040300 has the failure bit set, facility 4 (FACILITY_ITF) and code
    // 0x0300. The literal is above the largest signed 32-bit value, so hr_ turns it into the
    // signed type. Starting at 0x0300 keeps clear of COM's own interface codes, such as the
    // connection point errors from 0x80040200 on.
    E_SM_INVALID_SERVER = hr_(0x80040300),
    E_SM_INVALID_PROTOCOL = hr_(0x80040301),
    E_SM_INVALID_CHANNEL = hr_(0x80040302),
    E_SM_DEVICE_CREATION_FAILED = hr_(0x80040303),
    E_SM_GROUP_CREATION_FAILED = hr_(0x80040304),
    E_SM_ITEM_CREATION_FAILED = hr_(0x80040305),
    E_SM_DEVICECOLLECTION_CREATION_FAILED = hr_(0x80040306),
    E_SM_GROUPCOLLECTION_CREATION_FAILED = hr_(0x80040307),
    E_SM_ITEMCOLLECTION_CREATION_FAILED = hr_(0x80040308),
    E_SM_OPCCALLBACK_CREATION_FAILED = hr_(0x80040309),
    E_SM_KVRCALLBACK_CREATION_FAILED = hr_(0x8004030A),
    // Not the same as E_SM_SERVER_ADD_GROUP_FAILED (0x80040605) in the group family. The names are
    // close, but clients compare numbers.
    E_SM_ADD_GROUP_FAILED = hr_(0x8004030B),
    E_SM_ADD_DEVICE_FAILED = hr_(0x8004030C),
    E_SM_SERVER_GROUP_NOT_FOUND = hr_(0x8004030D),
    E_SM_OFFLINE_REFRESH_NOT_SUPPORTED = hr_(0x8004030E),
    E_SM_SINK_OBJECT_FAILED = hr_(0x8004030F),
    // Codes are compiled into clients, so a new one takes the next free number, 0x80040311 here,
    // and existing ones are neither renumbered nor reused.
    E_SM_NO_ITEM_FOUND = hr_(0x80040310),
};

// SM_IAPPLICATION_ERRORS
enum SM_IAPPLICATION_ERRORS : HRESULT {
    // Each family has a block of 0x100 codes, so the area can be read from the number: 0x8004040B
    // & 0xFF00 gives 0x0400, this family, and 0x0B is the entry within it.
    E_SM_SERVER_GET_CHANNEL_PROP_FAILED = hr_(0x80040400),
    E_SM_SERVER_LOCK_CHANNEL_FAILED = hr_(0x80040401),
    E_SM_SERVER_UNLOCK_CHANNEL_FAILED = hr_(0x80040402),
    E_SM_SERVER_SET_CHANNEL_PROP_FAILED = hr_(0x80040403),
    E_SM_SERVER_APPLY_CHANNEL_CHANGES_FAILED = hr_(0x80040404),
    E_SM_REPORT_SLAVE_ID_FAILED = hr_(0x80040405),
    E_SM_SERVER_SET_FILE_LOG_FAILED = hr_(0x80040406),
    E_SM_SERVER_APPLY_CHANGES_FAILED = hr_(0x80040407),
    E_SM_SERVER_START_FILE_LOG_FAILED = hr_(0x80040408),
    E_SM_SERVER_STOP_FILE_LOG_FAILED = hr_(0x80040409),
    E_SM_SET_CLIENT_NAME_FAILED = hr_(0x8004040A),
    E_SM_WRITE_MESSAGE_FAILED = hr_(0x8004040B),
};

// SM_IDEVICE_ERRORS
enum SM_IDEVICE_ERRORS : HRESULT {
    // The enumerations are unscoped with HRESULT as their underlying type. A member can therefore
    // return an enumerator directly and FAILED works on it, but every name lies in the global
    // scope and must be unique across all families.
    E_SM_NO_LOGGING_IN_PROGRESS = hr_(0x80040500),
    E_SM_LOGGING_IN_PROGRESS = hr_(0x80040501),
    E_SM_ADD_CALLBACK_REF_FAILED = hr_(0x80040502),
    E_SM_RESTART_FAILED = hr_(0x80040503),
    // On a late-bound call through LB_METHOD this value is not the return code: Finish passes
    // 0x80040504 to Raise, and the caller finds it in EXCEPINFO behind DISP_E_EXCEPTION. An
    // early-bound caller gets it directly.
    E_SM_DEVICE_NOT_FOUND = hr_(0x80040504),
    // A separate code from E_SM_STOP_DEVICE_PROGRAM_FAILED (0x8004050E); code that handles one
    // does not catch the other.
    E_SM_STOP_PROGRAM_FAILED = hr_(0x80040505),
    E_SM_DEVICE_TAG_NOT_FOUND = hr_(0x80040506),
    // The spelling is part of the published name; changing it would break sources that use the
    // enumerator.
    E_SM_DATA_NOT_AVAILABALE = hr_(0x80040507),
    E_SM_DEVICE_NOT_CONNECTED = hr_(0x80040508),
    E_SM_INVALID_HANDLE = hr_(0x80040509),
    E_SM_SPECTRA_NOT_SUPPORTED = hr_(0x8004050A),
    E_SM_BAD_VALUES = hr_(0x8004050B),
    E_SM_START_DEVICE_PROGRAM_FAILED = hr_(0x8004050C),
    E_SM_WRITE_DEVICE_PROGRAM_BLOCK_FAILED = hr_(0x8004050D),
    E_SM_STOP_DEVICE_PROGRAM_FAILED = hr_(0x8004050E),
    E_SM_DROP_CALLBACK_FAILED = hr_(0x8004050F),
    E_SM_DEVICE_CONNECT_FAILED = hr_(0x80040510),
    E_SM_CHANGE_DEVICE_ADDRESS_FAILED = hr_(0x80040511),
    E_SM_CHANGE_PROTOCOL_MODE_FAILED = hr_(0x80040512),
    E_SM_STOP_LOG_FAILED = hr_(0x80040513),
    E_SM_PARTIAL_UPLOAD_FAILED = hr_(0x80040514),
    E_SM_UPLOAD_ATC_FAILED = hr_(0x80040515),
    E_SM_SENDDEVICECOMMAND_FAILED = hr_(0x80040516),
    E_SM_NO_ITEMS_TO_UPLOAD = hr_(0x80040517),
    E_SM_LOGFILE_NOACCESS = hr_(0x80040518),
    E_SM_PARTIAL_BAK_FAIL = hr_(0x80040519),
};

// SM_IGROUP_ERRORS
enum SM_IGROUP_ERRORS : HRESULT {
    // The group family starts at 0x0600. These codes say that an operation failed, without the
    // underlying reason, which a caller has to get by other means.
    E_SM_SERVER_SYNCREAD_FAILED = hr_(0x80040600),
    E_SM_SERVER_SYNCWRITE_FAILED = hr_(0x80040601),
    E_SM_SERVER_ASYNCREAD_FAILED = hr_(0x80040602),
    E_SM_SERVER_ASYNCWRITE_FAILED = hr_(0x80040603),
    E_SM_SERVER_REMOVE_GROUP_FAILED = hr_(0x80040604),
    E_SM_SERVER_ADD_GROUP_FAILED = hr_(0x80040605),
    E_SM_SERVER_ADD_ITEM_FAILED = hr_(0x80040606),
    E_SM_ADD_ITEM_FAILED = hr_(0x80040607),
    E_SM_SERVER_REMOVE_ITEM_FAILED = hr_(0x80040608),
    E_SM_REMOVE_ITEM_FAILED = hr_(0x80040609),
    E_SM_OFFLINE_ASYNC_READ_NOT_SUPPORTED = hr_(0x8004060A),
    E_SM_OFFLINE_ASYNC_WRITE_NOT_SUPPORTED = hr_(0x8004060B),
    E_SM_SERVER_READ_FAILED = hr_(0x8004060C),
    E_SM_SERVER_REFRESH_FAILED = hr_(0x8004060D),
    E_SM_GET_ERROR_STRING_FAILED = hr_(0x8004060E),
    // E_SM_SERVER_GROUP_NOT_FOUND (0x8004030D) in the general family is a different code.
    E_SM_GROUP_NOT_FOUND = hr_(0x8004060F),
    E_SM_OFFLINE_UNADVISE_NOT_SUPPORTED = hr_(0x80040610),
};

// SM_CRITICAL_ERRORS
enum SM_CRITICAL_ERRORS : HRESULT {
    // These are interface codes like the others: E_SM_OUT_OF_MEMORY is 0x80040702 and does not
    // compare equal to COM's E_OUTOFMEMORY.
    E_SM_UNKNOWN_ERROR = hr_(0x80040700),
    E_SM_INTERNAL_ERROR = hr_(0x80040701),
    E_SM_OUT_OF_MEMORY = hr_(0x80040702),
    E_SM_OUT_OF_LIMIT = hr_(0x80040703),
};

// SM_INIFILEIO_ERRORS
enum SM_INIFILEIO_ERRORS : HRESULT {
    E_SM_IDENTIFIER_NOT_FOUND = hr_(0x80040800),
    // Distinct from E_SM_DEVICE_TAG_NOT_FOUND (0x80040506) in the device family.
    E_SM_TAG_NOT_FOUND = hr_(0x80040801),
    E_SM_ITEM_NOT_FOUND = hr_(0x80040802),
    E_SM_INIDOC_NOT_FOUND = hr_(0x80040803),
    // The one code without the E_SM_ prefix. It is still a global name, so a macro or constant
    // called NO_FILE_FOUND in another header would collide with it.
    NO_FILE_FOUND = hr_(0x80040804),
    E_SM_FILE_ALREADY_EXIST = hr_(0x80040805),
    E_SM_FILE_RENAME_FAILED = hr_(0x80040806),
};

// Who started an identification: the completion either fills the device (server manager) or
// raises an event to the user interface.
enum CALLBACKCONTEXTS : LONG {
    // Numbering starts at 1, so a zero-initialized context matches neither value.
    CTX_ServerManager = 1,
    CTX_VisualInterface = 2,
};

// ---- the device model: Device, Group, Item and the data-callback sink ----

#define HV_LINKHUB_GUID(a)                                 \
    {                                                      \
        a, 0x1581, 0x11D6, {                               \
            0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6 \
        }                                                  \
    }
// The macro varies only the first field. From here the ids run without a gap from 0xA60CA8A1 to
// 0xA60CA8B2, alternating between interfaces, classes and event interfaces; a new id must not
// repeat one of them.
inline constexpr IID IID_IDevice = HV_LINKHUB_GUID(0xA60CA8A1);
inline constexpr CLSID CLSID_Device = HV_LINKHUB_GUID(0xA60CA8A2);
inline constexpr IID IID_IGroup = HV_LINKHUB_GUID(0xA60CA8A3);
inline constexpr CLSID CLSID_Group = HV_LINKHUB_GUID(0xA60CA8A4);
inline constexpr IID IID_IItem = HV_LINKHUB_GUID(0xA60CA8A5);
inline constexpr CLSID CLSID_Item = HV_LINKHUB_GUID(0xA60CA8A6);
inline constexpr IID IID_IOPCCallBacks = HV_LINKHUB_GUID(0xA60CA8A7);
inline constexpr CLSID CLSID_OPCCallBacks = HV_LINKHUB_GUID(0xA60CA8A8);
// The id of an event interface: a client connects its sink under this id, not under
// IID_IOPCCallBacks, which is for calling the object itself.
inline constexpr IID DIID__IOPCCallBacksEvents = HV_LINKHUB_GUID(0xA60CA8A9);

inline constexpr const char* kProgIdDevice = "linkhub.Device";
inline constexpr const char* kProgIdDevice1 = "linkhub.Device.1";
inline constexpr const char* kProgIdGroup = "linkhub.Group";
inline constexpr const char* kProgIdGroup1 = "linkhub.Group.1";
inline constexpr const char* kProgIdItem = "linkhub.Item";
inline constexpr const char* kProgIdItem1 = "linkhub.Item.1";
inline constexpr const char* kProgIdOPCCallBacks = "linkhub.OPCCallBacks";
inline constexpr const char* kProgIdOPCCallBacks1 = "linkhub.OPCCallBacks.1";

// IDevice, IGroup and IItem refer to each other and to the sinks, and pointers to declared types
// suffice for that. Dispatch rows that take these pointers need the full definitions and so have
// to come after them.
struct IDevice;
struct IGroup;
struct IItem;
struct IOPCCallBacks;
struct IKVRCallBacks;

// Events of _IOPCCallBacksEvents, delivered through IDispatch::Invoke.
enum : DISPID {
    // These numbers are what a connected sink receives in Invoke, so they are a contract with
    // every client that handles the events. They are separate from the dispatch ids of
    // IOPCCallBacks's own members.
    DISPID_OPCCB_READCOMPLETE = 0x1,
    DISPID_OPCCB_WRITECOMPLETE = 0x2,
    DISPID_OPCCB_CANCELCOMPLETE = 0x3,
    DISPID_OPCCB_DATACHANGE = 0x4,
};

// One device: identity, online state and its groups. Members in type-library order.
struct IDevice : IDispatch {
    // Arg uses this to query a caller's object for the parameter's interface, so an interface
    // passed as a typed pointer needs it. Being static, it takes no slot in the vtable.
    static const IID& iid() { return IID_IDevice; }
    // Early-bound clients call by vtable slot. IUnknown and IDispatch fill slots 0 to 6, so this
    // member is slot 7. Inserting, removing or reordering a virtual shifts each one after it and
    // makes compiled clients call the wrong member; additions belong at the end.
    virtual HRESULT get_UnitID(LONG* v) = 0;
    virtual HRESULT put_UnitID(LONG v) = 0;
    virtual HRESULT get_Protocol(BSTR* v) = 0;
    virtual HRESULT put_Protocol(BSTR v) = 0;
    virtual HRESULT get_Tag(BSTR* v) = 0;
    virtual HRESULT put_Tag(BSTR v) = 0;
    virtual HRESULT get_ID(BSTR* v) = 0;
    virtual HRESULT put_ID(BSTR v) = 0;
    virtual HRESULT get_Type(BSTR* v) = 0;
    virtual HRESULT put_Type(BSTR v) = 0;
    // Read-only: with no put_Channel, a dispatch row has to use LB_GET, since LB_PROP would not
    // compile.
    virtual HRESULT get_Channel(BSTR* v) = 0;
    // Returns a group through ppGroup, where AddGroup takes one the caller already holds.
    // Automation knows no overloading, hence the numbered name. By COM's rules the returned
    // pointer carries a reference that the caller must release.
    virtual HRESULT AddGroup2(BSTR szGroupName, LONG bActive, LONG dwRequestedUpdateRate,
                              LONG hClientGroup, LONG pTimeBias, FLOAT PercentDeadBand, LONG dwLCID,
                              IGroup** ppGroup) = 0;
    virtual HRESULT AddGroup(IGroup* pGroup) = 0;
    virtual HRESULT RemoveGroup(IGroup* pGroup) = 0;
    virtual HRESULT get_Address(BSTR* v) = 0;
    virtual HRESULT put_Address(BSTR v) = 0;
    // A sink typed IUnknown* accepts any object at the binding layer, because the query for
    // IUnknown succeeds on all of them. Whether it has the needed callback methods is not checked
    // there.
    virtual HRESULT RestartDevice(IUnknown* pSink, LONG* pTransactionID) = 0;
    // The VARIANT comes by value and remains the caller's; an implementation that needs the data
    // after returning has to copy it.
    virtual HRESULT SendDeviceCommand(VARIANT vCommandData) = 0;
    virtual HRESULT IsConnected(IUnknown* pSink, LONG* pTransactionID) = 0;
    // Two out values close the list, so late binding accepts 4 to 6 arguments. With only four, the
    // result is lConnection; a script that wants lBlocks has to pass a variable for it.
    virtual HRESULT StoreCryFile(IUnknown* pSink, BSTR szFilePath, LONG lMaxRetries, LONG lMaxTime,
                                 LONG* lBlocks, LONG* lConnection) = 0;
    // The getter and the setter of the online state have different names: the setter is
    // put_DevOnline further down. They cannot share one LB_PROP row and need LB_GET and LB_PUT.
    virtual HRESULT get_Online(LONG* v) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    // Late binding takes 3 to 7 arguments here. Only the last array, saRegType, can come back as
    // the result, so a caller interested in names, addresses or units has to pass by-reference
    // arrays for them.
    virtual HRESULT GetRegistersByTag(LONG bRegType, BSTR szStartTag, LONG lRegCount,
                                      SAFEARRAY** saRegName, SAFEARRAY** saRegAddr,
                                      SAFEARRAY** saRegUnit, SAFEARRAY** saRegType) = 0;
    virtual HRESULT GetRegisterByAddress(LONG bRegType, BSTR szStartRegAddr, LONG lRegCount,
                                         SAFEARRAY** saRegName, SAFEARRAY** saRegAddr,
                                         SAFEARRAY** saRegUnit, SAFEARRAY** saRegType) = 0;
    virtual HRESULT SetIniFileName() = 0;
    virtual HRESULT get_IniFilename(BSTR* v) = 0;
    // Both arrays are declared in/out, so a late-bound call is accepted with just the two strings.
    // Compare GenerateDevicePropertiesReport, where they are plain inputs and must be given.
    virtual HRESULT GenerateConfigurationReport(BSTR szFilePath, BSTR szSerialNo,
                                                SAFEARRAY** psaNames, SAFEARRAY** psaValues) = 0;
    virtual HRESULT GetDefaultValues(LONG bRegType, BSTR szItemTag, SAFEARRAY** saValues) = 0;
    virtual HRESULT GetEnumEntries(LONG bRegType, BSTR szItemTag, SAFEARRAY** saEnumTags,
                                   SAFEARRAY** saEnumValues) = 0;
    virtual HRESULT GetBitFieldEntries(LONG bRegType, BSTR szBitFieldItemTag,
                                       SAFEARRAY** saBitfieldTags,
                                       SAFEARRAY** saBitFieldsValues) = 0;
    // The typed sink is stricter than an IUnknown* one: a late-bound object that does not support
    // IID_IKVRCallBacks is refused with DISP_E_TYPEMISMATCH before the member runs. An empty
    // argument still arrives as null.
    virtual HRESULT ReadTankSpectra(IKVRCallBacks* pSink, FLOAT StartUllage, FLOAT EndUllage) = 0;
    virtual HRESULT Configure() = 0;
    virtual HRESULT get_GroupCount(LONG* v) = 0;
    // By COM's rules the caller owns a reference to the group returned and releases it; late
    // binding moves that reference into the result VARIANT.
    virtual HRESULT GetGroupByIndex(LONG lIndex, IGroup** ppGroup) = 0;
    virtual HRESULT GetGroupByName(BSTR szGroupName, IGroup** ppGroup) = 0;
    virtual HRESULT get_SensorBusConnected(LONG* v) = 0;
    virtual HRESULT put_SensorBusConnected(LONG v) = 0;
    virtual HRESULT get_Lock(LONG* v) = 0;
    virtual HRESULT put_Lock(LONG v) = 0;
    virtual HRESULT get_ConfigFileName(BSTR* v) = 0;
    virtual HRESULT get_Version(BSTR* v) = 0;
    virtual HRESULT put_Version(BSTR v) = 0;
    virtual HRESULT SetDeviceAddress(BSTR szProtocolName, LONG lUnitID, BSTR szNewAddress) = 0;
    virtual HRESULT Upload(IKVRCallBacks* pSink) = 0;
    virtual HRESULT UploadCfgFile(IKVRCallBacks* pSink, BSTR szFilename) = 0;
    virtual HRESULT Backup(IKVRCallBacks* pSink, BSTR szFilePath, LONG bIREG) = 0;
    // The tag array comes last, so late binding treats it as optional although it follows plain
    // inputs; a call with three arguments reaches the member with a pointer to a null array.
    virtual HRESULT LogRegisters(LONG bStart, LONG lTime, BSTR szLogFileName,
                                 SAFEARRAY** psaItemTags) = 0;
    // With the flag left out, a late-bound call returns it as a VT_I4 result, so scripts can write
    // this as a function of one argument.
    virtual HRESULT GetDeviceFeatures(BSTR szFeature, LONG* bSuported) = 0;
    virtual HRESULT GetDeviceCommand(BSTR szCommand, SAFEARRAY** psaCommandData,
                                     SAFEARRAY** psaCommandDataType) = 0;
    virtual HRESULT CheckIdentifier(LONG bRegType, BSTR szTag, LONG* bFound) = 0;
    virtual HRESULT CheckEnumBitfieldEntry(LONG bRegType, BSTR szMainTag, BSTR szSubTag,
                                           LONG* bFound) = 0;
    virtual HRESULT CheckBit(LONG lValue, LONG lIndex, LONG* bSet) = 0;
    virtual HRESULT CheckNewEntries(LONG* bNew) = 0;
    virtual HRESULT StopDeviceProgram(IUnknown* pSink, LONG lMaxRetries, LONG lMaxTime,
                                      LONG* lConnection) = 0;
    virtual HRESULT UploadCfgParamsFromCfg(BSTR szCfgFileName, SAFEARRAY** psaTags,
                                           SAFEARRAY** pItemValues) = 0;
    virtual HRESULT GetLogRegisters(BSTR szLogRegType, SAFEARRAY** psaIdentifiers,
                                    SAFEARRAY** psaUnits) = 0;
    // The string is allocated by the member and freed by the caller, as for every BSTR* here.
    // Arg<BSTR*> takes it over and passes it on in a VARIANT.
    virtual HRESULT ConvertLongToHex(LONG lVal, BSTR* szHexVal) = 0;
    virtual HRESULT GetRegisterType(LONG bRegType, BSTR szTag, BSTR* szRegType) = 0;
    virtual HRESULT LoadIniFile() = 0;
    virtual HRESULT UnLoadIniFile() = 0;
    virtual HRESULT RenameCfgFile(BSTR szOldTag, BSTR szNewTag) = 0;
    // Late-bound callers pass the handles as one array argument. The binding layer does not
    // compare lElements with the array's length, so the count must not exceed the number of
    // handles; for an empty array the pointer is null.
    virtual HRESULT ReadRegisters(LONG lElements, ULONG* plClientHandles, BSTR szGrpName,
                                  SAFEARRAY** pItemValues) = 0;
    virtual HRESULT StartDeviceProgram(IUnknown* pSink, LONG lMaxRetries, LONG lMaxTime,
                                       LONG* lConnection) = 0;
    virtual HRESULT DropCallback(LONG lConnection) = 0;
    virtual HRESULT ClearNewSection() = 0;
    virtual HRESULT LogFunction(BSTR szLogFile, BSTR szGroupName, LONG lIteration,
                                BSTR szHeaderInfo, BSTR szUnitInfo, LONG lInterval) = 0;
    virtual HRESULT ChangeDeviceAddress(IUnknown* pSink, BSTR szNewAddress,
                                        LONG* plTransactionID) = 0;
    virtual HRESULT GetRegisterPrefixes(LONG bRegType, SAFEARRAY** saRegPrefixes) = 0;
    virtual HRESULT ChangeProtocolMode(IUnknown* pSink, BSTR szDeviceID, LONG lProtocolMode,
                                       LONG lBaudRate, LONG* lConnectionNo) = 0;
    virtual HRESULT GetPropertyFromCfg(BSTR szPropName, BSTR* szPropVal) = 0;
    virtual HRESULT ChangeDeviceProperties(BSTR szAddress, BSTR szProtocol) = 0;
    // The write half of the online state; see get_Online. Having no getter of the same name, it
    // needs an LB_PUT row, on which reading answers DISP_E_MEMBERNOTFOUND.
    virtual HRESULT put_DevOnline(LONG v) = 0;
    // Three in/out arrays follow two plain inputs. An array the caller passes by reference is the
    // caller's own storage, so what the member writes to it is visible at once, even if the call
    // fails later.
    virtual HRESULT AddItemsToServer(LONG lTotal, BSTR szGrpName, SAFEARRAY** psaClientHandles,
                                     SAFEARRAY** psaItemIDs, SAFEARRAY** psaServerHandles) = 0;
    virtual HRESULT RemoveGroupFromServer(IGroup* pGroup) = 0;
    virtual HRESULT GetLogRegistersData(BSTR* szSampleNo, BSTR* szLogData) = 0;
    virtual HRESULT get_CfgFilePath(BSTR* v) = 0;
    virtual HRESULT put_CfgFilePath(BSTR v) = 0;
    virtual HRESULT GetDeviceOptions(SAFEARRAY** psaNames, SAFEARRAY** psaValues) = 0;
    virtual HRESULT SetDeviceOption(BSTR szName, BSTR szValue) = 0;
    // SAFEARRAY* with one star is input only: the member reads the caller's arrays and must
    // neither destroy nor keep them.
    virtual HRESULT GenerateDevicePropertiesReport(BSTR szFilePath, SAFEARRAY* psaNames,
                                                   SAFEARRAY* psaValues) = 0;
    virtual HRESULT GetDeviceFeatureValue(BSTR szFeatureName, BSTR* szFeatureValue) = 0;
    virtual HRESULT GetDeviceInformation(BSTR szBakFilePath, SAFEARRAY** psaInfoName,
                                         SAFEARRAY** psaInfoValue) = 0;
    // Called late-bound with only the path, this returns psaRegisterUnit and the other four arrays
    // are lost; a full comparison takes all six arguments.
    virtual HRESULT CompareBackupnIni(BSTR szBakFilePath, SAFEARRAY** psaPrefixes,
                                      SAFEARRAY** psaRegisterName, SAFEARRAY** psaRegisterValue,
                                      SAFEARRAY** psaRegisterDataType,
                                      SAFEARRAY** psaRegisterUnit) = 0;
    // Three inputs, then two out values. The LONG* is read before the call if the caller passes
    // it, so lLock can hold the caller's number on entry; without it the value is 0.
    virtual HRESULT CheckLockRegister(LONG lElements, ULONG* plClientHandles, IOPCCallBacks* pSink,
                                      LONG* lLock, SAFEARRAY** pItemValues) = 0;
    // Five operations exist twice with identical parameter lists, once under a plain name and once
    // with Start: this one pairs with ReadTankSpectra, and the others are Backup, UploadCfgFile,
    // Upload and ReadATPCurve. Nothing in the signatures catches a mix-up of the two.
    virtual HRESULT StartSpectrumRead(IKVRCallBacks* pSink, FLOAT fStartUllage,
                                      FLOAT fEndUllage) = 0;
    virtual HRESULT StartBackup(IKVRCallBacks* pSink, BSTR szFilePath, LONG bIREG) = 0;
    virtual HRESULT GetOutputSourceUnits(BSTR szSourceNo, BSTR* szSourceUnit) = 0;
    virtual HRESULT StartUploadCfgFile(IKVRCallBacks* pSink, BSTR szFilePath) = 0;
    virtual HRESULT StartUpload(IKVRCallBacks* pSink) = 0;
    virtual HRESULT StartATPCurveRead(IKVRCallBacks* pSink, FLOAT fStartUllage,
                                      FLOAT fEndUllage) = 0;
    virtual HRESULT ReadATPCurve(IKVRCallBacks* pSink, FLOAT fStartUllage, FLOAT fEndUllage) = 0;
    // The argument is a plain LONG, so the compiler accepts any number; an implementation has to
    // deal with values it does not know.
    virtual HRESULT StopOperation(LONG lType) = 0;
    // All three arrays are in/out, so a late-bound call without any argument passes the count
    // check, and the member must cope with three null arrays.
    virtual HRESULT StoreATPCurve(SAFEARRAY** psavValues, SAFEARRAY** psaiIndexes,
                                  SAFEARRAY** psalErrorCodes) = 0;
    // Takes server handles, while ReadRegisters and CheckLockRegister take client handles. Both
    // are plain ULONG arrays, so passing the wrong kind compiles and binds. In OPC the client
    // chooses its client handles and the server assigns the server handles.
    virtual HRESULT WriteToDevice(LONG lElements, ULONG* plServerHandles, BSTR szGrpName,
                                  VARIANT pItemValues, SAFEARRAY** psalErrorCodes) = 0;
    virtual HRESULT ConvertFloatToDword(FLOAT fValue, LONG* lValue) = 0;
    virtual HRESULT BackupATCCurve(BSTR szBakPath) = 0;
    virtual HRESULT UploadATC(BSTR szPath) = 0;
    // Has the same parameters as GetRegisterByAddress, so a caller can switch between the two by
    // name alone.
    virtual HRESULT GetRegisterByAddressIncludingUndefined(LONG bRegType, BSTR szStartRegAddr,
                                                           LONG lRegCount, SAFEARRAY** saRegName,
                                                           SAFEARRAY** saRegAddr,
                                                           SAFEARRAY** saRegUnit,
                                                           SAFEARRAY** saRegType) = 0;
    // The transaction id is an out value here: late-bound callers get it as the result if they
    // pass only the sink. In IGroup's asynchronous calls the caller supplies the id instead.
    virtual HRESULT GetDeviceTag(IUnknown* pSink, LONG* pTransactionID) = 0;
    virtual HRESULT SetDeviceTag(IUnknown* pSink, BSTR szNewTag, LONG* pTransactionID) = 0;
    virtual HRESULT GetBlockMode(IUnknown* pSink, BSTR szBlock, LONG* pTransactionID) = 0;
    virtual HRESULT SetBlockMode(IUnknown* pSink, BSTR szBlock, LONG lMode,
                                 LONG* pTransactionID) = 0;
    virtual HRESULT ChangeDeviceAddressFF(IUnknown* pSink, LONG lNewAddress,
                                          LONG* pTransactionID) = 0;
    virtual HRESULT ReadParameter(IUnknown* pSink, BSTR szParameter, LONG* pTransactionID) = 0;
    virtual HRESULT GetDeviceCapabilities(SAFEARRAY** saNames, SAFEARRAY** saValues) = 0;
    // How the next register log writes its columns for a reader: each column's head and unit,
    // and its value as raw x factor + offset with the decimals given (below 0: the raw text),
    // the numbers as text with "." as their point, the values written with the decimal sign.
    virtual HRESULT SetLogColumns(SAFEARRAY** psaHeads, SAFEARRAY** psaUnits,
                                  SAFEARRAY** psaFactors, SAFEARRAY** psaOffsets,
                                  SAFEARRAY** psaDecimals, BSTR szDecimalSign) = 0;

protected:
    // Protected and non-virtual: objects are given up through Release and never deleted through an
    // interface pointer, and no destructor entry gets into the vtable, where it would shift the
    // slots that clients call. The other interfaces here do the same.
    ~IDevice() = default;
};

// The mirror of one OPC group at the server of a device. Members in type-library order.
struct IGroup : IDispatch {
    static const IID& iid() { return IID_IGroup; }
    // As in IDevice, the order of declaration is the binary contract. Each property takes two
    // slots, getter first, while LB_PROP gives the pair one dispatch id.
    virtual HRESULT get_Name(BSTR* v) = 0;
    virtual HRESULT put_Name(BSTR v) = 0;
    virtual HRESULT get_Active(LONG* v) = 0;
    virtual HRESULT put_Active(LONG v) = 0;
    virtual HRESULT get_UpdateRate(LONG* v) = 0;
    virtual HRESULT put_UpdateRate(LONG v) = 0;
    virtual HRESULT get_TimeBias(LONG* v) = 0;
    virtual HRESULT put_TimeBias(LONG v) = 0;
    // The dead band is a FLOAT, so late binding converts the put value to VT_R4 first; the longs
    // around it go through VT_I4.
    virtual HRESULT get_PercentDeadBand(FLOAT* v) = 0;
    virtual HRESULT put_PercentDeadBand(FLOAT v) = 0;
    virtual HRESULT get_ClientHandle(LONG* v) = 0;
    virtual HRESULT put_ClientHandle(LONG v) = 0;
    virtual HRESULT get_LCID(LONG* v) = 0;
    virtual HRESULT put_LCID(LONG v) = 0;
    virtual HRESULT get_RevisedUpdateRate(LONG* v) = 0;
    virtual HRESULT put_RevisedUpdateRate(LONG v) = 0;
    virtual HRESULT get_ServerHandle(LONG* v) = 0;
    virtual HRESULT put_ServerHandle(LONG v) = 0;
    virtual HRESULT get_TransactionID(LONG* v) = 0;
    virtual HRESULT put_TransactionID(LONG v) = 0;
    virtual HRESULT get_CancelID(LONG* v) = 0;
    virtual HRESULT put_CancelID(LONG v) = 0;
    virtual HRESULT get_DeviceInfo(BSTR* v) = 0;
    // Late binding needs one argument, and the value array is then the result. If the caller
    // passes an array by reference, the member fills that array.
    virtual HRESULT SyncRead(LONG bDevice, SAFEARRAY** ppValues) = 0;
    // The values are a VARIANT by value, while the errors are an in/out array: with just the
    // values given, the errors become the call's result.
    virtual HRESULT SyncWrite(VARIANT paValues, SAFEARRAY** psaErrors) = 0;
    // The caller chooses lTransactionID and gets a different number back in lCancelID. The two
    // should not be confused: the first goes in with the request, the second comes out of this
    // call.
    virtual HRESULT AsyncRead(IUnknown* pSink, LONG lTransactionID, LONG* lCancelID) = 0;
    virtual HRESULT AsyncWrite(IUnknown* pSink, LONG lTransactionID, VARIANT pItemValues,
                               LONG* lCancelID) = 0;
    // Three ways to add an item start here: an existing object, or a tag with a client handle in
    // AddItem2 and AddItem3. Those two have the same signature, so only the name tells them apart.
    virtual HRESULT AddItem(IItem* pItem) = 0;
    virtual HRESULT AddItem2(LONG bRegType, BSTR szItemTag, LONG lClientHandle) = 0;
    // The sink is the second argument here, not the first as in AsyncRead and AsyncWrite.
    // Late-bound arguments are matched by position, so swapping the first two would put an object
    // where a number is expected.
    virtual HRESULT Refresh(LONG bSource, IUnknown* pSink, LONG lTransactionID,
                            LONG* pCancelID) = 0;
    virtual HRESULT SetCallBack(LONG bEnable) = 0;
    virtual HRESULT GetCallbackStatus(INT* bEnable) = 0;
    virtual HRESULT get_Protocol(BSTR* v) = 0;
    virtual HRESULT RemoveAllItems() = 0;
    virtual HRESULT RemoveItemByTag(BSTR szItemTag) = 0;
    virtual HRESULT get_Online(LONG* v) = 0;
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;
    // Returns an interface pointer with a reference for the caller, and there is no put_Device:
    // the device is set with Attach and taken away with Detach.
    virtual HRESULT get_Device(IDevice** v) = 0;
    virtual HRESULT Attach(IDevice* pDevice) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT get_IniFilename(BSTR* v) = 0;
    virtual HRESULT get_ItemCount(LONG* v) = 0;
    // Takes the item object itself; RemoveItemByTag takes its tag, and RemoveAllItems takes
    // nothing.
    virtual HRESULT RemoveItem(IItem* pItem) = 0;
    virtual HRESULT GetItemByIndex(LONG lIndex, IItem** ppItem) = 0;
    // Not related by signature to IDevice::Upload, which takes a sink: this one takes a file name
    // and gives the values back in the call.
    virtual HRESULT Upload(BSTR szCfgFile, SAFEARRAY** ppValues) = 0;
    virtual HRESULT SaveToCfgFile(VARIANT paValues) = 0;
    virtual HRESULT AdviseGroup(IUnknown* pSink) = 0;
    virtual HRESULT ReadValues(SAFEARRAY** ppValues) = 0;
    virtual HRESULT SaveUploadedValues(VARIANT paValues) = 0;
    // Needs just the number, whereas IApplication::GetErrorString also wants the protocol name in
    // front of it.
    virtual HRESULT GetErrorString(LONG lErrorNo, BSTR* szError) = 0;
    virtual HRESULT UnAdviseGroup(IUnknown* pSink) = 0;
    virtual HRESULT RemoveAllItemsFromCollection() = 0;
    virtual HRESULT AddItem3(LONG bRegType, BSTR szItemTag, LONG lClientHandle) = 0;
    virtual HRESULT RegisterItems() = 0;
    // Differs from AddItem2 in one parameter, an address in place of a tag. Both are BSTR, so the
    // compiler cannot tell a wrong one.
    virtual HRESULT AddItemByAddress(LONG bRegType, BSTR szItemAddress, LONG lClientHandle) = 0;
    virtual HRESULT RegisterItemsByAddress() = 0;

protected:
    ~IGroup() = default;
};

// One register of a device inside a group. Members in type-library order.
struct IItem : IDispatch {
    static const IID& iid() { return IID_IItem; }
    virtual HRESULT get_Active(LONG* v) = 0;
    virtual HRESULT put_Active(LONG v) = 0;
    virtual HRESULT get_AccessPath(BSTR* v) = 0;
    virtual HRESULT put_AccessPath(BSTR v) = 0;
    virtual HRESULT get_ClientHandle(LONG* v) = 0;
    virtual HRESULT put_ClientHandle(LONG v) = 0;
    virtual HRESULT get_ServerHandle(LONG* v) = 0;
    virtual HRESULT put_ServerHandle(LONG v) = 0;
    // Read-only, as is get_Address below; the tag, by contrast, can be written.
    virtual HRESULT get_ID(BSTR* v) = 0;
    virtual HRESULT get_Tag(BSTR* v) = 0;
    virtual HRESULT put_Tag(BSTR v) = 0;
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;
    // A LONG here, but a BSTR in IDevice::get_Type; the two properties share a name and nothing
    // else.
    virtual HRESULT get_Type(LONG* v) = 0;
    virtual HRESULT put_Type(LONG v) = 0;
    virtual HRESULT Attach(IGroup* pGroup) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT get_Address(BSTR* v) = 0;
    virtual HRESULT get_Registered(LONG* v) = 0;
    virtual HRESULT put_Registered(LONG v) = 0;
    // Without the get_ prefix it does not fit LB_GET, which builds the name get_ plus the
    // property. As a dispatch row it is a method: LB_METHOD makes it callable with no arguments
    // and returns the string.
    virtual HRESULT getIDByAddress(BSTR* v) = 0;
    // Address1 can be read and written, while Address above has no setter; they are separate
    // properties with slots of their own.
    virtual HRESULT get_Address1(BSTR* v) = 0;
    virtual HRESULT put_Address1(BSTR v) = 0;

protected:
    ~IItem() = default;
};

// The sink through which a group's values come back: kept (store mode, CallBackAction 1) or
// raised as events of _IOPCCallBacksEvents (any other mode).
struct IOPCCallBacks : IDispatch {
    static const IID& iid() { return IID_IOPCCallBacks; }
    virtual HRESULT get_Over(LONG* v) = 0;
    virtual HRESULT put_Over(LONG v) = 0;
    // A getter with an array parameter: read late-bound without arguments, the array comes back as
    // the property's value, tagged with its element type. An array of strings, for example, is
    // VT_ARRAY | VT_BSTR.
    virtual HRESULT get_ItemValues(SAFEARRAY** v) = 0;
    // The put takes a pointer to the array pointer. Late-bound, an array passed by value is a
    // temporary copy that is destroyed after the call, so a value meant to last has to be copied
    // by the implementation.
    virtual HRESULT put_ItemValues(SAFEARRAY** v) = 0;
    virtual HRESULT get_CallBackAction(LONG* v) = 0;
    // The mode decides where later values go, so it has to be set before the sink is handed to an
    // operation.
    virtual HRESULT put_CallBackAction(LONG v) = 0;
    virtual HRESULT get_ItemIndexes(SAFEARRAY** v) = 0;
    virtual HRESULT put_ItemIndexes(SAFEARRAY** v) = 0;
    virtual HRESULT get_Qualities(SAFEARRAY** v) = 0;
    virtual HRESULT put_Qualities(SAFEARRAY** v) = 0;
    virtual HRESULT get_GroupHandle(LONG* v) = 0;
    virtual HRESULT put_GroupHandle(LONG v) = 0;
    virtual HRESULT get_ItemCount(LONG* v) = 0;
    virtual HRESULT put_ItemCount(LONG v) = 0;

protected:
    ~IOPCCallBacks() = default;
};

// ---- the device-operation sink and the device list ----

inline constexpr IID IID_IKVRCallBacks = HV_LINKHUB_GUID(0xA60CA8AA);
// The ids from here on were added to the same sequence, following 0xA60CA8A9 of the data callback
// events.
inline constexpr CLSID CLSID_KVRCallBacks = HV_LINKHUB_GUID(0xA60CA8AB);
inline constexpr IID DIID__IKVRCallBacksEvents = HV_LINKHUB_GUID(0xA60CA8AC);
inline constexpr IID IID_IDeviceCollection = HV_LINKHUB_GUID(0xA60CA8AD);
inline constexpr CLSID CLSID_DeviceCollection = HV_LINKHUB_GUID(0xA60CA8AE);
inline constexpr IID IID_IGroupCollection = HV_LINKHUB_GUID(0xA60CA8AF);
inline constexpr CLSID CLSID_GroupCollection = HV_LINKHUB_GUID(0xA60CA8B0);
inline constexpr IID IID_IItemCollection = HV_LINKHUB_GUID(0xA60CA8B1);
inline constexpr CLSID CLSID_ItemCollection = HV_LINKHUB_GUID(0xA60CA8B2);
#undef HV_LINKHUB_GUID

// Each class has its pair of names, built as linkhub plus the class name. The prefix is the same
// for all of them, so it cannot be changed for one class alone.
inline constexpr const char* kProgIdKVRCallBacks = "linkhub.KVRCallBacks";
inline constexpr const char* kProgIdKVRCallBacks1 = "linkhub.KVRCallBacks.1";
inline constexpr const char* kProgIdDeviceCollection = "linkhub.DeviceCollection";
inline constexpr const char* kProgIdDeviceCollection1 = "linkhub.DeviceCollection.1";
inline constexpr const char* kProgIdGroupCollection = "linkhub.GroupCollection";
inline constexpr const char* kProgIdGroupCollection1 = "linkhub.GroupCollection.1";
inline constexpr const char* kProgIdItemCollection = "linkhub.ItemCollection";
inline constexpr const char* kProgIdItemCollection1 = "linkhub.ItemCollection.1";

// The context codes (KVRPROTCONTEXTS) and the commands with an extended completion are the
// servers' own; the other commands of KVRPROTCOMMANDS follow.
inline constexpr LONG KVRPROT_CMD_Enable_Burst_Mode = 10;
inline constexpr LONG KVRPROT_CMD_Set_Block_Mode = 18;
inline constexpr LONG KVRPROT_CMD_Set_Tag = 21;
inline constexpr LONG KVRPROT_CMD_Write_Parameter = 23;
inline constexpr LONG KVRPROT_CMD_Write_Message = 25;
// One above the highest command here, 25, so it serves as an upper bound and is no command itself.
inline constexpr LONG KVRPROT_CMD_Max = 26;

enum KVRPROTOCOLMODES : LONG {
    // The LONG base gives these the type of the lProtocolMode parameters in IDevice and
    // IKVRCallBacks, so they can be passed without a cast.
    MODE_FromSensorBusToModbus = 50,
    MODE_FromModbusToSensorBus = 51,
};

enum STOPCONTEXTS : LONG {
    // Starts at 1, leaving 0 for no operation. Being a LONG enumeration, its values convert
    // implicitly to parameters such as the lType of StopOperation.
    CTX_Backup = 1,
    CTX_Upload = 2,
    CTX_UploadCfg = 3,
    CTX_Spectrum = 4,
    CTX_ATP = 5,
    CTX_Log = 6,
    CTX_Archive = 7,
};

// Events of _IKVRCallBacksEvents, delivered through IDispatch::Invoke.
enum : DISPID {
    // Event ids, not the dispatch ids of the similarly named members of IKVRCallBacks: the event
    // number goes out to connected clients, whereas the servers look up the sink's members by
    // name.
    DISPID_KVREV_REPORTSLAVEIDCOMPLETE = 0x1,
    DISPID_KVREV_RESTARTDEVICECOMPLETE = 0x2,
    DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE = 0x3,
    DISPID_KVREV_ISDEVICECONNECTEDCOMPLETE = 0x4,
    DISPID_KVREV_STOPDEVICEPROGRAMEXECUTIONCOMPLETE = 0x5,
    DISPID_KVREV_STARTDEVICEPROGRAMEXECUTIONCOMPLETE = 0x6,
    DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE = 0x7,
    DISPID_KVREV_RESETDEVICEADDRESSCOMPLETE = 0x8,
    DISPID_KVREV_WRITEDEVICEPROGRAMBLOCKCOMPLETE = 0x9,
    DISPID_KVREV_CHANGEPROTOCOLMODECOMPLETE = 0xa,
    DISPID_KVREV_COMMEVENT = 0xb,
    DISPID_KVREV_READSPECTRUMCOMPLETE = 0xc,
    DISPID_KVREV_BACKUPCOMPLETE = 0xd,
    DISPID_KVREV_UPLOADCFGCOMPLETE = 0xe,
    DISPID_KVREV_UPLOADCOMPLETE = 0xf,
    DISPID_KVREV_SPECTRAEVENT = 0x10,
    DISPID_KVREV_READATPCURVECOMPLETE = 0x11,
    DISPID_KVREV_ATPEVENT = 0x12,
    DISPID_KVREV_BACKUPEVENT = 0x13,
    DISPID_KVREV_UPLOADEVENT = 0x14,
    DISPID_KVREV_UPLOADCFGEVENT = 0x15,
    DISPID_KVREV_REPORTSLAVEIDEXTENDEDCOMPLETE = 0x16,
    // The six events from 0x17 to 0x1c have no member of the same name in IKVRCallBacks. Looking
    // for OnGetDeviceTagComplete there finds nothing; the sink's general member for commands with
    // return data is OnSendDeviceCommandExtendedComplete.
    DISPID_KVREV_GETDEVICETAGCOMPLETE = 0x17,
    DISPID_KVREV_SETDEVICETAGCOMPLETE = 0x18,
    DISPID_KVREV_GETBLOCKMODECOMPLETE = 0x19,
    DISPID_KVREV_SETBLOCKMODECOMPLETE = 0x1a,
    DISPID_KVREV_CHANGEDEVICEADDRESSFFCOMPLETE = 0x1b,
    DISPID_KVREV_READPARAMETERCOMPLETE = 0x1c,
    // The two last events were added at the end, away from the other slave id events 0x1 and 0x16,
    // so that no existing number moved.
    DISPID_KVREV_REPORTSLAVEIDBYTAGCOMPLETE = 0x1d,
    DISPID_KVREV_REPORTSLAVEIDWITHTAGCOMPLETE = 0x1e,
};

// The sink of asynchronous device operations; the servers call its methods by name.
struct IKVRCallBacks : IDispatch {
    static const IID& iid() { return IID_IKVRCallBacks; }
    // Because the servers find these members by name, the spelling is a contract besides the
    // vtable order. All eight parameters are inputs, so a late-bound call has to supply every one
    // of them.
    virtual HRESULT OnReportSlaveIDComplete(BSTR bstrDeviceID, LONG SlaveType, LONG ConfigCode,
                                            LONG ProgramVersion, LONG ProgramFunction,
                                            LONG ProgramRevision, LONG UnitID, LONG Status) = 0;
    virtual HRESULT OnRestartDeviceComplete(BSTR pstrDeviceID, LONG Status) = 0;
    virtual HRESULT OnSendDeviceCommandComplete(BSTR szDeviceID, LONG lCommand, LONG lStatus) = 0;
    virtual HRESULT OnIsDeviceConnectedComplete(BSTR szDeviceID, LONG lStatus) = 0;
    virtual HRESULT OnStopDeviceProgramExecutionComplete(BSTR szDeviceID, LONG lStatus) = 0;
    virtual HRESULT OnStartDeviceProgramExecutionComplete(BSTR szDeviceID, LONG lStatus) = 0;
    virtual HRESULT OnChangeDeviceAddressComplete(BSTR szDeviceID, LONG lStatus) = 0;
    virtual HRESULT OnResetDeviceAddressComplete(BSTR szDeviceID, LONG lStatus) = 0;
    virtual HRESULT OnWriteDeviceProgramBlockComplete(BSTR szDeviceID, LONG lProgramBlock,
                                                      LONG lStatus) = 0;
    // Carries the mode between the device and the status; the shorter completions have the status
    // as second argument, so handlers cannot be shared by position.
    virtual HRESULT OnChangeProtocolModeComplete(BSTR szDeviceID, LONG lProtocolMode,
                                                 LONG lStatus) = 0;
    virtual HRESULT get_CallBackAction(LONG* v) = 0;
    virtual HRESULT put_CallBackAction(LONG v) = 0;
    virtual HRESULT get_Device(IDevice** v) = 0;
    // A late-bound put of an empty value reaches the member as a null pointer and not as an error,
    // so an implementation has to accept null.
    virtual HRESULT put_Device(IDevice* v) = 0;
    // The natural order is to initialize before starting the operation and to wait afterwards;
    // resetting after the start could wipe out a completion that has already arrived.
    virtual HRESULT InitializeCallBack() = 0;
    virtual HRESULT WaitForCallBack() = 0;
    virtual HRESULT get_Status(LONG* v) = 0;
    virtual HRESULT put_Status(LONG v) = 0;
    virtual HRESULT get_Over(LONG* v) = 0;
    virtual HRESULT put_Over(LONG v) = 0;
    // The events come in a VARIANT by value, which belongs to the caller; the sink copies what it
    // wants to keep beyond the call.
    virtual HRESULT OnCommEvent(LONG NumEvents, VARIANT CommEvents) = 0;
    // The amplitude array is an input the sink only borrows: under late binding it points into the
    // caller's argument, so it must be copied to outlive the call.
    virtual HRESULT OnReadSpectraComplete(SAFEARRAY* psaAplitude, FLOAT fBinToDist,
                                          FLOAT fFirstDistance, FLOAT fLastDistancePoint,
                                          LONG lTrueNumberSamples, FLOAT fTrueMinDist, LONG lStatus,
                                          LONG lSpectraType) = 0;
    virtual HRESULT OnBackupComplete(LONG bSuccess) = 0;
    // The first argument is a status here and in OnUploadComplete a result, but in
    // OnBackupComplete above a flag named bSuccess. Check the sense of the number before sharing a
    // handler among them.
    virtual HRESULT OnUploadCfgComplete(LONG lStatus, SAFEARRAY* psaIdentifiers) = 0;
    virtual HRESULT OnUploadComplete(LONG lResult, SAFEARRAY* psaIdentifiers) = 0;
    virtual HRESULT OnSpectraEvent(LONG NumEvents) = 0;
    // The same list as OnReadSpectraComplete without the closing lSpectraType, so it takes 7
    // arguments and not 8.
    virtual HRESULT OnReadATPCurveComplete(SAFEARRAY* psaAplitude, FLOAT fBinToDist,
                                           FLOAT fFirstDistancePoint, FLOAT fLastDistancePoint,
                                           LONG lTrueNumberSamples, FLOAT fTrueMinDist,
                                           LONG lStatus) = 0;
    virtual HRESULT OnATPEvent(LONG lNumEvent) = 0;
    virtual HRESULT OnBackupEvent(LONG lNumEvent) = 0;
    virtual HRESULT OnUploadEvent(LONG lNumEvent) = 0;
    virtual HRESULT OnUploadCfgEvent(LONG lNumEvent) = 0;
    // The form for several devices: what are single numbers in OnReportSlaveIDComplete are
    // VARIANTs here, with lNumDevices in front. DeviceStatus is one of them, while Status at the
    // end is a single LONG for the whole report.
    virtual HRESULT OnReportSlaveIDExtendedComplete(LONG lNumDevices, VARIANT DeviceIDs,
                                                    VARIANT SlaveTypes, VARIANT ConfigCodes,
                                                    VARIANT ProgramVersions,
                                                    VARIANT ProgramFunctions,
                                                    VARIANT ProgramRevisions, VARIANT UnitIDs,
                                                    VARIANT DeviceStatus, LONG Status) = 0;
    // lCommand says which command has finished, and so how vReturnData has to be read;
    // OnSendDeviceCommandComplete has the same list without the data.
    virtual HRESULT OnSendDeviceCommandExtendedComplete(BSTR szDeviceID, LONG lCommand,
                                                        VARIANT vReturnData, LONG lStatus) = 0;
    // The parameters are exactly those of OnReportSlaveIDComplete, so one handler can serve both;
    // only the member called shows which request was answered.
    virtual HRESULT OnReportSlaveIDByTagComplete(BSTR bstrDeviceID, LONG SlaveType, LONG ConfigCode,
                                                 LONG ProgramVersion, LONG ProgramFunction,
                                                 LONG ProgramRevision, LONG UnitID,
                                                 LONG Status) = 0;
    // DeviceTags is inserted before Status, which moves Status from index 9 in the extended form
    // to index 10. Code that fills the arguments by position must allow for that.
    virtual HRESULT OnReportSlaveIDWithTagComplete(
        LONG lNumDevices, VARIANT DeviceIDs, VARIANT SlaveTypes, VARIANT ConfigCodes,
        VARIANT ProgramVersions, VARIANT ProgramFunctions, VARIANT ProgramRevisions,
        VARIANT UnitIDs, VARIANT DeviceStatus, VARIANT DeviceTags, LONG Status) = 0;

protected:
    ~IKVRCallBacks() = default;
};

// The application's device list. Counts from 1.
struct IDeviceCollection : IDispatch {
    static const IID& iid() { return IID_IDeviceCollection; }
    virtual HRESULT Add(IDevice* pDevice) = 0;
    // Hands the removed device back through ppVal, so the caller can go on using it; Remove2 takes
    // the object and returns nothing but the result code.
    virtual HRESULT Remove(LONG n, IDevice** ppVal) = 0;
    virtual HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) = 0;
    // The unit id is a number chosen for the device, not its position in the list; get_Item takes
    // the position.
    virtual HRESULT GetDeviceByUnitID(LONG lUnitID, IDevice** ppIDevice) = 0;
    virtual HRESULT Remove2(IDevice* pDevice) = 0;
    virtual HRESULT get_Count(LONG* v) = 0;
    // With three devices, n is 1, 2 or 3. Late-bound, the position is the one required argument
    // and the device comes back as the property's value.
    virtual HRESULT get_Item(LONG n, IDevice** v) = 0;
    // The double underscore is right: the property is called _NewEnum, the name under which
    // Automation clients look for an enumerator in a For Each loop. The pointer is an IUnknown
    // that the client queries for IEnumVARIANT.
    virtual HRESULT get__NewEnum(IUnknown** v) = 0;

protected:
    ~IDeviceCollection() = default;
};

// A device's groups. Counts from 1.
struct IGroupCollection : IDispatch {
    static const IID& iid() { return IID_IGroupCollection; }
    virtual HRESULT Add(IGroup* pGroup) = 0;
    virtual HRESULT Remove(LONG n, IGroup** ppVal) = 0;
    // Searches by handle, a number unrelated to the position that Remove and get_Item take,
    // although all three are LONG.
    virtual HRESULT GetGroupByHandle(LONG lGroupHandle, IGroup** ppGroup) = 0;
    virtual HRESULT Remove2(IGroup* pIGroup) = 0;
    virtual HRESULT GetGroupByName(BSTR szName, IGroup** ppGroup) = 0;
    virtual HRESULT get_Count(LONG* v) = 0;
    virtual HRESULT get_Item(LONG n, IGroup** v) = 0;
    virtual HRESULT get__NewEnum(IUnknown** v) = 0;

protected:
    ~IGroupCollection() = default;
};

// A group's items. Counts from 1.
struct IItemCollection : IDispatch {
    static const IID& iid() { return IID_IItemCollection; }
    virtual HRESULT Add(IItem* pItem) = 0;
    virtual HRESULT Remove(LONG n, IItem** ppVal) = 0;
    virtual HRESULT Remove2(IItem* pItem) = 0;
    // Looks up by id, while GetItemByTag looks up by tag. Both keys are BSTR, so the choice of
    // member is the only thing that distinguishes them.
    virtual HRESULT GetItemByID(BSTR ItemID, IItem** ppItem) = 0;
    virtual HRESULT RemoveItemByTag(BSTR szItemTag) = 0;
    virtual HRESULT GetItemByTag(BSTR szItemTag, IItem** ppItem) = 0;
    virtual HRESULT get_Count(LONG* v) = 0;
    virtual HRESULT get_Item(LONG n, IItem** v) = 0;
    virtual HRESULT get__NewEnum(IUnknown** v) = 0;

protected:
    ~IItemCollection() = default;
};

// ---- IApplication ----

enum : DISPID {
    DISPID_APP_INITIALIZE = 0x1,
    DISPID_APP_TERMINATE = 0x2,
    // One id for both accessors: the call's flags decide between get_CfgFilePath and
    // put_CfgFilePath. INIFILEPATH and CONNECTIONNUMBER work the same way, so the 42 ids cover 45
    // members.
    DISPID_APP_CFGFILEPATH = 0x3,
    DISPID_APP_ADDDEVICE = 0x4,
    DISPID_APP_ADDDEVICE2 = 0x5,
    DISPID_APP_GETDEVICEBYID = 0x6,
    DISPID_APP_LOADCONFIGUREDDEVICES = 0x7,
    DISPID_APP_GETCHANNELPROPERTIES = 0x8,
    DISPID_APP_GETCHANNELPROPERTY = 0x9,
    DISPID_APP_SETCHANNELPROPERTY = 0xa,
    DISPID_APP_LOGCOMMUNICATION = 0xb,
    DISPID_APP_GETDEVICEUNITIDANDTYPE = 0xc,
    DISPID_APP_CLEARALLDEVICES = 0xd,
    DISPID_APP_INIFILEPATH = 0xe,
    // The numbering jumps from 0xe to 0x16 and later skips 0x1b. Late-bound clients may have
    // stored the ids, so the gaps must not be closed by renumbering.
    DISPID_APP_RESTART = 0x16,
    DISPID_APP_DEVICECOUNT = 0x17,
    DISPID_APP_GETDEVICEBYINDEX = 0x18,
    DISPID_APP_REMOVEDEVICE = 0x19,
    DISPID_APP_DELETEDEVICE = 0x1a,
    DISPID_APP_GETAVAILABLEPORTS = 0x1c,
    DISPID_APP_CONNECTIONNUMBER = 0x1d,
    DISPID_APP_RELEASECHANNEL = 0x1e,
    DISPID_APP_DROPCALLBACK = 0x1f,
    DISPID_APP_GETDEVICEPROPERTYFROMCFG = 0x20,
    DISPID_APP_SEARCHBURSTMODEDEVICE = 0x21,
    DISPID_APP_SETBURSTMODE = 0x22,
    DISPID_APP_GETERRORSTRING = 0x23,
    DISPID_APP_GETDEVICEINFORMATION = 0x24,
    DISPID_APP_COMPAREBACKUPNINI = 0x25,
    DISPID_APP_LOADFILEFORCONFIGREPORT = 0x26,
    DISPID_APP_CHECKBIT = 0x27,
    DISPID_APP_GETBITFIELDENTRIES = 0x28,
    DISPID_APP_GETENUMENTRIES = 0x29,
    DISPID_APP_UNLOADFILEFORCONFIGREPORT = 0x2a,
    DISPID_APP_GETDEFAULTVALUES = 0x2b,
    DISPID_APP_GETDEVICEUNITIDANDTYPE2 = 0x2c,
    DISPID_APP_CHANGEDEVICEADDRESSFF = 0x2d,
    DISPID_APP_ADDFILESTOZIP = 0x2e,
    DISPID_APP_SEARCHBURSTMODEDEVICE2 = 0x2f,
    DISPID_APP_GETDEVICEUNITIDANDTYPEBYTAG = 0x30,
    DISPID_APP_GETDEVICEUNITIDANDTYPEWITHTAG = 0x31,
    DISPID_APP_WRITEMESSAGE = 0x32,
};

// The entry point: the server table, the device list and the services without a device.
// Arrays are one-dimensional SAFEARRAYs; every member returns an HRESULT.
struct IApplication : IDispatch {
    static const IID& iid() { return IID_IApplication; }
    // All three arrays are in/out, so late binding accepts from 0 to 3 arguments, and an
    // implementation must expect pointers to null arrays.
    virtual HRESULT Initialize(SAFEARRAY** psaProgIDs, SAFEARRAY** psaServerNames,
                               SAFEARRAY** psaServerChannels) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT get_CfgFilePath(BSTR* path) = 0;
    virtual HRESULT put_CfgFilePath(BSTR path) = 0;
    virtual HRESULT AddDevice(IDevice* pDevice) = 0;
    // Creates from three strings and hands the device back, while AddDevice takes an existing
    // object. Late-bound, three arguments suffice and the device is the result.
    virtual HRESULT AddDevice2(BSTR szDeviceType, BSTR szDeviceTag, BSTR szIniInfo,
                               IDevice** pIDevice) = 0;
    virtual HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) = 0;
    virtual HRESULT LoadConfiguredDevices() = 0;
    // The names come back in a VARIANT and not in a SAFEARRAY** as elsewhere; Arg<VARIANT*> starts
    // it empty and passes on whatever the member puts there, ownership included.
    virtual HRESULT GetChannelProperties(BSTR szProtocolName, VARIANT* pPropertyNames) = 0;
    virtual HRESULT GetChannelProperty(BSTR szProtocolName, BSTR szPropertyName,
                                       VARIANT* pPropertyValue) = 0;
    // Here the VARIANT is an input by value, the counterpart of the out pointer in
    // GetChannelProperty, so all three arguments are required.
    virtual HRESULT SetChannelProperty(BSTR szProtocolName, BSTR szPropertyName,
                                       VARIANT PropertyValue) = 0;
    virtual HRESULT LogCommunication(IUnknown* pSink, BSTR szProtocol, LONG bStart) = 0;
    virtual HRESULT GetDeviceUnitIDAndType(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceAddress,
                                           LONG* lConnection) = 0;
    virtual HRESULT ClearAllDevices() = 0;
    virtual HRESULT get_IniFilePath(BSTR* path) = 0;
    virtual HRESULT put_IniFilePath(BSTR path) = 0;
    virtual HRESULT Restart() = 0;
    virtual HRESULT get_DeviceCount(LONG* count) = 0;
    virtual HRESULT GetDeviceByIndex(LONG lIndex, IDevice** ppDevice) = 0;
    // RemoveDevice and DeleteDevice have the same signature and neighbouring slots, so exchanging
    // them goes unnoticed by the compiler and by the binding layer.
    virtual HRESULT RemoveDevice(IDevice* pDevice) = 0;
    virtual HRESULT DeleteDevice(IDevice* pDevice) = 0;
    virtual HRESULT GetAvailablePorts(LONG* lPorts) = 0;
    virtual HRESULT get_ConnectionNumber(LONG* number) = 0;
    virtual HRESULT put_ConnectionNumber(LONG number) = 0;
    virtual HRESULT ReleaseChannel(BSTR szProtocol) = 0;
    // Takes the protocol as well as the number, in contrast to IDevice::DropCallback, which takes
    // the number alone.
    virtual HRESULT DropCallback(BSTR szProtocol, LONG lConnection) = 0;
    virtual HRESULT GetDevicePropertyFromCfg(BSTR szFilename, BSTR szPropertyName,
                                             BSTR* szPropVal) = 0;
    // Every parameter is an out value, so the call works with no arguments at all and then returns
    // szManufacturerID. Despite the sz prefix, the last two are numbers. A value passed in for
    // bEnable is visible to the member on entry.
    virtual HRESULT SearchBurstModeDevice(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                                          LONG* szManufacturerID) = 0;
    virtual HRESULT SetBurstMode(IUnknown* pSink, LONG bEnable, BSTR szDeviceID,
                                 LONG* lConnection) = 0;
    virtual HRESULT GetErrorString(BSTR szProtocol, LONG lErrorNo, BSTR* szErrorString) = 0;
    virtual HRESULT GetDeviceInformation(BSTR szBakFilePath, SAFEARRAY** psaInfoName,
                                         SAFEARRAY** psaInfoValue) = 0;
    virtual HRESULT CompareBackupnIni(BSTR szBakFilePath, SAFEARRAY** psaPrefixes,
                                      SAFEARRAY** psaRegisterName, SAFEARRAY** psaRegisterValue,
                                      SAFEARRAY** psaRegisterDataType,
                                      SAFEARRAY** psaRegisterUnit) = 0;
    // Works on a file rather than on a device; UnLoadFileForConfigReport is its counterpart. The
    // lookups between the two take no file name, so they depend on state that is set elsewhere.
    virtual HRESULT LoadFileForConfigReport(BSTR szBakFilePath) = 0;
    virtual HRESULT CheckBit(LONG lValue, LONG lIndex, LONG* bSet) = 0;
    virtual HRESULT GetBitFieldEntries(LONG bRegType, BSTR szBitFieldItemTag,
                                       SAFEARRAY** saBitfieldTags,
                                       SAFEARRAY** saBitFieldsValues) = 0;
    virtual HRESULT GetEnumEntries(LONG bRegType, BSTR szItemTag, SAFEARRAY** saEnumTags,
                                   SAFEARRAY** saEnumValues) = 0;
    virtual HRESULT UnLoadFileForConfigReport() = 0;
    virtual HRESULT GetDefaultValues(LONG bRegType, BSTR szItemTag, SAFEARRAY** saValues) = 0;
    virtual HRESULT GetDeviceUnitIDAndType2(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                            LONG* lConnection) = 0;
    virtual HRESULT ChangeDeviceAddressFF(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                          LONG lNewAddress, LONG* lConnection) = 0;
    virtual HRESULT AddFilesToZip(BSTR szZipName, BSTR szPathToZip, BSTR* szNames) = 0;
    // Adds szUnitID at the end of the earlier list. A late-bound call without arguments therefore
    // returns the unit id here, but the manufacturer id from SearchBurstModeDevice.
    virtual HRESULT SearchBurstModeDevice2(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                                           LONG* szManufacturerID, LONG* szUnitID) = 0;
    // The tag is a fourth required input; the variant with WithTag in its name takes no tag, just
    // the three inputs of GetDeviceUnitIDAndType2.
    virtual HRESULT GetDeviceUnitIDAndTypeByTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                                BSTR DeviceTag, LONG* lConnection) = 0;
    virtual HRESULT GetDeviceUnitIDAndTypeWithTag(IUnknown* pSink, BSTR szProtocolName,
                                                  BSTR DeviceID, LONG* lConnection) = 0;
    // The message comes before the device id, and both are BSTR, so swapped arguments pass every
    // type check.
    virtual HRESULT WriteMessage(IUnknown* pSink, BSTR szMessage, BSTR szDeviceID,
                                 LONG* lConnection) = 0;

protected:
    ~IApplication() = default;
};
