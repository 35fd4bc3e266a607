// CVariantHelper: small operations on VARIANT values and one-dimensional SAFEARRAYs that the
// automation code uses when it packs results for clients or reads numbers out of their values.
// Stateless; any instance, or any object deriving from it, serves.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"

class CVariantHelper {
public:
    // Converts value in place to VT_I2, VT_I4 or VT_R4 (no flags); any other target gives
    // DISP_E_BADVARTYPE and leaves the value alone. A failed conversion keeps the value.
    HRESULT ChangeType(VARTYPE vt, VARIANT& value) const;
    // array becomes VT_ARRAY|vt with a new vector of count elements, lower bound 0. 0 on
    // success; 1 when the array cannot be made (array then has the type and no array).
    LONG CreateArray(VARIANT& array, ULONG count, VARTYPE vt) const;
    // 0 with count = elements of dimension 1; 1 with count 0 for a value without an array or
    // an array without elements.
    LONG GetArrayCount(const VARIANT& array, LONG& count) const;
    // Stores the number held in value (its 2 or 4 data bytes, whatever its own tag says) at
    // index of a VT_I2 or VT_I4 array. A value that is no array: 0 and nothing done; an array
    // of another element type: 1; otherwise the result of SafeArrayPutElement.
    HRESULT PutArrayElement(const VARIANT& array, LONG index, const VARIANT& value) const;
};

// A value whose copy is its bits: no string, array, reference or object in it.
inline bool IsPlainScalar(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
        case VT_ERROR:
            return true;
        default:
            return false;
    }
}

// Copies src over dst as VariantCopy does; a number over a number or an empty value is a plain
// copy of its bits, with no type check or free (the update pass does this for every change).
inline HRESULT CopyVariantFast(VARIANT& dst, const VARIANT& src) {
    if (IsPlainScalar(src.vt) && (IsPlainScalar(dst.vt) || dst.vt == VT_EMPTY)) {
        dst = src;
        return S_OK;
    }
    return VariantCopy(&dst, &src);
}
