#include "servers/framework/variant_helper.h"

namespace {
// The array a VT_ARRAY value holds, also through a reference.
SAFEARRAY* ArrayOf(const VARIANT& v) {
    if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}
}  // namespace

HRESULT CVariantHelper::ChangeType(VARTYPE vt, VARIANT& value) const {
    if (vt != VT_I2 && vt != VT_I4 && vt != VT_R4) return DISP_E_BADVARTYPE;
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &value);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &copy, 0, vt);
    VariantClear(&copy);
    return hr;
}

LONG CVariantHelper::CreateArray(VARIANT& array, ULONG count, VARTYPE vt) const {
    VariantInit(&array);
    array.vt = static_cast<VARTYPE>(vt | VT_ARRAY);
    array.parray = SafeArrayCreateVector(vt, 0, count);
    return array.parray ? 0 : 1;
}

LONG CVariantHelper::GetArrayCount(const VARIANT& array, LONG& count) const {
    count = 0;
    if (!(array.vt & VT_ARRAY)) return 1;
    SAFEARRAY* psa = ArrayOf(array);
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
        return 1;
    if (upper < lower) return 1;
    count = upper - lower + 1;
    return 0;
}

HRESULT CVariantHelper::PutArrayElement(const VARIANT& array, LONG index,
                                        const VARIANT& value) const {
    if (!(array.vt & VT_ARRAY)) return 0;
    VARTYPE elem = static_cast<VARTYPE>(array.vt & VT_TYPEMASK);
    LONG indices[1] = {index};
    if (elem == VT_I2) {
        SHORT v = value.iVal;
        return SafeArrayPutElement(ArrayOf(array), indices, &v);
    }
    if (elem == VT_I4) {
        LONG v = value.lVal;
        return SafeArrayPutElement(ArrayOf(array), indices, &v);
    }
    return 1;
}
