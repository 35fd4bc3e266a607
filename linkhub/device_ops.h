// Device members that work through the device's own interface: direct register access on a
// group by its name, and the commands the servers carry out on the device line.
#pragma once

#include <string>
#include <string_view>

#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"
#include "servers/kvrapi/interfaces.h"

namespace hv::linkhub {

// The leading decimal digits of a text; 0 without any.
long LeadingNumber(std::u16string_view text);

// A text property of the device; *hr is the getter's result.
std::u16string DeviceText(IDevice* self, HRESULT (IDevice::*get)(BSTR*), HRESULT* hr);

// The asynchronous-operation interface of the channel of the server named protocol.
HRESULT AsyncChannelFor(std::u16string_view protocol, ComPtr<IKVRChannelAsyncIODisp>* io);

// What a device's asynchronous request needs: its server's channel, the device's ID and the
// caller's sink. Fails without a sink, an out place, a served protocol or an ID.
struct DeviceRequest {
    ComPtr<IKVRChannelAsyncIODisp> io;
    Bstr id;
    ComPtr<IDispatch> sink;
};
HRESULT PrepareRequest(IDevice* self, IUnknown* pSink, const LONG* out, DeviceRequest* r);

// ---- direct register access ----
HRESULT AddItemsToServer(IDevice* self, LONG lTotal, BSTR szGrpName, SAFEARRAY** psaClientHandles,
                         SAFEARRAY** psaItemIDs, SAFEARRAY** psaServerHandles);
HRESULT ReadRegisters(IDevice* self, LONG lElements, ULONG* plClientHandles, BSTR szGrpName,
                      SAFEARRAY** pItemValues);
HRESULT WriteToDevice(IDevice* self, LONG lElements, ULONG* plServerHandles, BSTR szGrpName,
                      VARIANT pItemValues, SAFEARRAY** psalErrorCodes);
HRESULT RemoveGroupFromServer(IGroup* pGroup);
HRESULT CheckLockRegister(LONG lElements, ULONG* plClientHandles, IOPCCallBacks* pSink, LONG* lLock,
                          SAFEARRAY** pItemValues);

// ---- fieldbus and protocol commands ----
HRESULT SendFieldbusCommand(IDevice* self, IUnknown* pSink, LONG command, const VARIANT& data,
                            LONG* pTransactionID);
HRESULT ChangeDeviceAddress(IDevice* self, IUnknown* pSink, BSTR szNewAddress,
                            LONG* plTransactionID);
HRESULT ChangeProtocolMode(IUnknown* pSink, BSTR szDeviceID, LONG lProtocolMode, LONG lBaudRate,
                           LONG* lConnectionNo);
// start: StartDeviceProgramExecution, else StopDeviceProgramExecution.
HRESULT DeviceProgramExecution(IDevice* self, bool start, IUnknown* pSink, LONG lMaxRetries,
                               LONG lMaxTime, LONG* lConnection);
HRESULT DropCallback(IDevice* self, LONG lConnection);

}  // namespace hv::linkhub

namespace hv::linkhub {

// ---- the application's requests to devices without a device object ----
HRESULT GetDeviceUnitIDAndType(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceAddress,
                               LONG* lConnection);
HRESULT GetDeviceUnitIDAndType2(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                LONG* lConnection);
HRESULT GetDeviceUnitIDAndTypeByTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                    BSTR DeviceTag, LONG* lConnection);
HRESULT GetDeviceUnitIDAndTypeWithTag(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID,
                                      LONG* lConnection);
HRESULT SetBurstMode(IUnknown* pSink, LONG bEnable, BSTR szDeviceID, LONG* lConnection);
HRESULT WriteMessage(IUnknown* pSink, BSTR szMessage, BSTR szDeviceID, LONG* lConnection);
HRESULT ChangeDeviceAddressFF(IUnknown* pSink, BSTR szProtocolName, BSTR DeviceID, LONG lNewAddress,
                              LONG* lConnection);
HRESULT SearchBurstModeDevice(LONG* bEnable, BSTR* szDeviceID, LONG* szHARTDevID,
                              LONG* szManufacturerID, LONG* szUnitID);

}  // namespace hv::linkhub

#include <cstdint>
#include <vector>

namespace hv::linkhub {

// ---- device commands and program upload ----
HRESULT StoreCryFile(IDevice* self, IUnknown* pSink, BSTR szFilePath, LONG lMaxRetries,
                     LONG lMaxTime, LONG* lBlocks, LONG* lConnection);
HRESULT SendDeviceCommand(IDevice* self, VARIANT vCommandData);
HRESULT SetDeviceAddress(IDevice* self, BSTR szProtocolName, BSTR szNewAddress);

}  // namespace hv::linkhub

#include <atomic>

namespace hv::linkhub {

// ---- channel properties and the communication log ----
HRESULT GetChannelProperties(BSTR szProtocolName, VARIANT* pPropertyNames);
HRESULT GetChannelProperty(BSTR szProtocolName, BSTR szPropertyName, VARIANT* pPropertyValue);
HRESULT SetChannelProperty(BSTR szProtocolName, BSTR szPropertyName, VARIANT PropertyValue);
// A started log's connection number goes to *connection; a stop passes it back.
HRESULT LogCommunication(IUnknown* pSink, BSTR szProtocol, LONG bStart,
                         std::atomic<LONG>* connection);

}  // namespace hv::linkhub
