#include "servers/kvrapi/interfaces.h"

#include "platform/rpc/proxy.h"

const IID IID_IKVRProtocolServerDisp = {
    0x4526BE59, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRAdministrationDisp = {
    0x37731341, 0x6770, 0x11D4, {0x9C, 0x3B, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
const IID IID_IKVRDeviceMgtDisp = {
    0x077FC480, 0x1B9B, 0x11D6, {0x9E, 0x91, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
const GUID LIBID_KVRProt = {
    0x4526BE58, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelMgtDisp = {
    0x4526BE5A, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelAsyncIODisp = {
    0x4526BE5D, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelFileLogDisp = {
    0x4526BE5B, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelLogDisp = {
    0x4526BE5C, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelSyncIODisp = {
    0x4526BE5E, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
const IID IID_IKVRChannelSyncIO2Disp = {
    0x4D934018, 0x24F1, 0x4934, {0x80, 0xED, 0xF1, 0x64, 0xB6, 0xC6, 0xFC, 0x14}};

// ---- proxies and stubs between processes ----

using namespace hv::rpc;

#define HV_KVRPROTOCOLSERVER_METHODS(M)                                 \
    M(IKVRProtocolServerDisp, GetBuildNumber, 1, (Out))                 \
    M(IKVRProtocolServerDisp, GetChannelCount, 1, (Out))                \
    M(IKVRProtocolServerDisp, GetCurrentTime, 1, (Out))                 \
    M(IKVRProtocolServerDisp, GetMajorVersion, 1, (Out))                \
    M(IKVRProtocolServerDisp, GetMinorVersion, 1, (Out))                \
    M(IKVRProtocolServerDisp, GetStartTime, 1, (Out))                   \
    M(IKVRProtocolServerDisp, GetVendorInfo, 1, (OutBstr))              \
    M(IKVRProtocolServerDisp, GetChannelByCommDevice, 2, (InBstr, Out)) \
    M(IKVRProtocolServerDisp, GetChannel, 2, (In, Out))                 \
    M(IKVRProtocolServerDisp, GetErrorString, 3, (In, In, OutBstr))     \
    M(IKVRProtocolServerDisp, ReleaseChannel, 1, (In))
HV_RPC_DEFINE_INTERFACE(IKVRProtocolServerDisp, HV_KVRPROTOCOLSERVER_METHODS)

#define HV_KVRADMINISTRATION_METHODS(M)                                    \
    M(IKVRAdministrationDisp, Shutdown, 4, (In, In, InBstr, Out))          \
    M(IKVRAdministrationDisp, GetServerInfo, 11,                           \
      (Out, Out, Out, Out, Out, Out, Out, Out, Out, OutBstr, Out))         \
    M(IKVRAdministrationDisp, Backup, 2, (InBstr, Out))                    \
    M(IKVRAdministrationDisp, GetBackupInfo, 5, (Out, Out, Out, Out, Out)) \
    M(IKVRAdministrationDisp, GetBackupState, 1, (Out))                    \
    M(IKVRAdministrationDisp, GetBackupStatus, 5, (Out, Out, Out, Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRAdministrationDisp, HV_KVRADMINISTRATION_METHODS)

#define HV_KVRDEVICEMGT_METHODS(M)                                                   \
    M(IKVRDeviceMgtDisp, DeviceMethod1, 6, (Out, Out, Out, Out, Out, Out))           \
    M(IKVRDeviceMgtDisp, DeviceMethod2, 6, (Out, Out, Out, Out, Out, Out))           \
    M(IKVRDeviceMgtDisp, DeviceMethod3, 7, (Out, Out, Out, Out, Out, Out, Out))      \
    M(IKVRDeviceMgtDisp, DeviceMethod4, 3, (Out, Out, Out))                          \
    M(IKVRDeviceMgtDisp, DeviceMethod5, 8, (Out, Out, Out, Out, Out, Out, Out, Out)) \
    M(IKVRDeviceMgtDisp, DeviceMethod6, 3, (Out, Out, Out))                          \
    M(IKVRDeviceMgtDisp, DeviceMethod7, 3, (Out, Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRDeviceMgtDisp, HV_KVRDEVICEMGT_METHODS)

#define HV_KVRCHANNELMGT_METHODS(M)                                  \
    M(IKVRChannelMgtDisp, ApplyChanges, 1, (Out))                    \
    M(IKVRChannelMgtDisp, GetChannelStatus, 1, (Out))                \
    M(IKVRChannelMgtDisp, GetChannelProperties, 3, (Out, Out, Out))  \
    M(IKVRChannelMgtDisp, GetChannelProperty, 3, (InBstr, Out, Out)) \
    M(IKVRChannelMgtDisp, SetChannelProperty, 3, (InBstr, In, Out))  \
    M(IKVRChannelMgtDisp, LockChannel, 1, (Out))                     \
    M(IKVRChannelMgtDisp, UnlockChannel, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelMgtDisp, HV_KVRCHANNELMGT_METHODS)

#define HV_KVRCHANNELASYNCIO_METHODS(M)                                                     \
    M(IKVRChannelAsyncIODisp, AddCallback, 4, (In, In, Out, Out))                           \
    M(IKVRChannelAsyncIODisp, DropCallback, 2, (In, Out))                                   \
    M(IKVRChannelAsyncIODisp, ChangeDeviceAddress, 4, (InBstr, In, Out, Out))               \
    M(IKVRChannelAsyncIODisp, ChangeDeviceAddresses, 6, (InBstr, In, InBstr, In, Out, Out)) \
    M(IKVRChannelAsyncIODisp, ResetDeviceAddress, 4, (InBstr, In, Out, Out))                \
    M(IKVRChannelAsyncIODisp, ResetDeviceAddresses, 6, (InBstr, In, InBstr, In, Out, Out))  \
    M(IKVRChannelAsyncIODisp, IsDeviceConnected, 3, (InBstr, Out, Out))                     \
    M(IKVRChannelAsyncIODisp, ReportSlaveID, 3, (InBstr, Out, Out))                         \
    M(IKVRChannelAsyncIODisp, RestartDevice, 3, (InBstr, Out, Out))                         \
    M(IKVRChannelAsyncIODisp, StopDeviceProgramExecution, 5, (InBstr, In, In, Out, Out))    \
    M(IKVRChannelAsyncIODisp, StartDeviceProgramExecution, 5, (InBstr, In, In, Out, Out))   \
    M(IKVRChannelAsyncIODisp, WriteDeviceProgramBlock, 9,                                   \
      (InBstr, In, In, In, In, In, In, Out, Out))                                           \
    M(IKVRChannelAsyncIODisp, RequestCommEvents, 2, (In, Out))                              \
    M(IKVRChannelAsyncIODisp, ChangeProtocolMode, 5, (InBstr, In, In, Out, Out))            \
    M(IKVRChannelAsyncIODisp, SendProtocolCommand, 5, (InBstr, In, In, Out, Out))           \
    M(IKVRChannelAsyncIODisp, SendProtocolCommand2, 6, (InBstr, In, In, In, Out, Out))      \
    M(IKVRChannelAsyncIODisp, ReportSlaveIDByTag, 4, (InBstr, InBstr, Out, Out))            \
    M(IKVRChannelAsyncIODisp, ReportSlaveIDWithTag, 3, (InBstr, Out, Out))                  \
    M(IKVRChannelAsyncIODisp, SendProtocolCommand3, 8, (InBstr, In, In, In, In, In, Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelAsyncIODisp, HV_KVRCHANNELASYNCIO_METHODS)

#define HV_KVRCHANNELFILELOG_METHODS(M)                              \
    M(IKVRChannelFileLogDisp, ApplyChanges, 1, (Out))                \
    M(IKVRChannelFileLogDisp, GetLogState, 1, (Out))                 \
    M(IKVRChannelFileLogDisp, GetLogProperties, 3, (Out, Out, Out))  \
    M(IKVRChannelFileLogDisp, GetLogProperty, 3, (InBstr, Out, Out)) \
    M(IKVRChannelFileLogDisp, SetLogProperty, 3, (InBstr, In, Out))  \
    M(IKVRChannelFileLogDisp, StartLog, 2, (Out, Out))               \
    M(IKVRChannelFileLogDisp, StopLog, 2, (Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelFileLogDisp, HV_KVRCHANNELFILELOG_METHODS)

#define HV_KVRCHANNELLOG_METHODS(M)                              \
    M(IKVRChannelLogDisp, ApplyChanges, 1, (Out))                \
    M(IKVRChannelLogDisp, GetLogProperties, 3, (Out, Out, Out))  \
    M(IKVRChannelLogDisp, GetLogProperty, 3, (InBstr, Out, Out)) \
    M(IKVRChannelLogDisp, SetLogProperty, 3, (InBstr, In, Out))  \
    M(IKVRChannelLogDisp, StartLog, 4, (In, In, Out, Out))       \
    M(IKVRChannelLogDisp, StopLog, 2, (In, Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelLogDisp, HV_KVRCHANNELLOG_METHODS)

#define HV_KVRCHANNELSYNCIO_METHODS(M)                            \
    M(IKVRChannelSyncIODisp, GetStatistic, 3, (InBstr, Out, Out)) \
    M(IKVRChannelSyncIODisp, GetStatistics, 3, (Out, Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelSyncIODisp, HV_KVRCHANNELSYNCIO_METHODS)

#define HV_KVRCHANNELSYNCIO2_METHODS(M)                                           \
    M(IKVRChannelSyncIO2Disp, SearchBurstModeDevice, 4, (Out, OutBstr, Out, Out)) \
    M(IKVRChannelSyncIO2Disp, SearchBurstModeDevice2, 5, (Out, OutBstr, Out, Out, Out))
HV_RPC_DEFINE_INTERFACE(IKVRChannelSyncIO2Disp, HV_KVRCHANNELSYNCIO2_METHODS)
