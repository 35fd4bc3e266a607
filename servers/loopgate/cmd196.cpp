#include "servers/loopgate/cmd196.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "platform/com/comptr.h"

namespace HartCmd196Cmd197 {
namespace {

// Presence masks by the modes whose frames carry a variable.
constexpr BYTE P1 = 0x2;
constexpr BYTE P01 = 0x3;
constexpr BYTE P23 = 0xC;
constexpr BYTE P3 = 0x8;
constexpr BYTE P123 = 0xE;
constexpr BYTE PAll = 0xF;
constexpr BYTE PNone = 0x0;
constexpr BYTE MRequest = 0x5;  // marked in modes 0 and 2
constexpr BYTE PResponse = 0xA;
constexpr BYTE PRequest = 0x5;

constexpr VarDesc V(DWORD id, const char* name, BYTE kind, BYTE present) {
    return VarDesc{id, present, kind, name, {0, 0, 0, 0}, 0};
}

// ---- page 0: the frame header (index 0) and the block header (index 1) ----
constexpr VarDesc kFrameHeader[] = {
    {256, PAll, 0, "", {0, 256, 0, 256}, MRequest},
    {257, PResponse, 0, "ResponseCode", {0, 0, 0, 0}, 0},
    {258, PResponse, 0, "DeviceStatus", {0, 0, 0, 0}, 0},
    {259, PAll, 0, "IndexCount", {259, 259, 259, 259}, 0},
    {260, PAll, 0, "Page", {260, 260, 260, 260}, 0},
};
constexpr VarDesc kBlockHeader[] = {
    {261, PAll, 0, "Index", {261, 261, 261, 261}, 0},
    {262, PRequest, 0, "", {0, 0, 0, 0}, MRequest},
    {263, PAll, 0, "", {0, 263, 0, 263}, MRequest},
};

// ---- page 100 ----
constexpr VarDesc k100_0[] = {V(1, "ConfigErrors", 4, P1)};
constexpr VarDesc k100_10[] = {V(1, "DatabaseMode", 2, P123)};
constexpr VarDesc k100_11[] = {
    V(1, "AltTimeStamp", 17, P1),
    V(2, "AltTransStatus2", 1, P1),
    V(3, "AltPercentRange", 16, P1),
    V(4, "AltPercentRangeStatus", 2, P1),
    V(5, "AltLevelVU", 2, P1),
    V(6, "AltLevelValue", 16, P1),
    V(7, "AltLevelStatus", 2, P1),
    V(8, "AltInterfaceLevelVU", 2, P1),
    V(9, "AltInterfaceLevelValue", 16, P1),
    V(10, "AltInterfaceLevelStatus", 2, P1),
};
constexpr VarDesc k100_12[] = {
    V(1, "ModelNum1", 20, P1),
    V(2, "ModelNum2", 20, P1),
    V(3, "ModelNum3", 20, P1),
};
constexpr VarDesc k100_14[] = {
    V(1, "PowerMode", 2, P123), V(2, "PowerSource", 2, P123),     V(3, "LCDMode", 2, P123),
    V(4, "LCDItems", 10, P123), V(5, "MinUpdateInterval", 3, P1),
};
constexpr VarDesc k100_35[] = {
    {1, P01, 2, "VarIndex", {0, -1, 0, 0}, 0}, V(2, "LimitUnits", 2, P1),
    V(3, "UpperSensorMaxVal", 16, P1),         V(4, "UpperSensorCriticalVal", 16, P1),
    V(5, "UpperSensorWarnVal", 16, P1),        V(6, "LowerSensorMinVal", 16, P1),
    V(7, "LowerSensorCriticalVal", 16, P1),    V(8, "LowerSensorWarnVal", 16, P1),
};
constexpr VarDesc k100_77[] = {V(1, "ConfigErrors", 4, P1)};

// ---- page 102 ----
constexpr VarDesc k102_0[] = {
    V(1, "ShowLevelBelowProbeEndasZero", 2, P123),
    V(2, "DiagnosticsSuite", 0, P123),
    V(3, "NearZoneCompensationEnabled", 2, P123),
    V(4, "TrimNearZoneEndDistanceValue", 16, P123),
    V(5, "PeakDetectionMethod", 2, P123),
    V(6, "TypicalInterfaceConditions", 2, P123),
    V(7, "LostMeasurementBehavior", 2, P123),
    V(8, "GainFactorIndex", 2, P123),
    V(9, "DistanceUnits", 2, P123),
};
constexpr VarDesc k102_2[] = {
    V(1, "PerformanceMode", 2, P123),
    V(2, "MeasSweepsCurrUsed", 0, P1),
    V(3, "MeasSweepsManualPerfMode", 0, P123),
};
constexpr VarDesc k102_3[] = {
    V(1, "EchoSearchWindow", 2, P123),
    V(2, "WindowSize", 16, P123),
    V(3, "NumberMeasurementsHoldLevel", 0, P123),
    V(4, "DistanceUnits", 2, P123),
    V(5, "NumberUpdatesHoldLevel", 0, P1),
};
constexpr VarDesc k102_5[] = {V(1, "MaxLevelRate", 2, P123)};
constexpr VarDesc k102_7[] = {
    V(1, "FasterFillTime", 9, P1),
    V(2, "MaxDistBetweenUpdates", 16, P1),
    V(3, "NearZoneTrimStatus", 1, P1),
    V(4, "DistanceUnitCodes", 2, P1),
};
constexpr VarDesc k102_8[] = {
    V(1, "Units", 2, P123),
    V(2, "TankHeight", 16, P123),
    V(3, "ProbeAngle", 16, P123),
    V(4, "ProbeLength", 16, P123),
};
constexpr VarDesc k102_12[] = {V(1, "Units", 2, P123), V(2, "UpperNullZone", 16, P123)};
constexpr VarDesc k102_13[] = {
    V(1, "Offset", 3, P01),
    {2, P01, 0, "Count", {4, 4, 0, 0}, 0},
    V(3, "Status", 0, P1),
    V(4, "Value", 0, P1),
};
constexpr VarDesc k102_14[] = {
    V(1, "NumberVoltBits", 0, P1), V(2, "VoltsPerCount", 16, P1), V(3, "NumberSamples", 3, P1),
    V(4, "RangePerCount", 16, P1), V(5, "MaxBufferSize", 3, P1),
};
constexpr VarDesc k102_15[] = {
    V(1, "VaporDC", 16, P123),
    V(2, "UpperProductDC", 16, P123),
    V(3, "MeasurementModes", 2, P123),
    V(4, "MaxUpperProdThickness", 16, P123),
    V(5, "MaxUpperProdThicknessUnits", 2, P123),
};
constexpr VarDesc k102_16[] = {
    V(1, "DistanceUnits", 2, P123),
    V(2, "CalibrationOffset", 16, P123),
    V(3, "CalibrationScaleFactor", 16, P123),
};
constexpr VarDesc k102_17[] = {
    V(1, "ProbeType", 2, P123),
    V(2, "WeightType", 2, P123),
    V(3, "RemoutHousingType", 2, P123),
};
constexpr VarDesc k102_18[] = {
    V(1, "ReferenceThreshold", 16, P123),  V(2, "SurfaceThreshold", 16, P123),
    V(3, "InterfaceThreshold", 16, P123),  V(4, "FullTankThresholdOffset", 16, P123),
    V(5, "ThresholdControl", 1, P123),     V(6, "NearZoneThreshold", 16, P123),
    V(7, "NearZoneEndDistance", 16, P123), V(8, "ProbeEndThreshold", 16, P123),
    V(9, "DistanceUnit", 2, P123),         V(10, "ReferencePulsAmplitude", 16, P1),
    V(11, "SurfacePulsAmplitude", 16, P1), V(12, "InterfacePulsAmplitude", 16, P1),
    V(13, "ProbePulsAmplitude", 16, P1),
};
constexpr VarDesc k102_19[] = {
    V(1, "LengthUnits", 2, P123),  V(2, "InnerDiameter(Pipe/Chamber/Nozzle)", 2, P123),
    V(3, "MountingType", 2, P123), V(4, "NozzleHeight", 16, P123),
    V(5, "TankMaterial", 2, P123),
};

// ---- pages 120 and 122 ----
constexpr VarDesc k120_3[] = {V(1, "DefaultLevel", 2, P23)};
constexpr VarDesc k122_0[] = {V(1, "Count", 0, P23), V(2, "Record Size", 3, P3)};
constexpr VarDesc k122_4[] = {V(1, "TrimNearZone", 2, PNone)};

template <size_t N>
constexpr IndexEntry Index(int n, const VarDesc (&vars)[N]) {
    return {n, vars, N};
}
template <size_t N>
constexpr PageEntry Page(int n, const IndexEntry (&indexes)[N]) {
    return {n, indexes, N};
}
constexpr IndexEntry kPage0[] = {Index(0, kFrameHeader), Index(1, kBlockHeader)};
constexpr IndexEntry kPage100[] = {
    Index(0, k100_0),   Index(10, k100_10), Index(11, k100_11), Index(12, k100_12),
    Index(14, k100_14), Index(35, k100_35), Index(77, k100_77),
};
constexpr IndexEntry kPage102[] = {
    Index(0, k102_0),   Index(2, k102_2),   Index(3, k102_3),   Index(5, k102_5),
    Index(7, k102_7),   Index(8, k102_8),   Index(12, k102_12), Index(13, k102_13),
    Index(14, k102_14), Index(15, k102_15), Index(16, k102_16), Index(17, k102_17),
    Index(18, k102_18), Index(19, k102_19),
};
constexpr IndexEntry kPage120[] = {Index(3, k120_3)};
constexpr IndexEntry kPage122[] = {Index(0, k122_0), Index(4, k122_4)};

constexpr PageEntry kPages[] = {
    Page(0, kPage0),     Page(100, kPage100), Page(102, kPage102),
    Page(120, kPage120), Page(122, kPage122),
};

constexpr int kWidths[21] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 1, 2, 3, 4, 4, 4, 6, 12, 24};

// Totals are kept well away from overflow: a repetition count comes from outside.
constexpr long long kTotalCap = 1 << 24;
void AddTotal(int& total, long long add) {
    total = static_cast<int>(std::min<long long>(kTotalCap, total + add));
}

[[noreturn]] void Fail(DWORD code) {
    throw CHartCmdException(code);
}

bool IsRequestMode(int mode) {
    return mode == kPack196Request || mode == kPack197Request;
}

bool PresentIn(const VarDesc& v, int mode) {
    return mode >= 0 && mode < 4 && (v.presentMask & (1u << mode)) != 0;
}

bool MarkedIn(const VarDesc& v, int mode) {
    return (v.markMask & (1u << mode)) != 0;
}

// The input array of a request, or null.
SAFEARRAY* InputArray(const VARIANT* values) {
    return values ? hv::SafeArray::Of(*values) : nullptr;
}

// Input i (from the array's lower bound) as a VARIANT; false when it cannot be read.
bool GetInput(SAFEARRAY* sa, LONG i, hv::Variant& out) {
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(sa, &vt))) return false;
    if (vt != VT_VARIANT && vt != VT_I4 && vt != VT_UI4 && vt != VT_R4 && vt != VT_BSTR)
        return false;
    return SUCCEEDED(hv::SafeArray::VariantAt(sa, i, &out));
}

void Append(VARIANT* out, const VARIANT& value) {
    if (!out) Fail(kErrInputMissing);
    if (out->vt == VT_EMPTY) {
        hv::SafeArray sa = hv::SafeArray::Vector(VT_VARIANT, std::span(&value, 1));
        if (!sa) Fail(kErrInputMissing);
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = sa.Detach();
        return;
    }
    if (out->vt != (VT_ARRAY | VT_VARIANT)) {
        VariantClear(out);
        Fail(kErrInputMissing);
    }
    LONG lb = 0, ub = 0;
    SAFEARRAY* sa = out->parray;
    if (!sa || FAILED(SafeArrayGetLBound(sa, 1, &lb)) || FAILED(SafeArrayGetUBound(sa, 1, &ub))) {
        VariantClear(out);
        Fail(kErrInputMissing);
    }
    SAFEARRAYBOUND bound{static_cast<ULONG>(ub - lb + 2), lb};
    if (FAILED(SafeArrayRedim(sa, &bound)) ||
        FAILED(hv::SafeArray::SetElement(sa, ub - lb + 1, value))) {
        VariantClear(out);
        Fail(kErrInputMissing);
    }
}

void AppendText(VARIANT* out, const std::string& text) {
    hv::Variant v{std::string_view(text)};
    Append(out, *v.Get());
}

// Frames carry numbers most significant byte first.
void PutBigEndian(DWORD x, int width, BYTE* p) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<BYTE>(x >> (8 * (width - 1 - i)));
}
DWORD GetBigEndian(const BYTE* p, int width) {
    DWORD x = 0;
    for (int i = 0; i < width; ++i) x = (x << 8) | p[i];
    return x;
}

// Writes the value of a kind at p; false when the value is refused.
bool PackValue(int kind, const VARIANT& v, BYTE* p) {
    if (v.vt & VT_ARRAY) return false;
    const int width = KindWidth(kind);
    if (kind <= 15 || kind == 17) {
        if (v.vt != VT_UI4 && v.vt != VT_I4) return false;
        PutBigEndian(v.ulVal, width, p);
        return true;
    }
    if (kind == 16) {
        if (v.vt != VT_R4) return false;
        DWORD x;
        std::memcpy(&x, &v.fltVal, 4);
        PutBigEndian(x, 4, p);
        return true;
    }
    if (kind == 18 || kind == 19) return true;
    if (kind == 20) {
        if (v.vt != VT_BSTR) return false;
        hv::Bstr copy(static_cast<const OLECHAR*>(v.bstrVal));
        const std::string text = copy.ToString();
        PackText32(text.data(), text.size(), p);
        return true;
    }
    return false;
}

// Reads a value of a kind from p into the empty out; false when refused.
bool UnpackValue(int kind, const BYTE* p, hv::Variant& out) {
    if (out.Type() != VT_EMPTY) return false;
    const int width = KindWidth(kind);
    VARIANT* v = out.Get();
    if (kind <= 15 || kind == 17) {
        const DWORD x = GetBigEndian(p, width);
        if (kind >= 12 && kind <= 15) {
            const int shift = 32 - 8 * width;
            v->vt = VT_I4;
            v->lVal = shift ? static_cast<LONG>(x << shift) >> shift : static_cast<LONG>(x);
        } else {
            v->vt = VT_UI4;
            v->ulVal = x;
        }
        return true;
    }
    if (kind == 16) {
        const DWORD x = GetBigEndian(p, 4);
        v->vt = VT_R4;
        std::memcpy(&v->fltVal, &x, 4);
        return true;
    }
    if (kind == 18 || kind == 19) return true;
    if (kind == 20) {
        char text[33] = {};
        UnpackText32(p, text);
        out = hv::Variant(std::string_view(text, 32));
        return true;
    }
    return false;
}

const IndexEntry& FindEntry(int page, int index) {
    const PageEntry* pe = nullptr;
    for (const PageEntry& e : kPages) {
        if (e.page == page) {
            pe = &e;
            break;
        }
    }
    if (!pe || pe->count == 0) Fail(kErrUnknownPage);
    for (size_t i = 0; i < pe->count; ++i) {
        if (pe->indexes[i].index == index) return pe->indexes[i];
    }
    Fail(kErrUnknownPage);
}

DWORD StoredOr(const CHartCmdBlock& block, DWORD id, DWORD otherwise) {
    auto it = block.m_stored.find(id);
    return it == block.m_stored.end() ? otherwise : it->second;
}

}  // namespace

const PageEntry* PageTable(size_t* count) {
    if (count) *count = std::size(kPages);
    return kPages;
}

int KindWidth(int kind) {
    return kind >= 0 && kind <= 20 ? kWidths[kind] : 0;
}

void PackText32(const char* text, size_t length, BYTE* out) {
    char chars[32];
    for (size_t i = 0; i < 32; ++i) chars[i] = i < length ? text[i] : ' ';
    for (int g = 0; g < 8; ++g) {
        DWORD bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = (bits << 6) | (static_cast<BYTE>(chars[4 * g + k]) & 0x3F);
        out[3 * g] = static_cast<BYTE>(bits >> 16);
        out[3 * g + 1] = static_cast<BYTE>(bits >> 8);
        out[3 * g + 2] = static_cast<BYTE>(bits);
    }
}

void UnpackText32(const BYTE* in, char* out) {
    for (int g = 0; g < 8; ++g) {
        const DWORD bits = (DWORD(in[3 * g]) << 16) | (DWORD(in[3 * g + 1]) << 8) | in[3 * g + 2];
        for (int k = 0; k < 4; ++k) {
            const BYTE c = (bits >> (18 - 6 * k)) & 0x3F;
            out[4 * g + k] = static_cast<char>((c & 0x20) ? c : c + 64);
        }
    }
}

void CHartCmdCodec::Reset() {
    m_dwError = 0;
    m_nRequestTotal = 0;
    m_nResponseTotal = 0;
}

int CHartCmdCodec::Run(int mode, BYTE* buffer, int bufferLength, VARIANT* values, VARIANT* names,
                       VARIANT* descriptions) {
    m_dwError = 0;
    try {
        if (mode < 0 || mode > 3 || !buffer) Fail(kErrInputMissing);
        const bool request = IsRequestMode(mode);
        CHartCmdCursor cursor;
        cursor.m_pBuffer = buffer;
        cursor.m_nLimit =
            std::max(0, std::min(bufferLength, 1 + (request ? kMaxRequestData : kMaxResponseData)));
        cursor.m_pValues = values;
        cursor.m_pNames = names;
        cursor.m_pDescriptions = descriptions;
        if (request && values) {
            const VARIANT* v = values;
            if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
            if (v->vt & VT_ARRAY) {
                SAFEARRAY* sa = InputArray(values);
                LONG lb = 0, ub = -1;
                if (!sa || SafeArrayGetDim(sa) != 1 || FAILED(SafeArrayGetLBound(sa, 1, &lb)) ||
                    FAILED(SafeArrayGetUBound(sa, 1, &ub)))
                    Fail(kErrInputMissing);
                cursor.m_nInputLowerBound = lb;
                cursor.m_nInputCount = ub - lb + 1;
            }
        }

        m_nRequestTotal = 0;
        m_nResponseTotal = 0;
        CHartCmdBlock header(0, 0, mode);
        WalkBlock(header, cursor);
        const DWORD count = StoredOr(header, 259, 0);
        const DWORD page = StoredOr(header, 260, 0);
        // A block's header and its body both count towards the frame's totals.
        auto walkCounted = [&](CHartCmdBlock& block) {
            WalkBlock(block, cursor);
            AddTotal(m_nRequestTotal, block.m_nRequestTotal);
            AddTotal(m_nResponseTotal, block.m_nResponseTotal);
        };

        for (DWORD i = 0; i < count; ++i) {
            CHartCmdBlock block(0, 1, mode);
            walkCounted(block);
            const DWORD index = StoredOr(block, 261, 0);
            const DWORD length = StoredOr(block, 263, 0);
            // Page 0 holds the headers; a device block never walks it.
            if (page == 0 || page > 0xFFFF || index > 0xFFFF) Fail(kErrUnknownPage);
            block.m_nPage = static_cast<int>(page);
            block.m_nIndex = static_cast<int>(index);
            block.m_nRequestTotal = 0;
            block.m_nResponseTotal = 0;
            walkCounted(block);
            if (request) {
                FillIn(block, 262, static_cast<DWORD>(block.m_nRequestTotal), cursor);
                FillIn(block, 263, static_cast<DWORD>(block.m_nResponseTotal), cursor);
            } else if (length != static_cast<DWORD>(block.m_nResponseTotal)) {
                Fail(kErrBlockLength);
            }
        }

        if (m_nRequestTotal + 2 > kMaxRequestData || m_nResponseTotal + 4 > kMaxResponseData)
            Fail(kErrFrameTooLong);
        if (request) FillIn(header, 256, static_cast<DWORD>(cursor.m_nPosition - 1), cursor);
        return 1;
    } catch (const CHartCmdException& e) {
        m_dwError = e.m_dwCode;
        return 0;
    }
}

void CHartCmdCodec::GetLengths(int* requestLength, int* responseLength,
                               int* responseByteCount) const {
    if (requestLength) *requestLength = m_nRequestTotal + 11;
    if (responseLength) *responseLength = m_nResponseTotal + 13;
    if (responseByteCount) *responseByteCount = m_nResponseTotal + 4;
}

void CHartCmdCodec::WalkBlock(CHartCmdBlock& block, CHartCmdCursor& cursor) {
    const IndexEntry& entry = FindEntry(block.m_nPage, block.m_nIndex);
    for (size_t i = 0; i < entry.count; ++i) {
        const VarDesc& var = entry.vars[i];
        const DWORD n = StoredOr(block, var.id, 1);
        hv::Variant work;
        if (PresentIn(var, block.m_nMode)) {
            for (DWORD k = 0; k < n; ++k) {
                work.Clear();
                if (IsRequestMode(block.m_nMode)) {
                    PackOne(var, block, cursor, *work.Get());
                } else {
                    UnpackOne(var, block, cursor, *work.Get());
                }
            }
        }
        // Accounting.
        const long long len = KindWidth(var.kind);
        const int mode = block.m_nMode;
        if (IsRequestMode(mode)) {
            if (PresentIn(var, mode + 1)) AddTotal(block.m_nResponseTotal, len * n);
            if (PresentIn(var, mode)) AddTotal(block.m_nRequestTotal, len * n);
        } else if (PresentIn(var, mode)) {
            AddTotal(block.m_nResponseTotal, len * n);
        }
        if (MarkedIn(var, mode)) block.m_marks[var.id] = block.m_nLastPosition;
        if (work.Type() == VT_UI4 || work.Type() == VT_I4) {
            const int target = var.store[mode];
            if (target == -1) {
                block.m_indexList.push_back(work->ulVal);
            } else if (target > 0) {
                block.m_stored[static_cast<DWORD>(target)] = work->ulVal;
            }
        }
    }
}

void CHartCmdCodec::PackOne(const VarDesc& var, CHartCmdBlock& block, CHartCmdCursor& cursor,
                            VARIANT& packed) {
    hv::Variant value;
    if (MarkedIn(var, block.m_nMode)) {
        value.Get()->vt = VT_UI4;
        value.Get()->ulVal = 0;
    } else {
        if (cursor.m_nNextInput >= cursor.m_nInputCount) Fail(kErrInputMissing);
        if (!GetInput(InputArray(cursor.m_pValues), cursor.m_nNextInput, value))
            Fail(kErrInputMissing);
        ++cursor.m_nNextInput;
    }
    const int width = KindWidth(var.kind);
    if (cursor.m_nPosition + width > cursor.m_nLimit) Fail(kErrFrameTooLong);
    if (!PackValue(var.kind, *value.Get(), cursor.m_pBuffer + cursor.m_nPosition))
        Fail(kErrConversion);
    block.m_nLastPosition = cursor.m_nPosition;
    cursor.m_nPosition += width;
    value.Detach(&packed);  // the accounting stores what was packed
}

void CHartCmdCodec::UnpackOne(const VarDesc& var, CHartCmdBlock& block, CHartCmdCursor& cursor,
                              VARIANT& value) {
    const int width = KindWidth(var.kind);
    if (cursor.m_nPosition + width > cursor.m_nLimit) Fail(kErrFrameTooLong);
    hv::Variant v;
    if (!UnpackValue(var.kind, cursor.m_pBuffer + cursor.m_nPosition, v)) Fail(kErrConversion);
    cursor.m_nPosition += width;

    if (var.name && var.name[0]) {
        char name[64];
        if (var.id >= 256) {
            std::snprintf(name, sizeof name, "HART_CMD_RSP[%d]", static_cast<int>(var.id - 256));
        } else {
            std::snprintf(name, sizeof name, "HART_CMD_PAGE%d_INDEX%d_VAR%d", block.m_nPage,
                          block.m_nIndex, static_cast<int>(var.id));
        }
        std::string full = name;
        char part[16];
        for (DWORD x : block.m_indexList) {
            std::snprintf(part, sizeof part, "[%d]", static_cast<int>(x));
            full += part;
        }
        auto it = block.m_stored.find(var.id);
        if (it != block.m_stored.end() && block.m_nRepetition < it->second) {
            std::snprintf(part, sizeof part, "[%d]", static_cast<int>(block.m_nRepetition));
            full += part;
            ++block.m_nRepetition;
        }
        Append(cursor.m_pValues, *v.Get());
        AppendText(cursor.m_pNames, full);
        AppendText(cursor.m_pDescriptions, var.name);
    }
    v.Detach(&value);
}

void CHartCmdCodec::FillIn(CHartCmdBlock& block, DWORD id, DWORD number, CHartCmdCursor& cursor) {
    if (!IsRequestMode(block.m_nMode)) return;
    auto it = block.m_marks.find(id);
    if (it == block.m_marks.end()) Fail(kErrInputMissing);
    if (it->second < 0 || it->second >= cursor.m_nLimit) Fail(kErrFrameTooLong);
    cursor.m_pBuffer[it->second] = static_cast<BYTE>(number);
}

}  // namespace HartCmd196Cmd197
