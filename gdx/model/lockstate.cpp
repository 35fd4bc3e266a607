#include <QObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string_view>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/units.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx {

namespace {

const char* const kObject = "Mdi_GDX";
const char* const kProcedure = "gfl_CheckDeviceLockAndOptions";
const char* const kGroupName = "MDI1";

// The registers of the check, in the order they are read; the numbers name the table's rows.
enum LockRow : std::size_t {
    kHwConfig,
    kModel,
    kSwConfig2,
    kSwSupport2,
    kStatus,
    kSwConfig,
    kSwSupport,
    kLengthUnit,
    kVelocityUnit,
    kVolumeUnit,
    kTempUnit,
    kSwapHwCtrl,
    kLockRows
};

struct LockRegister {
    const char* tag;
    RegisterKind kind;
    std::array<const char*, 4> families;  // none: every family
    const char* vrnTag = nullptr;         // the register VRN keeps it in, where another
};

constexpr RegisterKind kIn = RegisterKind::Input, kHold = RegisterKind::Holding;
const std::array<LockRegister, kLockRows> kLockRegisters{{
    {"DevInfo-DeviceHWConfig", kIn, {"klt", "vrn", "ysl", "bsk"}},
    {"DevInfo-DeviceModel", kIn, {"klt", "vrn"}},
    {"DevInfo-DeviceSWConfig2", kIn, {"ysl", "bsk", "vrn"}},
    {"DevInfo-DeviceSWSupport2", kIn, {"ysl", "bsk"}},
    {"Standard-DeviceStatus", kIn, {}},
    {"DevInfo-DeviceSWConfig", kIn, {"klt", "vrn", "prn"}},
    {"DevInfo-DeviceSWSupport", kIn, {"vrn", "klt"}, "DevInfo-DeviceSWSupport2"},
    {"HART-LengthUnit", kHold, {"vrn", "klt", "bsk", "ysl"}},
    {"HART-VelocityUnit", kHold, {"vrn", "klt", "bsk", "ysl"}},
    {"HART-VolumeUnit", kHold, {"vrn", "klt", "bsk", "ysl"}},
    {"HART-TempUnit", kHold, {"vrn", "klt", "bsk", "ysl"}},
    {"Factory-SwpHwCtrl", kHold, {"vrn"}},
}};

// One register of the lock check and what its read gave.
struct LockRecord {
    std::string tag;
    std::int32_t kind = 1;  // 1 input, 0 holding
    bool typeNotSupported = false;
    bool notFound = false;
    bool arrived = false;
    bool commFailure = false;
    double value = 0;
    bool Skipped() const { return typeNotSupported || notFound; }
};
using LockRecords = std::array<LockRecord, kLockRows>;

// What the walk over the records found.
struct LockFindings {
    bool failed = false, lock = false, hwLock = false, factoryLock = false;
    // Length, velocity, temperature, volume: unchanged until the units are matched.
    std::array<bool, 4> unchanged{true, true, true, true};
};

template <typename List>
bool In(const std::string& family, const List& families) {
    for (const char* f : families)
        if (f && family == f) return true;
    return false;
}

// The record's value as the 32-bit image whose bits are tested.
std::int32_t Bits(double value) {
    if (value >= 2147483648.0 && value < 4294967296.0) value -= 4294967296.0;
    const std::optional<std::int32_t> v = hv::forms::CLng(value);
    if (!v) throw GdxError(6, "Overflow");
    return *v;
}

LockRecords ListRecords(cls_VIDevice& device, const std::string& family) {
    LockRecords r;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const LockRegister& row = kLockRegisters[k];
        r[k].tag = row.vrnTag && family == "vrn" ? row.vrnTag : row.tag;
        r[k].kind = KindCode(row.kind);
        r[k].typeNotSupported = row.families[0] && !In(family, row.families);
        r[k].notFound = device.fb_GetDeviceTagStatus(r[k].tag, r[k].kind);
    }
    return r;
}

// The read: only the records that apply go into the group, item handle by item handle. True
// when the device did not answer within the bound; groupCreated tells the caller to destroy it.
bool ReadRecords(cls_VIDevice& device, LockRecords& r, bool& groupCreated) {
    std::vector<std::string> ids{""};
    std::vector<std::int32_t> kinds{0};
    std::map<std::int32_t, size_t> byHandle;
    for (size_t k = 0; k < r.size(); ++k) {
        if (r[k].Skipped()) continue;
        ids.push_back(r[k].tag);
        kinds.push_back(r[k].kind);
        byHandle[std::int32_t(ids.size() - 1)] = k;
    }
    if (byHandle.empty()) return false;
    size_t pending = byHandle.size();
    QObject receiver;
    QObject::connect(
        &device, &cls_VIDevice::Callback, &receiver,
        [&](const hv::Variant& values, std::int32_t, std::int32_t group, std::int32_t count,
            const hv::Variant& handles, const hv::Variant& qualities) {
            if (group != kLockCheckGroup || pending == 0) return;
            const auto v = ArrayElements(*values.Get()), h = ArrayElements(*handles.Get()),
                       q = ArrayElements(*qualities.Get());
            for (size_t k = 0; k < size_t(count) && k < v.size() && k < h.size() && k < q.size();
                 ++k) {
                const auto at = byHandle.find(h[k].ToLong());
                if (at == byHandle.end()) continue;
                LockRecord& rec = r[at->second];
                std::int32_t quality = q[k].ToLong();
                rec.commFailure = gfb_IsBadQuality(quality);
                HRESULT hr = S_OK;
                rec.value = rec.commFailure ? 0 : v[k].ToDouble(&hr);
                if (FAILED(hr)) rec.commFailure = true;
                if (!rec.arrived) {
                    rec.arrived = true;
                    --pending;
                }
            }
            if (pending == 0) device.s_EnableCallBack(kGroupName, false);
        });
    Ctx().gl_LastError = 0;
    Ctx().gl_LastError =
        device.fl_CreateGroup(kGroupName, kLockCheckGroup, kLockCheckGroup, ids, kinds,
                              kLockCheckGroup, std::int16_t(ids.size() - 1));
    if (Ctx().gl_LastError != 0) {
        gs_AddInfoMessage("APPID_ERRSTR_CREATE_GROUP_FAILED");
        throw GdxError(Ctx().gl_LastError, "");
    }
    groupCreated = true;
    // A device that does not answer within the bound counts as a failed read.
    ServerWatch server = device.WatchServer();
    const auto waited = hv::forms::WaitFor([&] { return pending == 0 || server.Ended(); },
                                           kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
    if (waited == hv::forms::WaitResult::EndProgram) throw GdxError(E_ABORT, "");
    if (pending != 0 && server.Code() != S_OK) throw GdxError(server.Code(), "");
    return waited == hv::forms::WaitResult::TimedOut;
}

// One unit register's value as the presentation unit of its kind.
void MatchUnit(cls_VIDevice& device, std::size_t row, const LockRecord& rec,
               std::array<bool, 4>& unchanged) {
    static const std::int32_t kUnitKind[] = {0, 1, 3, 2};
    const std::int32_t unitKind = kUnitKind[row - kLengthUnit];
    const EntryTable entries = device.ft_GetEnumEntries(rec.tag, rec.kind);
    for (std::int16_t e = 0; e < entries.count && e < 32; ++e)
        if (double(entries.values[size_t(e)]) == rec.value) {
            bool same = unchanged[size_t(unitKind)];
            gs_AutoMatchUnits(unitKind, entries.names[size_t(e)], same);
            unchanged[size_t(unitKind)] = same;
            return;
        }
}

// The option bits of the check: the register and bit name the description gives, the families
// that have the option there and the flag it sets. A bit the description does not name counts
// as not set.
struct OptionBit {
    const char* bit;  // "register.bit name"
    const char* families;
    void (cls_VIDevice::*set)(bool);
};
const OptionBit kOptionBits[] = {
    {"DevInfo-DeviceHWConfig.Display", "KLT,VRN,YSL,BSK", &cls_VIDevice::SetDisplayConnected},
    {"DevInfo-DeviceHWConfig.Primary_Analog_Output", "KLT,VRN,YSL,BSK",
     &cls_VIDevice::SetAOut1Available},
    {"DevInfo-DeviceHWConfig.Secondary_Analog_Output", "KLT,VRN,YSL,BSK",
     &cls_VIDevice::SetAOut2Available},
    {"DevInfo-DeviceHWConfig.PriorUseSafetyDevice", "KLT,VRN,YSL,BSK",
     &cls_VIDevice::SetSFFCompliant},
    {"DevInfo-DeviceHWConfig.Temperature", "YSL,BSK", &cls_VIDevice::SetTempSensorsAvailable},
    {"DevInfo-DeviceSWConfig2.MMLiquidLevel", "VRN", &cls_VIDevice::SetMMLiquidLevelEnabled},
    {"DevInfo-DeviceSWConfig2.MMSolidLevel", "VRN", &cls_VIDevice::SetMMSolidLevelEnabled},
    {"DevInfo-DeviceSWConfig2.MMSubmerged", "VRN", &cls_VIDevice::SetMMSubmergedEnabled},
    {"DevInfo-DeviceSWConfig2.MMLvlAndInterface", "VRN",
     &cls_VIDevice::SetMMLvlAndInterfaceEnabled},
    {"DevInfo-DeviceSWConfig2.EchoFixer", "YSL,BSK", &cls_VIDevice::SetEchoFixerEnabled},
    {"DevInfo-DeviceSWConfig2.Wireless", "YSL,BSK", &cls_VIDevice::SetWireless},
    {"DevInfo-DeviceSWSupport2.StrapTable", "YSL,BSK", &cls_VIDevice::SetStrappingTableEnabled},
    {"DevInfo-DeviceSWSupport2.DiagnosticsSuite", "VRN",
     &cls_VIDevice::SetDiagnosticsSuiteAvailable},
    {"DevInfo-DeviceSWSupport2.VaporCompensation", "VRN",
     &cls_VIDevice::SetVaporCompensationAvailable},
    {"DevInfo-DeviceSWSupport2.HighLevelSupervision", "VRN",
     &cls_VIDevice::SetHighLevelSupervisionAvailable},
    {"DevInfo-DeviceSWSupport.DiagnosticsSuite", "KLT",
     &cls_VIDevice::SetDiagnosticsSuiteAvailable},
    {"Factory-SwpHwCtrl.Enable_QT_Mode", "VRN", &cls_VIDevice::SetQTCompliant},
};

// The lock bits, as the option bits; the flag is which of the three lock flags.
enum LockFlag { kLock, kHwLock, kFactoryLock };
struct LockBit {
    const char* bit;
    const char* families;
    LockFlag flag;
};
const LockBit kLockBits[] = {
    {"Standard-DeviceStatus.Write_Protected", "YSL,BSK", kLock},
    {"Standard-DeviceStatus.Write_Protected_Config", "KLT,VRN,PRN", kLock},
    {"Standard-DeviceStatus.Write_Protected_Jumper", "KLT,VRN,PRN", kHwLock},
    {"DevInfo-DeviceSWConfig.Write_Protected_Factory", "KLT,VRN,PRN", kFactoryLock},
};

// Whether the row's register is the record's and its family list holds the family.
bool Applies(const char* bit, const char* families, const std::string& family,
             const LockRecord& rec) {
    const std::string_view b(bit);
    if (b.substr(0, b.find('.')) != rec.tag) return false;
    const std::string list = hv::forms::LCase(families);
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (list.compare(at, comma - at, family) == 0) return true;
        at = comma + 1;
    }
    return false;
}

// One record's bits as the device's options, or as the lock flags found.
void ApplyRecord(cls_VIDevice& device, const std::string& family, std::size_t row,
                 const LockRecord& rec, bool matchUnits, LockFindings& found) {
    const auto bit = [&](const char* name) {
        std::string n = std::strchr(name, '.') + 1;
        return device.fb_CheckBit(Bits(rec.value), device.fi_GetBitIndex(rec.tag, rec.kind, n));
    };
    if (row == kModel) {
        device.SetDeviceModel(Bits(rec.value));
        return;
    }
    if (row >= kLengthUnit && row <= kTempUnit) {
        if (matchUnits) MatchUnit(device, row, rec, found.unchanged);
        return;
    }
    for (const OptionBit& o : kOptionBits)
        if (Applies(o.bit, o.families, family, rec)) (device.*o.set)(bit(o.bit));
    for (const LockBit& l : kLockBits) {
        if (!Applies(l.bit, l.families, family, rec)) continue;
        bool& flag = l.flag == kLock     ? found.lock
                     : l.flag == kHwLock ? found.hwLock
                                         : found.factoryLock;
        flag = bit(l.bit);
    }
}

// The HART revision is best effort: none of its failures is the lock check's.
void ReadHartRevision(cls_User& user, cls_VIDevice& device) {
    try {
        std::int32_t revision = 5;
        if (gfv_IsHart7Supported(&device)) {
            // The channel's revision is the line's, left by whichever device answered an
            // identification last; the server also identifies by itself (typing another
            // device's items), so this device is asked right before the revision is read.
            user.ft_IdentifyDevice("HART", 1, device.DeviceAddress());
            hv::Variant version;
            IApplication* app = user.SMApp();
            if (app &&
                SUCCEEDED(app->GetChannelProperty(model_detail::B("HART").Get(),
                                                  model_detail::B("Version").Get(), version.Put())))
                revision = version.ToLong();
        }
        device.SetHartRevision(revision);
    } catch (const GdxError&) {
    }
}

}  // namespace

std::int32_t gfl_CheckDeviceLockAndOptions() {
    cls_User& user = o_User();
    if (user.ActiveDevice() == 0) return 0;
    std::shared_ptr<cls_VIDevice> device;
    bool groupCreated = false;
    std::int32_t result = 0;
    try {
        device = user.fo_GetDeviceFromList(user.ActiveDevice());
        if (!device) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
        o_ActiveDevice() = device;
        const std::string family = hv::forms::LCase(device->DeviceType());
        const bool hart = hv::forms::UCase(device->Protocol()) == "HART";

        LockRecords records = ListRecords(*device, family);
        LockFindings found;
        found.failed = ReadRecords(*device, records, groupCreated);
        const bool matchUnits =
            Ctx().o_AppSettings && Ctx().o_AppSettings->AutoMatchUnits() && hart;
        for (std::size_t k = 0; k < records.size(); ++k) {
            const LockRecord& rec = records[k];
            if (rec.Skipped() || !rec.arrived) continue;
            if (rec.commFailure)
                found.failed = true;
            else
                ApplyRecord(*device, family, k, rec, matchUnits, found);
        }
        const auto& same = found.unchanged;
        if (!same[0] || !same[1] || !same[2] || !same[3])
            gs_AddInfoMessage("APPID_MDIRSX_PRESENTATIONUNITSCHANGED");
        if (hart) ReadHartRevision(user, *device);

        if (found.failed) {
            // The lock flags stay as they were; the failure is told for every protocol.
            gs_AddInfoMessage("APPID_MDIRSX_FAILEDTOGETLOCKDEVDATA");
            throw GdxError(kErrCommunicationFailure, "");
        }
        device->LockState = found.lock;
        device->FactoryAreaLocked = found.factoryLock;
        device->HWLockEnabled = found.hwLock;
        device->s_CalculateDeviceReadOnly();
        device->s_SetControlReadOnly();
    } catch (const GdxError& e) {
        result = e.Number();
        std::string description = AppText("APPID_MDIRSX_CHKLOCKSTATE_ERR");
        gs_ReportError(result, description, kObject, kProcedure, false);
    }
    if (groupCreated && device) device->s_DestroyGroup(kGroupName, kLockCheckGroup);
    return result;
}

}  // namespace gdx
