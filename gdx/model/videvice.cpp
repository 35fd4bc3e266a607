/*
 * Drives one device through the COM object in m_smDevice, keeping its settings in members and
 * passing changes on when that object exists. Reads, writes and live updates work through groups:
 * a group is added, filled with items, registered when m_deviceState says the device is on line,
 * and then advised, read or written. Data changes of lasting groups reach m_opcSink and go out
 * again as the Callback signal, while a one-shot read waits on a sink of its own. Outcomes travel
 * partly in return values and partly in shared state (CFail here, gl_LastError, gb_StoreFailed and
 * gl_StoreError in the context), so a caller must read these before the next read or store
 * overwrites them.
 */
#include "gdx/model/videvice.h"

#include <algorithm>
#include <cctype>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/model/connect.h"
#include "platform/forms/wait.h"
#include "platform/win/codepage.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

const char* const kObject = "cls_VIDevice";

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// signed char holds for bytes from 0x80 up. Lower does the same.
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A variant that is not a BSTR never matches. It is not converted first, so a number cannot be
// mistaken for a marker text.
bool IsText(const hv::Variant& v, const char* text) {
    return v->vt == VT_BSTR && hv::Bstr(v->bstrVal).ToString() == text;
}

// The value markers of a read: undefined tag and value not available.
void MarkValues(std::vector<hv::Variant>& values, const char* notAvailable) {
    for (hv::Variant& v : values) {
        // The markers replace the values in place, so a value keeps the position of the item it
        // belongs to. fl_GetSingleRegValue tests for exactly these two markers and turns them into
        // an error code.
        if (IsText(v, "E_SM_DEVICE_TAG_NOT_FOUND"))
            v = hv::Variant(kTagNotDefined);
        else if (IsText(v, notAvailable))
            v = hv::Variant("DATANOTAVAILABLE");
    }
}

// Lends the array to a Variant just long enough for ArrayElements to walk it. Setting vt back to
// VT_EMPTY keeps the Variant's destructor from freeing an array that the caller's SafeArray still
// owns.
std::vector<std::string> Texts(SAFEARRAY* a) {
    std::vector<std::string> out;
    hv::Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = a;
    for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(e.ToString());
    v->vt = VT_EMPTY;  // the caller owns the array
    return out;
}

// Many errors here are thrown with an empty text. If a suffix has to be added to such an error,
// the text for its number is fetched first, so that the log does not show the bare suffix; without
// a suffix the empty description is passed on as it is.
void Report(const GdxError& e, const std::string& procedure, const std::string& suffix,
            bool silent) {
    std::string description = e.what();
    if (!suffix.empty()) {
        if (description.empty()) description = gfc_GetErrorText(e.Number());
        description += suffix;
    }
    gs_ReportError(e.Number(), description, kObject, procedure, silent);
}

}  // namespace

// Changes its argument: the two lowest bits are cleared before the test and stay cleared for the
// caller. So 195 becomes 192 and passes, 219 becomes 216 and passes, while 64 and 0 are bad.
bool gfb_IsBadQuality(std::int32_t& quality) {
    quality &= 0xFC;
    return quality != 192 && quality != 216;
}

// Fills the buffer of a one-shot read from a single delivery. The status ends as 1 when the values
// are all good, -5 as soon as one is bad, and -1 when the delivery was empty. With qualities 192,
// 0, 192 the second value becomes "CFAIL" and the status runs 1, -5, -5.
void StoreOneShot(const std::vector<hv::Variant>& values, const std::vector<hv::Variant>& qualities,
                  OneShotBuffer& buffer) {
    buffer.values.assign(values.size(), hv::Variant());
    buffer.status = -1;
    for (size_t k = 0; k < values.size(); ++k) {
        // A value without a quality counts as quality 0, which is bad, so a short quality list
        // cannot let an unconfirmed value through.
        std::int32_t q = k < qualities.size() ? qualities[k].ToLong() : 0;
        if (gfb_IsBadQuality(q)) {
            buffer.values[k] = hv::Variant("CFAIL");
            buffer.status = -5;
        } else {
            buffer.values[k] = values[k];
            // A later good value must not hide an earlier bad one, hence -5 is never replaced
            // within a delivery.
            if (buffer.status != -5) buffer.status = 1;
        }
    }
    // Set last, because the wait in fva_ReadSmartControlValues ends on this flag and then reads
    // values and status.
    buffer.arrived = true;
}

// The sink created here serves the groups made by CreateGroup for the whole life of the device. If
// it cannot be created the constructor does not fail; m_opcEvents just stays empty and no data
// changes are passed on.
cls_VIDevice::cls_VIDevice() {
    if (SUCCEEDED(CoCreateInstance(CLSID_OPCCallBacks, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IOPCCallBacks, m_opcSink.PutVoid())))
        m_opcEvents = std::make_unique<SinkConnection>(
            m_opcSink.Get(), DIID__IOPCCallBacksEvents, this, [this](const SinkEvent& e) {
                // Other events of the sink are dropped, and the count is checked first because
                // args[0] to args[5] are read right after.
                if (e.id != DISPID_OPCCB_DATACHANGE || e.args.size() != 6) return;
                st_opccallback_DataChange(e.args[0], e.args[1].ToLong(), e.args[2].ToLong(),
                                          e.args[3].ToLong(), e.args[4], e.args[5]);
            });
}

cls_VIDevice::~cls_VIDevice() = default;

// The member is set before the device is asked, here and in the setters below, so it holds the new
// value even when Check throws. Without a device only the member changes.
void cls_VIDevice::SetLogicalDeviceName(const std::string& name) {
    m_logicalDeviceName = name;
    if (m_smDevice) Check(m_smDevice->put_Tag(B(name).Get()));
}

// Refreshes the stored name from the device when there is one. Without a device the name last
// fetched is returned.
std::string cls_VIDevice::ConfigFileName() {
    if (m_smDevice) {
        hv::Bstr b;
        Check(m_smDevice->get_ConfigFileName(b.Put()));
        m_configFileName = b.ToString();
    }
    return m_configFileName;
}

// Folds "no device" and "call failed" into an empty text. Use fo_LinkAddress where these must be
// told from an address that really is empty.
std::string cls_VIDevice::SMAddress() const {
    return fo_LinkAddress().value_or(std::string());
}

std::optional<std::string> cls_VIDevice::fo_LinkAddress() const {
    hv::Bstr b;
    if (!m_smDevice || FAILED(m_smDevice->get_Address(b.Put()))) return std::nullopt;
    return b.ToString();
}

// Optional for the same reason as the address: a plain 0 could not be told from a unit number of
// 0.
std::optional<std::int32_t> cls_VIDevice::fo_LinkUnitID() const {
    LONG unit = 0;
    if (!m_smDevice || FAILED(m_smDevice->get_UnitID(&unit))) return std::nullopt;
    return std::int32_t(unit);
}

std::string cls_VIDevice::SMProtocol() const {
    hv::Bstr b;
    if (m_smDevice) m_smDevice->get_Protocol(b.Put());
    return b.ToString();
}

// s_RenameCfgFile throws error 91 when there is no device, so the call after it can use m_smDevice
// without a test of its own. Configure comes last, when the new file path and name are already
// set.
void cls_VIDevice::s_RenameDevice(const std::string& oldBase, const std::string& newBase,
                                  const std::string& name) {
    s_RenameCfgFile(oldBase, newBase, name);
    Check(m_smDevice->Configure());
}

// The order matters: the file is renamed first, and if that throws, the path and the logical name
// keep their old values. s_ChangeCfgFilePath shows its own GdxError in a box and does not pass it
// on, so the logical name is set even after a path failure.
void cls_VIDevice::s_RenameCfgFile(const std::string& oldBase, const std::string& newBase,
                                   const std::string& name) {
    if (!m_smDevice) throw GdxError(91, "Object variable or With block variable not set");
    Check(m_smDevice->RenameCfgFile(B(oldBase).Get(), B(newBase).Get()));
    s_ChangeCfgFilePath(newBase);
    SetLogicalDeviceName(name);
}

void cls_VIDevice::SetProtocol(const std::string& protocol) {
    m_protocol = protocol;
    if (m_smDevice) Check(m_smDevice->put_Protocol(B(protocol).Get()));
}

// The device takes the address as decimal text, so 12 goes out as "12". This does not call
// Configure; s_ApplyDeviceAddress does both.
void cls_VIDevice::SetDeviceAddress(std::int16_t address) {
    m_deviceAddress = address;
    if (m_smDevice) Check(m_smDevice->put_Address(B(std::to_string(address)).Get()));
}

// Starts an asynchronous address change and waits for its completion event. The result carries two
// codes: waited tells how the wait ended, and status is what the device answered, or the wait's
// code when no answer came. A missing device and a failing start are thrown instead of returned.
cls_VIDevice::AddressChange cls_VIDevice::ft_ChangeDeviceAddress(const std::string& address) {
    if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
    NoteWrite();
    KvrOperation op(this, DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE);
    Check(op.Created());
    LONG transaction = 0;
    // The operation must exist before this call, as its sink is what the device reports completion
    // to. The transaction number returned here is what DropCallback needs later.
    Check(m_smDevice->ChangeDeviceAddress(op.Sink(), B(address).Get(), &transaction));
    // The lambda holds its own copies of the device pointer and the transaction number, so it does
    // not depend on m_smDevice still being the same when it runs.
    op.DropWith([device = m_smDevice, transaction] { device->DropCallback(transaction); });
    op.ServedBy(WatchServer());
    std::vector<hv::Variant> args;
    AddressChange change;
    change.waited = op.Wait(&args);
    // The second argument is read only after a wait that ended with S_OK and brought at least two
    // arguments; otherwise the wait's code becomes the status.
    change.status = change.waited == S_OK && args.size() >= 2 ? std::int32_t(args[1].ToLong())
                                                              : std::int32_t(change.waited);
    // A change that held is said, as a store's values are: the page itself shows no sign of it.
    if (change.status == 0)
        gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_MSG_ADDRESSSUCCESSFULLYCHANGED"), {address}));
    return change;
}

// A failing put_Address throws through SetDeviceAddress, whereas the result of Configure is not
// looked at.
void cls_VIDevice::s_ApplyDeviceAddress(std::int16_t address) {
    SetDeviceAddress(address);
    if (m_smDevice) m_smDevice->Configure();
}

// Kept in upper case whatever the caller passes, as is the type below. Code that compares the type
// therefore has to settle the case first, as DeviceModelName does with Lower.
void cls_VIDevice::SetDeviceVersion(const std::string& version) {
    m_deviceVersion = Upper(version);
    if (m_smDevice) Check(m_smDevice->put_Version(B(m_deviceVersion).Get()));
}

void cls_VIDevice::SetDeviceType(const std::string& type) {
    m_deviceType = Upper(type);
    if (m_smDevice) Check(m_smDevice->put_Type(B(m_deviceType).Get()));
}

void cls_VIDevice::SetDeviceUnitID(std::int32_t id) {
    m_deviceUnitID = id;
    if (m_smDevice) Check(m_smDevice->put_UnitID(id));
}

void cls_VIDevice::SetCfgFileFullPath(const std::string& path) {
    m_cfgFileFullPath = path;
    if (m_smDevice) Check(m_smDevice->put_CfgFilePath(B(path).Get()));
}

void cls_VIDevice::StoreOption(const char* name, const std::string& value) {
    // The stored value stands even when the configuration file cannot take it.
    if (m_smDevice) m_smDevice->SetDeviceOption(B(name).Get(), B(value).Get());
}

void cls_VIDevice::SetAOut1Available(bool b) {
    m_AOut1Available = b;
    StoreOption("AO1", b ? "1" : "0");
}
void cls_VIDevice::SetAOut2Available(bool b) {
    m_AOut2Available = b;
    StoreOption("AO2", b ? "1" : "0");
}
void cls_VIDevice::SetTempSensorsAvailable(bool b) {
    m_TempSensorsAvailable = b;
    StoreOption("Temperature", b ? "1" : "0");
}
void cls_VIDevice::SetDisplayConnected(bool b) {
    m_DisplayConnected = b;
    StoreOption("Display", b ? "1" : "0");
}
void cls_VIDevice::SetDeviceModel(std::int32_t model) {
    m_deviceModel = model;
    StoreOption("DeviceModel", std::to_string(model));
}
// The option knows two values: 7 goes out as "7" and anything else as "5", while the member keeps
// the number given. s_HartRevChanged narrows the number first, so that both agree on that path.
void cls_VIDevice::SetHartRevision(std::int32_t revision) {
    m_hartRevision = revision;
    StoreOption("HartRevision", revision == 7 ? "7" : "5");
}

std::string cls_VIDevice::fc_GetDeviceFeatureValue(const std::string& feature) const {
    if (!m_smDevice) return {};
    hv::Bstr text;
    Check(m_smDevice->GetDeviceFeatureValue(B(feature).Get(), text.Put()));
    return text.ToString();
}

// Test the HRESULT before using image. Without a device image is left untouched, but once the call
// was made image is overwritten, with 0 if the call failed without setting its output.
HRESULT cls_VIDevice::fl_ConvertFloatToDword(float value, std::int32_t& image) const {
    if (!m_smDevice) return E_POINTER;
    LONG bits = 0;
    const HRESULT hr = m_smDevice->ConvertFloatToDword(value, &bits);
    image = bits;
    return hr;
}

// Throws error 91 without a device, unlike fb_GetDeviceCapabilities, which answers false.
void cls_VIDevice::s_GetCapabilityLists(std::vector<std::string>& names,
                                        std::vector<std::string>& values) const {
    if (!m_smDevice) throw GdxError(91, "Object variable or With block variable not set");
    hv::SafeArray n, v;
    Check(m_smDevice->GetDeviceCapabilities(n.Put(), v.Put()));
    names = model_detail::ArrayTexts(n);
    values = model_detail::ArrayTexts(v);
}

bool cls_VIDevice::fb_GetDeviceCapabilities(const std::string& c_DevCapability) {
    // Maps the name that callers ask for to the name that linkhub knows, and selects the query:
    // feature rows go to GetDeviceFeatures, the rest to GetDeviceCommand.
    struct Row {
        const char* asked;
        const char* linkhub;
        bool feature;
    };
    // Locking and unlocking share one command, so both rows lead to the same question. A new
    // capability needs a row here; without one the answer is false even if the device has it.
    static const Row kRows[] = {
        {"Restart_Device", "RestartDevice", true},
        {"Upload_Firmware", "UploadFirmWare", true},
        {"Spectra", "Spectra", true},
        {"Lock_Device", "LockDevice", false},
        {"Unlock_Device", "LockDevice", false},
        {"Enter_constant_Current_Mode", "EnterConstantCurrentMode_1", false},
        {"Exit_Constant_Current_Mode", "ExitConstantCurrentMode", false},
        {"Calibrate_Zero", "CalibrateZero_2", false},
        {"Calibrate_Gain", "CalibrateGain_1", false},
        {"Surface_Search", "SurfaceSearch", false},
        {"Set_SurfaceEcho", "SetSurfaceEcho", false},
        {"Add_false_Echo", "AddFalseEcho", false},
        {"Remove_false_Echo", "RemoveFalseEcho", false},
        {"Clear_False_Echo_List", "ClearFalseEchoList", false},
        {"Factory_Settings", "ResetToFactorySettings", false},
        {"TrimNearZone", "TrimNearZone", false},
        {"CalibrateHLSReferenceReflector", "CalibrateHLSReferenceReflector", false},
    };
    if (!m_smDevice) return false;
    for (const Row& row : kRows) {
        if (c_DevCapability != row.asked) continue;
        if (row.feature) {
            LONG supported = 0;
            if (FAILED(m_smDevice->GetDeviceFeatures(B(row.linkhub).Get(), &supported)))
                return false;
            // "Spectra" is read the other way round from the other features: a flag of 0 means yes
            // for it, and a nonzero flag means yes for the rest. The std::string makes this a
            // comparison of text, not of pointers.
            return row.asked == std::string("Spectra") ? supported == 0 : supported != 0;
        }
        // For a command, the success of the lookup is the whole answer. The arrays are there
        // because the call fills them, and they are dropped unread.
        hv::SafeArray data, types;
        return SUCCEEDED(
            m_smDevice->GetDeviceCommand(B(row.linkhub).Get(), data.Put(), types.Put()));
    }
    // A capability that the device cannot be asked about is one it does not have.
    return false;
}

// Takes a snapshot by asking the device once per flag. It has to run again when m_smDevice
// changes, and without a device it sets these flags to false.
void cls_VIDevice::s_InitialiseCapabilities() {
    CapabilityLockDevice = fb_GetDeviceCapabilities("Lock_Device");
    CapabilitySurfaceSearch = fb_GetDeviceCapabilities("Surface_Search");
    CapabilitySetAsSurface = fb_GetDeviceCapabilities("Set_SurfaceEcho");
    CapabilityTrimNearZone = fb_GetDeviceCapabilities("TrimNearZone");
    CapabilityFactSettings = fb_GetDeviceCapabilities("Factory_Settings");
    CapabilityRestartDevice = fb_GetDeviceCapabilities("Restart_Device");
    CapabilityUploadFirmware = fb_GetDeviceCapabilities("Upload_Firmware");
    CapabilityHLS = fb_GetDeviceCapabilities("CalibrateHLSReferenceReflector");
}

std::string cls_VIDevice::DeviceTypeName() const {
    return gfc_FindDeviceTypeName(m_deviceType).value_or("N/A");
}

// Finds the enum entry whose value equals m_deviceModel and returns its name, translated if a
// language object exists. "N/A" stands for the two types that are not looked up, "?" for a failed
// lookup or a model that is not in the list.
std::string cls_VIDevice::DeviceModelName() {
    const std::string type = Lower(m_deviceType);
    if (type == "ysl" || type == "bsk") return "N/A";
    std::vector<std::string> names, values;
    if (fl_GetEnumEntries(1, "DevInfo-DeviceModel", names, values) != 0) return "?";
    // Only an entry of the device's own model names it; a position in the list would name
    // another model.
    size_t index = names.size();
    // strtod returns 0 for text that is no number, so the end pointer is checked too; without it
    // an entry "abc" would match model 0. With values "1", "2", "5" and model 5, index becomes 2.
    // If a value occurs twice, the later entry wins.
    for (size_t k = 0; k < values.size(); ++k) {
        char* end = nullptr;
        const double v = std::strtod(values[k].c_str(), &end);
        if (end != values[k].c_str() && v == double(m_deviceModel)) index = k;
    }
    // index still equals names.size() when nothing matched. The test also covers a value list
    // longer than the name list, where a match could lie past the last name.
    if (index >= names.size()) return "?";
    if (!Ctx().o_Language) return names[index];
    return Ctx().o_Language->fc_GetDeviceCSRString({DevCSRRegFileHandle, DevCSREntriesFileHandle},
                                                   names[index], 2);
}

// Starts from false and works the flag out anew, so a lock that was lifted takes effect. Any one
// of the three conditions is enough. It has to be called after LockState, HWLockEnabled, the
// protocol or FFMode change, as the flag does not follow them by itself.
void cls_VIDevice::s_CalculateDeviceReadOnly() {
    DeviceReadOnly = false;
    if (LockState) DeviceReadOnly = true;
    if (HWLockEnabled) DeviceReadOnly = true;
    if (Lower(m_protocol) == "ff" && FFMode == 0) DeviceReadOnly = true;
}

// The stored revision is narrowed to 5 or 7, but the signal carries the number as it came in: for
// 6, the device stores 5 and listeners receive 6.
void cls_VIDevice::s_HartRevChanged(std::int32_t l_HartRevision) {
    SetHartRevision(l_HartRevision == 7 ? 7 : 5);
    emit HartRevChanged(l_HartRevision);
}

void cls_VIDevice::s_ChangeCfgFilePath(const std::string& c_CfgFileNewName) {
    try {
        // Keeps the folder and replaces the file name. From "C:\cfg\old.cfg" and "new", the last
        // separator is at 6, the folder is "C:\cfg\" and the result "C:\cfg\new.cfg". Without a
        // separator the path is just "new.cfg". The new name must come without its extension,
        // which is added below.
        const size_t cut = m_cfgFileFullPath.find_last_of("/\\");
        const std::string folder =
            cut == std::string::npos ? std::string() : m_cfgFileFullPath.substr(0, cut + 1);
        SetCfgFileFullPath(folder + c_CfgFileNewName + ".cfg");
        // Open windows show the active device's name; another device's rename leaves them.
        if (Ctx().Shell.ChangeFormCaptions && o_ActiveDevice().get() == this)
            Ctx().Shell.ChangeFormCaptions(c_CfgFileNewName);
    } catch (const GdxError& e) {
        ShowPlainBox(gfc_ErrorBoxText(AppText("APPID_CFGFILEPATH_CHANGE_ERRMSG"), e.Number(),
                                      e.what(), CurrentErrorContext()),
                     AppText("APPID_CFGFILEPATH_CHANGE_ERRHEAD"), BoxIcon::None);
    }
}

// Both lists are emptied first, so after a failure the caller holds empty lists and not those of
// an earlier call. The return value is 0 on success and the HRESULT as a number otherwise,
// E_POINTER when there is no device.
std::int32_t cls_VIDevice::fl_GetEnumEntries(std::int32_t b_RegType, const std::string& c_ItemTag,
                                             std::vector<std::string>& ca_EnumTags,
                                             std::vector<std::string>& ca_EnumValues) {
    ca_EnumTags.clear();
    ca_EnumValues.clear();
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::SafeArray tags, values;
    const HRESULT hr = m_smDevice->GetEnumEntries(RegTypeFlag(b_RegType), B(c_ItemTag).Get(),
                                                  tags.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    // The SafeArrays keep ownership and free the arrays at the end of the method; Texts only
    // copies the entries out.
    ca_EnumTags = Texts(tags.Get());
    ca_EnumValues = Texts(values.Get());
    return 0;
}

// Follows the same contract as fl_GetEnumEntries: lists emptied first, 0 on success, the HRESULT
// otherwise.
std::int32_t cls_VIDevice::fl_GetBitFieldEntries(std::int32_t b_RegType,
                                                 const std::string& c_DeviceTag,
                                                 std::vector<std::string>& ca_BitFieldEntries,
                                                 std::vector<std::string>& ca_BitFieldValues) {
    ca_BitFieldEntries.clear();
    ca_BitFieldValues.clear();
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::SafeArray tags, values;
    const HRESULT hr = m_smDevice->GetBitFieldEntries(RegTypeFlag(b_RegType), B(c_DeviceTag).Get(),
                                                      tags.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    ca_BitFieldEntries = Texts(tags.Get());
    ca_BitFieldValues = Texts(values.Get());
    return 0;
}

std::int32_t cls_VIDevice::fl_Disconnect() {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    if (const HRESULT hr = m_smDevice->Disconnect(); FAILED(hr)) return std::int32_t(hr);
    // Cleared only once the device has accepted the disconnect. Until then groups are still
    // registered and reads still go through the asynchronous path, since both depend on this flag.
    m_deviceState = false;
    return 0;
}

// Lock state and controls are brought up to date before the event goes out, so its listeners
// already find the device unlocked.
void cls_VIDevice::DeviceDisconnected() {
    if (LockState) {
        LockState = false;
        // Not recomputed: the hardware lock does not count once off line.
        DeviceReadOnly = false;
        s_SetControlReadOnly();
    }
    emit DeviceDisconnectedEvent();
}

// Two results have to be read. The return value tells whether the restart was started and its
// completion event arrived; what the device said about the restart is left in
// l_RestartDeviceStatus. Failures come back as the error number and are not thrown.
std::int32_t cls_VIDevice::fl_Restart() {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        KvrOperation op(this, DISPID_KVREV_RESTARTDEVICECOMPLETE);
        Check(op.Created());
        // Reset before the start, so that a restart that fails or brings no status does not leave
        // the status of an earlier one behind.
        Ctx().l_RestartDeviceStatus = 0;
        LONG transaction = 0;
        Check(m_smDevice->RestartDevice(op.Sink(), &transaction));
        op.DropWith([device = m_smDevice, transaction] { device->DropCallback(transaction); });
        op.ServedBy(WatchServer());
        std::vector<hv::Variant> args;
        Check(op.Wait(&args));
        if (args.size() == 2) Ctx().l_RestartDeviceStatus = args[1].ToLong();
        return 0;
    } catch (const GdxError& e) {
        return e.Number();
    }
}

// ---- groups ----

hv::ComPtr<IGroup> cls_VIDevice::AddGroup(const std::string& name, LONG handle) {
    // The handle given here comes back as hGroup in the group's data changes. That is how
    // deliveries are told apart, one-shot reads by kOneShotGroupHandle.
    if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
    hv::ComPtr<IGroup> group;
    Check(m_smDevice->AddGroup2(B(name).Get(), 1, 100, handle, 0, 0.1f, 0, group.Put()));
    return group;
}

// Used on error paths too, so it accepts an empty pointer and ignores the result of the removal.
// The pointer is cleared afterwards, which makes a second call do nothing.
void cls_VIDevice::RemoveGroup(hv::ComPtr<IGroup>& group) {
    if (group && m_smDevice) m_smDevice->RemoveGroup(group.Get());
    group = nullptr;
}

// Builds a lasting group. The group stays with the device after the local pointer is gone, and
// later calls find it again by its name. On any failure caught here GroupFailed removes what was
// built so far, so no half-filled group remains.
std::int32_t cls_VIDevice::CreateGroup(const std::string& procedure, const std::string& c_GName,
                                       std::int32_t l_GroupID, const std::vector<std::string>& ids,
                                       const std::vector<std::int32_t>& kinds, std::int16_t count,
                                       bool byAddress) {
    hv::ComPtr<IGroup> group;
    try {
        group = AddGroup(c_GName, l_GroupID);
        // The lists are counted from 1 and slot 0 is unused: with ids "", "A", "B" and count 2,
        // "A" becomes item 1 and "B" item 2. A list shorter than count + 1 makes at() throw, which
        // ends as kErrUnknown.
        for (std::int16_t i = 1; i <= count; ++i) {
            const LONG flag = RegTypeFlag(kinds.at(size_t(i)));
            const hv::Bstr id = B(ids.at(size_t(i)));
            Check(byAddress ? group->AddItemByAddress(flag, id.Get(), i)
                            : group->AddItem3(flag, id.Get(), i));
        }
        // Off line the group lives in linkhub only: it has no server group to advise and
        // delivers nothing.
        if (m_deviceState) {
            // Items are registered before the group is advised, the same order as in a one-shot
            // read. The register call must match the way the items were added, by tag or by
            // address.
            Check(byAddress ? group->RegisterItemsByAddress() : group->RegisterItems());
            Check(group->AdviseGroup(m_opcSink.Get()));
        }
        return 0;
    } catch (const GdxError& e) {
        return GroupFailed(procedure, c_GName, l_GroupID, group, e.Number());
    } catch (const std::out_of_range&) {
        return GroupFailed(procedure, c_GName, l_GroupID, group, kErrUnknown);
    }
}

std::int32_t cls_VIDevice::GroupFailed(const std::string& procedure, const std::string& c_GName,
                                       std::int32_t l_GroupID, hv::ComPtr<IGroup>& group,
                                       std::int32_t number) {
    // Must be worked out before RemoveGroup, which clears the pointer. " (ErrorHandle1)" says that
    // the group existed and a later step failed, " (ErrorHandle)" that the group could not be made
    // at all.
    const std::string tail = group ? " (ErrorHandle1)" : " (ErrorHandle)";
    RemoveGroup(group);
    std::string description = AppText("APPID_ERRSTR_CREATE_GROUP_FAILED") + ", " + c_GName + " " +
                              std::to_string(l_GroupID) + tail;
    gs_ReportError(number, description, kObject, procedure, false);
    return number;
}

// The two unnamed numbers are accepted but have no effect on the group.
std::int32_t cls_VIDevice::fl_CreateGroup(const std::string& c_GName, std::int32_t,
                                          std::int32_t l_GroupID,
                                          const std::vector<std::string>& ca_Identifiers,
                                          const std::vector<std::int32_t>& ia_RegType, std::int32_t,
                                          std::int16_t i_MaxCount) {
    return CreateGroup("fl_CreateGroup", c_GName, l_GroupID, ca_Identifiers, ia_RegType, i_MaxCount,
                       false);
}

// Differs from fl_CreateGroup in that the texts are addresses, which are added and registered with
// the ByAddress calls.
std::int32_t cls_VIDevice::fl_CreateGroupByAddress(const std::string& c_GName, std::int32_t,
                                                   std::int32_t l_GroupID,
                                                   const std::vector<std::string>& ca_Addresses,
                                                   const std::vector<std::int32_t>& ia_RegType,
                                                   std::int32_t, std::int16_t i_MaxCount) {
    return CreateGroup("fl_CreateGroupByAddress", c_GName, l_GroupID, ca_Addresses, ia_RegType,
                       i_MaxCount, true);
}

// Unlike RemoveGroup, this finds the group by name and reports a failure, including that no group
// of that name exists.
void cls_VIDevice::s_DestroyGroup(const std::string& c_GName, std::int32_t) {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::ComPtr<IGroup> group;
        Check(m_smDevice->GetGroupByName(B(c_GName).Get(), group.Put()));
        Check(m_smDevice->RemoveGroup(group.Get()));
    } catch (const GdxError& e) {
        std::string description = AppText("APPID_COMMON_REMGRPFAILED") + " [" + c_GName + "]";
        gs_ReportError(e.Number(), description, kObject, "s_DestroyGroup", false);
    }
}

void cls_VIDevice::s_EnableCallBack(const std::string& c_GName, bool b_State) {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::ComPtr<IGroup> group;
        const HRESULT found = m_smDevice->GetGroupByName(B(c_GName).Get(), group.Put());
        // A late delivery of a group removed meanwhile switches off callbacks that are off
        // already: no failure to tell.
        if (found == E_SM_GROUP_NOT_FOUND && !b_State) return;
        // Reached with "group not found" only when callbacks were to be switched on; in that case
        // the missing group is a failure and gets reported.
        Check(found);
        Check(group->SetCallBack(b_State ? -1 : 0));
    } catch (const GdxError& e) {
        Report(e, "s_EnableCallBack", "", false);
    }
}

// False means either that callbacks are off or that the state could not be read. The second case
// is reported, but the caller cannot tell them apart from the return value.
bool cls_VIDevice::fb_GetCallBackStatus(const std::string& c_GName) {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::ComPtr<IGroup> group;
        Check(m_smDevice->GetGroupByName(B(c_GName).Get(), group.Put()));
        INT enabled = 0;
        Check(group->GetCallbackStatus(&enabled));
        return enabled != 0;
    } catch (const GdxError& e) {
        Report(e, "fb_GetCallBackStatus", "", false);
        return false;
    }
}

// Replaces the items of an existing group and keeps the group itself, so its name and handle stay
// valid. The lists are counted from 1, as in CreateGroup. Failures are handed back as a number and
// not reported here.
std::int32_t cls_VIDevice::fl_GroupItemsReAdd(const std::string& c_GroupName, std::int32_t,
                                              const std::vector<std::string>& ca_Identifiers,
                                              const std::vector<std::int32_t>& ia_RegType,
                                              std::int16_t i_MaxCount) {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::ComPtr<IGroup> group;
        Check(m_smDevice->GetGroupByName(B(c_GroupName).Get(), group.Put()));
        // Callbacks go off before the items are removed, so that no delivery refers to a list that
        // is half rebuilt.
        Check(group->SetCallBack(0));
        Check(group->RemoveAllItems());
        for (std::int16_t i = 1; i <= i_MaxCount; ++i)
            Check(group->AddItem3(RegTypeFlag(ia_RegType.at(size_t(i))),
                                  B(ca_Identifiers.at(size_t(i))).Get(), i));
        if (m_deviceState) Check(group->RegisterItems());
        // Callbacks are switched on whatever their state was before. A caller that had them off
        // has to switch them off again.
        Check(group->SetCallBack(-1));
        return 0;
    } catch (const GdxError& e) {
        return e.Number();
    } catch (const std::out_of_range&) {
        return kErrUnknown;
    }
}

namespace {
constexpr std::int32_t kOpcQualityGood = 192;  // a value the device gave
}  // namespace

// Receives the data changes from m_opcSink and passes them on as the Callback signal. The sign of
// life is noted before the signal goes out, so listeners find the device marked as answering.
void cls_VIDevice::st_opccallback_DataChange(const hv::Variant& pvValues,
                                             std::int32_t TransactionID, std::int32_t hGroup,
                                             std::int32_t lCount, const hv::Variant& phItemIndexes,
                                             const hv::Variant& plQualities) {
    // One-shot reads listen on sinks of their own; their data changes are never a page's.
    if (hGroup == kOneShotGroupHandle) return;
    // A good value is an answer: a device marked as silent speaks again.
    if (m_notAnswering && plQualities->vt & VT_ARRAY)
        for (const hv::Variant& q : ArrayElements(*plQualities.Get()))
            if ((q.ToLong() & 0xFC) == kOpcQualityGood) {
                // One good item is enough, so the loop stops here. The mask drops the two lowest
                // bits, so 195 counts as 192. This test is narrower than gfb_IsBadQuality, which
                // also accepts 216. The walk is skipped while the device is not marked as silent.
                gs_NoteDeviceAnswer(*this, true);
                break;
            }
    emit Callback(pvValues, TransactionID, hGroup, lCount, phItemIndexes, plQualities);
}

// ---- one-shot reads ----

std::vector<hv::Variant> cls_VIDevice::fva_ReadSmartControlValues(
    const std::vector<std::string>& ca_Identifier, std::int16_t i_MaxCount,
    const std::vector<std::int32_t>& i_RegType) {
    // Reads a set of items once, through a temporary group. Identifiers and kinds are counted from
    // 1, the result from 0: with "", "A", "B" the value of "A" is result[0]. A GdxError is not
    // thrown to the caller; it ends up in gl_LastError and CFail, and the result may then be empty
    // or hold "CFAIL" entries.
    std::vector<hv::Variant> result;
    CFail = false;
    hv::ComPtr<IGroup> group;
    // A read started while another one waits (from an event handler) gets a group and a
    // buffer of its own.
    ++m_oneShotDepth;
    // The outermost read uses the plain name, and one nested inside it gets
    // "DeviceConfigParams2#2".
    const std::string name = m_oneShotDepth == 1
                                 ? "DeviceConfigParams2"
                                 : "DeviceConfigParams2#" + std::to_string(m_oneShotDepth);
    // Counts the depth down again on each way out of the method, exceptions included. Otherwise
    // later reads would go on being treated as nested.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{m_oneShotDepth};
    try {
        // Nested reads share this handle. They do not mix because each listens on its own sink and
        // writes to its own buffer.
        group = AddGroup(name, kOneShotGroupHandle);
        for (std::int16_t i = 1; i <= i_MaxCount; ++i)
            Check(group->AddItem3(RegTypeFlag(i_RegType.at(size_t(i))),
                                  B(ca_Identifier.at(size_t(i))).Get(), i));
        if (m_deviceState) {
            Check(group->RegisterItems());
            // The event handler holds only a weak pointer to this buffer. A delivery that comes
            // after the read has ended finds the buffer gone and is dropped, instead of writing
            // into freed memory.
            auto buffer = std::make_shared<OneShotBuffer>();
            hv::ComPtr<IOPCCallBacks> sink;
            Check(CoCreateInstance(CLSID_OPCCallBacks, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IOPCCallBacks, sink.PutVoid()));
            SinkConnection events(
                sink.Get(), DIID__IOPCCallBacksEvents, this,
                [weak = std::weak_ptr<OneShotBuffer>(buffer)](const SinkEvent& e) {
                    // The first matching delivery counts. Once arrived is set, later ones are
                    // ignored, so the values cannot change while they are being evaluated.
                    const auto b = weak.lock();
                    if (!b || b->arrived || e.id != DISPID_OPCCB_DATACHANGE || e.args.size() != 6 ||
                        e.args[2].ToLong() != kOneShotGroupHandle)
                        return;
                    StoreOneShot(ArrayElements(*e.args[0].Get()), ArrayElements(*e.args[5].Get()),
                                 *b);
                });
            // The handler must be connected before the group is advised, or the first delivery
            // could be missed and the read would wait until it times out.
            Check(events.Result());
            Check(group->AdviseGroup(sink.Get()));
            ServerWatch server = WatchServer();
            // The wait ends in four ways: values arrived, the server ended, time ran out or the
            // program is closing. The checks below tell these apart.
            const auto waited =
                hv::forms::WaitFor([&] { return buffer->arrived || server.Ended(); },
                                   kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
            // Done before the outcome is judged, so the group is detached from the sink whether
            // the read succeeded or one of the following lines throws.
            group->UnAdviseGroup(sink.Get());
            if (waited == hv::forms::WaitResult::EndProgram) throw GdxError(E_ABORT, "");
            // The end of the server counts as a failure only when nothing arrived. Values that
            // came in just before are still used.
            if (!buffer->arrived && server.Code() != S_OK) throw GdxError(server.Code(), "");
            if (waited == hv::forms::WaitResult::TimedOut)
                throw GdxError(kErrCommunicationFailure, "");
            if (buffer->status == 1) {
                CFail = false;
                gs_NoteDeviceAnswer(*this, true);
            }
            MarkValues(buffer->values, "E_SM_DATA_NOT_AVAILABALE");
            // Copied before the throw below, so a partly failed read still returns its good
            // values, with "CFAIL" in the places of the bad ones.
            result = buffer->values;
            if (buffer->status == -5) {
                CFail = true;
                // CFail is set just above because the handler below does not set it for this error
                // number.
                throw GdxError(E_SM_SERVER_ASYNCREAD_FAILED, "");
            }
        } else {
            hv::SafeArray values;
            Check(group->SyncRead(0, values.Put()));
            hv::Variant v;
            v->vt = VT_ARRAY | VT_VARIANT;
            // Detach passes ownership to the Variant, which frees the array when it goes out of
            // scope. This is the reverse of Texts, where the array is only lent.
            v->parray = values.Detach();
            result = ArrayElements(*v.Get());
            CFail = false;
            MarkValues(result, "E_SM_DATA_NOT_AVAILABLE");
        }
        RemoveGroup(group);
        // Cleared only at the end of a successful read. fl_GetSingleRegValue takes its error code
        // from here.
        Ctx().gl_LastError = 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        Report(e, "fva_ReadSmartControlValues", "", true);
        // A configuration file that cannot be parsed is a failure of its own, not a
        // value that is merely missing.
        if (e.Number() != std::int32_t(E_SM_SERVER_ASYNCREAD_FAILED)) CFail = true;
        RemoveGroup(group);
    } catch (const std::out_of_range&) {
        Ctx().gl_LastError = kErrUnknown;
        gs_ReportError(kErrUnknown, kObject, "fva_ReadSmartControlValues", true);
        CFail = true;
        RemoveGroup(group);
    }
    return result;
}

std::int32_t cls_VIDevice::fl_GetSingleRegValue(const std::string& c_Identifier,
                                                std::int32_t i_RegType, hv::Variant& v_value) {
    // The read reports errors through gl_LastError, so that is cleared before and picked up
    // straight after. The empty first entries of the lists fill the unused slot 0.
    Ctx().gl_LastError = 0;
    const std::vector<hv::Variant> values =
        fva_ReadSmartControlValues({"", c_Identifier}, 1, {0, i_RegType});
    std::int32_t error = Ctx().gl_LastError;
    if (error == 0 && values.empty()) error = kErrFailedToReadParameter;
    // A value is handed over even when the read failed, for example "CFAIL" for a bad quality, so
    // the return code decides whether it may be used. If nothing was read, v_value is left as it
    // was.
    if (!values.empty()) v_value = values[0];
    // The read itself succeeds when a tag is undefined or has no value, because only a marker is
    // put in its place. For a single value that is a failure, so the markers become an error here.
    if (error == 0 && ((v_value->vt == VT_I2 && v_value->iVal == kTagNotDefined) ||
                       IsText(v_value, "DATANOTAVAILABLE")))
        error = kErrFailedToReadParameter;
    if (error != 0) gs_ReportError(error, kObject, "fl_GetSingleRegValue", true);
    return error;
}

// ---- stores ----

std::int32_t cls_VIDevice::fl_StoreSmartControlValues(
    std::vector<std::string>& ca_Identifier, const std::vector<hv::Variant>& va_DeviceValue,
    std::int16_t i_MaxCount, const std::vector<std::int32_t>& i_RegType,
    std::vector<std::int32_t>& l_Errors) {
    // Identifiers, values and kinds are counted from 1, but l_Errors comes back counted from 0, so
    // the code of item 1 is l_Errors[0]. A count of 0 returns at once and leaves l_Errors, CFail
    // and ca_Identifier alone.
    if (i_MaxCount == 0) return 0;
    NoteWrite();
    CFail = false;
    hv::ComPtr<IGroup> group;
    auto info = [](const std::string& text) { gs_AddInfoText(text); };
    try {
        // Shifts the values to a list counted from 0, the form in which they are handed to the
        // group. A value list shorter than i_MaxCount + 1 throws here, before any group exists.
        std::vector<hv::Variant> work;
        for (std::int16_t k = 0; k < i_MaxCount; ++k)
            work.push_back(va_DeviceValue.at(size_t(k + 1)));
        group = AddGroup("DeviceConfigParams", 1);
        for (std::int16_t i = 1; i <= i_MaxCount; ++i)
            Check(group->AddItem3(RegTypeFlag(i_RegType.at(size_t(i))),
                                  B(ca_Identifier.at(size_t(i))).Get(), i));
        if (m_deviceState) Check(group->RegisterItems());
        LONG online = 0;
        // The device itself is asked whether it is on line, and this answer, not m_deviceState,
        // decides between writing to the device and saving to the file. AddGroup has already
        // thrown if there is no device.
        Check(m_smDevice->get_Online(&online));
        std::vector<std::string> stored;
        bool allStored = true;
        if (online != 1) {
            // Off line nothing is sent to the device. The stored list stays empty, so no message
            // about stored values appears, and l_Errors keeps what the caller passed in.
            Check(group->SaveToCfgFile(*VariantArray(work).Get()));
        } else {
            hv::SafeArray errors;
            Check(group->SyncWrite(*VariantArray(work).Get(), errors.Put()));
            hv::Variant ev;
            ev->vt = VT_ARRAY | VT_I4;
            ev->parray = errors.Detach();
            l_Errors.clear();
            for (const hv::Variant& e : ArrayElements(*ev.Get())) l_Errors.push_back(e.ToLong());
            // An item the answer has no code for was not confirmed: it failed.
            l_Errors.resize(size_t(i_MaxCount), std::int32_t(E_SM_SERVER_SYNCWRITE_FAILED));
            std::vector<hv::Variant> kept;
            for (std::int16_t k = 0; k < i_MaxCount; ++k) {
                const std::int32_t code = l_Errors[size_t(k)];
                if (code != 0) {
                    allStored = false;
                    // Refused items leave the group so that its items match kept one to one when
                    // the values are saved. With items A, B, C and codes 0, 5, 0, B is removed and
                    // kept holds the values of A and C.
                    if (Ctx().o_AppSettings->AutoSaveConfigMode())
                        group->RemoveItemByTag(B(ca_Identifier[size_t(k + 1)]).Get());
                } else {
                    kept.push_back(work[size_t(k)]);
                    stored.push_back(ca_Identifier[size_t(k + 1)]);
                }
            }
            if (Ctx().o_AppSettings->AutoSaveConfigMode() && !stored.empty()) {
                work = kept;
                // The caller's list is rewritten and now counts from 0: "", "A", "B", "C" with B
                // refused becomes "A", "C". A caller that goes on to use the list must not rely on
                // the earlier positions.
                ca_Identifier = stored;
                // [UPLOADED] gets the items that were written, also after a partial store.
                Check(group->SaveUploadedValues(*VariantArray(work).Get()));
            }
        }
        if (!stored.empty()) {
            std::string text = AppText("APPID_FRMINFOWND_VALUESSTOREDTOGUAGE") + ": ";
            for (size_t k = 0; k < stored.size(); ++k) {
                text += Ctx().o_Language
                            ? Ctx().o_Language->fc_GetDeviceCSRString(
                                  {DevCSRRegFileHandle, DevCSREntriesFileHandle}, stored[k], 1)
                            : stored[k];
                if (!stored[k].empty() && k + 1 < stored.size()) text += ", ";
            }
            info(text);
        }
        if (!allStored) info(AppText("APPID_FRMINFOWND_STORECFAIL"));
        RemoveGroup(group);
        // A refused item does not show in CFail or in the return value, which is 0 here. Callers
        // find it in l_Errors. StoreDirect differs, as it returns the first refusal.
        CFail = false;
        return 0;
    } catch (const GdxError& e) {
        Report(e, "fl_StoreSmartControlValues", "", true);
        CFail = true;
        info(AppText("APPID_FRMINFOWND_STORECFAIL"));
        RemoveGroup(group);
        return e.Number();
    } catch (const std::out_of_range&) {
        gs_ReportError(kErrUnknown, kObject, "fl_StoreSmartControlValues", true);
        CFail = true;
        info(AppText("APPID_FRMINFOWND_STORECFAIL"));
        RemoveGroup(group);
        return kErrUnknown;
    }
}

std::int32_t cls_VIDevice::StoreDirect(const std::string& procedure,
                                       const std::vector<std::string>& ids,
                                       const std::vector<hv::Variant>& values, std::int16_t count,
                                       std::int32_t kind, bool byAddress,
                                       const std::vector<std::string>& names) {
    // Writes a list of one kind straight to the device. Identifiers and values count from 0 here,
    // unlike in fl_StoreSmartControlValues, while the item numbers given to the group still start
    // at 1. The count limits the identifiers; the value list is sent whole, so the two must agree
    // in length.
    if (count == 0) return 0;
    NoteWrite();
    Ctx().gb_StoreFailed = false;
    hv::ComPtr<IGroup> group;
    // Tells the handler below how far the store got: the report ends in " (ErrorHandle1)" if the
    // group could not be set up and in " (ErrorHandle2)" if the write or a later step failed.
    bool created = false;
    try {
        group = AddGroup("HOLDING", byAddress ? 4 : 3);
        for (std::int16_t k = 0; k < count; ++k) {
            const hv::Bstr id = B(ids.at(size_t(k)));
            Check(byAddress ? group->AddItemByAddress(RegTypeFlag(kind), id.Get(), k + 1)
                            : group->AddItem3(RegTypeFlag(kind), id.Get(), k + 1));
        }
        if (m_deviceState)
            Check(byAddress ? group->RegisterItemsByAddress() : group->RegisterItems());
        created = true;
        hv::SafeArray errors;
        Check(group->SyncWrite(*VariantArray(values).Get(), errors.Put()));
        CFail = false;
        hv::Variant ev;
        ev->vt = VT_ARRAY | VT_I4;
        ev->parray = errors.Detach();
        // Holds the first code that is not 0 and becomes the return value, while codes keeps the
        // full list for KeepTableStore. Codes 0, 7, 9 give refused 7.
        std::int32_t refused = 0;
        std::vector<std::int32_t> codes;
        for (const hv::Variant& e : ArrayElements(*ev.Get())) {
            codes.push_back(e.ToLong());
            if (refused == 0) refused = e.ToLong();
        }
        // An item the answer has no code for was not confirmed.
        if (refused == 0 && codes.size() < size_t(count))
            refused = std::int32_t(E_SM_SERVER_SYNCWRITE_FAILED);
        // Has to run before the group is removed, because it walks the group's items and saves
        // through the group.
        if (byAddress && m_deviceState) KeepTableStore(*group.Get(), names, values, codes);
        RemoveGroup(group);
        if (refused != 0) {
            Ctx().gb_StoreFailed = true;
            // A refusal leaves its code here as well as in the return value. CFail stays false in
            // this case, as the exchange with the device itself worked.
            Ctx().gl_StoreError = refused;
        }
        // A refused item is a failed write, whatever the flag's readers do.
        return refused;
    } catch (const GdxError& e) {
        Report(e, procedure, created ? " (ErrorHandle2)" : " (ErrorHandle1)", true);
        RemoveGroup(group);
        CFail = true;
        Ctx().gb_StoreFailed = true;
        return e.Number();
    } catch (const std::out_of_range&) {
        gs_ReportError(kErrUnknown, kObject, procedure, true);
        RemoveGroup(group);
        CFail = true;
        Ctx().gb_StoreFailed = true;
        return kErrUnknown;
    }
}

void cls_VIDevice::KeepTableStore(IGroup& group, const std::vector<std::string>& names,
                                  const std::vector<hv::Variant>& values,
                                  const std::vector<std::int32_t>& codes) {
    // Sorts the items of a table store into stored and refused, saves the stored values to the
    // file when automatic saving is on, and announces the stored names. A failing save is logged
    // but does not change the result of the store.
    std::vector<std::string> stored, refused;
    std::vector<hv::Variant> kept;
    LONG count = 0;
    // If the count cannot be read it stays 0, nothing is sorted as stored, and the method ends
    // without saving or announcing anything.
    group.get_ItemCount(&count);
    for (LONG k = 0; k < count; ++k) {
        hv::ComPtr<IItem> item;
        // Items are fetched counting from 1, while names, values and codes count from 0: item 1
        // goes with names[0], values[0] and codes[0]. An item that cannot be fetched is left out
        // of both lists.
        if (FAILED(group.GetItemByIndex(k + 1, item.Put())) || !item) continue;
        // An item made by its address has no tag of its own: the table's name is its tag.
        std::string tag = size_t(k) < names.size() ? names[size_t(k)] : std::string();
        if (tag.empty()) {
            hv::Bstr t;
            if (SUCCEEDED(item->get_Tag(t.Put()))) tag = t.ToString();
        } else {
            // Sets the tag on the item as well, since refused items are removed below by that tag.
            item->put_Tag(B(tag).Get());
        }
        if (tag.empty()) continue;
        const bool ok = size_t(k) >= codes.size() || codes[size_t(k)] == 0;
        (ok ? stored : refused).push_back(tag);
        if (ok && size_t(k) < values.size()) kept.push_back(values[size_t(k)]);
    }
    if (stored.empty()) return;
    if (Ctx().o_AppSettings && Ctx().o_AppSettings->AutoSaveConfigMode()) {
        // As in fl_StoreSmartControlValues, refused items go first, so that the remaining items
        // line up with the values in kept.
        for (const std::string& t : refused) group.RemoveItemByTag(B(t).Get());
        // The store stands whether or not the file takes it; the log says when it did not.
        if (const HRESULT hr = group.SaveUploadedValues(*VariantArray(kept).Get()); FAILED(hr))
            gs_ReportError(std::int32_t(hr), kObject, "KeepTableStore", true);
    }
    std::string text = AppText("APPID_FRMINFOWND_VALUESSTOREDTOGUAGE") + ": ";
    for (size_t k = 0; k < stored.size(); ++k)
        text +=
            (k ? ", " : "") +
            (Ctx().o_Language ? Ctx().o_Language->fc_GetDeviceCSRString(
                                    {DevCSRRegFileHandle, DevCSREntriesFileHandle}, stored[k], 1)
                              : stored[k]);
    gs_AddInfoText(text);
}

// The single kind applies to the whole list. The return value is 0, the first refusal code or the
// error number.
std::int32_t cls_VIDevice::fl_StoreRegisterValues(const std::vector<std::string>& ca_Identifier,
                                                  const std::vector<hv::Variant>& va_DeviceValue,
                                                  std::int16_t i_MaxCount, std::int32_t i_RegType) {
    return StoreDirect("fl_StoreRegisterValues", ca_Identifier, va_DeviceValue, i_MaxCount,
                       i_RegType, false);
}

// names runs parallel to the addresses: names[0] becomes the tag of the item at ca_Addresses[0].
// Without a name the item's own tag is used, and an item that has neither is neither saved by name
// nor announced.
std::int32_t cls_VIDevice::fl_StoreRegisterValuesByAddresses(
    const std::vector<std::string>& ca_Addresses, const std::vector<hv::Variant>& va_DeviceValue,
    std::int16_t i_MaxCount, std::int32_t i_RegType, const std::vector<std::string>& names) {
    return StoreDirect("fl_StoreRegisterValuesByAddresses", ca_Addresses, va_DeviceValue,
                       i_MaxCount, i_RegType, true, names);
}

}  // namespace gdx
