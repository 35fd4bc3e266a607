// The device object's named device commands: the command code and the argument types come
// from the device description by name, the three words go to the command registers.
#include <cctype>
#include <cstring>
#include <utility>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

// The object name under which ReportSilently files its errors.
const char* const kObject = "cls_VIDevice";
// VB's "Object variable not set": a float argument needs the active device's conversion.
constexpr std::int32_t kErrNoActiveDevice = 91;
// Used for a value that is no number and also for a command name that the table lacks.
constexpr std::int32_t kErrTypeMismatch = 13;
constexpr std::int32_t kErrOverflow = 6;

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 can be.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ties the name a caller uses to the name the device description knows. A preset, where there is
// one, overwrites arguments the caller gave, so the caller's value in that place is only a filler.
struct CommandRow {
    const char* name;
    const char* description;
    void (*presets)(hv::Variant& v1, hv::Variant& v2);
};

void Arg2(hv::Variant& v2, LONG n) {
    v2 = hv::Variant(n);
}

// Names are matched exactly, letter case included, and the first match wins. Two rows may share
// one description name and differ only in the preset: Lock_Device and Unlock_Device both look up
// "LockDevice" and send 1 or 0 as the second argument.
constexpr CommandRow kCommands[] = {
    {"Lock_Device", "LockDevice", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 1); }},
    {"Unlock_Device", "LockDevice", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 0); }},
    {"Lock_FactoryArea", "LockFactoryArea", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 1); }},
    {"Unlock_FactoryArea", "LockFactoryArea", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 0); }},
    {"Enter_Constant_Current_Mode", "EnterConstantCurrentMode_1", nullptr},
    {"EnterConstantCurrentMode_2", "EnterConstantCurrentMode_2", nullptr},
    {"Exit_Constant_Current_Mode", "ExitConstantCurrentMode",
     [](hv::Variant&, hv::Variant& v2) { v2 = hv::Variant(DOUBLE(0)); }},
    {"CalibrateZero_1", "CalibrateZero_1", nullptr},
    {"CalibrateZero_2", "CalibrateZero_2", nullptr},
    {"Calibrate_Gain_1", "CalibrateGain_1", nullptr},
    {"Calibrate_Gain_2", "CalibrateGain_2", nullptr},
    {"Surface_Search", "SurfaceSearch",
     [](hv::Variant& v1, hv::Variant& v2) {
         // Both arguments are forced to zero here, whatever the caller passed.
         v1 = hv::Variant(DOUBLE(0));
         v2 = hv::Variant(DOUBLE(0));
     }},
    {"Set_SurfaceEcho", "SetSurfaceEcho", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 0); }},
    {"Add_False_Echo", "AddFalseEcho", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 0); }},
    {"Remove_False_Echo", "RemoveFalseEcho", [](hv::Variant&, hv::Variant& v2) { Arg2(v2, 0); }},
    {"Clear_False_Echo_List", "ClearFalseEchoList",
     [](hv::Variant& v1, hv::Variant& v2) {
         v1 = hv::Variant(LONG(0));
         Arg2(v2, 0);
     }},
    {"Auto_Calibrate", "AutoConfigure",
     [](hv::Variant& v1, hv::Variant&) {
         HRESULT hr = S_OK;
         // A given 0 becomes 1; another number, or a value that does not convert, becomes 3.
         const double given = v1.ToDouble(&hr);
         v1 = hv::Variant(LONG(SUCCEEDED(hr) && given == 0 ? 1 : 3));
     }},
    {"Factory_Settings", "ResetToFactorySettings", nullptr},
    {"GetATC", "GetATC", nullptr},
    {"SetATC", "SetATC", nullptr},
    {"SuggestATC", "SuggestATC", nullptr},
    {"RunAutoConfig", "RunAutoConfig", nullptr},
    {"SetMinThresh", "SetMinThresh", nullptr},
    {"Enable_Simulation_Mode", "EnableSimulation", nullptr},
    {"TrimNearZone", "TrimNearZone", nullptr},
    {"VCUserCalib", "VCUserCalib", nullptr},
    {"ResetSQMHistory", "ResetSQMHistory", nullptr},
    {"TrimPEPEmptyTank", "TrimPEPEmptyTank", nullptr},
    {"TrimPEPFilledTank", "TrimPEPFilledTank", nullptr},
    {"ResetPEPDCEst", "ResetPEPDCEst", nullptr},
    {"EstimateRawDC", "EstimateRawDC", nullptr},
    {"CalibrateHLSReferenceReflector", "CalibrateHLSReferenceReflector", nullptr},
    {"HLSActivateTestMode", "HLSActivateTestMode", nullptr},
    {"HLSDeactivateTestMode", "HLSDeactivateTestMode", nullptr},
};

// The single-precision bit image, from the active device as the binding layer gets it. With
// no active device there is no conversion: an error, never a silent 0.
LONG FloatBits(double value) {
    // The reference is to the shared active device, which need not be the object that is sending
    // the command.
    const std::shared_ptr<cls_VIDevice>& active = o_ActiveDevice();
    if (!active || !active->fb_Linked())
        throw GdxError(kErrNoActiveDevice, "Object variable or With block variable not set");
    std::int32_t bits = 0;
    // The value is narrowed to single precision before the conversion, so digits beyond a float's
    // precision are lost here.
    Check(active->fl_ConvertFloatToDword(FLOAT(value), bits));
    return bits;
}

// One slot: the bit image for a "float" type, else the value rounded to a 32-bit integer.
hv::Variant Slot(const hv::Variant& value, const std::string& type) {
    // Decides how one word of the command is sent. With type "FLOAT" or "float" a 2.0 goes out as
    // its bit image; with another type it goes out as the integer 2. The wrong choice would still
    // be a valid 32-bit word, so the type must come from the description and not from the C++ type
    // of the argument.
    HRESULT hr = S_OK;
    const double number = value.ToDouble(&hr);
    // An empty variant is refused by name, since a conversion that yields 0 for it would send a
    // value nobody gave.
    if (FAILED(hr) || value->vt == VT_EMPTY) throw GdxError(kErrTypeMismatch, "Type mismatch");
    if (Lower(type) == "float") return hv::Variant(FloatBits(number));
    const auto rounded = hv::forms::CLng(number);
    // No result from CLng means that the number does not fit 32 bits; it is reported instead of
    // being cut off.
    if (!rounded) throw GdxError(kErrOverflow, "Overflow");
    return hv::Variant(LONG(*rounded));
}

// Copies a one-dimensional array of strings; a null array gives an empty list, which the caller
// then sees as too few entries.
std::vector<std::string> Strings(SAFEARRAY* a) {
    std::vector<std::string> out;
    if (!a) return out;
    // These start values describe an empty range, so the loop does not run if the bounds cannot be
    // read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    for (LONG k = lo; k <= hi; ++k) {
        // SafeArrayGetElement hands out a copy of the string that the caller owns, so each round
        // takes a fresh holder for it.
        hv::Bstr b;
        SafeArrayGetElement(a, &k, b.Put());
        out.push_back(b.ToString());
    }
    return out;
}

void ReportSilently(std::int32_t number, std::string description, const char* procedure) {
    gs_ReportError(number, description, kObject, procedure, true);
}

}  // namespace

// Turns a command name and two arguments into the three words in m_commandData: code, first
// argument, second argument. The outcome is left in gl_LastError and nothing is thrown to the
// caller. The arguments are changed in place by a preset, and after a failure m_commandData may
// hold a mixture of new and old words, so it must be used only when the error is 0.
void cls_VIDevice::s_Get65000CommandValues(const std::string& c_Command, hv::Variant& v_Value1,
                                           hv::Variant& v_Value2) {
    try {
        std::vector<std::string> data, types;
        for (const CommandRow& row : kCommands) {
            if (c_Command != row.name) continue;
            // The check sits inside the match, so an unknown name gives the type mismatch even
            // when there is no device object.
            if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
            hv::SafeArray d, t;
            const HRESULT found =
                m_smDevice->GetDeviceCommand(B(row.description).Get(), d.Put(), t.Put());
            // Said as what it is: the device has not got the function, not a device fault.
            if (found == E_SM_IDENTIFIER_NOT_FOUND)
                throw GdxError(kErrDeviceLacksCommand, gfc_GetErrorText(kErrDeviceLacksCommand));
            Check(found);
            data = Strings(d.Get());
            types = Strings(t.Get());
            // Runs only after the description has confirmed the command, and before the conversion
            // below, so a preset value passes through Slot like one from the caller.
            if (row.presets) row.presets(v_Value1, v_Value2);
            break;
        }
        // An unknown name has no code: converting the empty code is the type mismatch.
        if (data.size() < 3 || types.size() < 3) throw GdxError(kErrTypeMismatch, "Type mismatch");
        // The code arrives as text and is converted by its own type. Of the other two entries only
        // the types are used; their values come from the arguments.
        m_commandData[0] = Slot(hv::Variant(std::string_view(data[0])), types[0]);
        m_commandData[1] = Slot(v_Value1, types[1]);
        m_commandData[2] = Slot(v_Value2, types[2]);
        // Cleared last, so that 0 means that all three words are ready.
        Ctx().gl_LastError = 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
    }
}

// The common path of the named commands below: prepare the words, note the write, send them. The
// arguments are taken by value because the preparation may overwrite them. The result is 0 or the
// error of whichever step failed, whether or not it is logged.
std::int32_t cls_VIDevice::SendCommand(const std::string& procedure, const std::string& c_Command,
                                       hv::Variant v_Value1, hv::Variant v_Value2, bool logged) {
    s_Get65000CommandValues(c_Command, v_Value1, v_Value2);
    std::int32_t error = Ctx().gl_LastError;
    if (error == 0) {
        NoteWrite();
        // m_smDevice needs no test here: the preparation gives error 0 only after it has used the
        // pointer to look up the command.
        const HRESULT hr = m_smDevice->SendDeviceCommand(
            *VariantArray({m_commandData.begin(), m_commandData.end()}).Get());
        // Only failing results count as errors; another success code such as S_FALSE also becomes
        // 0.
        error = FAILED(hr) ? std::int32_t(hr) : 0;
    }
    if (error != 0 && logged) ReportSilently(error, "", procedure.c_str());
    return error;
}

// Sends a command by its numeric code without the table, the presets or the type lookup. All three
// words go out as plain integers, so a caller that needs a float must pass its bit image.
// gl_LastError is not touched; the result tells the outcome.
std::int32_t cls_VIDevice::fl_SendDeviceCommand(std::int32_t c_Command, std::int32_t v_Value1,
                                                std::int32_t v_Value2) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    NoteWrite();
    m_commandData = {hv::Variant(LONG(c_Command)), hv::Variant(LONG(v_Value1)),
                     hv::Variant(LONG(v_Value2))};
    const HRESULT hr = m_smDevice->SendDeviceCommand(
        *VariantArray({m_commandData.begin(), m_commandData.end()}).Get());
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

namespace {
// Wraps an integer argument; Slot still decides by the description's type how it is sent.
hv::Variant L(LONG n) {
    return hv::Variant(n);
}
// Wraps a floating-point argument, so that a fraction such as 2.5 survives until Slot sees the
// type.
hv::Variant D(double d) {
    return hv::Variant(DOUBLE(d));
}
}  // namespace

// The password is the first argument and must convert to a number in Slot. The 0 behind it is a
// filler: the preset puts 1 for locking and 0 for unlocking. Failures are not logged, so the
// caller has to look at the result.
std::int32_t cls_VIDevice::fl_DeviceLock(bool b_Option, const std::string& c_Password) {
    return SendCommand("fl_DeviceLock", b_Option ? "Lock_Device" : "Unlock_Device",
                       hv::Variant(std::string_view(c_Password)), L(0), false);
}
std::int32_t cls_VIDevice::fl_DeviceFactoryAreaLock(bool b_Option, const std::string& c_Password) {
    return SendCommand("fl_DeviceFactoryAreaLock",
                       b_Option ? "Lock_FactoryArea" : "Unlock_FactoryArea",
                       hv::Variant(std::string_view(c_Password)), L(0), false);
}
std::int32_t cls_VIDevice::fl_SurfaceSearch() {
    return SendCommand("fl_SurfaceSearch", "Surface_Search", L(0), L(0), false);
}
// The first argument is 2 for a reset and 0 for a trim; no preset changes it.
std::int32_t cls_VIDevice::fl_TrimNearZone(bool b_Reset) {
    return SendCommand("fl_TrimNearZone", "TrimNearZone", L(b_Reset ? 2 : 0), L(0), true);
}
std::int32_t cls_VIDevice::fl_EstimateRawDC() {
    return SendCommand("fl_EstimateRawDC", "EstimateRawDC", L(0), L(0), true);
}
std::int32_t cls_VIDevice::fl_ResetPEPDCEst() {
    return SendCommand("fl_ResetPEPDCEst", "ResetPEPDCEst", L(0), L(0), true);
}
std::int32_t cls_VIDevice::fl_TrimPEPFilledTank() {
    return SendCommand("fl_TrimPEPFilledTank", "TrimPEPFilledTank", L(0), L(0), true);
}
std::int32_t cls_VIDevice::fl_TrimPEPEmptyTank() {
    return SendCommand("fl_TrimPEPEmptyTank", "TrimPEPEmptyTank", L(0), L(0), true);
}
std::int32_t cls_VIDevice::fl_CalibrateVC() {
    return SendCommand("fl_CalibrateVC", "VCUserCalib", L(0), L(0), true);
}
std::int32_t cls_VIDevice::fl_ResetSQMHistory() {
    return SendCommand("fl_ResetSQMHistory", "ResetSQMHistory", L(0), L(0), true);
}
// The two distances are passed on as given, so an empty one ends as a type mismatch before
// anything is sent.
std::int32_t cls_VIDevice::fl_CalibrateHLS(const hv::Variant& StartDist,
                                           const hv::Variant& EndDist) {
    return SendCommand("fl_CalibrateHLS", "CalibrateHLSReferenceReflector", StartDist, EndDist,
                       true);
}
// Element 0 is not sent: {7, 1, 0} sends 1 and 0 as the arguments. A list that is too short
// returns at once and leaves gl_LastError as it was.
std::int32_t cls_VIDevice::fl_SetFactorySettings(const std::vector<std::int32_t>& la_Value) {
    if (la_Value.size() < 3) return 9;  // "Subscript out of range"
    return SendCommand("fl_SetFactorySettings", "Factory_Settings", L(la_Value[1]), L(la_Value[2]),
                       false);
}
std::int32_t cls_VIDevice::fl_EnterConstantCurrentMode(std::int32_t l_Aout,
                                                       std::int32_t l_Current) {
    return SendCommand("fl_EnterConstantCurrentMode", "EnterConstantCurrentMode_2", L(l_Aout),
                       L(l_Current), false);
}
// The preset sets the second argument to zero again, so only the output number reaches the device
// from here.
std::int32_t cls_VIDevice::fl_ExitConstantCurrentMode(std::int32_t l_Aout) {
    return SendCommand("fl_ExitConstantCurrentMode", "Exit_Constant_Current_Mode", L(l_Aout), L(0),
                       false);
}
std::int32_t cls_VIDevice::fl_CalibrateZero(std::int32_t l_Aout, std::int32_t l_Value) {
    return SendCommand("fl_CalibrateZero", "CalibrateZero_2", L(l_Aout), L(l_Value), false);
}
std::int32_t cls_VIDevice::fl_CalibrateGain(std::int32_t l_Aout, std::int32_t l_Value) {
    return SendCommand("fl_CalibrateGain", "Calibrate_Gain_2", L(l_Aout), L(l_Value), false);
}
// The distance is sent as a bit image or as a rounded integer, as the description's type for it
// says. The second argument is forced to 0 by the preset.
std::int32_t cls_VIDevice::fl_SetSurfaceEcho(double d_Distance) {
    return SendCommand("fl_SetSurfaceEcho", "Set_SurfaceEcho", D(d_Distance), L(0), false);
}
std::int32_t cls_VIDevice::fl_AddFalseEcho(double d_Distance) {
    return SendCommand("fl_AddFalseEcho", "Add_False_Echo", D(d_Distance), L(0), false);
}
std::int32_t cls_VIDevice::fl_RemoveFalseEcho(double d_Distance) {
    return SendCommand("fl_RemoveFalseEcho", "Remove_False_Echo", D(d_Distance), L(0), false);
}
std::int32_t cls_VIDevice::fl_RemoveFalseEchoList() {
    return SendCommand("fl_RemoveFalseEchoList", "Clear_False_Echo_List", L(0), L(0), false);
}
std::int32_t cls_VIDevice::fl_EnableSimulation(std::int32_t l_SimModeAlarm,
                                               double d_DistSimulated) {
    return SendCommand("fl_EnableSimulation", "Enable_Simulation_Mode", L(l_SimModeAlarm),
                       D(d_DistSimulated), false);
}
std::int32_t cls_VIDevice::fl_TestModeOn() {
    return SendCommand("fl_TestModeOn", "HLSActivateTestMode", L(0), L(0), false);
}
std::int32_t cls_VIDevice::fl_TestModeOff() {
    return SendCommand("fl_TestModeOff", "HLSDeactivateTestMode", L(0), L(0), false);
}

// Threshold and false-echo commands.
std::int32_t cls_VIDevice::fl_GetATPCurve() {
    return SendCommand("fl_GetATPCurve", "GetATC", L(0), L(0), false);
}
std::int32_t cls_VIDevice::fl_SetATPCurve() {
    return SendCommand("fl_SetATPCurve", "SetATC", L(0), L(0), false);
}
std::int32_t cls_VIDevice::fl_SuggestATPCurve(bool b_Empty, float sn_Distance) {
    return SendCommand("fl_SuggestATPCurve", "SuggestATC", L(b_Empty ? 1 : 0),
                       b_Empty ? L(0) : D(sn_Distance), false);
}
std::int32_t cls_VIDevice::fl_SuggestFEA(bool b_Empty, float sn_Distance) {
    return SendCommand("fl_SuggestFEA", "RunAutoConfig", L(b_Empty ? 1 : 0),
                       b_Empty ? L(0) : D(sn_Distance), false);
}
std::int32_t cls_VIDevice::fl_SetMinThresh(float sn_Ampl) {
    return SendCommand("fl_SetMinThresh", "SetMinThresh", L(0), D(sn_Ampl), false);
}

// Fills two parallel lists, in which entry k of one belongs to entry k of the other. Both are
// cleared first and filled only after the call succeeded, so after a failure they are empty and
// gl_LastError says why.
void cls_VIDevice::s_LoadFactorySettingsParams(std::vector<std::string>& c_FactorySettingsParams,
                                               std::vector<std::string>& c_Indexes) {
    c_FactorySettingsParams.clear();
    c_Indexes.clear();
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::SafeArray names, bits;
        Check(m_smDevice->GetBitFieldEntries(1, B("FD-FactoryDefaultSettings").Get(), names.Put(),
                                             bits.Put()));
        c_FactorySettingsParams = Strings(names.Get());
        c_Indexes = Strings(bits.Get());
        Ctx().gl_LastError = 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
    }
}

// Makes sure once per device object that the signal ID fits the device type, and stores the
// expected one where it does not. A known ID or a device that is not on line returns 0 without a
// read.
std::int32_t cls_VIDevice::fl_CheckSignalID() {
    if (m_signalID >= 0 || !m_deviceState) return 0;
    try {
        const std::vector<hv::Variant> read =
            fva_ReadSmartControlValues({"", "swp-SignalID"}, 1, {0, 0});
        if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
        if (read.empty()) throw GdxError(kErrFailedToReadParameter, "");
        HRESULT hr = S_OK;
        const auto value = hv::forms::CLng(read[0].ToDouble(&hr));
        if (FAILED(hr) || !value) throw GdxError(kErrTypeMismatch, "Type mismatch");
        // A negative number is treated as an error code in place of a value and becomes the
        // result.
        if (*value < 0) throw GdxError(*value, "Failed to read SignalID");
        const std::string type = Lower(m_deviceType);
        // A "vrn" expects 10, a "bsk" or "ysl" whose version compares below "2a0" expects 5, and
        // other devices expect 4. Type and version are lowered first, as the literals are in lower
        // case.
        std::int32_t expected = 4;
        if (type == "vrn")
            expected = 10;
        else if ((type == "bsk" || type == "ysl") &&
                 gfl_VersionComp(Lower(m_deviceVersion), "2a0") == -1)
            expected = 5;
        std::int32_t id = *value;
        if (id != expected) {
            const std::int32_t stored =
                fl_StoreRegisterValues({"swp-SignalID"}, {hv::Variant(LONG(expected))}, 1, 0);
            if (stored != 0) throw GdxError(stored, "Failed to store Signal ID");
            // A store can report its failure in two ways, by its result and by this flag, so both
            // are tested before the ID counts as written.
            if (Ctx().gb_StoreFailed)
                throw GdxError(Ctx().gl_StoreError, "Failed to store Signal ID");
            id = expected;
        }
        // Remembered only after the read and any store succeeded; after a failure the next call
        // tries again.
        m_signalID = id;
        return 0;
    } catch (const GdxError& e) {
        ReportSilently(e.Number(), e.what(), "fl_CheckSignalID");
        return e.Number();
    }
}

// A result of 0 does not prove that a mode was read: off line it is 0 too, with l_MeasMode left at
// -1, so callers must test the mode as well.
std::int32_t cls_VIDevice::fl_GetMeasurementMode(std::int32_t& l_MeasMode) {
    l_MeasMode = -1;
    if (!m_deviceState) return 0;
    try {
        const std::vector<hv::Variant> read =
            fva_ReadSmartControlValues({"", "Sip-MeasMode"}, 1, {0, 0});
        if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
        if (read.empty()) throw GdxError(kErrFailedToReadParameter, "");
        HRESULT hr = S_OK;
        const auto value = hv::forms::CLng(read[0].ToDouble(&hr));
        if (FAILED(hr) || !value) throw GdxError(kErrTypeMismatch, "Type mismatch");
        // Assigned before the test for a negative number, so a read of -5 leaves -5 in l_MeasMode
        // and also returns -5.
        l_MeasMode = *value;
        if (*value < 0) throw GdxError(*value, "Failed to read Measurement Mode");
        return 0;
    } catch (const GdxError& e) {
        ReportSilently(e.Number(), e.what(), "fl_GetMeasurementMode");
        return e.Number();
    }
}

}  // namespace gdx
