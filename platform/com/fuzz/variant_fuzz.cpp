// Text to VARIANT: any text converts to each type or is refused with an error, and what
// converted converts back to text; also rounding of text and GUID texts.
#include <string>

#include "platform/com/com.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const VARTYPE kTypes[] = {
        VT_I1, VT_UI1, VT_I2, VT_UI2,  VT_I4,   VT_UI4,     VT_I8,    VT_UI8,  VT_INT,   VT_UINT,
        VT_R4, VT_R8,  VT_CY, VT_DATE, VT_BOOL, VT_DECIMAL, VT_ERROR, VT_BSTR, VT_EMPTY, VT_NULL};
    const VARTYPE vt = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const USHORT flags = data[1] & (VARIANT_NOVALUEPROP | VARIANT_ALPHABOOL | VARIANT_LOCALBOOL);
    // Bytes as UTF-16 code units, low byte first (a lone byte at the end stands alone).
    std::u16string text;
    for (std::size_t i = 2; i < size; i += 2)
        text.push_back(char16_t(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));

    VARIANT src, dst, back;
    VariantInit(&src);
    VariantInit(&dst);
    VariantInit(&back);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    if (SUCCEEDED(VariantChangeType(&dst, &src, flags, vt)))
        VariantChangeType(&back, &dst, flags, VT_BSTR);
    VARIANT rounded;
    VariantInit(&rounded);
    VarRound(&src, data[1] % 8, &rounded);
    CLSID id;
    const std::u16string zeroEnded = text.substr(0, text.find(u'\0'));
    CLSIDFromString(zeroEnded.c_str(), &id);
    VariantClear(&rounded);
    VariantClear(&back);
    VariantClear(&dst);
    VariantClear(&src);
    return 0;
}
