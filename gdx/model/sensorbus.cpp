/*
 * Connects and disconnects a device reached through another device's sensor bus, and wraps small
 * calls on the device object for its online state, configuration, link address and report. A mode
 * change runs as a KvrOperation: it is requested, waited for, and its callback is dropped when the
 * operation ends. Its status is left in gl_ProtocolModeStatus. Some wrappers throw a GdxError,
 * while others return an error number, return a bool or set gl_LastError, so a caller has to know
 * which kind it uses.
 */
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/model/sink.h"
#include "gdx/model/videvice.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

// Protocol modes of a device reached through another device's sensor bus.
constexpr LONG kModeSensorBusConnected = 4;
constexpr LONG kModeSensorBusDisconnected = 5;
// The server that holds a sensor bus's registration, whatever the device's own protocol.
constexpr const char* kModbus = "Modbus";

}  // namespace

// m_deviceState follows only after the device object accepted the change, so a failed call leaves
// it as it was.
std::int32_t cls_VIDevice::fl_SetDeviceOnline(bool b_DeviceState) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    if (const HRESULT hr = m_smDevice->put_DevOnline(b_DeviceState ? -1 : 0); FAILED(hr))
        return std::int32_t(hr);
    m_deviceState = b_DeviceState;
    return 0;
}

namespace {

// One protocol-mode change, carried out by the server that watch looks at: its status goes to
// gl_ProtocolModeStatus; drop runs once the change was requested.
std::int32_t ChangeProtocolMode(QObject* receiver, IDevice* device, ServerWatch watch,
                                const std::string& id, LONG mode, std::int32_t baudRate,
                                std::function<void(LONG connection)> drop,
                                const bool* cancel = nullptr) {
    try {
        if (!device) throw GdxError(std::int32_t(E_POINTER), "");
        // op lives inside the try block, so its destructor runs drop before this function returns,
        // whether the wait succeeded, timed out, was cancelled or an error was thrown.
        KvrOperation op(receiver, DISPID_KVREV_CHANGEPROTOCOLMODECOMPLETE);
        Check(op.Created());
        // Cleared before the request, so a change that fails or times out does not show the status
        // of an earlier one.
        Ctx().gl_ProtocolModeStatus = 0;
        LONG connection = 0;
        const HRESULT hr =
            device->ChangeProtocolMode(op.Sink(), B(id).Get(), mode, baudRate, &connection);
        // Dropped also after a refused request, once the server has registered the sink.
        if (connection != 0)
            op.DropWith([drop = std::move(drop), connection] { drop(connection); });
        Check(hr);
        op.ServedBy(std::move(watch));
        std::vector<hv::Variant> args;
        Check(op.Wait(&args, kDeviceAnswerTimeout, cancel));
        // The status is the last of three completion arguments. With any other number of arguments
        // it stays 0.
        if (args.size() == 3) Ctx().gl_ProtocolModeStatus = args[2].ToLong();
        return 0;
    } catch (const GdxError& e) {
        return e.Number();
    }
}

}  // namespace

std::int32_t cls_VIDevice::fl_ConnectToSensorBus(const std::string&, const std::string& c_DeviceID,
                                                 std::int32_t l_BaudRate, const bool* cancel) {
    // The Modbus server holds the registration; the client device then gets its own
    // protocol back.
    return ChangeProtocolMode(
        this, m_smDevice.Get(), WatchServer(kModbus), c_DeviceID, kModeSensorBusConnected,
        l_BaudRate,
        [device = m_smDevice](LONG connection) {
            // The callback has to be dropped at the server that registered it, so the protocol is
            // Modbus for that one call. gc_SensorBusProtocol is read when the drop runs, not when
            // the request is made. The captured pointer keeps the device object alive until then.
            device->put_Protocol(B(kModbus).Get());
            device->DropCallback(connection);
            device->put_Protocol(B(Ctx().gc_SensorBusProtocol).Get());
        },
        cancel);
}

std::int32_t cls_VIDevice::fl_DisconnectSensorBus(const std::string&, const std::string& c_DeviceID,
                                                  std::int32_t l_BaudRate) {
    const std::int32_t r = ChangeProtocolMode(
        this, m_smDevice.Get(), WatchServer(kModbus), c_DeviceID, kModeSensorBusDisconnected,
        l_BaudRate, [device = m_smDevice](LONG connection) { device->DropCallback(connection); });
    // An error of the call itself comes first; only a completed change returns the status the
    // server reported.
    return r != 0 ? r : Ctx().gl_ProtocolModeStatus;
}

namespace {

// Turns a missing device object into error 91. Callers use it for their first call and may then
// use m_smDevice directly.
IDevice& Linked(const hv::ComPtr<IDevice>& device) {
    if (!device) throw GdxError(91, "Object variable or With block variable not set");
    return *device.Get();
}

}  // namespace

// Configure comes last so that it runs with the new mark already in the device object.
void cls_VIDevice::s_MarkSensorBus(bool connected) {
    Check(Linked(m_smDevice).put_SensorBusConnected(connected ? 1 : 0));
    SensorBusConnection = connected;
    Check(m_smDevice->Configure());
}

void cls_VIDevice::s_ClearSensorBusMark() {
    LONG connected = 0;
    // Nothing is written or configured when there is no device object, the mark cannot be read or
    // it is not set.
    if (!m_smDevice || FAILED(m_smDevice->get_SensorBusConnected(&connected)) || !connected) return;
    m_smDevice->put_SensorBusConnected(0);
    m_smDevice->Configure();
    SensorBusConnection = false;
}

void cls_VIDevice::s_Configure() {
    Check(Linked(m_smDevice).Configure());
}

void cls_VIDevice::s_UnloadDescription() {
    Check(Linked(m_smDevice).UnLoadIniFile());
}

// Both values are read before either is assigned, so an error leaves address and protocol
// unchanged.
void cls_VIDevice::ReadLinkAddress(std::string& address, std::string& protocol) const {
    hv::Bstr a, p;
    Check(Linked(m_smDevice).get_Address(a.Put()));
    Check(m_smDevice->get_Protocol(p.Put()));
    address = a.ToString();
    protocol = p.ToString();
}

bool cls_VIDevice::fb_WritePropertiesReport(const std::string& path,
                                            const std::vector<std::string>& names,
                                            const std::vector<std::string>& values) {
    if (!m_smDevice) return false;
    // n and v own the arrays and have to outlive the call, which gets only their pointers.
    hv::SafeArray n = model_detail::StringArray(names);
    hv::SafeArray v = model_detail::StringArray(values);
    return SUCCEEDED(m_smDevice->GenerateDevicePropertiesReport(B(path).Get(), n.Get(), v.Get()));
}

// False stands for no new entries and for a failure; gl_LastError is non-zero only for the
// failure.
bool cls_VIDevice::fb_CheckNewEntries() {
    Ctx().gl_LastError = 0;
    LONG isNew = 0;
    const HRESULT hr = m_smDevice ? m_smDevice->CheckNewEntries(&isNew) : E_POINTER;
    if (FAILED(hr)) {
        Ctx().gl_LastError = std::int32_t(hr);
        return false;
    }
    return isNew != 0;
}

void cls_VIDevice::s_ClearNewSection() {
    const HRESULT hr = m_smDevice ? m_smDevice->ClearNewSection() : E_POINTER;
    Ctx().gl_LastError = FAILED(hr) ? std::int32_t(hr) : 0;
}

std::int32_t cls_VIDevice::fl_GetProtocolFromCfg(std::string& c_PropVal) {
    // Cleared first, so an error leaves an empty text and not the caller's old value.
    c_PropVal.clear();
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::Bstr value;
    if (const HRESULT hr = m_smDevice->GetPropertyFromCfg(B("Protocol").Get(), value.Put());
        FAILED(hr))
        return std::int32_t(hr);
    c_PropVal = value.ToString();
    return 0;
}

std::int32_t cls_VIDevice::fl_LoadIniFile() {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    const HRESULT hr = m_smDevice->LoadIniFile();
    // Any success code, S_FALSE included, is returned as 0.
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

}  // namespace gdx
