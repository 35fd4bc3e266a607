#include <QObject>

#include <array>
#include <initializer_list>
#include <map>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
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

bool In(const std::string& family, std::initializer_list<const char*> families) {
    for (const char* f : families)
        if (family == f) return true;
    return false;
}

// The record's value as the 32-bit image whose bits are tested.
std::int32_t Bits(double value) {
    if (value >= 2147483648.0 && value < 4294967296.0) value -= 4294967296.0;
    const std::optional<std::int32_t> v = hv::forms::CLng(value);
    if (!v) throw GdxError(6, "Overflow");
    return *v;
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

        // Records 1 to 12 (element 0 unused).
        std::array<LockRecord, 13> r;
        const auto set = [&](int k, const char* tag, std::int32_t kind,
                             std::initializer_list<const char*> families, bool all = false) {
            r[size_t(k)].tag = tag;
            r[size_t(k)].kind = kind;
            r[size_t(k)].typeNotSupported = !all && !In(family, families);
        };
        set(1, "DevInfo-DeviceHWConfig", 1, {"klt", "vrn", "ysl", "bsk"});
        set(2, "DevInfo-DeviceModel", 1, {"klt", "vrn"});
        set(3, "DevInfo-DeviceSWConfig2", 1, {"ysl", "bsk", "vrn"});
        set(4, "DevInfo-DeviceSWSupport2", 1, {"ysl", "bsk"});
        set(5, "Standard-DeviceStatus", 1, {}, true);
        set(6, "DevInfo-DeviceSWConfig", 1, {"klt", "vrn", "prn"});
        set(7, family == "vrn" ? "DevInfo-DeviceSWSupport2" : "DevInfo-DeviceSWSupport", 1,
            {"vrn", "klt"});
        set(8, "HART-LengthUnit", 0, {"vrn", "klt", "bsk", "ysl"});
        set(9, "HART-VelocityUnit", 0, {"vrn", "klt", "bsk", "ysl"});
        set(10, "HART-VolumeUnit", 0, {"vrn", "klt", "bsk", "ysl"});
        set(11, "HART-TempUnit", 0, {"vrn", "klt", "bsk", "ysl"});
        set(12, "Factory-SwpHwCtrl", 0, {"vrn"});
        for (size_t k = 1; k < r.size(); ++k)
            r[k].notFound = device->fb_GetDeviceTagStatus(r[k].tag, r[k].kind);

        // The read: only the records that apply go into the group, item handle by item handle.
        std::vector<std::string> ids{""};
        std::vector<std::int32_t> kinds{0};
        std::map<std::int32_t, size_t> byHandle;
        for (size_t k = 1; k < r.size(); ++k) {
            if (r[k].Skipped()) continue;
            ids.push_back(r[k].tag);
            kinds.push_back(r[k].kind);
            byHandle[std::int32_t(ids.size() - 1)] = k;
        }
        bool failed = false;
        if (!byHandle.empty()) {
            size_t pending = byHandle.size();
            QObject receiver;
            QObject::connect(
                device.get(), &cls_VIDevice::Callback, &receiver,
                [&](const hv::Variant& values, std::int32_t, std::int32_t group, std::int32_t count,
                    const hv::Variant& handles, const hv::Variant& qualities) {
                    if (group != kLockCheckGroup || pending == 0) return;
                    const auto v = ArrayElements(*values.Get()), h = ArrayElements(*handles.Get()),
                               q = ArrayElements(*qualities.Get());
                    for (size_t k = 0;
                         k < size_t(count) && k < v.size() && k < h.size() && k < q.size(); ++k) {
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
                    if (pending == 0) device->s_EnableCallBack(kGroupName, false);
                });
            Ctx().gl_LastError = 0;
            Ctx().gl_LastError =
                device->fl_CreateGroup(kGroupName, kLockCheckGroup, kLockCheckGroup, ids, kinds,
                                       kLockCheckGroup, std::int16_t(ids.size() - 1));
            if (Ctx().gl_LastError != 0) {
                gs_AddInfoMessage("APPID_ERRSTR_CREATE_GROUP_FAILED");
                throw GdxError(Ctx().gl_LastError, "");
            }
            groupCreated = true;
            // A device that does not answer within the bound counts as a failed read.
            const auto waited = hv::forms::WaitFor([&] { return pending == 0; },
                                                   kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
            if (waited == hv::forms::WaitResult::EndProgram) throw GdxError(E_ABORT, "");
            if (waited == hv::forms::WaitResult::TimedOut) failed = true;
        }

        // The walk over the records that were read.
        bool lock = false, hwLock = false, factoryLock = false;
        // Length, velocity, temperature, volume: unchanged until the units are matched.
        std::array<bool, 4> unchanged{true, true, true, true};
        const bool matchUnits =
            Ctx().o_AppSettings && Ctx().o_AppSettings->AutoMatchUnits() && hart;
        for (size_t k = 1; k < r.size(); ++k) {
            LockRecord& rec = r[k];
            if (rec.Skipped() || !rec.arrived) continue;
            if (rec.commFailure) {
                failed = true;
                continue;
            }
            const auto bit = [&](const char* name) {
                std::string n = name;
                return device->fb_CheckBit(Bits(rec.value),
                                           device->fi_GetBitIndex(rec.tag, rec.kind, n));
            };
            switch (k) {
                case 1:
                    device->SetDisplayConnected(bit("Display"));
                    device->SetAOut1Available(bit("Primary_Analog_Output"));
                    device->SetAOut2Available(bit("Secondary_Analog_Output"));
                    device->SetSFFCompliant(bit("PriorUseSafetyDevice"));
                    if (family == "ysl" || family == "bsk")
                        device->SetTempSensorsAvailable(bit("Temperature"));
                    break;
                case 2:
                    device->SetDeviceModel(Bits(rec.value));
                    break;
                case 3:
                    if (family == "vrn") {
                        device->SetMMLiquidLevelEnabled(bit("MMLiquidLevel"));
                        device->SetMMSolidLevelEnabled(bit("MMSolidLevel"));
                        device->SetMMSubmergedEnabled(bit("MMSubmerged"));
                        device->SetMMLvlAndInterfaceEnabled(bit("MMLvlAndInterface"));
                    } else {
                        device->SetEchoFixerEnabled(bit("EchoFixer"));
                        device->SetWireless(bit("Wireless"));
                    }
                    break;
                case 4:
                    device->SetStrappingTableEnabled(bit("StrapTable"));
                    break;
                case 5:
                    if (family == "ysl" || family == "bsk") {
                        lock = bit("Write_Protected");
                    } else if (In(family, {"klt", "vrn", "prn"})) {
                        lock = bit("Write_Protected_Config");
                        hwLock = bit("Write_Protected_Jumper");
                    }
                    break;
                case 6:
                    factoryLock = bit("Write_Protected_Factory");
                    break;
                case 7:
                    device->SetDiagnosticsSuiteAvailable(bit("DiagnosticsSuite"));
                    if (family == "vrn") {
                        device->SetVaporCompensationAvailable(bit("VaporCompensation"));
                        device->SetHighLevelSupervisionAvailable(bit("HighLevelSupervision"));
                    }
                    break;
                case 12:
                    device->SetQTCompliant(bit("Enable_QT_Mode"));
                    break;
                default: {  // 8 to 11: the units
                    if (!matchUnits) break;
                    static const std::int32_t kUnitKind[] = {0, 1, 3, 2};
                    const std::int32_t unitKind = kUnitKind[k - 8];
                    const EntryTable entries = device->ft_GetEnumEntries(rec.tag, rec.kind);
                    for (std::int16_t e = 0; e < entries.count && e < 32; ++e)
                        if (double(entries.values[size_t(e)]) == rec.value) {
                            bool same = unchanged[size_t(unitKind)];
                            gs_AutoMatchUnits(unitKind, entries.names[size_t(e)], same);
                            unchanged[size_t(unitKind)] = same;
                            break;
                        }
                    break;
                }
            }
        }
        if (!unchanged[0] || !unchanged[1] || !unchanged[2] || !unchanged[3])
            gs_AddInfoMessage("APPID_MDIRSX_PRESENTATIONUNITSCHANGED");

        if (hart) {
            // The HART revision is best effort: none of its failures is the lock check's.
            try {
                user.ft_IdentifyDevice("HART", 1, device->DeviceAddress());
                std::int32_t revision = 5;
                if (gfv_IsHart7Supported(device.get())) {
                    hv::Variant version;
                    IApplication* app = user.SMApp();
                    if (app && SUCCEEDED(app->GetChannelProperty(model_detail::B("HART").Get(),
                                                                 model_detail::B("Version").Get(),
                                                                 version.Put())))
                        revision = version.ToLong();
                }
                device->SetHartRevision(revision);
            } catch (const GdxError&) {
            }
        }

        if (failed) {
            // The lock flags stay as they were; the failure is told for every protocol.
            gs_AddInfoMessage("APPID_MDIRSX_FAILEDTOGETLOCKDEVDATA");
            throw GdxError(kErrCommunicationFailure, "");
        }
        device->LockState = lock;
        device->FactoryAreaLocked = factoryLock;
        device->HWLockEnabled = hwLock;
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
