/*
 * Keeps the variables of a simulated HART level transmitter by page, index and variable id, and
 * answers requests that read or write whole blocks of them. A constant table gives each block's
 * variables, their widths and the messages they appear in; Serve follows it both to cut up a
 * request and to build the answer, so a table change alters the wire format. The constructor fills
 * the store from that table, SetLive refreshes the measured values and the echo curve, and Read196
 * and Write197 differ just in the direction they pass to Serve.
 */
#include "testing/hartsim/cmd196.h"

#include <vector>

namespace hv::hartsim {

namespace {

// Presence per frame: bit 0 read request, 1 read answer, 2 write request, 3 write answer.
enum : uint8_t { RQ = 1, RA = 2, WQ = 4, WA = 8, RW = RA | WQ | WA };

// The width from kind and the bits in present decide how many bytes a variable takes and in which
// messages. With present 0 it appears in none, yet it still has a stored value that Get returns.
struct Var {
    uint8_t id;
    uint8_t kind;
    uint8_t present;
    const char* name;
};

struct Block {
    uint8_t page;
    uint8_t index;
    // The order here is the order on the wire: Serve walks the list from front to back and sends
    // no ids, so moving an entry moves its bytes.
    std::vector<Var> vars;
};

// Value kinds: 0-2 one byte, 3-5 two, 6-8 three, 9-11 four, 12-15 signed of 1-4 bytes,
// 16 IEEE single, 17 time value, 18 six bytes, 19 twelve bytes, 20 packed text of 24 bytes.
unsigned KindWidth(uint8_t kind) {
    // Integer division groups the kinds by three: 4 / 3 + 1 gives 2 bytes, 11 / 3 + 1 gives 4. For
    // the signed kinds below, 12 - 11 gives 1 and 15 - 11 gives 4.
    if (kind <= 11) return kind / 3 + 1;
    if (kind <= 15) return kind - 11u;
    if (kind <= 17) return 4;
    if (kind == 18) return 6;
    if (kind == 19) return 12;
    return 24;
}

const std::vector<Block>& Table() {
    // Built once and never changed, so the Block pointers FindBlock hands out stay valid while
    // Serve holds them.
    static const std::vector<Block> table = {
        {100, 0, {{1, 4, RA, "ConfigErrors"}}},
        {100, 10, {{1, 2, RW, "DatabaseMode"}}},
        {100,
         11,
         {{1, 17, RA, "AltTimeStamp"},
          {2, 1, RA, "AltTransStatus2"},
          {3, 16, RA, "AltPercentRange"},
          {4, 2, RA, "AltPercentRangeStatus"},
          {5, 2, RA, "AltLevelVU"},
          {6, 16, RA, "AltLevelValue"},
          {7, 2, RA, "AltLevelStatus"},
          {8, 2, RA, "AltInterfaceLevelVU"},
          {9, 16, RA, "AltInterfaceLevelValue"},
          {10, 2, RA, "AltInterfaceLevelStatus"}}},
        {100, 12, {{1, 20, RA, "ModelNum1"}, {2, 20, RA, "ModelNum2"}, {3, 20, RA, "ModelNum3"}}},
        {100,
         14,
         {{1, 2, RW, "PowerMode"},
          {2, 2, RW, "PowerSource"},
          {3, 2, RW, "LCDMode"},
          {4, 10, RW, "LCDItems"},
          {5, 3, RA, "MinUpdateInterval"}}},
        {100,
         35,
         {{1, 2, RQ | RA, "VarIndex"},
          {2, 2, RA, "LimitUnits"},
          {3, 16, RA, "UpperSensorMaxVal"},
          {4, 16, RA, "UpperSensorCriticalVal"},
          {5, 16, RA, "UpperSensorWarnVal"},
          {6, 16, RA, "LowerSensorMinVal"},
          {7, 16, RA, "LowerSensorCriticalVal"},
          {8, 16, RA, "LowerSensorWarnVal"}}},
        {100, 77, {{1, 4, RA, "ConfigErrors"}}},
        {102,
         0,
         {{1, 2, RW, "ShowLevelBelowProbeEndasZero"},
          {2, 0, RW, "DiagnosticsSuite"},
          {3, 2, RW, "NearZoneCompensationEnabled"},
          {4, 16, RW, "TrimNearZoneEndDistanceValue"},
          {5, 2, RW, "PeakDetectionMethod"},
          {6, 2, RW, "TypicalInterfaceConditions"},
          {7, 2, RW, "LostMeasurementBehavior"},
          {8, 2, RW, "GainFactorIndex"},
          {9, 2, RW, "DistanceUnits"}}},
        {102,
         2,
         {{1, 2, RW, "PerformanceMode"},
          {2, 0, RA, "MeasSweepsCurrUsed"},
          {3, 0, RW, "MeasSweepsManualPerfMode"}}},
        {102,
         3,
         {{1, 2, RW, "EchoSearchWindow"},
          {2, 16, RW, "WindowSize"},
          {3, 0, RW, "NumberMeasurementsHoldLevel"},
          {4, 2, RW, "DistanceUnits"},
          {5, 0, RA, "NumberUpdatesHoldLevel"}}},
        {102, 5, {{1, 2, RW, "MaxLevelRate"}}},
        {102,
         7,
         {{1, 9, RA, "FasterFillTime"},
          {2, 16, RA, "MaxDistBetweenUpdates"},
          {3, 1, RA, "NearZoneTrimStatus"},
          {4, 2, RA, "DistanceUnitCodes"}}},
        {102,
         8,
         {{1, 2, RW, "Units"},
          {2, 16, RW, "TankHeight"},
          {3, 16, RW, "ProbeAngle"},
          {4, 16, RW, "ProbeLength"}}},
        {102, 12, {{1, 2, RW, "Units"}, {2, 16, RW, "UpperNullZone"}}},
        {102,
         13,
         {{1, 3, RQ | RA, "Offset"},
          {2, 0, RQ | RA, "Count"},
          {3, 0, RA, "Status"},
          {4, 0, RA, "Value"}}},
        {102,
         14,
         {{1, 0, RA, "NumberVoltBits"},
          {2, 16, RA, "VoltsPerCount"},
          {3, 3, RA, "NumberSamples"},
          {4, 16, RA, "RangePerCount"},
          {5, 3, RA, "MaxBufferSize"}}},
        {102,
         15,
         {{1, 16, RW, "VaporDC"},
          {2, 16, RW, "UpperProductDC"},
          {3, 2, RW, "MeasurementModes"},
          {4, 16, RW, "MaxUpperProdThickness"},
          {5, 2, RW, "MaxUpperProdThicknessUnits"}}},
        {102,
         16,
         {{1, 2, RW, "DistanceUnits"},
          {2, 16, RW, "CalibrationOffset"},
          {3, 16, RW, "CalibrationScaleFactor"}}},
        {102,
         17,
         {{1, 2, RW, "ProbeType"}, {2, 2, RW, "WeightType"}, {3, 2, RW, "RemoutHousingType"}}},
        {102,
         18,
         {{1, 16, RW, "ReferenceThreshold"},
          {2, 16, RW, "SurfaceThreshold"},
          {3, 16, RW, "InterfaceThreshold"},
          {4, 16, RW, "FullTankThresholdOffset"},
          {5, 1, RW, "ThresholdControl"},
          {6, 16, RW, "NearZoneThreshold"},
          {7, 16, RW, "NearZoneEndDistance"},
          {8, 16, RW, "ProbeEndThreshold"},
          {9, 2, RW, "DistanceUnit"},
          {10, 16, RA, "ReferencePulsAmplitude"},
          {11, 16, RA, "SurfacePulsAmplitude"},
          {12, 16, RA, "InterfacePulsAmplitude"},
          {13, 16, RA, "ProbePulsAmplitude"}}},
        {102,
         19,
         {{1, 2, RW, "LengthUnits"},
          {2, 2, RW, "InnerDiameter(Pipe/Chamber/Nozzle)"},
          {3, 2, RW, "MountingType"},
          {4, 16, RW, "NozzleHeight"},
          {5, 2, RW, "TankMaterial"}}},
        {120, 3, {{1, 2, WQ | WA, "DefaultLevel"}}},
        {122, 0, {{1, 0, WQ | WA, "Count"}, {2, 3, WA, "Record Size"}}},
        {122, 4, {{1, 2, 0, "TrimNearZone"}}},
    };
    return table;
}

// Lets Serve tell an unknown page from an unknown index: page 101 fails here, while page 120 with
// index 0 passes and fails in FindBlock.
bool PageKnown(uint8_t page) {
    for (const auto& b : Table())
        if (b.page == page) return true;
    return false;
}

const Block* FindBlock(uint8_t page, uint8_t index) {
    for (const auto& b : Table())
        if (b.page == page && b.index == index) return &b;
    return nullptr;
}

// These ids must match Count and Value of page 102, index 13 in the table, as Serve uses them to
// find the sample count and to replace the stored value by curve samples.
constexpr uint8_t kCurveCountVar = 2;
constexpr uint8_t kCurveValueVar = 4;
constexpr uint8_t kRecordSize = 16;

}  // namespace

PageStore::PageStore() {
    // Every table variable gets zeros of its full width first, so an answer has the right length
    // even for values nobody has set.
    for (const auto& b : Table())
        for (const auto& v : b.vars) values_[{b.page, b.index, v.id}] = Bytes(KindWidth(v.kind), 0);
    // Stores four bytes whatever the variable's kind, so it fits variables of kind 16 only;
    // another width would shift everything after it in an answer.
    auto setFloat = [&](uint8_t page, uint8_t index, uint8_t var, float f) {
        Bytes bytes;
        PutFloat(bytes, f);
        values_[{page, index, var}] = bytes;
    };
    setFloat(102, 8, 2, 20.0f);  // tank height, m
    setFloat(102, 8, 4, 19.5f);  // probe length, m
    setFloat(102, 16, 3, 1.0f);  // calibration scale factor
    setFloat(100, 35, 3, 25.0f);
    // 32 characters of six bits fill the 24 bytes of kind 20.
    values_[{100, 12, 1}] = PackAscii("SIMULATED LEVEL TRANSMITTER", 32);
    values_[{102, 0, 9}] = Bytes{45};  // distance units: metres
    // Two bytes for kind 3, high byte first.
    values_[{122, 0, 2}] = Bytes{0, kRecordSize};
    curve_.resize(256);
    // A sawtooth until SetLive brings a real curve: the cast keeps the low byte, so sample 37 is
    // 259 - 256 = 3.
    for (size_t i = 0; i < curve_.size(); ++i) curve_[i] = static_cast<uint8_t>(i * 7);
}

// Replaces the whole curve and four variables of page 100, index 11; the others there keep what
// they held. Each value must keep the width of its kind, since Serve copies stored bytes
// unchecked.
void PageStore::SetLive(float level, uint32_t timeStamp, const simcore::LiveState& live) {
    unsigned char samples[256];
    simcore::EchoCurve(live, samples);
    curve_.assign(samples, samples + 256);
    Bytes ts;
    PutU32(ts, timeStamp);
    values_[{100, 11, 1}] = ts;
    Bytes lv;
    PutFloat(lv, level);
    values_[{100, 11, 6}] = lv;
    values_[{100, 11, 5}] = Bytes{45};
    values_[{100, 11, 7}] = Bytes{0xC0};
}

// An empty result means the table has no such variable, as a known one holds at least one byte.
Bytes PageStore::Get(uint8_t page, uint8_t index, uint8_t var) const {
    const auto it = values_.find({page, index, var});
    return it == values_.end() ? Bytes{} : it->second;
}

Bytes PageStore::Read196(const Bytes& request, uint8_t* rc) {
    return Serve(request, false, rc);
}

Bytes PageStore::Write197(const Bytes& request, uint8_t* rc) {
    return Serve(request, true, rc);
}

// Works in two passes: the first checks and cuts up every block, the second stores and answers. A
// fault in a late block therefore returns before any earlier block has been written.
Bytes PageStore::Serve(const Bytes& req, bool write, uint8_t* rc) {
    const uint8_t inBit = write ? WQ : RQ;
    const uint8_t outBit = write ? WA : RA;
    *rc = 5;  // too few data bytes, until the request has been read whole
    if (req.size() < 2) return {};
    const uint8_t count = req[0], page = req[1];
    // Checked before the blocks, so a count of 0 on a known page succeeds and is answered with
    // just the count and the page.
    if (!PageKnown(page)) {
        *rc = kRcUnknownPage;
        return {};
    }
    struct Pending {
        const Block* block;
        std::map<uint8_t, Bytes> in;
    };
    std::vector<Pending> blocks;
    size_t pos = 2;
    for (unsigned n = 0; n < count; ++n) {
        if (pos + 3 > req.size()) return {};
        const Block* block = FindBlock(page, req[pos]);
        if (!block) {
            *rc = kRcUnknownIndex;
            return {};
        }
        const size_t reqLen = req[pos + 1];
        pos += 3;  // index, request length, answer length (the device computes its own)
        if (pos + reqLen > req.size()) return {};
        Pending p{block, {}};
        size_t used = 0;
        for (const auto& v : block->vars) {
            if (!(v.present & inBit)) continue;
            const unsigned w = KindWidth(v.kind);
            // Together with the check of reqLen against the request's size, this keeps the slice
            // below inside the request.
            if (used + w > reqLen) return {};
            p.in[v.id] = Bytes(req.begin() + long(pos + used), req.begin() + long(pos + used + w));
            used += w;
        }
        // The data must fit the block exactly: a write to page 102, index 5 takes 1 byte, and a
        // request length of 2 leaves code 5.
        if (used != reqLen) return {};
        pos += reqLen;
        blocks.push_back(std::move(p));
    }
    Bytes out{count, page};
    for (auto& p : blocks) {
        const Block& b = *p.block;
        // Blocks are stored in request order, so if an index comes twice the later value stays.
        if (write)
            for (const auto& [id, bytes] : p.in) values_[{b.page, b.index, id}] = bytes;
        out.push_back(b.index);
        // The length is known only after the variables, so a zero holds its place. Reading 4
        // samples from offset 10 gives 1, 102, 13, length, 0, 10, 4, status and 4 samples: 12
        // bytes with lenAt 3, so 12 - 3 - 1 = 8.
        const size_t lenAt = out.size();
        out.push_back(0);
        for (const auto& v : b.vars) {
            if (!(v.present & outBit)) continue;
            const auto key = std::make_tuple(b.page, b.index, v.id);
            const auto echo = p.in.find(v.id);
            // Offset and Count carry RQ, so the first pass has already put both into p.in with
            // their full widths.
            if (!write && b.page == 102 && b.index == 13 && v.id == kCurveValueVar) {
                // The curve samples from the requested offset, as many as asked for.
                const unsigned offset = GetU16(p.in[1].data());
                const unsigned n = p.in[kCurveCountVar][0];
                // The index wraps at the curve's end: offset 254 with count 4 sends samples 254,
                // 255, 0 and 1. The curve must never be empty, or the remainder would divide by
                // zero.
                for (unsigned k = 0; k < n; ++k)
                    out.push_back(curve_[(offset + k) % curve_.size()]);
                continue;
            }
            // Request variables of a read, such as VarIndex, are never stored, so their answer has
            // to come from the request. The rest come from the store: writing Count 5 to page 122,
            // index 0 answers 5 and then the record size 0, 16.
            const Bytes& bytes = echo != p.in.end() ? echo->second : values_[key];
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        out[lenAt] = static_cast<uint8_t>(out.size() - lenAt - 1);
    }
    *rc = 0;
    return out;
}

}  // namespace hv::hartsim
