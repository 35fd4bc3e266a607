// The servers' published interfaces, as loopgate, busgate and their in-process client linkhub
// all see them: the dual interfaces of the server object and of its channel objects with their
// IIDs, the context codes of the asynchronous requests and the protocol commands whose
// completion carries extended results. Their proxies and stubs live beside them, so that a
// client reaches a server through them without the server framework.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"

extern const IID IID_IKVRProtocolServerDisp;
extern const IID IID_IKVRAdministrationDisp;
extern const IID IID_IKVRDeviceMgtDisp;
extern const GUID LIBID_KVRProt;

extern const IID IID_IKVRChannelMgtDisp;
extern const IID IID_IKVRChannelAsyncIODisp;
extern const IID IID_IKVRChannelFileLogDisp;
extern const IID IID_IKVRChannelLogDisp;
extern const IID IID_IKVRChannelSyncIODisp;
extern const IID IID_IKVRChannelSyncIO2Disp;

// Context codes of the requests (linkhub's KVRPROTCONTEXTS).
enum KVRPROTCONTEXTS : LONG {
    CTX_ChangeDeviceAddress = 101,
    CTX_ChangeDeviceAddresses = 102,
    CTX_ResetDeviceAddress = 103,
    CTX_ResetDeviceAddresses = 104,
    CTX_IsDeviceConnected = 105,
    CTX_ReportSlaveID = 106,
    CTX_RestartDevice = 107,
    CTX_StartDeviceProgramExecution = 108,
    CTX_StopDeviceProgramExecution = 109,
    CTX_WriteDeviceProgramBlock = 110,
    CTX_CommEvent = 111,
    CTX_ChangeProtocolMode = 112,
    CTX_SendDeviceCommand = 113,
    CTX_SendDeviceCommand2 = 114,
    CTX_ReportSlaveIDByTag = 115,
    CTX_ReportSlaveIDWithTag = 116,
    CTX_Max = 117,
};
inline constexpr LONG CTX_First = CTX_ChangeDeviceAddress;

// The protocol commands whose completion carries the extended result set (KVRPROTCOMMANDS).
inline constexpr LONG KVRPROT_CMD_Get_Block_Mode = 17;
inline constexpr LONG KVRPROT_CMD_Change_Device_Address = 19;
inline constexpr LONG KVRPROT_CMD_Get_Tag = 20;
inline constexpr LONG KVRPROT_CMD_Read_Parameter = 22;
inline constexpr LONG KVRPROT_CMD_Write_Command = 24;

// ---- the server object's interfaces ----

struct IKVRProtocolServerDisp : IDispatch {
    static const IID& iid() { return IID_IKVRProtocolServerDisp; }
    virtual HRESULT GetBuildNumber(SHORT* build) = 0;
    virtual HRESULT GetChannelCount(LONG* count) = 0;
    virtual HRESULT GetCurrentTime(DATE* now) = 0;
    virtual HRESULT GetMajorVersion(SHORT* major) = 0;
    virtual HRESULT GetMinorVersion(SHORT* minor) = 0;
    virtual HRESULT GetStartTime(DATE* start) = 0;
    virtual HRESULT GetVendorInfo(BSTR* vendor) = 0;
    virtual HRESULT GetChannelByCommDevice(BSTR portName, IUnknown** channel) = 0;
    virtual HRESULT GetChannel(SHORT channelNumber, IUnknown** channel) = 0;
    virtual HRESULT GetErrorString(LONG code, LONG locale, BSTR* text) = 0;
    virtual HRESULT ReleaseChannel(IUnknown* channel) = 0;

protected:
    ~IKVRProtocolServerDisp() = default;
};

struct IKVRAdministrationDisp : IDispatch {
    static const IID& iid() { return IID_IKVRAdministrationDisp; }
    virtual HRESULT Shutdown(LONG mode, LONG delay, BSTR reason, LONG* error) = 0;
    virtual HRESULT GetServerInfo(DATE* startDate, DATE* currentTime, DATE* lastUpdateDate,
                                  LONG* serverState, LONG* bandWidth, LONG* majorVersion,
                                  LONG* minorVersion, LONG* buildNumber, LONG* reserved,
                                  BSTR* vendorText, LONG* error) = 0;
    virtual HRESULT Backup(BSTR folder, LONG* error) = 0;
    virtual HRESULT GetBackupInfo(DATE* startDate, LONG* value1, LONG* value2, LONG* value3,
                                  LONG* error) = 0;
    virtual HRESULT GetBackupState(LONG* error) = 0;
    virtual HRESULT GetBackupStatus(DATE* startDate, LONG* value1, LONG* value2, LONG* value3,
                                    LONG* error) = 0;

protected:
    ~IKVRAdministrationDisp() = default;
};

// Published for device management; no server of the suite gives its methods a meaning.
struct IKVRDeviceMgtDisp : IDispatch {
    static const IID& iid() { return IID_IKVRDeviceMgtDisp; }
    virtual HRESULT DeviceMethod1(VARIANT* a1, VARIANT* a2, VARIANT* a3, VARIANT* a4, VARIANT* a5,
                                  VARIANT* a6) = 0;
    virtual HRESULT DeviceMethod2(VARIANT* a1, VARIANT* a2, VARIANT* a3, VARIANT* a4, VARIANT* a5,
                                  VARIANT* a6) = 0;
    virtual HRESULT DeviceMethod3(VARIANT* a1, VARIANT* a2, VARIANT* a3, VARIANT* a4, VARIANT* a5,
                                  VARIANT* a6, VARIANT* a7) = 0;
    virtual HRESULT DeviceMethod4(VARIANT* a1, VARIANT* a2, VARIANT* a3) = 0;
    virtual HRESULT DeviceMethod5(VARIANT* a1, VARIANT* a2, VARIANT* a3, VARIANT* a4, VARIANT* a5,
                                  VARIANT* a6, VARIANT* a7, VARIANT* a8) = 0;
    virtual HRESULT DeviceMethod6(VARIANT* a1, VARIANT* a2, VARIANT* a3) = 0;
    virtual HRESULT DeviceMethod7(VARIANT* a1, VARIANT* a2, VARIANT* a3) = 0;

protected:
    ~IKVRDeviceMgtDisp() = default;
};

// ---- the channel object's interfaces ----

struct IKVRChannelMgtDisp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelMgtDisp; }
    virtual HRESULT ApplyChanges(LONG* error) = 0;
    virtual HRESULT GetChannelStatus(LONG* status) = 0;
    virtual HRESULT GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) = 0;
    virtual HRESULT GetChannelProperty(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT SetChannelProperty(BSTR name, VARIANT value, LONG* error) = 0;
    virtual HRESULT LockChannel(LONG* error) = 0;
    virtual HRESULT UnlockChannel(LONG* error) = 0;

protected:
    ~IKVRChannelMgtDisp() = default;
};

struct IKVRChannelAsyncIODisp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelAsyncIODisp; }
    virtual HRESULT AddCallback(LONG context, IDispatch* sink, LONG* connection, LONG* error) = 0;
    virtual HRESULT DropCallback(LONG connection, LONG* error) = 0;
    virtual HRESULT ChangeDeviceAddress(BSTR deviceId, LONG newAddress, LONG* transactionId,
                                        LONG* error) = 0;
    virtual HRESULT ChangeDeviceAddresses(BSTR deviceId, LONG newAddress, BSTR secondDeviceId,
                                          LONG secondNewAddress, LONG* transactionId,
                                          LONG* error) = 0;
    virtual HRESULT ResetDeviceAddress(BSTR deviceId, LONG address, LONG* transactionId,
                                       LONG* error) = 0;
    virtual HRESULT ResetDeviceAddresses(BSTR deviceId, LONG address, BSTR secondDeviceId,
                                         LONG secondAddress, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT IsDeviceConnected(BSTR deviceId, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT ReportSlaveID(BSTR deviceId, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT RestartDevice(BSTR deviceId, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT StopDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2,
                                               LONG* transactionId, LONG* error) = 0;
    virtual HRESULT StartDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2,
                                                LONG* transactionId, LONG* error) = 0;
    virtual HRESULT WriteDeviceProgramBlock(BSTR deviceId, LONG value1, LONG value2,
                                            LONG blockCount, VARIANT array1, VARIANT array2,
                                            VARIANT value3, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT RequestCommEvents(LONG value, LONG* error) = 0;
    virtual HRESULT ChangeProtocolMode(BSTR deviceId, LONG protocolMode, LONG modeValue,
                                       LONG* transactionId, LONG* error) = 0;
    virtual HRESULT SendProtocolCommand(BSTR deviceId, LONG command, VARIANT data,
                                        LONG* transactionId, LONG* error) = 0;
    virtual HRESULT SendProtocolCommand2(BSTR deviceId, LONG commandValue, LONG command,
                                         VARIANT data, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT ReportSlaveIDByTag(BSTR deviceId, BSTR tag, LONG* transactionId,
                                       LONG* error) = 0;
    virtual HRESULT ReportSlaveIDWithTag(BSTR deviceId, LONG* transactionId, LONG* error) = 0;
    virtual HRESULT SendProtocolCommand3(BSTR deviceId, LONG commandArgument, LONG command,
                                         VARIANT data1, VARIANT data2, VARIANT data3,
                                         LONG* transactionId, LONG* error) = 0;

protected:
    ~IKVRChannelAsyncIODisp() = default;
};

struct IKVRChannelFileLogDisp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelFileLogDisp; }
    virtual HRESULT ApplyChanges(LONG* error) = 0;
    virtual HRESULT GetLogState(LONG* state) = 0;
    virtual HRESULT GetLogProperties(LONG* count, VARIANT* names, VARIANT* types) = 0;
    virtual HRESULT GetLogProperty(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT SetLogProperty(BSTR name, VARIANT value, LONG* error) = 0;
    virtual HRESULT StartLog(LONG* state, LONG* error) = 0;
    virtual HRESULT StopLog(LONG* fileIndex, LONG* error) = 0;

protected:
    ~IKVRChannelFileLogDisp() = default;
};

struct IKVRChannelLogDisp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelLogDisp; }
    virtual HRESULT ApplyChanges(LONG* error) = 0;
    virtual HRESULT GetLogProperties(LONG* count, VARIANT* names, VARIANT* types) = 0;
    virtual HRESULT GetLogProperty(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT SetLogProperty(BSTR name, VARIANT value, LONG* error) = 0;
    virtual HRESULT StartLog(LONG context, IDispatch* sink, LONG* connection, LONG* error) = 0;
    virtual HRESULT StopLog(LONG connection, LONG* error) = 0;

protected:
    ~IKVRChannelLogDisp() = default;
};

struct IKVRChannelSyncIODisp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelSyncIODisp; }
    virtual HRESULT GetStatistic(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT GetStatistics(LONG* count, VARIANT* names, VARIANT* types) = 0;

protected:
    ~IKVRChannelSyncIODisp() = default;
};

struct IKVRChannelSyncIO2Disp : IDispatch {
    static const IID& iid() { return IID_IKVRChannelSyncIO2Disp; }
    virtual HRESULT SearchBurstModeDevice(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                          LONG* manufacturerId) = 0;
    virtual HRESULT SearchBurstModeDevice2(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                           LONG* manufacturerId, LONG* unitId) = 0;

protected:
    ~IKVRChannelSyncIO2Disp() = default;
};
