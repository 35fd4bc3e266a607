// linkhub's object model as its clients bind it: the type library's identifiers, the result
// code families, the callback contexts and the dual interface IApplication with its dispatch
// ids. Methods follow IDispatch's in the order of the type library.
#pragma once

#include "platform/com/com.h"

// LINKHUBLib
inline constexpr GUID LIBID_LINKHUBLib = {
    0xA60CA891, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr CLSID CLSID_Application = {
    0xA60CA89E, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
inline constexpr IID IID_IApplication = {
    0xA60CA89D, 0x1581, 0x11D6, {0xB2, 0x1B, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};

inline constexpr const char* kProgIdApplication = "linkhub.Application";
inline constexpr const char* kProgIdApplication1 = "linkhub.Application.1";

// ---- result codes: one type-library enumeration per area ----

inline constexpr GUID GUID_SM_GENERAL_ERRORS = {
    0xE5B3B696, 0x2DA4, 0x11D6, {0xB2, 0x2A, 0x00, 0x90, 0x27, 0x2D, 0x60, 0xA6}};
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
    E_SM_ADD_GROUP_FAILED = hr_(0x8004030B),
    E_SM_ADD_DEVICE_FAILED = hr_(0x8004030C),
    E_SM_SERVER_GROUP_NOT_FOUND = hr_(0x8004030D),
    E_SM_OFFLINE_REFRESH_NOT_SUPPORTED = hr_(0x8004030E),
    E_SM_SINK_OBJECT_FAILED = hr_(0x8004030F),
    E_SM_NO_ITEM_FOUND = hr_(0x80040310),
};

// SM_IAPPLICATION_ERRORS
enum SM_IAPPLICATION_ERRORS : HRESULT {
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
    E_SM_NO_LOGGING_IN_PROGRESS = hr_(0x80040500),
    E_SM_LOGGING_IN_PROGRESS = hr_(0x80040501),
    E_SM_ADD_CALLBACK_REF_FAILED = hr_(0x80040502),
    E_SM_RESTART_FAILED = hr_(0x80040503),
    E_SM_DEVICE_NOT_FOUND = hr_(0x80040504),
    E_SM_STOP_PROGRAM_FAILED = hr_(0x80040505),
    E_SM_DEVICE_TAG_NOT_FOUND = hr_(0x80040506),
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
    E_SM_GROUP_NOT_FOUND = hr_(0x8004060F),
    E_SM_OFFLINE_UNADVISE_NOT_SUPPORTED = hr_(0x80040610),
};

// SM_CRITICAL_ERRORS
enum SM_CRITICAL_ERRORS : HRESULT {
    E_SM_UNKNOWN_ERROR = hr_(0x80040700),
    E_SM_INTERNAL_ERROR = hr_(0x80040701),
    E_SM_OUT_OF_MEMORY = hr_(0x80040702),
    E_SM_OUT_OF_LIMIT = hr_(0x80040703),
};

// SM_INIFILEIO_ERRORS
enum SM_INIFILEIO_ERRORS : HRESULT {
    E_SM_IDENTIFIER_NOT_FOUND = hr_(0x80040800),
    E_SM_TAG_NOT_FOUND = hr_(0x80040801),
    E_SM_ITEM_NOT_FOUND = hr_(0x80040802),
    E_SM_INIDOC_NOT_FOUND = hr_(0x80040803),
    NO_FILE_FOUND = hr_(0x80040804),
    E_SM_FILE_ALREADY_EXIST = hr_(0x80040805),
    E_SM_FILE_RENAME_FAILED = hr_(0x80040806),
};

// Who started an identification: the completion either fills the device (server manager) or
// raises an event to the user interface.
enum CALLBACKCONTEXTS : LONG {
    CTX_ServerManager = 1,
    CTX_VisualInterface = 2,
};

// The objects of the device model; declared with their own interfaces.
struct IDevice;

// ---- IApplication ----

enum : DISPID {
    DISPID_APP_INITIALIZE = 0x1,
    DISPID_APP_TERMINATE = 0x2,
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
    virtual HRESULT Initialize(SAFEARRAY** psaProgIDs, SAFEARRAY** psaServerNames,
                               SAFEARRAY** psaServerChannels) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT get_CfgFilePath(BSTR* path) = 0;
    virtual HRESULT put_CfgFilePath(BSTR path) = 0;
    virtual HRESULT AddDevice(IDevice* pDevice) = 0;
    virtual HRESULT AddDevice2(BSTR szDeviceType, BSTR szDeviceTag, BSTR szIniInfo,
                               IDevice** pIDevice) = 0;
    virtual HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) = 0;
    virtual HRESULT LoadConfiguredDevices() = 0;
    virtual HRESULT GetChannelProperties(BSTR szProtocolName, VARIANT* pPropertyNames) = 0;
    virtual HRESULT GetChannelProperty(BSTR szProtocolName, BSTR szPropertyName,
                                       VARIANT* pPropertyValue) = 0;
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
    virtual HRESULT RemoveDevice(IDevice* pDevice) = 0;
    virtual HRESULT DeleteDevice(IDevice* pDevice) = 0;
    virtual HRESULT GetAvailablePorts(LONG* lPorts) = 0;
    virtual HRESULT get_ConnectionNumber(LONG* number) = 0;
    virtual HRESULT put_ConnectionNumber(LONG number) = 0;
    virtual HRESULT ReleaseChannel(BSTR szProtocol) = 0;
    virtual HRESULT DropCallback(BSTR szProtocol, LONG lConnection) = 0;
    virtual HRESULT GetDevicePropertyFromCfg(BSTR szFilename, BSTR szPropertyName,
                                             BSTR* szPropVal) = 0;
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
    virtual HRESULT SearchBurstModeDevice2(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                                           LONG* szManufacturerID, LONG* szUnitID) = 0;
    virtual HRESULT GetDeviceUnitIDAndTypeByTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                                BSTR DeviceTag, LONG* lConnection) = 0;
    virtual HRESULT GetDeviceUnitIDAndTypeWithTag(IUnknown* pSink, BSTR szProtocolName,
                                                  BSTR DeviceID, LONG* lConnection) = 0;
    virtual HRESULT WriteMessage(IUnknown* pSink, BSTR szMessage, BSTR szDeviceID,
                                 LONG* lConnection) = 0;

protected:
    ~IApplication() = default;
};
