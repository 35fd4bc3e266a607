// The echo spectrum read: a header of input registers describes the spectrum, and only the
// amplitude registers of the wanted distances are read and decoded.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/device_ops.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// Read before the header, with its value not collected: the header loop in Run follows this step.
constexpr LONG kTriggerRegister = 59998;
// The nine header items lie two registers apart, at 51000, 51002 and so on up to 51016.
constexpr LONG kHeaderRegister = 51000;
constexpr LONG kHeaderItems = 9;
// One step below the first amplitude: positions count from 1 and two registers are added per
// position, so position 1 is register 51020.
constexpr LONG kAmplitudeBase = 51018;
// Register numbers are 16-bit: a window reaching beyond them comes from a header in error.
constexpr int64_t kLastRegister = 65535;
constexpr int kHeaderTries = 3;
constexpr LONG kCurveHeaderRegister = 58200;
// The first curve register itself. Together with kLastRegister it leaves 15516 registers, or 7758
// points of two registers.
constexpr LONG kCurveBase = 50020;

// Only the device type is folded to upper case, so a and b must be passed in upper case already.
bool IsType(std::u16string_view type, std::u16string_view a, std::u16string_view b) {
    const std::u16string upper = UpperAscii(std::u16string(type));
    return upper == a || upper == b;
}

// Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0. memcpy does this
// without breaking the aliasing rules.
float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The 32-bit content of a register value; false for an empty or unconvertible one.
bool WordOf(const VARIANT& v, uint32_t* word) {
    // A float keeps its bits here. Sent through the integer conversion below, 1.0 would become 1
    // instead of 0x3F800000, and FloatOf could not restore it.
    if (v.vt == VT_R4) {
        std::memcpy(word, &v.fltVal, sizeof *word);
        return true;
    }
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return false;
    Variant n;
    // The 64-bit target takes both signed and unsigned items; the cast then keeps the low 32 bits.
    // A 16-bit -2 becomes 0xFFFFFFFE, whose low half is still 0xFFFE.
    if (FAILED(VariantChangeType(n.Get(), const_cast<VARIANT*>(&v), 0, VT_I8))) return false;
    *word = uint32_t(n->llVal);
    return true;
}

// The item identifiers' common part: channel, the address text, the type.
HRESULT ItemIdBase(IDevice* device, std::u16string* base) {
    HRESULT hr = S_OK;
    const std::u16string channel = DeviceText(device, &IDevice::get_Channel, &hr);
    if (FAILED(hr)) return hr;
    const std::u16string type = DeviceText(device, &IDevice::get_Type, &hr);
    if (FAILED(hr)) return hr;
    // The device ID is the address text under which the server knows it, ".", the type.
    const std::u16string id = DeviceText(device, &IDevice::get_ID, &hr);
    if (FAILED(hr)) return hr;
    // Cuts the type and its dot off the end: ID "17.KLT" with type "KLT" leaves "17", so channel
    // "COM1" gives the base "COM1.17.KLT". An ID no longer than the type leaves an empty address.
    const std::u16string address =
        id.substr(0, id.size() > type.size() ? id.size() - type.size() - 1 : 0);
    *base = channel + u"." + address + u"." + type;
    return S_OK;
}

// Carries one read from start to end, either Run for the spectrum or RunCurve for the threshold
// curve. The steps share the fields below, and the public functions make a fresh object per read,
// so handles and header start from their defaults. The sink's completion event is sent on success
// and on failure alike.
class SpectrumRead {
public:
    SpectrumRead(IDevice* device, IKVRCallBacks* sink) : device_(device), sink_(sink) {}

    // Trigger, header, window, amplitudes, decoding, in that order: the window can only be
    // computed from the header, and the amplitude registers only from the window. The sink hears
    // of progress at 30, 70 and 99, then of completion.
    HRESULT Run(float a, float b) {
        HRESULT hr = S_OK;
        const std::u16string protocol = DeviceText(device_, &IDevice::get_Protocol, &hr);
        server_ = ServerTable::Instance().LookupServer(protocol);
        if (!server_) return Fail(E_SM_INVALID_SERVER);
        if (hr = ItemIdBase(device_, &idBase_); FAILED(hr)) return Fail(hr);
        type_ = DeviceText(device_, &IDevice::get_Type, &hr);

        std::vector<uint32_t> words;
        if (hr = ReadGroup(u"Spectra", kTriggerRegister, 1, false, &words); FAILED(hr))
            return Fail(hr);
        sink_->OnSpectraEvent(30);
        // Reads the header until its ready word is not 0, three times at most. After the third try
        // the last header is used as it is, and PlanSpectrum decides whether it describes a usable
        // window.
        for (int tries = 0; tries < kHeaderTries && (tries == 0 || header_.ready == 0); ++tries) {
            if (StopRequested()) return Fail(E_ABORT);
            if (hr = ReadGroup(u"Spectra1", kHeaderRegister, kHeaderItems, true, &words);
                FAILED(hr))
                return Fail(hr);
            header_ = SpectrumHeaderOf(words);
            // An unknown type ends the read at once, since neither the planning nor the decoding
            // would know how the amplitudes are packed.
            if (!SpectrumTypeKnown(header_.type)) return Fail(E_SM_SPECTRA_NOT_SUPPORTED);
        }
        if (hr = PlanSpectrum(header_, type_, a, b, &window_); FAILED(hr)) return Fail(hr);
        // A stop request is honoured between steps, never within one, so a temporary group is not
        // left behind by it.
        if (StopRequested()) return Fail(E_ABORT);
        hr = ReadGroup(u"AmpVector", window_.firstRegister, window_.count, true, &words);
        // The sink is given the code the group creation really returned, while the caller gets the
        // general one.
        if (hr == E_SM_SERVER_ADD_GROUP_FAILED) {
            Fail(addGroupResult_);
            return E_SM_SERVER_ADD_GROUP_FAILED;
        }
        if (FAILED(hr)) return Fail(hr);
        if (hr = DecodeSpectrum(header_, type_, words, window_.count, &amplitudes_); FAILED(hr))
            return Fail(hr);
        sink_->OnSpectraEvent(70);
        // The server is let go before the last progress event, so the sink's handlers run without
        // this read holding it.
        server_ = nullptr;
        sink_->OnSpectraEvent(99);
        return Complete(S_OK);
    }

    // The threshold curve: its header, then the curve registers of the window.
    HRESULT RunCurve(CurveState& state, float a, float b) {
        HRESULT hr = S_OK;
        const std::u16string protocol = DeviceText(device_, &IDevice::get_Protocol, &hr);
        server_ = ServerTable::Instance().LookupServer(protocol);
        if (!server_) return CurveFail(E_SM_INVALID_SERVER);
        if (hr = ItemIdBase(device_, &idBase_); FAILED(hr)) return CurveFail(hr);
        std::vector<uint32_t> words;
        for (int tries = 0; tries < kHeaderTries && (tries == 0 || header_.ready == 0); ++tries) {
            if (StopRequested()) return CurveFail(E_ABORT);
            hr = ReadGroup(u"ATC", kCurveHeaderRegister, kHeaderItems, true, &words);
            // Same split as in Run: the detailed code for the sink, the general one for the
            // caller.
            if (hr == E_SM_SERVER_ADD_GROUP_FAILED) {
                CurveFail(addGroupResult_);
                return E_SM_SERVER_ADD_GROUP_FAILED;
            }
            if (FAILED(hr)) return CurveFail(hr);
            header_ = SpectrumHeaderOf(words);
            if (!SpectrumTypeKnown(header_.type)) return CurveFail(E_SM_SPECTRA_NOT_SUPPORTED);
            // StoreATPCurve needs this scale and offset to turn amplitudes back into raw values,
            // so they are kept with each header read, whether or not it is ready yet.
            state.Keep(header_.ampScale, header_.ampOffset);
        }
        sink_->OnATPEvent(30);
        if (hr = PlanCurve(header_, a, b, &window_); FAILED(hr)) return CurveFail(hr);
        // Both packed types go one way and the normal type the other. A packed curve has one point
        // per register, a normal one a float in two.
        const bool packed = header_.type != kNormalSpectra;
        // The store addresses its points from the first bin read (counted from 1).
        state.KeepFirstBin(packed ? window_.start
                                  : LONG((window_.firstRegister - kCurveBase) / 2 + 1));
        if (StopRequested()) return CurveFail(E_ABORT);
        // The curve registers are 16-bit items: a normal point is read as its register pair.
        hr = ReadGroup(u"ATCAmpVector", window_.firstRegister,
                       packed ? window_.count : 2 * window_.count, true, &words, u".DB.", 1);
        if (hr == E_SM_SERVER_ADD_GROUP_FAILED) {
            CurveFail(addGroupResult_);
            return E_SM_SERVER_ADD_GROUP_FAILED;
        }
        if (FAILED(hr)) return CurveFail(hr);
        if (hr = DecodeCurve(header_, words, window_.count, &amplitudes_); FAILED(hr))
            return CurveFail(hr);
        sink_->OnATPEvent(70);
        server_ = nullptr;
        sink_->OnATPEvent(99);
        // For a normal curve the completion event reports 0 for both the count and the true start;
        // this comes after decoding, which still needs the count.
        if (!packed) window_.count = 0, window_.trueMin = 0;
        return CurveComplete(S_OK);
    }

private:
    // Reports a failed read with a single amplitude of 0.0 and returns the code, so that callers
    // can end with one return statement.
    HRESULT CurveFail(HRESULT hr) {
        server_ = nullptr;
        amplitudes_ = {0.0f};
        return CurveComplete(hr);
    }

    HRESULT CurveComplete(HRESULT hr) {
        // If the array cannot be created, the loop is skipped and the event is still sent with
        // what Get returns, so the sink is not left waiting.
        SafeArray array(VT_R4, ULONG(amplitudes_.size()));
        for (LONG k = 0; array && k < LONG(amplitudes_.size()); ++k)
            SafeArrayPutElement(array.Get(), &k, &amplitudes_[size_t(k)]);
        sink_->OnReadATPCurveComplete(array.Get(), header_.factor, window_.first, window_.last,
                                      window_.count, window_.trueMin, LONG(hr));
        return hr;
    }

    // One read step: a temporary group of count input registers from first (step 2) added,
    // read and removed. values: whether the values are wanted (the trigger's are not).
    HRESULT ReadGroup(const std::u16string& name, LONG first, LONG count, bool values,
                      std::vector<uint32_t>* words, std::u16string_view section = u".INP.",
                      LONG step = 2) {
        words->clear();
        ComPtr<IGroup> group;
        // The group number goes up with each group, so the groups of one read have different
        // handles.
        addGroupResult_ = AddTempGroup(device_, name, 100, ++groupHandle_, &group);
        if (FAILED(addGroupResult_) || !group) {
            // A creation that claims success but yields no group is turned into a failure, so that
            // Fail and CurveFail never report a good code for it.
            if (SUCCEEDED(addGroupResult_)) addGroupResult_ = E_SM_SERVER_ADD_GROUP_FAILED;
            return E_SM_SERVER_ADD_GROUP_FAILED;
        }
        const HRESULT hr = ReadItems(name, first, count, values, words, section, step);
        // The group is removed whether or not the reading worked, otherwise it would stay on the
        // device. An error in reading takes precedence over one in removing.
        const HRESULT removed = device_->RemoveGroup(group.Get());
        return FAILED(hr) ? hr : removed;
    }

    HRESULT ReadItems(const std::u16string& name, LONG first, LONG count, bool values,
                      std::vector<uint32_t>* words, std::u16string_view section, LONG step) {
        SafeArray clients(VT_I4, ULONG(count)), ids(VT_BSTR, ULONG(count));
        if (!clients || !ids) return E_SM_OUT_OF_MEMORY;
        std::vector<ULONG> handles(static_cast<size_t>(count));
        for (LONG k = 0; k < count; ++k) {
            // Client handles keep counting across the groups of one read, so a number used for the
            // header does not come back for the amplitudes.
            LONG client = itemHandle_++;
            handles[size_t(k)] = ULONG(client);
            SafeArrayPutElement(clients.Get(), &k, &client);
            // With base "COM1.17.KLT", section ".INP.", first register 51000 and step 2, the item
            // for k = 1 is "COM1.17.KLT.INP.51002".
            Bstr id{std::u16string_view(idBase_ + std::u16string(section) +
                                        ToUtf16(std::to_string(first + step * k)))};
            SafeArrayPutElement(ids.Get(), &k, id.Get());
        }
        Bstr group{std::u16string_view(name)};
        SAFEARRAY* pc = clients.Get();
        SAFEARRAY* pi = ids.Get();
        SafeArray server;
        if (HRESULT hr = AddItemsToServer(device_, count, group.Get(), &pc, &pi, server.Put());
            FAILED(hr))
            return hr;
        SafeArray read;
        // Without wanted values the read call is still made, with a count of 0, and words stays
        // empty.
        const LONG wanted = values ? count : 0;
        // Items are named by the client handles chosen above, not by the server handles the add
        // returned.
        if (HRESULT hr = ReadRegisters(device_, wanted, handles.data(), group.Get(), read.Put());
            FAILED(hr))
            return hr;
        for (LONG k = 0; k < wanted; ++k) {
            Variant v;
            uint32_t word = 0;
            // A value missing from the reply ends the read rather than standing in as 0.
            if (FAILED(SafeArrayGetElement(read.Get(), &k, v.Put())) || !WordOf(*v.Get(), &word))
                return E_SM_BAD_VALUES;
            words->push_back(word);
        }
        return S_OK;
    }

    // The spectrum counterpart of CurveFail. The header and window go out as far as they were
    // filled when the read stopped.
    HRESULT Fail(HRESULT hr) {
        server_ = nullptr;
        amplitudes_ = {0.0f};
        return Complete(hr);
    }

    HRESULT Complete(HRESULT hr) {
        SafeArray array(VT_R4, ULONG(amplitudes_.size()));
        for (LONG k = 0; array && k < LONG(amplitudes_.size()); ++k)
            SafeArrayPutElement(array.Get(), &k, &amplitudes_[size_t(k)]);
        sink_->OnReadSpectraComplete(array.Get(), header_.factor, window_.first, window_.last,
                                     window_.count, window_.trueMin, LONG(hr), header_.type);
        return hr;
    }

    IDevice* device_;
    IKVRCallBacks* sink_;
    ComPtr<IUnknown> server_;  // held for the read's length
    std::u16string idBase_, type_;
    SpectrumHeader header_;
    SpectrumWindow window_;
    std::vector<float> amplitudes_;
    // Kept beside the general code ReadGroup returns, so that the detailed reason can still reach
    // the sink.
    HRESULT addGroupResult_ = S_OK;
    LONG groupHandle_ = 0;
    LONG itemHandle_ = 0;
};

}  // namespace

bool SpectrumTypeKnown(LONG type) {
    return type == kNormalSpectra || type == kPackedSpectra || type == kSignedPackedSpectra;
}

SpectrumHeader SpectrumHeaderOf(const std::vector<uint32_t>& w) {
    SpectrumHeader h;
    // Too few words give a default header and no partly filled one. Words 5 and 6 are read with
    // the rest but not used.
    if (w.size() < 9) return h;
    h.type = LONG(w[0]);
    h.bins = LONG(w[1]);
    h.ready = LONG(w[2]);
    h.factor = FloatOf(w[3]);
    h.offset = FloatOf(w[4]);
    h.ampScale = FloatOf(w[7]);
    h.ampOffset = FloatOf(w[8]);
    return h;
}

// Turns the wanted distances a to b into registers. With normal spectra, factor 0.5, offset 0 and
// 100 bins, 10 to 20 gives start 21, true start 10 and 21 values from register 51060.
HRESULT PlanSpectrum(const SpectrumHeader& h, std::u16string_view deviceType, float a, float b,
                     SpectrumWindow* w) {
    *w = {};
    // The distances are divided by the factor: a header without one describes no spectrum.
    if (!(h.factor > 0.0f) || !std::isfinite(h.factor) || !std::isfinite(h.offset) || h.bins < 1)
        return E_SM_BAD_VALUES;
    // 64 bits, because the doubling below could overflow a LONG for a large bin count.
    int64_t n = h.bins;
    const bool packed = h.type != kNormalSpectra;
    // For these two types a packed header's bin count is taken as pairs, so the number of
    // amplitudes, and with it the far end of the range, doubles.
    if (h.type == kPackedSpectra && IsType(deviceType, u"BSK", u"YSL")) n *= 2;
    const float g = h.offset;
    // The offset is subtracted from the distances, so bin 1 lies at -offset.
    w->first = -g;
    w->last = float(double(n) * h.factor) - g;
    // Written as a negated comparison so that a NaN also falls back to the start of the range. A
    // start past the end moves to 2 before the end, and an end before the start to 2 after it.
    if (!(a >= w->first)) a = w->first;
    if (a > w->last) a = w->last - 2;
    if (b > w->last) b = w->last;
    if (!(b >= w->first)) b = w->first + 2;
    const double f = h.factor;
    double s, count;
    if (!packed) {
        s = std::floor((double(a) + g) / f + 1);
        if (s == 0) s = 1;
        // The distance of the bin actually read first, at or before the wanted one. The count is
        // measured from here, so that rounding the start down does not cut off the far end.
        w->trueMin = float((s - 1) * f - g);
        count = std::min<double>(std::ceil((double(b) - w->trueMin) / f + 1), double(n));
    } else {
        // Each packed item holds two amplitudes, so positions count pairs. The example above gives
        // position 11, true start 10 and 11 items from register 51040, which decode to 22
        // amplitudes.
        s = std::floor((double(a) + g) / f / 2 + 1);
        if (s == 0) s = 1;
        w->trueMin = float((2 * s - 2) * f - g);
        count = std::min<double>(std::ceil(((double(b) - w->trueMin) / f + 1) / 2), double(n / 2));
    }
    const double lastRegister = kAmplitudeBase + 2 * s + 2 * (count - 1);
    // Checked while the values are still doubles, since converting one out of range to LONG is
    // undefined. The negated comparisons also turn down NaN.
    if (!(s >= 1) || !(count >= 1) || !(lastRegister <= kLastRegister)) return E_SM_BAD_VALUES;
    w->start = LONG(s);
    w->count = LONG(count);
    w->firstRegister = LONG(kAmplitudeBase + 2 * s);
    return S_OK;
}

// Gives one amplitude per word for a normal spectrum and two for a packed one. The count must not
// exceed the words read; otherwise nothing is decoded.
HRESULT DecodeSpectrum(const SpectrumHeader& h, std::u16string_view deviceType,
                       const std::vector<uint32_t>& words, LONG count, std::vector<float>* out) {
    out->clear();
    if (count < 0 || size_t(count) > words.size()) return E_SM_BAD_VALUES;
    // Only these two types have the header's scale applied to packed values; for others the raw
    // numbers are handed on.
    const bool scaled = IsType(deviceType, u"KLT", u"VRN");
    for (LONG k = 0; k < count; ++k) {
        const uint32_t word = words[size_t(k)];
        if (h.type == kNormalSpectra) {
            out->push_back(FloatOf(word));
            continue;
        }
        float lo, hi;
        if (h.type == kSignedPackedSpectra) {
            // Narrowing to 16 bits first lets the top bit act as the sign: 0xFFFF becomes -1 here,
            // but 65535 in the unsigned branch.
            lo = float(int16_t(uint16_t(word & 0xFFFF)));
            hi = float(int16_t(uint16_t(word >> 16)));
        } else {
            lo = float(word & 0xFFFF);
            hi = float(word >> 16);
        }
        if (scaled) {
            lo = (lo + h.ampOffset) * h.ampScale;
            hi = (hi + h.ampOffset) * h.ampScale;
        }
        // The low half is the nearer of the two distances: 0x0002FFFF in signed form gives -1 and
        // then 2.
        out->push_back(lo);
        out->push_back(hi);
    }
    return S_OK;
}

// The curve's counterpart of PlanSpectrum, with the same treatment of a and b. The layout differs:
// packed points take one register each, and normal points take two.
HRESULT PlanCurve(const SpectrumHeader& h, float a, float b, SpectrumWindow* w) {
    *w = {};
    // The distances are divided by the bin length: a header without one describes no curve.
    if (!(h.factor > 0.0f) || !std::isfinite(h.factor) || !std::isfinite(h.offset) || h.bins < 1)
        return E_SM_BAD_VALUES;
    const float g = h.offset;
    const double f = h.factor;
    w->first = -g;
    w->last = float(double(h.bins) * f) - g;
    if (!(a >= w->first)) a = w->first;
    if (a > w->last) a = w->last - 2;
    if (b > w->last) b = w->last;
    if (!(b >= w->first)) b = w->first + 2;
    double first, count, lastRegister, start = 0;
    if (h.type == kNormalSpectra) {
        // Normal points are counted from 0. With factor 0.5 and offset 0, 10 to 20 gives points 20
        // to 40, so 21 points from register 50060.
        const double j0 = std::trunc((double(g) + a) / f), j1 = std::trunc((double(g) + b) / f);
        count = j1 - j0 + 1;
        first = kCurveBase + 2 * j0;
        // The low register of the last point. It is even, because kCurveBase is, so a value within
        // the limit is at most 65534 and the high register beside it still fits.
        lastRegister = first + 2 * (count - 1);
    } else {
        double s = std::floor((double(a) + g) / f + 1);
        if (s < 1) s = 1;
        w->trueMin = float((s - 1) * f - g);
        count = std::min<double>(std::ceil((double(b) - w->trueMin) / f + 1), double(h.bins));
        // Packed bins count from 1, hence the base less one: the same 10 to 20 gives bin 21,
        // register 50040 and 21 registers.
        first = kCurveBase - 1 + s;
        lastRegister = first + count - 1;
        // Set for packed curves only; a normal curve leaves start and trueMin at 0.
        start = s;
    }
    // Checked before any conversion: a header far out of range would not fit a LONG.
    if (!(first >= kCurveBase) || !(count >= 1) || !(lastRegister <= kLastRegister))
        return E_SM_BAD_VALUES;
    w->start = LONG(start);
    w->count = LONG(count);
    w->firstRegister = LONG(first);
    return S_OK;
}

HRESULT DecodeCurve(const SpectrumHeader& h, const std::vector<uint32_t>& words, LONG count,
                    std::vector<float>* out) {
    out->clear();
    const bool normal = h.type == kNormalSpectra;
    // A normal curve needs two words per point, so 21 points need 42 words.
    if (count < 0 || (normal ? 2 : 1) * size_t(count) > words.size()) return E_SM_BAD_VALUES;
    for (LONG k = 0; k < count; ++k) {
        if (normal) {
            // The low word first.
            const size_t j = 2 * size_t(k);
            // Only the low 16 bits of each word count, which drops the sign extension of a
            // negative item. The words 0x0000 and 0x3F80 give 1.0.
            out->push_back(FloatOf((words[j + 1] & 0xFFFF) << 16 | (words[j] & 0xFFFF)));
            continue;
        }
        const uint32_t word = words[size_t(k)];
        const float raw = h.type == kSignedPackedSpectra ? float(int16_t(uint16_t(word & 0xFFFF)))
                                                         : float(word & 0xFFFF);
        // Packed curve points are scaled for all device types, unlike in DecodeSpectrum.
        // StoreATPCurve applies the inverse, so the two formulas must change together.
        out->push_back((raw + h.ampOffset) * h.ampScale);
    }
    return S_OK;
}

// Without a sink there is nowhere to deliver the curve, so nothing is read. The state is filled
// along the way for a later StoreATPCurve.
HRESULT ReadATPCurve(IDevice* device, CurveState& state, IKVRCallBacks* sink, float start,
                     float end) {
    if (!sink) return E_POINTER;
    return SpectrumRead(device, sink).RunCurve(state, start, end);
}

namespace {

Variant FloatVariant(float f) {
    Variant v;
    v->vt = VT_R4;
    v->fltVal = f;
    return v;
}

// The item identifiers of curve or header registers.
std::vector<std::u16string> RegisterIds(const std::u16string& base, std::u16string_view section,
                                        const std::vector<LONG>& registers) {
    std::vector<std::u16string> ids;
    ids.reserve(registers.size());
    for (LONG r : registers)
        ids.push_back(base + std::u16string(section) + ToUtf16(std::to_string(r)));
    return ids;
}

// Adds the items to the device's group; their server handles.
HRESULT AddCurveItems(IDevice* device, const std::u16string& group,
                      const std::vector<std::u16string>& ids, const std::vector<LONG>& clients,
                      std::vector<ULONG>* handles) {
    SafeArray clientArray = SafeArray::Vector(VT_I4, clients);
    std::vector<Bstr> texts;
    texts.reserve(ids.size());
    for (const std::u16string& id : ids) texts.emplace_back(std::u16string_view(id));
    SafeArray idArray = SafeArray::Vector(VT_BSTR, texts);
    if (!clientArray || !idArray) return E_SM_OUT_OF_MEMORY;
    Bstr name{std::u16string_view(group)};
    SAFEARRAY* pc = clientArray.Get();
    SAFEARRAY* pi = idArray.Get();
    SafeArray server;
    if (HRESULT hr = AddItemsToServer(device, LONG(ids.size()), name.Get(), &pc, &pi, server.Put());
        FAILED(hr))
        return hr;
    handles->assign(ids.size(), 0);
    for (LONG k = 0; k < LONG(ids.size()); ++k) {
        LONG h = 0;
        // An item without a server handle fails the whole step, because a later write could not
        // address it.
        if (FAILED(server.Element(k, &h))) return E_SM_SERVER_ADD_ITEM_FAILED;
        (*handles)[size_t(k)] = ULONG(h);
    }
    return S_OK;
}

// One temporary group: the registers added, read and the group removed; the values in the
// order of the registers.
HRESULT ReadCurveRegisters(IDevice* device, const std::u16string& group, LONG groupHandle,
                           const std::u16string& base, std::u16string_view section,
                           const std::vector<LONG>& registers, std::vector<Variant>* values) {
    ComPtr<IGroup> g;
    if (FAILED(AddTempGroup(device, group, 100, groupHandle, &g)) || !g)
        return E_SM_SERVER_ADD_GROUP_FAILED;
    std::vector<LONG> clients(registers.size());
    // The clients are numbered 0, 1, 2 and so on, and these same numbers are passed to
    // ReadRegisters below.
    for (size_t k = 0; k < clients.size(); ++k) clients[k] = LONG(k);
    std::vector<ULONG> handles;
    // An error is kept and not returned, so that the group is still removed further down.
    HRESULT hr =
        AddCurveItems(device, group, RegisterIds(base, section, registers), clients, &handles);
    SafeArray read;
    if (SUCCEEDED(hr)) {
        std::vector<ULONG> wanted(clients.begin(), clients.end());
        Bstr name{std::u16string_view(group)};
        hr = ReadRegisters(device, LONG(wanted.size()), wanted.data(), name.Get(), read.Put());
    }
    const HRESULT removed = device->RemoveGroup(g.Get());
    if (FAILED(hr)) return hr;
    if (FAILED(removed)) return removed;
    if (HRESULT got = SafeArray::Variants(read.Get(), values); FAILED(got)) return got;
    // A value missing from the reply is a failed read, never a point of the curve.
    if (values->size() < registers.size()) return E_SM_BAD_VALUES;
    for (const Variant& v : *values)
        if (v->vt == VT_EMPTY) return E_SM_BAD_VALUES;
    return S_OK;
}

// One temporary group: the values written to the registers and the group removed. Any item
// the device refused makes the write fail; the per-item codes go to *codes when given.
HRESULT WriteCurveRegisters(IDevice* device, const std::u16string& group, LONG groupHandle,
                            const std::u16string& base, const std::vector<LONG>& registers,
                            const std::vector<Variant>& values, SAFEARRAY** codes) {
    ComPtr<IGroup> g;
    if (FAILED(AddTempGroup(device, group, 100, groupHandle, &g)) || !g)
        return E_SM_SERVER_ADD_GROUP_FAILED;
    std::vector<ULONG> handles;
    // The client handles are all 0, since the write addresses its items by server handle.
    HRESULT hr = AddCurveItems(device, group, RegisterIds(base, u".DB.", registers),
                               std::vector<LONG>(registers.size(), 0), &handles);
    SafeArray errors;
    if (SUCCEEDED(hr)) {
        SafeArray array = SafeArray::Vector(VT_VARIANT, values);
        if (!array) hr = E_SM_OUT_OF_MEMORY;
        // A plain VARIANT that only borrows the array. Nothing clears it, so the array keeps one
        // owner.
        VARIANT arg;
        arg.vt = VT_ARRAY | VT_VARIANT;
        arg.parray = array.Get();
        Bstr name{std::u16string_view(group)};
        if (SUCCEEDED(hr))
            hr = WriteToDevice(device, LONG(handles.size()), handles.data(), name.Get(), arg,
                               errors.Put());
    }
    if (codes) {
        // An array the caller passed in is freed before it is replaced, so *codes must be null or
        // a valid array. The new codes are handed over even when the write failed, and ownership
        // goes with them.
        if (*codes) SafeArrayDestroy(*codes);
        *codes = errors.Detach();
    }
    const HRESULT removed = device->RemoveGroup(g.Get());
    return FAILED(hr) ? hr : removed;
}

// The encoding the device gives its curve in now: one header register read.
HRESULT CurveEncoding(IDevice* device, const std::u16string& base, LONG* encoding) {
    std::vector<Variant> values;
    if (HRESULT hr =
            ReadCurveRegisters(device, u"ATC", 1, base, u".INP.", {kCurveHeaderRegister}, &values);
        FAILED(hr))
        return hr;
    uint32_t word = 0;
    // ReadCurveRegisters has made sure there is one value per register, so the first one exists.
    if (!WordOf(*values[0].Get(), &word)) return E_SM_BAD_VALUES;
    *encoding = LONG(word);
    return S_OK;
}

// A normal-encoded point takes two 16-bit registers, the low word first.
float JoinWords(const VARIANT& low, const VARIANT& high) {
    // The masks matter for negative items: -32768 arrives as 0xFFFF8000, and without the mask its
    // upper bits would overwrite the high word.
    uint32_t lo = 0, hi = 0;
    WordOf(low, &lo);
    WordOf(high, &hi);
    return FloatOf((hi & 0xFFFF) << 16 | (lo & 0xFFFF));
}

// The reverse of JoinWords: -1.0 has the bits 0xBF800000 and becomes low 0 and high -16512, which
// is 0xBF80 read as a signed number.
void SplitFloat(float f, Variant* low, Variant* high) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // As 16-bit items take them: the word's bits, whatever its sign.
    *low = Variant(SHORT(int16_t(uint16_t(bits & 0xFFFF))));
    *high = Variant(SHORT(int16_t(uint16_t(bits >> 16))));
}

// Only tests that a server is found for the device's protocol; the reference is dropped again at
// once.
bool HasServer(IDevice* device) {
    HRESULT hr = S_OK;
    return static_cast<bool>(
        ServerTable::Instance().LookupServer(DeviceText(device, &IDevice::get_Protocol, &hr)));
}

}  // namespace

// Writes edited amplitudes back to the device at the given indexes, which count from 0 at the
// first bin kept by RunCurve. It also needs the scale and offset kept there, so a curve read has
// to come first.
HRESULT StoreATPCurve(IDevice* device, CurveState& state, SAFEARRAY** values, SAFEARRAY** indexes,
                      SAFEARRAY** errorCodes) {
    if (!values || !*values || !indexes || !*indexes || !errorCodes) return E_POINTER;
    if (!HasServer(device)) return E_SM_INVALID_SERVER;
    std::u16string base;
    if (HRESULT hr = ItemIdBase(device, &base); FAILED(hr)) return hr;
    // The raw values go back into the caller's array: one of VARIANTs or of floats.
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(*values, &vt);
    // Checked before any work, because the raw values are put back by type and other element types
    // have no branch for it.
    if (vt != VT_VARIANT && vt != VT_R4) return E_INVALIDARG;
    std::vector<Variant> amplitudes;
    if (FAILED(SafeArray::Variants(*values, &amplitudes)) || amplitudes.empty())
        return E_INVALIDARG;
    const CurveState::Snapshot curve = state.Get();
    // Without a scale no amplitude has a raw value.
    if (curve.scale == 0 || !std::isfinite(curve.scale)) return E_SM_BAD_VALUES;
    // A normal point is a float in a register pair, written whole; a packed one a scaled
    // 16-bit register.
    LONG encoding = 0;
    if (HRESULT hr = CurveEncoding(device, base, &encoding); FAILED(hr)) return hr;
    const bool normal = encoding == kNormalSpectra;
    std::vector<LONG> registers;
    std::vector<Variant> raw, written;
    // All points are converted and checked before the caller's array or the device is changed, so
    // one bad index or amplitude leaves both as they were.
    for (LONG k = 0; k < LONG(amplitudes.size()); ++k) {
        Variant index, bin, amplitude;
        if (FAILED(SafeArray::VariantAt(*indexes, k, &index)) ||
            FAILED(VariantChangeType(bin.Get(), index.Get(), 0, VT_I4)))
            return E_FAIL;
        // With first bin 3, index 0 is point 2 and register 50024, the register RunCurve derived
        // that bin from. The sum is made in 64 bits, so a huge index cannot wrap into the valid
        // range.
        const int64_t point = int64_t(std::max<LONG>(curve.firstBin, 1)) - 1 + bin->lVal;
        // A packed curve with first bin 21 puts index 0 at register 50040, the place PlanCurve
        // gave that bin.
        const int64_t reg =
            normal ? kCurveBase + 2 * point : int64_t(curve.firstBin) + bin->lVal + kCurveBase - 1;
        // A normal point must have room for its second register as well.
        if (reg < kCurveBase || reg + (normal ? 1 : 0) > kLastRegister) return E_INVALIDARG;
        if (FAILED(VariantChangeType(amplitude.Get(), amplitudes[size_t(k)].Get(), 0, VT_R4)))
            return E_INVALIDARG;
        if (normal) {
            raw.push_back(FloatVariant(amplitude->fltVal));
            Variant low, high;
            SplitFloat(amplitude->fltVal, &low, &high);
            registers.push_back(LONG(reg));
            registers.push_back(LONG(reg + 1));
            written.push_back(std::move(low));
            written.push_back(std::move(high));
        } else {
            // Undoes the scaling of DecodeCurve: with scale 0.5 and offset 10, amplitude 20
            // becomes 30, and (30 + 10) * 0.5 is 20 again.
            raw.push_back(FloatVariant(amplitude->fltVal / curve.scale - curve.offset));
            registers.push_back(LONG(reg));
            written.push_back(raw.back());
        }
    }
    // The caller's array is changed before the device is written, so it holds the raw values even
    // when the write then fails.
    for (LONG k = 0; k < LONG(raw.size()); ++k) {
        if (vt == VT_VARIANT)
            SafeArray::SetElement(*values, k, raw[size_t(k)]);
        else
            SafeArray::SetElement(*values, k, raw[size_t(k)]->fltVal);
    }
    // Packed points and registers match one to one, so the device's codes can go to the caller
    // unchanged.
    if (!normal)
        return WriteCurveRegisters(device, u"StoreATC", 0, base, registers, raw, errorCodes);
    // One code per point: a point fails when either of its registers was refused.
    SafeArray pairCodes;
    const HRESULT hr =
        WriteCurveRegisters(device, u"StoreATC", 0, base, registers, written, pairCodes.Put());
    std::vector<LONG> codes(raw.size(), 0);
    for (LONG r = 0; pairCodes && r < LONG(registers.size()); ++r) {
        LONG c = 0;
        // Registers 6 and 7 both belong to point 3. If both were refused, the later code is the
        // one kept.
        if (SUCCEEDED(pairCodes.Element(r, &c)) && c != 0) codes[size_t(r / 2)] = c;
    }
    // As in WriteCurveRegisters, an array already there is freed first, and the new one belongs to
    // the caller.
    if (*errorCodes) SafeArrayDestroy(*errorCodes);
    *errorCodes = SafeArray::Vector(VT_I4, codes).Detach();
    return hr;
}

// Takes the number of points from the header saved in the backup file, reads that many from the
// start of the curve registers, and adds them to the same file. Nothing is saved until the points
// have been read and added.
HRESULT BackupATCCurve(IDevice* device, const std::u16string& path) {
    if (!HasServer(device)) return E_SM_INVALID_SERVER;
    CBakFile bak;
    if (HRESULT hr = bak.Open(FromUtf16(path)); FAILED(hr)) return hr;
    std::u16string length;
    if (HRESULT hr = bak.GetHreg(u"AtcRawHeader-SignalLen", &length); FAILED(hr)) return hr;
    // Text that does not start with a number gives 0. That is not an error: the file then gets the
    // length entry and no points.
    const long points = std::strtol(FromUtf16(length).c_str(), nullptr, 10);
    // The points lie in the curve registers: more than they hold is a header in error.
    if (points < 0 || points > (kLastRegister - kCurveBase + 1) / 2) return E_SM_BAD_VALUES;
    // Added ahead of the points; UploadATC skips the first entry of the section and takes the rest
    // as points.
    if (HRESULT hr = bak.AddAtc(u"ATC_SignalLen", length); FAILED(hr)) return hr;
    std::u16string base;
    if (HRESULT hr = ItemIdBase(device, &base); FAILED(hr)) return hr;
    std::vector<std::u16string> texts;
    if (points > 0) {
        LONG encoding = 0;
        if (HRESULT hr = CurveEncoding(device, base, &encoding); FAILED(hr)) return hr;
        const bool normal = encoding == kNormalSpectra;
        std::vector<LONG> registers;
        // Two consecutive registers per normal point and one per packed point: 3 normal points are
        // registers 50020 to 50025.
        for (LONG r = 0; r < (normal ? 2 : 1) * points; ++r) registers.push_back(kCurveBase + r);
        std::vector<Variant> values;
        if (HRESULT hr =
                ReadCurveRegisters(device, u"ATCAmpVector", 2, base, u".DB.", registers, &values);
            FAILED(hr))
            return hr;
        for (long j = 0; j < points; ++j) {
            if (normal)
                texts.push_back(
                    VariantToText(*FloatVariant(JoinWords(*values[size_t(2 * j)].Get(),
                                                          *values[size_t(2 * j + 1)].Get()))
                                       .Get()));
            else
                texts.push_back(VariantToText(*values[size_t(j)].Get()));
        }
    }
    // Entries are numbered from 0, so three points become ATC_Entry0 to ATC_Entry2.
    for (size_t j = 0; j < texts.size(); ++j)
        if (HRESULT hr = bak.AddAtc(u"ATC_Entry" + ToUtf16(std::to_string(j)), texts[j]);
            FAILED(hr))
            return hr;
    // A curve that did not reach the file is a failed backup, not a complete one.
    return bak.Save(FromUtf16(path));
}

// Writes the points saved by BackupATCCurve back to the device, from the first curve register on.
// The state is marked as uploaded only when the whole write has succeeded.
HRESULT UploadATC(IDevice* device, CurveState& state, const std::u16string& path) {
    // Cleared first, so each early return leaves the mark off, even if an earlier upload had set
    // it.
    state.SetUploaded(false);
    if (!HasServer(device)) return E_SM_INVALID_PROTOCOL;
    CBakFile bak;
    if (HRESULT hr = bak.Open(FromUtf16(path)); FAILED(hr)) return hr;
    Entries entries;
    if (HRESULT hr = bak.GetAtcEntries(&entries); FAILED(hr)) return hr;
    // The file is no longer needed once its entries are in memory, so it is closed before the
    // slower work on the device.
    bak.Close();
    // With the length entry alone there are no points to write. That is a success, but the
    // uploaded mark stays off.
    if (entries.values.size() < 2) return S_OK;
    const size_t points = entries.values.size() - 1;
    if (points > size_t(kLastRegister - kCurveBase + 1) / 2) return E_SM_BAD_VALUES;
    std::u16string base;
    if (HRESULT hr = ItemIdBase(device, &base); FAILED(hr)) return hr;
    LONG encoding = 0;
    // The register layout follows the encoding the device reports now; the file is not asked for
    // one.
    if (HRESULT hr = CurveEncoding(device, base, &encoding); FAILED(hr)) return hr;
    const bool normal = encoding == kNormalSpectra;
    std::vector<LONG> registers;
    std::vector<Variant> values;
    for (size_t k = 0; k < points; ++k) {
        const Variant point = TextToVariant(entries.values[k + 1], VT_R4);
        // One entry that is not a number stops the upload before anything has been written.
        if (point->vt != VT_R4) return E_SM_BAD_VALUES;
        if (normal) {
            Variant low, high;
            SplitFloat(point->fltVal, &low, &high);
            registers.push_back(LONG(kCurveBase + 2 * k));
            registers.push_back(LONG(kCurveBase + 2 * k + 1));
            values.push_back(std::move(low));
            values.push_back(std::move(high));
        } else {
            registers.push_back(LONG(kCurveBase + k));
            values.push_back(point);
        }
    }
    // WriteToDevice answers E_SM_SERVER_SYNCWRITE_FAILED for any point the device refused.
    if (HRESULT hr =
            WriteCurveRegisters(device, u"ATCUpload", 10, base, registers, values, nullptr);
        FAILED(hr))
        return hr;
    // Reached only after the write and the removal of the group have both succeeded.
    state.SetUploaded(true);
    return S_OK;
}

// Like ReadATPCurve, it needs a sink for the result, but it keeps no state for a later store.
HRESULT ReadTankSpectra(IDevice* device, IKVRCallBacks* sink, float start, float end) {
    if (!sink) return E_POINTER;
    return SpectrumRead(device, sink).Run(start, end);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
