// The PRN family: reached over Modbus only, with no device database and no simulation.
#include "servers/common/reg_types_map.h"
#include "servers/drivers/shared/exports.h"

namespace hv::drivers {
namespace {

bool SupportsProtocol(LONG protocol) {
    return protocol == kProtocolModbus;
}

void FillPeriod(DataSourceDef& d) {
    // The general period comes first and the narrower rule overwrites it: "inp.5" gets 2000 and
    // then 1000, "inp.10" stays at 2000, and "db.5" stays at 60000.
    d.updatePeriod = d.sourceClass == kSourceClassFast ? 2000 : 60000;
    if (d.kind == kSourceInp && InRange(d.number, 0, 9)) d.updatePeriod = 1000;
    d.familyConstant = -1;
}

// Unsigned 32-bit, low word first.
void SetDefaults(DataSourceDef& d) {
    SetTypes(d, VT_I4, 0, 1);
}

HRESULT FillTypes(DataSourceDef& d) {
    const LONG n = d.number;
    // The tag grammar takes more words than this family does: "inpsts.0" parses over Modbus and is
    // turned down here.
    if (d.kind != kSourceInp && d.kind != kSourceDb) return DRV_E_INVALID_TAG;
    if (!IsRegisterNumber(n)) return DRV_E_INVALID_TAG;
    FamilyFileEntry e;
    if (d.kind == kSourceInp) {
        // Input 1106 skips the file altogether, so an entry for it there has no effect.
        if (n != 1106 && LookupFamilyFile(kSourceInp, n, e)) {
            SetTypes(d, e);
        } else {
            SetDefaults(d);
            // SetDefaults leaves the data-type code alone, so it is set here. In the
            // holding-register branches that use the defaults, the code keeps the value the caller
            // passed in.
            d.dataType = kRegTypeDWORD;
        }
    } else if (InList(n, {65000, 65002, 65004})) {
        // Tested before the file lookup, so a file entry cannot retype these three numbers.
        SetDefaults(d);
    } else if (LookupFamilyFile(kSourceDb, n, e)) {
        SetTypes(d, e);
    } else {
        SetDefaults(d);
    }
    // Checked last because it needs the final type: "db.7" without a file entry is VT_I4 at an odd
    // number and is refused, while a VT_I2 entry for 7 passes.
    return IsOdd32(d, false) ? DRV_E_INVALID_TAG : S_OK;
}

constexpr FamilyRules kRules = {
    "PRN", 1, "3.F2", 129, "prn.ini", 2000, 125, SupportsProtocol, FillPeriod, FillTypes,
};

}  // namespace

const FamilyRules& ThisFamily() {
    return kRules;
}

}  // namespace hv::drivers

// No device database: the block calls are not supported, although the family reports one
// block.
HV_DRIVER_EXPORT HRESULT DecodeBlockName(const char*, LONG*) {
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT GetDbBlockEntry(LONG, char*, LONG*) {
    // The length is not written either, even when the caller passes no name buffer.
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT GetDbBlockFieldEntry(LONG, LONG, BlockFieldEntry*) {
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT InitDbBlockField(LONG, LONG, VARIANT*, WORD*, LONG*) {
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT DecodeField(const BlockFieldRef*, VARIANT*, WORD*,
                                     const FieldDecodeTarget*) {
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT GetDeviceTag(const BlockFieldRef*, char*) {
    return E_INVALIDARG;
}
HV_DRIVER_EXPORT HRESULT SimIO(const SimIORequest*, VARIANT*, DWORD) {
    return E_INVALIDARG;
}
