/*
 * Keeps a device object's option flags in step with the options stored for the device. A setter
 * changes the flag in memory and passes it to StoreOption as "1" or "0"; s_GetDeviceOptions goes
 * the other way and fills the flags, the device model and the HART revision from two parallel
 * arrays of names and values. The two directions meet only through the option names, so a name
 * changed in a setter has to change in the loader's table too.
 */
#include <charconv>

#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx {

// GDX_DEVICE_OPTION(EchoFixerEnabled, "EchoFixer") gives SetEchoFixerEnabled, which sets
// m_optionEchoFixerEnabled and stores under "EchoFixer". The member name and the stored name may
// differ, so both are arguments.
#define GDX_DEVICE_OPTION(Name, Option)     \
    void cls_VIDevice::Set##Name(bool b) {  \
        m_option##Name = b;                 \
        StoreOption(Option, b ? "1" : "0"); \
    }
GDX_DEVICE_OPTION(StrappingTableEnabled, "StrappingTable")
GDX_DEVICE_OPTION(EchoFixerEnabled, "EchoFixer")
GDX_DEVICE_OPTION(MMLiquidLevelEnabled, "MMLiquidLevel")
GDX_DEVICE_OPTION(MMSolidLevelEnabled, "MMSolidLevel")
GDX_DEVICE_OPTION(MMSubmergedEnabled, "MMSubmerged")
GDX_DEVICE_OPTION(MMLvlAndInterfaceEnabled, "MMLvlAndInterface")
GDX_DEVICE_OPTION(DiagnosticsSuiteAvailable, "DiagnosticsSuite")
GDX_DEVICE_OPTION(VaporCompensationAvailable, "VaporCompensation")
GDX_DEVICE_OPTION(SFFCompliant, "SFFCompliant")
GDX_DEVICE_OPTION(QTCompliant, "QTCompliant")
GDX_DEVICE_OPTION(Wireless, "Wireless")
GDX_DEVICE_OPTION(HighLevelSupervisionAvailable, "HighLevelSupervision")
#undef GDX_DEVICE_OPTION

void cls_VIDevice::s_GetDeviceOptions() {
    // With no device object, or when the call below fails, the members keep the values they had.
    if (!m_smDevice) return;
    hv::SafeArray names, values;
    if (FAILED(m_smDevice->GetDeviceOptions(names.Put(), values.Put()))) return;
    const auto texts = [](hv::SafeArray& a) {
        hv::Variant v;
        v->vt = VT_ARRAY | VT_BSTR;
        v->parray = a.Get();
        std::vector<std::string> out;
        for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(e.ToString());
        v->vt = VT_EMPTY;  // the array stays a's
        return out;
    };
    const std::vector<std::string> n = texts(names), val = texts(values);
    struct Flag {
        const char* name;
        bool cls_VIDevice::*member;
    };
    // The names are lower case because they are compared with LCase output: a stored "EchoFixer"
    // arrives as "echofixer". A capital letter here would never match.
    static const Flag flags[] = {
        {"display", &cls_VIDevice::m_DisplayConnected},
        {"ao1", &cls_VIDevice::m_AOut1Available},
        {"ao2", &cls_VIDevice::m_AOut2Available},
        {"temperature", &cls_VIDevice::m_TempSensorsAvailable},
        {"strappingtable", &cls_VIDevice::m_optionStrappingTableEnabled},
        {"echofixer", &cls_VIDevice::m_optionEchoFixerEnabled},
        {"mmliquidlevel", &cls_VIDevice::m_optionMMLiquidLevelEnabled},
        {"mmsolidlevel", &cls_VIDevice::m_optionMMSolidLevelEnabled},
        {"mmsubmerged", &cls_VIDevice::m_optionMMSubmergedEnabled},
        {"mmlvlandinterface", &cls_VIDevice::m_optionMMLvlAndInterfaceEnabled},
        {"diagnosticssuite", &cls_VIDevice::m_optionDiagnosticsSuiteAvailable},
        {"vaporcompensation", &cls_VIDevice::m_optionVaporCompensationAvailable},
        {"sffcompliant", &cls_VIDevice::m_optionSFFCompliant},
        {"wireless", &cls_VIDevice::m_optionWireless},
        {"highlevelsupervision", &cls_VIDevice::m_optionHighLevelSupervisionAvailable},
        {"qtcompliant", &cls_VIDevice::m_optionQTCompliant},
    };
    for (size_t i = 0; i < n.size() && i < val.size(); ++i) {
        const std::string name = hv::forms::LCase(n[i]);
        if (name == "devicemodel") {
            const std::string& t = val[i];
            std::int32_t model = 0;
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), model);
            if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return;
            m_deviceModel = model;
        } else if (name == "hartrevision") {
            // Only the exact text "7" selects revision 7; an empty or other text falls back to 5.
            m_hartRevision = val[i] == "7" ? 7 : 5;
        } else {
            // Only "1" switches a flag on. A name that is not in the table is ignored, and a flag
            // the device does not list keeps its value.
            for (const Flag& f : flags)
                if (name == f.name) this->*f.member = val[i] == "1";
        }
    }
}

}  // namespace gdx
