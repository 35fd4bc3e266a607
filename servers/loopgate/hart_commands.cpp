/*
 * Builds HART request frames and decodes the answers to them, with VARIANTs carrying arguments in
 * and results out. BuildDeviceCommand picks a builder by command number; commands without one of
 * their own go to BuildTableCommand, which tries kTableRows first and then the Universal and
 * Expanded switches. A builder leaves the function code, address and expected lengths in the
 * CHartQuery, and the decoders read them back, so a query has to be built before its answer is
 * decoded. DecodeDeviceCommand matches the function code in kDecodeRows, and the fills there read
 * fields through CHartResultReader. That reader remembers a read beyond the bytes that arrived,
 * which lets DecodeFields withdraw the results of a truncated answer.
 */
#include "servers/loopgate/hart_commands.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/win/time.h"
#include "servers/common/reg_types_map.h"
#include "servers/framework/items.h"
#include "servers/loopgate/cmd196.h"

namespace hart_command {

// Accepts the integer types of up to 32 bits listed below, directly or behind one VARIANT
// reference. Floats, booleans, texts, 64-bit integers and references to plain integers return
// false and leave *out untouched. A null out turns the call into a mere type test.
bool NumberOf(const VARIANT& v, DWORD* out) {
    const VARIANT* p = &v;
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
    DWORD x = 0;
    switch (p->vt) {
        case VT_UI4:
        case VT_I4:
        case VT_INT:
        case VT_UINT:
            x = p->ulVal;
            break;
        case VT_I2:
            // Signed narrow values are widened with their sign, so an iVal of -1 becomes
            // 0xFFFFFFFF and not 0x0000FFFF. Callers that cast back to LONG, as command 6 does
            // with its mode, therefore see -1 again.
            x = static_cast<DWORD>(static_cast<LONG>(p->iVal));
            break;
        case VT_UI2:
            x = p->uiVal;
            break;
        case VT_UI1:
            x = p->bVal;
            break;
        case VT_I1:
            x = static_cast<DWORD>(static_cast<LONG>(p->cVal));
            break;
        default:
            return false;
    }
    if (out) *out = x;
    return true;
}

// Fetches one element as a VARIANT and converts it by NumberOf's rules, so an array of variants
// may mix integer types. A failed fetch or a non-integer element gives false.
bool ElementOf(const VARIANT& v, LONG i, DWORD* out) {
    hv::Variant e;
    if (FAILED(hv::SafeArray::VariantAt(hv::SafeArray::Of(v), i, &e))) return false;
    return NumberOf(*e.Get(), out);
}

// Unlike NumberOf's integers, numbers are not turned into text here: the value must be a BSTR,
// directly or behind one VARIANT reference.
bool TextOf(const VARIANT& v, std::string* out) {
    const VARIANT* p = &v;
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
    if (p->vt != VT_BSTR) return false;
    if (out) *out = hv::Variant(*p).ToString();
    return true;
}

namespace {
template <class Range>
void SetArray(VARIANT& out, VARTYPE vt, const Range& values) {
    // Clearing first means that a failed array creation leaves out as VT_EMPTY and never as the
    // previous result. It also means that values must not refer to anything out owns, which
    // matters for SetVariantArray, whose elements are pointers.
    VariantClear(&out);
    hv::SafeArray a = hv::SafeArray::Vector(vt, values);
    if (!a) return;
    out.vt = VT_ARRAY | vt;
    // Detach hands the array over to out, which frees it on its next VariantClear; without it the
    // wrapper and the VARIANT would both own the same array.
    out.parray = a.Detach();
}
}  // namespace

void SetUI4Array(VARIANT& out, const std::vector<DWORD>& values) {
    SetArray(out, VT_UI4, values);
}

void SetR4Array(VARIANT& out, const std::vector<float>& values) {
    SetArray(out, VT_R4, values);
}

void SetBstrArray(VARIANT& out, const std::vector<std::string>& values) {
    // The texts have to exist as BSTRs before the array is made, and this vector keeps them alive
    // until SetArray has returned.
    std::vector<hv::Bstr> texts;
    texts.reserve(values.size());
    for (const std::string& s : values) texts.emplace_back(std::string_view(s));
    SetArray(out, VT_BSTR, texts);
}

void SetDateArray(VARIANT& out, const std::vector<DATE>& values) {
    SetArray(out, VT_DATE, values);
}

// The pointers must stay valid until the call returns, and none of them may point at out or into
// it, since out is cleared before they are read.
void SetVariantArray(VARIANT& out, const std::vector<const VARIANT*>& values) {
    SetArray(out, VT_VARIANT, values);
}

void SetUI4(VARIANT& out, DWORD value) {
    VariantClear(&out);
    out.vt = VT_UI4;
    out.ulVal = value;
}

void SetR4(VARIANT& out, float value) {
    VariantClear(&out);
    out.vt = VT_R4;
    out.fltVal = value;
}

void SetBstr(VARIANT& out, const std::string& value) {
    VariantClear(&out);
    hv::Variant v{std::string_view(value)};
    // Ownership of the string moves into out, so v has nothing left to free when it goes out of
    // scope.
    v.Detach(&out);
}

void SetDate(VARIANT& out, DATE value) {
    VariantClear(&out);
    out.vt = VT_DATE;
    out.date = value;
}

// Converts Unix milliseconds in UTC to an OLE date in local time, dropping the fraction of a
// second. 0 stands for "no date" and cannot be mistaken for a real result: the earliest input, 0
// ms, is 1970-01-01 UTC, which is about day 25569 as an OLE date. A field of all one bits gives
// about 1.8e16 seconds, far above the limit, and so returns 0.
DATE DateFromUnixMs(ULONGLONG ms) {
    // 9999-12-31 23:59:59, the last second an OLE date holds; anything later is no date (and
    // would overflow the file time).
    constexpr ULONGLONG kLastSecond = 253402300799ULL;
    if (ms / 1000 > kLastSecond) return 0;
    // A file time counts 100 ns steps, hence 10000000 per second on top of the offset between the
    // two epochs.
    const ULONGLONG ft = hv::kFileTimeUnixEpoch + (ms / 1000) * 10000000ULL;
    FILETIME utc = hv::U64ToFileTime(ft), local{};
    SYSTEMTIME st{};
    DOUBLE d = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
        !SystemTimeToVariantTime(&st, &d))
        return 0;
    return d;
}

}  // namespace hart_command

using namespace hart_command;

// Reads result fields relative to C and notes when a field lies beyond what the response's
// byte count carries, so that no result is made of bytes that did not arrive.
class CHartResultReader {
public:
    // Offsets count from the command byte of the answer: C + 1 is the byte count, C + 2 and C + 3
    // are the two status bytes, and the data starts at C + 4, or at C + 6 when an expanded command
    // number comes first. The reader keeps a reference to the query, so it must not outlive it.
    explicit CHartResultReader(const CHartQuery& q) : m_q(q) {}
    // Once set, this stays set for the reader's lifetime. A fill can therefore read its fields
    // without checking them one by one and leave the verdict to a single test at the end.
    bool Short() const { return m_short; }
    // Asks without marking the reader short, for fields that an answer may legitimately leave out.
    bool Has(int off, int width) const { return m_q.Carries(off, width); }
    // A date of three bytes at off; false when not carried or no date.
    bool Date(int off, DATE* out) const {
        // The presence test comes first, so ReadDate is never handed bytes that did not arrive. A
        // missing date does not set Short; the caller has to look at the returned value.
        return Has(off, 3) && CHartFrame::ReadDate(At(off), false, out);
    }

    // Like the other numeric readers, this returns 0 for a field that was not carried. That 0
    // looks like a real value, and only Short tells the two apart.
    DWORD B(int off) { return Ok(off, 1) ? At(off)[0] : 0; }
    DWORD R16(int off) { return Ok(off, 2) ? CHartFrame::Read16(At(off), FALSE) : 0; }
    DWORD R24(int off) {
        return Ok(off, 3) ? (DWORD(At(off)[0]) << 16) | (DWORD(At(off)[1]) << 8) | At(off)[2] : 0;
    }
    DWORD R32(int off) { return Ok(off, 4) ? CHartFrame::Read32(At(off), FALSE) : 0; }
    // The LE readers take the low byte first: bytes 34 12 give 0x1234, where R24 puts its first
    // byte on top.
    DWORD LE16(int off) { return Ok(off, 2) ? DWORD(At(off)[0]) | (DWORD(At(off)[1]) << 8) : 0; }
    DWORD LE24(int off) {
        return Ok(off, 3) ? DWORD(At(off)[0]) | (DWORD(At(off)[1]) << 8) | (DWORD(At(off)[2]) << 16)
                          : 0;
    }
    DWORD LE32(int off) { return Ok(off, 4) ? LE24(off) | (DWORD(At(off)[3]) << 24) : 0; }
    float F(int off) {
        const DWORD bits = R32(off);
        float f;
        // The four bytes are read as an integer and then copied bit for bit, because a cast would
        // convert the number and a pointer cast would break the aliasing rules. A missing field
        // reads as 0.0 and marks the reader short.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Text of a register data type (packed or plain), without byte swapping.
    std::string Text(int off, LONG dataType) {
        // The width is the size on the wire, not the number of characters: packed text stores four
        // characters in three bytes, so 24 bytes hold 32 characters.
        const LONG width = VarTypeSize(VT_BSTR, dataType);
        if (!Ok(off, width)) return {};
        hv::Variant v;
        if (FAILED(CProtocolQuery::DecodeText(At(off), *v.Get(), dataType, FALSE))) {
            // Text that arrived but cannot be decoded is treated like a missing field, so
            // DecodeFields reports such an answer as too short and drops its results.
            m_short = true;
            return {};
        }
        return v.ToString();
    }

private:
    bool Ok(int off, int width) {
        if (m_q.Carries(off, width)) return true;
        // This is where the numeric and text readers record a shortage, which is why a field must
        // go through Ok before At is used: At itself checks nothing here.
        m_short = true;
        return false;
    }
    const BYTE* At(int off) const { return m_q.ResponseAt(off); }

    const CHartQuery& m_q;
    bool m_short = false;
};

namespace {

// Combines a model's key with a command number, so that a device-specific command has its own
// value in the build and decode tables and cannot be taken for a general command of the same
// number. It is constexpr because the results also serve as case labels.
constexpr LONG Corra(LONG cmd) {
    return HartModelCommand(kHartCorraCommandKey, cmd);
}
constexpr LONG Ambor(LONG cmd) {
    return HartModelCommand(kHartAmborCommandKey, cmd);
}

}  // namespace

// ---- builders ----

BOOL CHartQuery::PrepareTableCommand(LONG functionCode, LONG requestLength, LONG responseLength,
                                     LONG byteCount, DWORD deviceId, LONG manufacturerId,
                                     LONG deviceType, LONG preambles) {
    // The device id is passed as the address too, since table commands are sent to a device known
    // by its id and not by its polling address.
    InitFrame(functionCode, deviceId, manufacturerId, deviceType, preambles, deviceId, 0);
    m_dwRequestLength = static_cast<DWORD>(requestLength);
    m_dwExpectedLength = static_cast<DWORD>(responseLength);
    m_nExpectedByteCount = byteCount;
    // A long frame has nine bytes besides its data: delimiter, five address bytes, command, byte
    // count and checksum. A request of 13 bytes thus announces 4 data bytes. InitFrame has to come
    // before this line, as it sets up the frame this byte belongs to.
    Frame()[7] = static_cast<BYTE>(requestLength - 9);
    SetQueryChanged();
    return TRUE;
}

// Identifies a device by polling address alone, so its id and type are cleared and the address is
// marked unknown.
BOOL CHartQuery::BuildShortCmd0(DWORD pollingAddress, LONG preambles) {
    Reset();
    m_nFunctionCode = 0;
    m_dwAddress = pollingAddress;
    m_wDeviceType = 0;
    m_dwDeviceId = 0;
    m_bAddressKnown = FALSE;
    SetPreambleCount(preambles);
    // The master bit is an argument and is therefore read from the old frame before WriteShortCmd0
    // overwrites it.
    WriteShortCmd0(Frame(), static_cast<BYTE>(pollingAddress), (Frame()[1] & 0x80) != 0);
    m_dwRequestLength = kHartShortCmd0Length;
    const WORD rev = m_wHartRevision;
    // Newer revisions answer with more identity bytes. A short frame adds five bytes to the byte
    // count: 24 + 5 = 29, 19 + 5 = 24 and 14 + 5 = 19.
    m_dwExpectedLength = rev >= 7 ? 29 : rev == 6 ? 24 : 19;
    m_nExpectedByteCount = rev >= 7 ? 24 : rev == 6 ? 19 : 14;
    SetPollInterval(10000);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCmd0(DWORD address, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                           LONG preambles) {
    // Values below 64 are polling addresses and go out in the short frame; anything larger is
    // taken as a device id and needs the long frame. DecodeCmd0 applies the same limit to decide
    // which frame form to expect.
    if (address < 64) return BuildShortCmd0(address, preambles);
    const WORD rev = m_wHartRevision;
    // The same byte counts as in the short form, but the long frame adds nine bytes and not five,
    // so revision 7 expects 33.
    const LONG bc = rev >= 7 ? 24 : rev == 6 ? 19 : 14;
    return PrepareTableCommand(0, 9, bc + 9, bc, deviceId, manufacturerId, deviceType, preambles);
}

BOOL CHartQuery::BuildCmd11(const char* tag, LONG preambles) {
    Reset();
    m_nFunctionCode = 11;
    // The stored address lies below 64 although the request is a long frame. DecodeCmd0 excludes
    // command 11 from its short-frame rule for this reason.
    m_dwAddress = 1;
    m_wDeviceType = 0;
    m_dwDeviceId = 0;
    m_bAddressKnown = FALSE;
    SetPreambleCount(preambles);
    BYTE* f = Frame();
    // The master bit shares its byte with the address, so it is saved before the frame is cleared
    // and put back afterwards. The remaining address bits stay zero, which is the broadcast
    // address: the tag selects the device that answers.
    const BYTE primary = f[1] & kHartPrimaryMasterBit;
    std::memset(f, 0, 16);
    f[0] = kHartLongMasterDelimiter;
    f[1] = primary;
    f[6] = 11;
    f[7] = 6;
    hv::Variant text{std::string_view(tag ? tag : "")};
    // A null tag is packed as an empty text. If the text does not fill exactly six bytes the build
    // fails, but the query has been reset by then, so the caller must not send it or expect its
    // earlier content.
    if (EncodePackedText(f + 8, 6, *text.Get(), FALSE) != 6) return FALSE;
    m_dwRequestLength = 15;
    m_dwExpectedLength = m_wHartRevision >= 7 ? 33 : 19;
    m_nExpectedByteCount = m_wHartRevision >= 7 ? 24 : 14;
    SetPollInterval(10000);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCmd6(DWORD deviceId, DWORD newAddress, LONG manufacturerId, LONG deviceType,
                           LONG preambles, LONG loopCurrentMode) {
    Reset();
    // The new address is stored as the query's own, because DecodeCmd6 compares it with the
    // address the device reports back.
    StoreIdentity(6, deviceId, manufacturerId, deviceType, preambles, newAddress, 0);
    m_bAddressKnown = deviceId != 0 && manufacturerId != 0 && deviceType > 0;
    WriteHeaderBytes();
    BYTE* f = Frame();
    f[8] = static_cast<BYTE>(newAddress);
    const bool rev6 = m_wHartRevision >= 6;
    // The loop current mode goes out only from revision 6 on and only as 0 or 1. Any other value,
    // such as -1, leaves it out, and the request shrinks from two data bytes (11 in total) to one
    // (10).
    const bool withMode = rev6 && loopCurrentMode >= 0 && loopCurrentMode < 2;
    f[7] = withMode ? 2 : 1;
    if (withMode) f[9] = static_cast<BYTE>(loopCurrentMode);
    m_dwRequestLength = withMode ? 11 : 10;
    // The expected answer depends on the revision and not on whether a mode was sent: two status
    // bytes plus address and mode make 4, and 4 + 9 = 13.
    m_dwExpectedLength = rev6 ? 13 : 12;
    m_nExpectedByteCount = rev6 ? 4 : 3;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCmd16(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                            LONG deviceType, LONG preambles) {
    if (m_wHartRevision < 5) return FALSE;
    PrepareTableCommand(16, 9, 14, 5, deviceId, manufacturerId, deviceType, preambles);
    // Without an item, as when called from BuildDeviceCommand, the answer is delivered through the
    // request record that the decoder passes to DecodeCmd16.
    if (item) AddItem(handle, 0, item);
    return TRUE;
}

BOOL CHartQuery::BuildCmd42(DWORD deviceId, DWORD address, LONG manufacturerId, LONG deviceType,
                            LONG preambles) {
    Reset();
    StoreIdentity(42, deviceId, manufacturerId, deviceType, preambles, address, 0);
    // A device id alone is enough here, whereas BuildCmd6 also asks for a manufacturer and a
    // device type.
    m_bAddressKnown = deviceId != 0;
    WriteHeaderBytes();
    m_dwRequestLength = 9;
    m_dwExpectedLength = 11;
    m_nExpectedByteCount = 2;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCmd130(DWORD address, DWORD deviceId, LONG value, LONG manufacturerId,
                             LONG deviceType, LONG preambles, LONG number) {
    Reset();
    StoreIdentity(130, deviceId, manufacturerId, deviceType, preambles, address, 0);
    m_bAddressKnown = deviceId != 0;
    WriteHeaderBytes();
    BYTE* f = Frame();
    // Five data bytes follow: the low byte of value, number as two bytes, and two fixed bytes.
    // With the nine frame bytes this makes the 14 set below.
    f[7] = 5;
    f[8] = static_cast<BYTE>(value);
    CHartFrame::Write16(f + 9, static_cast<DWORD>(number));
    f[11] = 0x0E;
    f[12] = 0x10;
    m_dwRequestLength = 14;
    m_dwExpectedLength = 15;
    m_nExpectedByteCount = 5;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildBurstControl(LONG controlCode, LONG manufacturerId, LONG deviceType,
                                   DWORD deviceId, LONG preambles) {
    // The caller passes no address, so the one the query already holds is used. Both values must
    // be read before Reset and are handed back through StoreIdentity.
    const DWORD address = m_dwAddress;
    const WORD typeIndex = m_wDeviceType;
    Reset();
    StoreIdentity(109, deviceId, manufacturerId, deviceType, preambles, address, typeIndex);
    m_bAddressKnown = deviceId != 0;
    WriteHeaderBytes();
    // This form carries a single data byte, while the 109 in CHartTableBuilder::Universal carries
    // two; the two builders also expect different answer lengths below revision 7, where only this
    // one works.
    Frame()[7] = 1;
    Frame()[8] = static_cast<BYTE>(controlCode);
    m_dwRequestLength = 10;
    m_dwExpectedLength = m_wHartRevision >= 7 ? 13 : 12;
    m_nExpectedByteCount = m_wHartRevision >= 7 ? 4 : 3;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCodecCommand(LONG fc, int mode, const DeviceRequest* request, DWORD deviceId,
                                   LONG manufacturerId, LONG deviceType, LONG preambles) {
    // The codec commands exist for device type 110 at revision 7 or later. The test comes before
    // InitFrame, so a refused request leaves the query as it was.
    if (!request || m_wHartRevision < 7 || deviceType != 110) return FALSE;
    InitFrame(fc, deviceId, manufacturerId, deviceType, preambles, deviceId, 0);
    HartCmd196Cmd197::CHartCmdCodec codec;
    codec.Reset();
    // Frame byte 7 on; the request buffer holds 512 bytes from 20 frame bytes back.
    const int room = static_cast<int>(CProtocolQuery::kBufferSize) - kHartPreambleArea - 8;
    // The codec writes the byte count and the data, so the frame header must already be in place.
    // The casts are needed because Run uses the same parameters for results when it unpacks, as in
    // DecodeCmd196.
    if (!codec.Run(mode, Frame() + 7, room, const_cast<VARIANT*>(request->vArgument.Get()),
                   const_cast<VARIANT*>(request->vArgument2.Get()),
                   const_cast<VARIANT*>(request->vArgument3.Get())))
        return FALSE;
    int req = 0, resp = 0, bc = 0;
    // The lengths come from the codec because the size of these requests depends on their
    // arguments; they cannot be listed in a table.
    codec.GetLengths(&req, &resp, &bc);
    m_dwRequestLength = static_cast<DWORD>(req);
    m_dwExpectedLength = static_cast<DWORD>(resp);
    m_nExpectedByteCount = bc;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::BuildCmd196(const DeviceRequest* request, DWORD deviceId, LONG manufacturerId,
                             LONG deviceType, LONG preambles) {
    return BuildCodecCommand(196, HartCmd196Cmd197::kPack196Request, request, deviceId,
                             manufacturerId, deviceType, preambles);
}

BOOL CHartQuery::BuildCmd197(const DeviceRequest* request, DWORD deviceId, LONG manufacturerId,
                             LONG deviceType, LONG preambles) {
    return BuildCodecCommand(197, HartCmd196Cmd197::kPack197Request, request, deviceId,
                             manufacturerId, deviceType, preambles);
}

namespace {

// The frame of a table command: the least HART revision, the device type it is for (-1: any),
// the lengths of the request and of the answer, and the answer's byte count.
struct TableFrame {
    // A row that does not name a revision is meant for revision 7 or later, so a command for older
    // devices has to state its minRev.
    WORD minRev = 7;
    LONG deviceType = -1;
    LONG request = 0;
    LONG response = 0;
    LONG byteCount = 0;
};

// What a plain table command carries in its data: nothing, one byte, count bytes, or a text
// of dataType that packs to count bytes.
enum class TableArgument { kNone, kByte, kBytes, kText };

struct TableRow {
    LONG command;
    TableArgument argument;
    TableFrame frame;
    // For kBytes this is the number of array elements and must not exceed the nine that
    // CHartTableBuilder::e_ holds. For kText it is the packed size that WriteValue has to return.
    int count = 0;
    LONG dataType = 0;
};

constexpr LONG kAmborType = 78, kCorraType = 79;
using enum TableArgument;

// A row's request is nine frame bytes plus its data: command 107 sends 9 bytes and lists 18. An
// expanded command such as 774 lists 11 even without an argument, because its two-byte number
// travels in the data. A command with a row here never reaches Universal or Expanded, so it must
// not be given a case there as well.
constexpr TableRow kTableRows[] = {
    {7, kNone, {.minRev = 7, .request = 9, .response = 13, .byteCount = 4}},
    {12, kNone, {.minRev = 5, .request = 9, .response = 35, .byteCount = 26}},
    {13, kNone, {.minRev = 5, .request = 9, .response = 32, .byteCount = 24}},
    {17,
     kText,
     {.minRev = 5, .request = 33, .response = 35, .byteCount = 26},
     24,
     kRegTypePCKSTR24},
    {20, kNone, {.minRev = 6, .request = 9, .response = 43, .byteCount = 34}},
    {22, kText, {.minRev = 6, .request = 41, .response = 45, .byteCount = 36}, 32, kRegTypeSTR32},
    {50, kNone, {.request = 9, .response = 15, .byteCount = 6}},
    {51, kBytes, {.minRev = 5, .request = 13, .response = 15, .byteCount = 6}, 4},
    {53, kBytes, {.minRev = 5, .request = 11, .response = 13, .byteCount = 4}, 2},
    {54, kByte, {.request = 10, .response = 38, .byteCount = 29}},
    {71, kByte, {.minRev = 6, .request = 10, .response = 12, .byteCount = 3}},
    {74, kNone, {.request = 9, .response = 19, .byteCount = 10}},
    {76, kNone, {.minRev = 6, .request = 9, .response = 12, .byteCount = 3}},
    {101, kByte, {.request = 10, .response = 14, .byteCount = 5}},
    {105, kByte, {.request = 10, .response = 40, .byteCount = 31}},
    {107, kBytes, {.request = 18, .response = 20, .byteCount = 11}, 9},
    {774, kNone, {.request = 11, .response = 15, .byteCount = 6}},
    {778, kNone, {.request = 11, .response = 15, .byteCount = 6}},
    {Corra(164), kByte, {.deviceType = kCorraType, .request = 10, .response = 12, .byteCount = 3}},
    {Corra(165), kByte, {.deviceType = kCorraType, .request = 10, .response = 13, .byteCount = 4}},
    {Corra(166),
     kBytes,
     {.deviceType = kCorraType, .request = 11, .response = 13, .byteCount = 4},
     2},
    {Corra(181), kByte, {.deviceType = kCorraType, .request = 10, .response = 12, .byteCount = 3}},
    {Corra(184), kNone, {.deviceType = kCorraType, .request = 9, .response = 15, .byteCount = 6}},
    {Corra(185),
     kBytes,
     {.deviceType = kCorraType, .request = 13, .response = 15, .byteCount = 6},
     4},
    {Ambor(201), kNone, {.deviceType = kAmborType, .request = 9, .response = 12, .byteCount = 3}},
    {Ambor(213), kByte, {.deviceType = kAmborType, .request = 10, .response = 50, .byteCount = 41}},
};

}  // namespace

// One table command being built into a query's frame: the steps its rows and its own code share.
class CHartTableBuilder {
public:
    // The frame pointer is fetched once and used for writing after Prepare, so the builder relies
    // on the frame staying at the same place while it is initialised. Without a request arg_ is
    // null, and the commands that need an argument then fail.
    CHartTableBuilder(CHartQuery& q, LONG fc, const DeviceRequest* request, DWORD deviceId,
                      LONG mfr, LONG devType, LONG preambles)
        : q_(q),
          fc_(fc),
          request_(request),
          deviceId_(deviceId),
          mfr_(mfr),
          devType_(devType),
          preambles_(preambles),
          arg_(request ? request->vArgument.Get() : nullptr),
          f_(q.Frame()),
          d_((fc & 0xFFFF) >= 256 ? 10 : 8) {}

    // Arguments are converted before Prepare wherever that is possible, so a wrong argument fails
    // without disturbing the query. Data is written after Prepare, since that sets up the frame.
    BOOL Row(const TableRow& row) {
        switch (row.argument) {
            case kNone:
                return Prepare(row.frame);
            case kByte:
                if (!Number() || !Prepare(row.frame)) return FALSE;
                // Only the low byte is sent; a value of 256 goes out as 0.
                f_[d_] = static_cast<BYTE>(x_);
                return TRUE;
            case kBytes:
                if (!Elements(row.count) || !Prepare(row.frame)) return FALSE;
                for (int i = 0; i < row.count; ++i) f_[d_ + i] = static_cast<BYTE>(e_[i]);
                return TRUE;
            case kText: {
                // The text has to be a direct BSTR; a reference is not followed here. The revision
                // is tested at this point, and the text rows name no device type, so Prepare below
                // has nothing left to refuse.
                if (!arg_ || arg_->vt != VT_BSTR || q_.m_wHartRevision < row.frame.minRev)
                    return FALSE;
                Prepare(row.frame);
                hv::Variant copy(*arg_);
                // WriteValue counts from the start of the request buffer and not from the frame,
                // hence the preamble area in front of d_: 20 + 8 = 28. A size other than the row's
                // count fails the build, although the frame has been prepared by then.
                return q_.WriteValue(*copy.Get(), FALSE, kHartPreambleArea + d_, row.dataType) ==
                               row.count
                           ? TRUE
                           : FALSE;
            }
        }
        return FALSE;
    }
    BOOL Universal();
    BOOL Expanded();

private:
    bool Prepare(const TableFrame& t) {
        // A negative device type in the row matches any device. When this returns false nothing
        // has been changed.
        if (q_.m_wHartRevision < t.minRev || (t.deviceType >= 0 && devType_ != t.deviceType))
            return false;
        q_.PrepareTableCommand(fc_, t.request, t.response, t.byteCount, deviceId_, mfr_, devType_,
                               preambles_);
        return true;
    }
    bool Number() { return arg_ && hart_command::NumberOf(*arg_, &x_); }
    // Fills e_ from the front and stops at the first element that is missing or not an integer.
    // Extra elements in the argument are ignored. The count must not exceed the size of e_, as it
    // is not checked here.
    bool Elements(int count) {
        if (!arg_) return false;
        for (int i = 0; i < count; ++i)
            if (!hart_command::ElementOf(*arg_, i, &e_[i])) return false;
        return true;
    }
    // A sub-device's index and id from the first two elements.
    void SubDevice(BYTE* at) const {
        // The index takes two bytes with the top two bits forced to zero, the id three, both with
        // the high byte first. An index of 0x0123 and an id of 0xABCDEF give 01 23 AB CD EF.
        at[0] = static_cast<BYTE>((e_[0] >> 8) & 0x3F);
        at[1] = static_cast<BYTE>(e_[0]);
        at[2] = static_cast<BYTE>(e_[1] >> 16);
        at[3] = static_cast<BYTE>(e_[1] >> 8);
        at[4] = static_cast<BYTE>(e_[1]);
    }
    BOOL TagDescriptorDate();

    CHartQuery& q_;
    const LONG fc_;
    const DeviceRequest* request_;
    const DWORD deviceId_;
    const LONG mfr_, devType_, preambles_;
    const VARIANT* arg_;
    BYTE* f_;
    const int d_;  // frame offset of the data: behind the command number of an expanded one
    // Scratch values that Number and Elements fill; they mean something only after the matching
    // call has returned true.
    DWORD x_ = 0;
    DWORD e_[9] = {};
};

// 18: tag and descriptor from the argument's two texts, the date from the second argument.
BOOL CHartTableBuilder::TagDescriptorDate() {
    // The argument must hold its array directly, because arg_->parray is used below without
    // following a reference.
    if (!arg_ || !(arg_->vt & VT_ARRAY) || !request_ || request_->vArgument2.Type() != VT_DATE ||
        q_.m_wHartRevision < 5)
        return FALSE;
    hv::Variant tag, descriptor;
    for (LONG i = 0; i < 2; ++i) {
        hv::Variant& out = i == 0 ? tag : descriptor;
        // Both texts are fetched and checked before Prepare, so an argument with one text or with
        // a wrong type leaves the query alone.
        if (FAILED(hv::SafeArray::VariantAt(arg_->parray, i, &out)) || out.Type() != VT_BSTR)
            return FALSE;
    }
    Prepare({.minRev = 5, .request = 30, .response = 34, .byteCount = 27});
    hv::Variant date(*request_->vArgument2.Get());
    // The data is laid out as 6 bytes of packed tag at 8, 12 of packed descriptor at 14 and 3 of
    // date at 26: 21 bytes, which with the nine frame bytes make 30. WriteValue counts from the
    // buffer start, while WriteDate gets a pointer into the frame.
    if (q_.WriteValue(*tag.Get(), FALSE, kHartPreambleArea + 8, kRegTypePCKSTR6) != 6 ||
        q_.WriteValue(*descriptor.Get(), FALSE, kHartPreambleArea + 14, kRegTypePCKSTR12) != 12 ||
        q_.WriteDate(f_ + 26, date->date, false) != 3)
        return FALSE;
    return TRUE;
}

BOOL CHartTableBuilder::Universal() {
    switch (fc_) {
        case 18:
            return TagDescriptorDate();
        case 38:
            if (!Number()) return FALSE;
            // A value that fits 16 bits is sent along and comes back in the answer, hence 4
            // counted bytes. Anything larger, such as 0xFFFFFFFF, selects the form without data,
            // whose answer has just the two status bytes.
            if (x_ < 65536) {
                if (!Prepare({.request = 11, .response = 13, .byteCount = 4})) return FALSE;
                CHartFrame::Write16(f_ + 8, x_);
                return TRUE;
            }
            return Prepare({.request = 9, .response = 11, .byteCount = 2});
        case 84:
            if (!Number() || !Prepare({.request = 11, .response = 55, .byteCount = 46}))
                return FALSE;
            CHartFrame::Write16(f_ + 8, x_);
            return TRUE;
        case 102:
            if (!Elements(2) || !Prepare({.request = 12, .response = 14, .byteCount = 5}))
                return FALSE;
            f_[8] = static_cast<BYTE>(e_[0]);
            CHartFrame::Write16(f_ + 9, e_[1]);
            return TRUE;
        case 103:
            if (!Elements(3) || !Prepare({.request = 18, .response = 20, .byteCount = 11}))
                return FALSE;
            f_[8] = static_cast<BYTE>(e_[0]);
            // HART times count in 1/32 ms, so 1000 ms goes out as 32000. The limit of 3600000 is
            // applied before multiplying: the largest product is 115200000, which fits a DWORD.
            // The two elements are limited separately.
            CHartFrame::Write32(f_ + 9, std::min<DWORD>(e_[1], 3600000) * 32, FALSE);
            CHartFrame::Write32(f_ + 13, std::min<DWORD>(e_[2], 3600000) * 32, FALSE);
            return TRUE;
        case 104: {
            // The float comes from the second argument and must be exactly VT_R4; a double or an
            // integer is refused. Prepare stands last in the condition so that it runs only when
            // the arguments are good.
            if (!Elements(4) || !request_ || request_->vArgument2.Type() != VT_R4 ||
                !Prepare({.request = 17, .response = 19, .byteCount = 10}))
                return FALSE;
            for (int i = 0; i < 4; ++i) f_[8 + i] = static_cast<BYTE>(e_[i]);
            DWORD bits;
            // The bits are copied unchanged, since a conversion to DWORD would cut off the
            // fraction.
            std::memcpy(&bits, &request_->vArgument2->fltVal, 4);
            CHartFrame::Write32(f_ + 12, bits, FALSE);
            return TRUE;
        }
        case 108:
            if (!Elements(2) || !Prepare({.request = 12, .response = 14, .byteCount = 5}))
                return FALSE;
            CHartFrame::Write16(f_ + 8, e_[0]);
            f_[10] = static_cast<BYTE>(e_[1]);
            return TRUE;
        case 109:
            // The revision is checked before the busy wait is changed, so a refused request does
            // not leave the longer wait behind. Prepare tests the same revision and no device
            // type, so it cannot fail after this.
            if (!Elements(2) || q_.m_wHartRevision < 7) return FALSE;
            q_.SetBusyWait(90000);
            Prepare({.request = 11, .response = 13, .byteCount = 4});
            f_[8] = static_cast<BYTE>(e_[0]);
            f_[9] = static_cast<BYTE>(e_[1]);
            return TRUE;
        default:
            return Expanded();
    }
}

BOOL CHartTableBuilder::Expanded() {
    switch (fc_) {
        case 768:
            if (!Elements(4) || !Prepare({.request = 27, .response = 29, .byteCount = 20}))
                return FALSE;
            // Expanded commands keep their number in frame bytes 8 and 9, so the four values go to
            // 10, 14, 18 and 22. That is 18 data bytes and a request of 27.
            for (int i = 0; i < 4; ++i) CHartFrame::Write32(f_ + 10 + 4 * i, e_[i], FALSE);
            return TRUE;
        case 0x0302:
            if (!Number() || !Prepare({.request = 15, .response = 22, .byteCount = 13}))
                return FALSE;
            // Sent in 1/32 units like the times of command 103; Cmd770 undoes the factor on the
            // answer's values with a shift by 5.
            CHartFrame::Write32(f_ + 10, x_ * 32, FALSE);
            return TRUE;
        case 773:
            if (!Number() || !Prepare({.request = 13, .response = 15, .byteCount = 6}))
                return FALSE;
            CHartFrame::Write16(f_ + 10, x_);
            return TRUE;
        case Ambor(199): {
            const TableFrame t{
                .deviceType = kAmborType, .request = 19, .response = 21, .byteCount = 12};
            if (!Elements(4) || !Prepare(t)) return FALSE;
            // Device-specific commands have single-byte numbers, so their data starts at frame
            // byte 8. The five sub-device bytes end at 12, which puts the next field at 13.
            SubDevice(f_ + 8);
            f_[13] = static_cast<BYTE>(e_[2]);
            CHartFrame::Write32(f_ + 14, e_[3], FALSE);
            return TRUE;
        }
        case Ambor(200):
        case Ambor(202): {
            // Both requests are the same; the answers differ. The 41 bytes for 202 reach from C +
            // 2 to C + 42, the end of the fixed part that Ambor202 reads, so they describe an
            // answer without entries. Longer answers are accepted because its decode row sets
            // learn.
            const bool two = fc_ == Ambor(200);
            const TableFrame t{.deviceType = kAmborType,
                               .request = 14,
                               .response = two ? 17 : 50,
                               .byteCount = two ? 8 : 41};
            if (!Elements(2) || !Prepare(t)) return FALSE;
            SubDevice(f_ + 8);
            return TRUE;
        }
        case Ambor(203): {
            // The answer carries at least 25 bytes behind its byte count (no entries), so at
            // least 34 come back.
            const TableFrame t{
                .deviceType = kAmborType, .request = 15, .response = 34, .byteCount = 25};
            if (!Elements(2) || !Prepare(t)) return FALSE;
            SubDevice(f_ + 8);
            f_[13] = 0;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CHartQuery::BuildTableCommand(LONG fc, const DeviceRequest* request, DWORD deviceId, LONG mfr,
                                   LONG devType, LONG preambles) {
    CHartTableBuilder build(*this, fc, request, deviceId, mfr, devType, preambles);
    // The first matching row decides, and its failure is final: the switches are not tried for a
    // command that has a row. fc must already contain the model key for Corra and Ambor commands.
    for (const TableRow& row : kTableRows)
        if (row.command == fc) return build.Row(row);
    return build.Universal();
}

BOOL CHartQuery::BuildDeviceCommand(LONG command, const DeviceRequest* request, DWORD address,
                                    LONG manufacturerId, LONG deviceType, LONG preambles) {
    // Request arguments are checked case by case, as commands without an argument may come with a
    // null request.
    const VARIANT* arg = request ? request->vArgument.Get() : nullptr;
    switch (command) {
        case 0:
            // The one address serves as polling address and as device id; BuildCmd0 tells them
            // apart by the limit of 64.
            return BuildCmd0(address, address, manufacturerId, deviceType, preambles);
        case 6: {
            DWORD newAddress = 0, mode = 0;
            // Both elements are required, even when no mode shall be sent. For that case the
            // caller passes a mode outside 0 and 1, for example -1, which BuildCmd6 leaves out.
            if (!arg || !ElementOf(*arg, 0, &newAddress) || !ElementOf(*arg, 1, &mode))
                return FALSE;
            return BuildCmd6(address, newAddress, manufacturerId, deviceType, preambles,
                             static_cast<LONG>(mode));
        }
        case 11: {
            std::string tag;
            if (!arg || !TextOf(*arg, &tag)) return FALSE;
            return BuildCmd11(tag.c_str(), preambles);
        }
        case 16:
            return BuildCmd16(nullptr, 0, address, manufacturerId, deviceType, preambles);
        case 42:
            return BuildCmd42(address, address, manufacturerId, deviceType, preambles);
        case 48:
            return CreateCmd48(nullptr, 0, address, manufacturerId, deviceType, preambles);
        case 196:
            return BuildCmd196(request, address, manufacturerId, deviceType, preambles);
        case 197:
            return BuildCmd197(request, address, manufacturerId, deviceType, preambles);
        case 164:
        case 165:
        case 166:
        case 181:
        case 184:
        case 185:
            // These numbers mean something only for this device type. For another type the build
            // fails here and does not fall through to the general table. The keyed number becomes
            // the function code, which DecodeDeviceCommand later looks up.
            if (deviceType != 79) return FALSE;
            return BuildTableCommand(Corra(command), request, address, manufacturerId, deviceType,
                                     preambles);
        case 199:
        case 200:
        case 201:
        case 202:
        case 203:
        case 213:
            if (deviceType != 78) return FALSE;
            return BuildTableCommand(Ambor(command), request, address, manufacturerId, deviceType,
                                     preambles);
        default:
            return BuildTableCommand(command, request, address, manufacturerId, deviceType,
                                     preambles);
    }
}

// ---- decoders ----

LONG CHartQuery::DecodeWith(DeviceRequest* record, LONG transport, BOOL* retry, BOOL shortFrame,
                            BOOL learn, const std::function<void(DeviceRequest&)>& fill) {
    BOOL dummy = FALSE;
    // *retry works both ways: on entry it says whether another attempt is allowed, on return
    // whether one should be made. A null pointer counts as "not allowed".
    if (!retry) retry = &dummy;
    WORD quality = kHartQualityCommFailure;
    LONG status = CheckResponse(&quality, transport, shortFrame, learn);
    // The fill runs only on a validated answer and only when there is a record, so a fill may rely
    // on both. Plain passes no fill and gets the status handling alone.
    if (status == kHartStatusOk && record && fill) fill(*record);
    if (status != kHartStatusOk) {
        *retry = *retry ? EvaluateStatus() : FALSE;
    } else {
        *retry = FALSE;
        // A good answer clears the count of failed attempts, so a later failure starts counting
        // afresh.
        ResetCount(TRUE);
    }
    if (record) record->nDeviceStatus = status;
    return SetStatus(status);
}

LONG CHartQuery::DecodeFields(DeviceRequest* record, LONG transport, BOOL* retry, BOOL shortFrame,
                              BOOL learn,
                              const std::function<void(DeviceRequest&, CHartResultReader&)>& fill) {
    bool tooShort = false;
    // The reader is created inside the callback because it may look at the response only after
    // DecodeWith has validated it. Its verdict is carried out through tooShort.
    LONG s = DecodeWith(record, transport, retry, shortFrame, learn, [&](DeviceRequest& r) {
        CHartResultReader rd(*this);
        fill(r, rd);
        // A fill stores its results before anyone asks whether its reads succeeded. Values made
        // from missing fields are therefore removed here, together with the good ones beside them.
        if (!rd.Short()) return;
        // A result field the answer does not carry makes no results.
        for (hv::Variant& v : r.vResult) v.Clear();
        tooShort = true;
    });
    if (tooShort) {
        // DecodeWith has by now reported success, so retry and both places holding the status are
        // set again. An answer that is too short is not asked for again.
        if (retry) *retry = FALSE;
        if (record) record->nDeviceStatus = kHartStatusTooShort;
        s = SetStatus(kHartStatusTooShort);
    }
    return s;
}

LONG CHartQuery::DecodeCmd0(DeviceRequest* record, LONG transport, BOOL* retry) {
    // The frame form has to match the one that was built. Command 11 stores address 1 but uses a
    // long frame, so the address alone would mislead here.
    const BOOL shortFrame = m_dwAddress < 64 && m_nFunctionCode != 11;
    const BOOL learn = m_wHartRevision < 7;
    return DecodeFields(
        record, transport, retry, shortFrame, learn, [&](DeviceRequest& r, CHartResultReader& rd) {
            // The unit id is the three-byte device id at C + 13. It goes into the record as well
            // as into the result array, and Cmd11 reuses this decoding for its own answer.
            r.dwUnitId = rd.R24(13);
            r.nManufacturerId = static_cast<LONG>(rd.B(5));
            r.nHartDeviceType = static_cast<LONG>(rd.B(6));
            r.nProgramFunction = r.nProgramRevision = r.nProgramVersion = 0;
            r.nConfigurationCode = 0;
            m_dwDeviceId = r.dwAddressCopy;
            LearnRevision(static_cast<LONG>(rd.B(8)));
            // Byte 11 holds two fields: the upper five bits stay in place and the lower three are
            // split off, so 0x1A yields 0x18 and 2. These ten values are present for any revision.
            std::vector<DWORD> v = {rd.B(5), rd.B(6),  r.dwUnitId,      rd.B(7),      rd.B(8),
                                    rd.B(9), rd.B(10), rd.B(11) & 0xF8, rd.B(11) & 7, rd.B(12)};
            // Has is used and not a plain read, so an answer without the later fields is still
            // accepted. The last of them is at C + 25, which is the end of an answer with 24
            // counted bytes.
            if (m_wHartRevision >= 7 && GetResponseByteCount() == m_nExpectedByteCount &&
                rd.Has(25, 1)) {
                v.insert(v.end(), {rd.B(17), rd.R16(18), rd.B(20), rd.B(25)});
            } else {
                // The array keeps its 14 elements for older devices, with 0xFFFFFFFF marking the
                // four that were not available.
                v.insert(v.end(), 4, 0xFFFFFFFFu);
            }
            SetUI4Array(*r.vResult[0].Get(), v);
        });
}

// Has its own status handling because success depends on the content: the device must confirm the
// address it was given. DecodeWith resets the failure count before a fill could object.
LONG CHartQuery::DecodeCmd6(DeviceRequest* record, LONG transport, BOOL* retry) {
    BOOL dummy = FALSE;
    if (!retry) retry = &dummy;
    WORD quality = kHartQualityCommFailure;
    LONG status = CheckResponse(&quality, transport, FALSE, FALSE);
    if (status == kHartStatusOk) {
        CHartResultReader rd(*this);
        const DWORD polled = rd.B(4);
        // m_dwAddress is the new address stored by BuildCmd6, compared by its low byte as that is
        // what was sent. An answer too short to contain the address also counts as a mismatch, and
        // either case may lead to a retry below.
        if (rd.Short() || polled != (m_dwAddress & 0xFF))
            status = SetStatus(kHartStatusPollAddressMismatch);
    }
    if (status != kHartStatusOk) {
        *retry = *retry ? EvaluateStatus() : FALSE;
    } else {
        *retry = FALSE;
        ResetCount(TRUE);
        if (record && m_wHartRevision >= 6 && record->vArgument.Type() != VT_EMPTY) {
            // The mode byte is optional. A fresh reader is used, and if the byte is missing the
            // result is simply not set, while the command still counts as successful.
            CHartResultReader rd(*this);
            std::vector<DWORD> v = {rd.B(4), rd.B(5)};
            if (!rd.Short()) SetUI4Array(*record->vResult[0].Get(), v);
        }
    }
    if (record) record->nDeviceStatus = status;
    return SetStatus(status);
}

LONG CHartQuery::DecodeCmd196(DeviceRequest* record, LONG transport, BOOL* retry) {
    BOOL dummy = FALSE;
    if (!retry) retry = &dummy;
    WORD quality = kHartQualityCommFailure;
    LONG status = CheckResponse(&quality, transport, FALSE, FALSE);
    const bool is197 = m_nFunctionCode == 197;
    if (status == kHartStatusOk) {
        *retry = FALSE;
        ResetCount(TRUE);
        if (record) {
            HartCmd196Cmd197::CHartCmdCodec codec;
            codec.Reset();
            // The codec starts at the byte count, one behind the command byte, as it does when
            // packing. Hence the length is the counted bytes plus one: a byte count of 10 gives
            // 11.
            BYTE* at = m_response + m_nResponseCommand + 1;
            const int length = 1 + GetResponseByteCount();
            if (!codec.Run(is197 ? HartCmd196Cmd197::kUnpack197Response
                                 : HartCmd196Cmd197::kUnpack196Response,
                           at, length, record->vResult[0].Get(), record->vResult[1].Get(),
                           record->vResult[2].Get()))
                status = kHartStatusUnrecognised;
        }
    } else {
        // Only a response code that arrived counts.
        const int code = ReceivedResponseByte(2);
        // With these response codes the device has answered and refused, so repeating the request
        // is pointless and the failure count is reset. Codes 13, 15 and 16 are final for 197 only;
        // for 196 they go through the normal retry decision. The status stays what CheckResponse
        // returned.
        const bool final =
            code == 11 || code == 12 || (is197 && (code == 13 || code == 15 || code == 16));
        *retry = (*retry && !final) ? EvaluateStatus() : FALSE;
        if (final) ResetCount(TRUE);
    }
    if (record) record->nDeviceStatus = status;
    return SetStatus(status);
}

namespace {

// The fill of a device command whose answer is read field by field.
using FieldFill = void (*)(DeviceRequest&, CHartResultReader&);

void Cmd7(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(), {rd.B(4), rd.B(5)});
}

void Cmd12(DeviceRequest& r, CHartResultReader& rd) {
    SetBstr(*r.vResult[0].Get(), rd.Text(4, kRegTypePCKSTR24));
}

void Cmd13(DeviceRequest& r, CHartResultReader& rd) {
    const std::string tag = rd.Text(4, kRegTypePCKSTR6);
    const std::string descriptor = rd.Text(10, kRegTypePCKSTR12);
    DATE date = 0;
    const bool dated = rd.Date(22, &date);
    // If the reader is short, DecodeFields reports the answer as such. If only the date is absent
    // or invalid, the command still succeeds, but none of the three results is set.
    if (!rd.Short() && dated) {
        SetBstrArray(*r.vResult[0].Get(), {tag, descriptor});
        SetDate(*r.vResult[1].Get(), date);
        // The same three values are also offered together as one mixed array, next to the separate
        // text array and date.
        hv::Variant t{std::string_view(tag)}, d{std::string_view(descriptor)}, w;
        SetDate(*w.Get(), date);
        SetVariantArray(*r.vResult[2].Get(), {t.Get(), d.Get(), w.Get()});
    }
}

void Cmd20(DeviceRequest& r, CHartResultReader& rd) {
    SetBstr(*r.vResult[0].Get(), rd.Text(4, kRegTypeSTR32));
}

void Cmd50(DeviceRequest& r, CHartResultReader& rd) {
    hv::Variant v[4];
    for (int i = 0; i < 4; ++i) {
        v[i]->vt = VT_I4;
        v[i]->lVal = static_cast<LONG>(rd.B(4 + i));
    }
    // These four values go into the third result slot, not the first, and as signed integers,
    // unlike the VT_UI4 arrays of the other fills.
    SetVariantArray(*r.vResult[2].Get(), {v[0].Get(), v[1].Get(), v[2].Get(), v[3].Get()});
}

void Cmd54(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(),
                {rd.B(4), rd.R24(5), rd.B(8), rd.B(25), rd.B(26), rd.R32(27) >> 5});
    SetR4Array(*r.vResult[1].Get(), {rd.F(9), rd.F(13), rd.F(17), rd.F(21)});
}

void Cmd74(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(),
                {rd.B(4), rd.B(5), rd.B(6), rd.R16(7), rd.B(9), rd.B(10), rd.B(11)});
}

// One byte at C + 4 (76, Corra 181, Ambor 201).
void ByteAt4(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4(*r.vResult[0].Get(), rd.B(4));
}

void Cmd84(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(),
                {rd.R16(4), rd.B(6), rd.B(7), rd.R16(8), rd.R16(10), rd.R24(12), rd.B(15)});
    SetBstr(*r.vResult[1].Get(), rd.Text(16, kRegTypeSTR32));
}

void Cmd101(DeviceRequest& r, CHartResultReader& rd) {
    // The byte at C + 4, in front of the word, is passed over.
    SetUI4(*r.vResult[0].Get(), rd.R16(5));
}

void Cmd105(DeviceRequest& r, CHartResultReader& rd) {
    // The order of the result is not the order in the frame: the word at 16 comes second. Callers
    // index this array by position, so the sequence has to be kept.
    SetUI4Array(*r.vResult[0].Get(),
                {rd.B(4), rd.R16(16), rd.B(6), rd.B(7), rd.B(8), rd.B(9), rd.B(10), rd.B(11),
                 rd.B(12), rd.B(13), rd.B(14), rd.B(15), rd.R32(18) >> 5, rd.R32(22) >> 5, rd.B(26),
                 rd.B(27), rd.B(28)});
    SetR4(*r.vResult[1].Get(), rd.F(29));
}

void Cmd770(DeviceRequest& r, CHartResultReader& rd) {
    // An expanded command repeats its two-byte number at C + 4, so the data begins at C + 6. The
    // function code 0x0302 in the tables is this 770.
    SetUI4Array(*r.vResult[0].Get(), {rd.R32(6) >> 5, rd.R32(10) >> 5, rd.B(14)});
}

// A 16-bit word behind an expanded command's number (774, 778).
void WordAt6(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4(*r.vResult[0].Get(), rd.R16(6));
}

void Corra165(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4(*r.vResult[0].Get(), rd.B(5));
}

void Corra184(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(), {rd.B(4), rd.B(5), rd.B(6), rd.B(7)});
}

void Ambor200(DeviceRequest& r, CHartResultReader& rd) {
    // The five bytes from C + 4 to C + 8 have the size of the sub-device address sent in the
    // request; the value follows behind them.
    SetUI4(*r.vResult[0].Get(), rd.B(9));
}

void Ambor202(DeviceRequest& r, CHartResultReader& rd) {
    // The device's count is limited to the four entries that the result has room for. Fields of
    // further entries are ignored, and the reported count is the limited one.
    const DWORD n = std::min<DWORD>(rd.R16(41), 4);
    std::vector<DWORD> u = {rd.R32(9), rd.R32(13), rd.R32(17), rd.B(21), rd.R16(30), rd.B(40), n};
    std::vector<float> f = {rd.F(22), rd.F(26)};
    for (DWORD k = 1; k <= 4; ++k) {
        // Entries are 11 bytes long and start at 43, 54, 65 and 76. If the answer claims more
        // entries than it carries, these reads mark it short and the results are dropped.
        const int b = 43 + 11 * static_cast<int>(k - 1);
        if (k <= n) {
            u.insert(u.end(), {rd.R16(b), rd.R24(b + 2)});
            f.insert(f.end(),
                     {static_cast<float>(static_cast<signed char>(rd.B(b + 5))),
                      static_cast<float>(static_cast<signed char>(rd.B(b + 6))), rd.F(b + 7)});
        } else {
            // Unused entries are filled with zeros so that the arrays keep a fixed size: 7 + 4 * 2
            // = 15 integers and 2 + 4 * 3 = 14 floats. Use the count at index 6 to tell empty
            // entries from real zeros.
            u.insert(u.end(), {0, 0});
            f.insert(f.end(), {0, 0, 0});
        }
    }
    SetUI4Array(*r.vResult[0].Get(), u);
    SetR4Array(*r.vResult[1].Get(), f);
    // The time stamp is 64 bits wide with its high half first. The cast has to come before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    const ULONGLONG ms = (ULONGLONG(rd.R32(32)) << 32) | rd.R32(36);
    // A field that is no date is reported as none.
    if (const DATE d = DateFromUnixMs(ms); d != 0)
        SetDate(*r.vResult[2].Get(), d);
    else
        VariantClear(r.vResult[2].Get());
}

void Ambor203(DeviceRequest& r, CHartResultReader& rd) {
    // Limited to four entries as in Ambor202. The result has 6 + 4 * 8 = 38 integers and four
    // dates, whatever the count.
    const DWORD n = std::min<DWORD>(rd.B(26), 4);
    std::vector<DWORD> u = {rd.B(9), rd.R32(10), rd.R32(14), rd.R32(18), rd.R32(22), n};
    std::vector<DATE> dates;
    for (DWORD k = 1; k <= 4; ++k) {
        // Entries are 32 bytes long, 24 for the eight numbers and 8 for the time stamp, and start
        // at 27, 59, 91 and 123.
        const int b = 27 + 32 * static_cast<int>(k - 1);
        if (k <= n) {
            u.insert(u.end(), {rd.B(b), rd.R16(b + 1), rd.B(b + 3), rd.R32(b + 4), rd.R32(b + 8),
                               rd.R32(b + 12), rd.R32(b + 16), rd.R32(b + 20)});
            const ULONGLONG ms = (ULONGLONG(rd.R32(b + 24)) << 32) | rd.R32(b + 28);
            // A time stamp that is no date stays in the array as 0, so that dates[k - 1] still
            // belongs to entry k.
            dates.push_back(DateFromUnixMs(ms));
        } else {
            u.insert(u.end(), 8, 0);
            dates.push_back(0);
        }
    }
    SetUI4Array(*r.vResult[0].Get(), u);
    SetDateArray(*r.vResult[1].Get(), dates);
}

void Ambor213(DeviceRequest& r, CHartResultReader& rd) {
    SetUI4Array(*r.vResult[0].Get(), {rd.B(4), rd.B(5), rd.R32(32), rd.B(36)});
    SetBstrArray(*r.vResult[1].Get(), {rd.Text(6, kRegTypeSTR16), rd.Text(27, kRegTypeSTR16)});
}

}  // namespace

// One answer to a device command being decoded into its record: the commands with their own
// steps, and the frame the field-by-field ones share.
class CHartAnswerDecoder {
public:
    // The pointers may be null and belong to the caller. The object lives for one answer only;
    // DecodeDeviceCommand creates it on the stack.
    CHartAnswerDecoder(CHartQuery& q, DeviceRequest* record, LONG transport, BOOL* retry)
        : q_(q), record_(record), transport_(transport), retry_(retry) {}

    LONG Fields(BOOL learn, FieldFill fill) {
        return q_.DecodeFields(record_, transport_, retry_, FALSE, learn, fill);
    }
    LONG Plain(BOOL learn) {
        // For commands where the status is all there is to report: no fill runs and no result slot
        // is touched.
        return q_.DecodeWith(record_, transport_, retry_, FALSE, learn, nullptr);
    }
    LONG Cmd0() { return q_.DecodeCmd0(record_, transport_, retry_); }
    LONG Cmd6() { return q_.DecodeCmd6(record_, transport_, retry_); }
    LONG Cmd11();
    LONG Cmd16() { return q_.DecodeCmd16(&quality_, transport_, retry_, record_); }
    LONG Cmd42();
    LONG Cmd48() { return q_.DecodeCmd48(&quality_, transport_, retry_, record_); }
    LONG Cmd130() { return Plain(FALSE); }
    LONG Cmd196() { return q_.DecodeCmd196(record_, transport_, retry_); }
    LONG Cmd773() { return Plain(TRUE); }
    LONG Ambor199();
    // Commands whose answer carries nothing to keep.
    LONG Ack() {
        const LONG s = q_.DecodeAck(&quality_, transport_, retry_);
        // DecodeAck is not given the record, so the status has to be copied into it here. Cmd16
        // and Cmd48 pass the record on.
        if (record_) record_->nDeviceStatus = s;
        return s;
    }

private:
    // Ends the decoding with a status that does not retry and counts as an answer.
    LONG Settle(LONG status) {
        if (retry_) *retry_ = FALSE;
        // Settle is called after Plain has already judged the answer a failure, so it has to undo
        // that judgement: the retry flag, the count and the status in both places.
        q_.ResetCount(TRUE);
        if (record_) record_->nDeviceStatus = status;
        return q_.SetStatus(status);
    }

    CHartQuery& q_;
    DeviceRequest* const record_;
    const LONG transport_;
    BOOL* const retry_;
    WORD quality_ = 0;
};

LONG CHartAnswerDecoder::Cmd11() {
    const LONG s = Cmd0();
    // Only the record's field is changed; the first element of the result array keeps the 15 that
    // was received.
    if (s == 0 && record_ && record_->nManufacturerId == 15) record_->nManufacturerId = 79;
    return s;
}

LONG CHartAnswerDecoder::Cmd42() {
    const LONG s = Plain(FALSE);
    // The Corra adapter answers its reset in a way that does not validate.
    if (s != 0 && q_.m_nHartDeviceType == 79 && q_.m_nCommStatus == 0) return Settle(0);
    return s;
}

LONG CHartAnswerDecoder::Ambor199() {
    const LONG s = Plain(FALSE);
    // Response code 9 gets a status of its own, and the request is not repeated. Other failures
    // keep the status and the retry decision made by Plain.
    if (s == kHartStatusUnrecognised && q_.ReceivedResponseByte(2) == 9)
        return Settle(kHartStatusSubDeviceRefused);
    return s;
}

namespace {

// A device command's decoder: its fields read by fill (learn: the answer's own byte count is
// the one expected, for answers of varying length), or its own steps.
struct DecodeRow {
    LONG command;
    FieldFill fill = nullptr;
    BOOL learn = FALSE;
    // When set, this takes precedence and fill and learn are ignored. A row must have one or the
    // other, as a row with neither would run without storing a result.
    LONG (CHartAnswerDecoder::*own)() = nullptr;
};

using D = CHartAnswerDecoder;

// A command that can be built but has no row here, for example 17 or 103, is decoded as a mere
// acknowledgement. 196 and 197 share one decoder, which tells them apart by the function code. The
// offsets used in a fill must fit the byte count of the matching build entry, or a valid answer is
// reported as too short.
const DecodeRow kDecodeRows[] = {
    {.command = 0, .own = &D::Cmd0},
    {.command = 6, .own = &D::Cmd6},
    {.command = 7, .fill = Cmd7},
    {.command = 11, .own = &D::Cmd11},
    {.command = 12, .fill = Cmd12},
    {.command = 13, .fill = Cmd13},
    {.command = 16, .own = &D::Cmd16},
    {.command = 20, .fill = Cmd20},
    {.command = 42, .own = &D::Cmd42},
    {.command = 48, .own = &D::Cmd48},
    {.command = 50, .fill = Cmd50},
    {.command = 54, .fill = Cmd54, .learn = TRUE},
    {.command = 74, .fill = Cmd74},
    {.command = 76, .fill = ByteAt4},
    {.command = 84, .fill = Cmd84, .learn = TRUE},
    {.command = 101, .fill = Cmd101},
    {.command = 105, .fill = Cmd105},
    {.command = 130, .own = &D::Cmd130},
    {.command = 196, .own = &D::Cmd196},
    {.command = 197, .own = &D::Cmd196},
    {.command = 0x0302, .fill = Cmd770},
    {.command = 773, .own = &D::Cmd773},
    {.command = 774, .fill = WordAt6, .learn = TRUE},
    {.command = 778, .fill = WordAt6},
    {.command = Corra(165), .fill = Corra165},
    {.command = Corra(181), .fill = ByteAt4},
    {.command = Corra(184), .fill = Corra184},
    {.command = Ambor(199), .own = &D::Ambor199},
    {.command = Ambor(200), .fill = Ambor200},
    {.command = Ambor(201), .fill = ByteAt4},
    {.command = Ambor(202), .fill = Ambor202, .learn = TRUE},
    {.command = Ambor(203), .fill = Ambor203, .learn = TRUE},
    {.command = Ambor(213), .fill = Ambor213},
};

}  // namespace

LONG CHartQuery::DecodeDeviceCommand(DeviceRequest* record, LONG transport, BOOL* retry) {
    CHartAnswerDecoder decode(*this, record, transport, retry);
    for (const DecodeRow& row : kDecodeRows) {
        // The function code is the one set when the request was built, including the model key, so
        // a Corra or Ambor answer finds its own row.
        if (row.command != m_nFunctionCode) continue;
        return row.own ? (decode.*row.own)() : decode.Fields(row.learn, row.fill);
    }
    return decode.Ack();
}
