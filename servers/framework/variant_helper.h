// CVariantHelper: small operations on VARIANT values and one-dimensional SAFEARRAYs that the
// automation code uses when it packs results for clients or reads numbers out of their values.
// Stateless; any instance, or any object deriving from it, serves.
#pragma once

#include <cstdint>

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
    // One bit a type (all of them below 32): every change of a pass asks this several times.
    constexpr std::uint32_t kPlain = 1u << VT_I1 | 1u << VT_I2 | 1u << VT_I4 | 1u << VT_I8 |
                                     1u << VT_UI1 | 1u << VT_UI2 | 1u << VT_UI4 | 1u << VT_UI8 |
                                     1u << VT_INT | 1u << VT_UINT | 1u << VT_R4 | 1u << VT_R8 |
                                     1u << VT_CY | 1u << VT_DATE | 1u << VT_BOOL | 1u << VT_ERROR;
    static_assert(VT_UINT < 32 && VT_UI8 < 32);
    return vt < 32 && (kPlain >> vt & 1u) != 0;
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
