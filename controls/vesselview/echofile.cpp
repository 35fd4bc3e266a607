/*
 * Stores chart frames in a compound file nested as root, gauge, numbered data set and numbered
 * frame stream, with an "ID" stream describing each data set. CTankDataStorage keeps one handle
 * open per level and caches names and highest numbers, so opening a level first closes everything
 * below the old one. EchoArchive turns a stream into typed reads and buffered writes and reports
 * failure by exception, which the storage methods and the frame functions convert to an HRESULT.
 * WriteFrameData and ReadFrameData tie both together: open the data set, create or open the frame
 * with its header, pass the body through the archive, close the frame. Records carry no overall
 * length, so reader and writer must agree on order and sizes exactly.
 */
#include "controls/vesselview/echofile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/time.h"

namespace hv::vesselview {

using hv::storage::ElementInfo;
using hv::storage::ElementType;
using hv::storage::SeekOrigin;
using hv::storage::Stream;

namespace {

constexpr std::size_t kArchiveBuffer = 4096;
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

HRESULT EndOfFile() {
    return VesselViewError(LONG(VESSELVIEW_ERR_OS_BASE) + LONG(kCauseEndOfFile));
}

// Data sets and frames are named by their plain decimal number.
std::u16string Name(LONG number) {
    return hv::ToUtf16(std::to_string(number));
}

// The number a name starts with (its leading digits), saturated; nullopt without a digit.
std::optional<LONG> LeadingNumber(std::u16string_view name) {
    if (name.empty() || name[0] < u'0' || name[0] > u'9') return std::nullopt;
    // With 64 bits, ten times the largest LONG plus a digit still fits before it is cut back.
    // "12ab" gives 12, and a number beyond the range gives kLongMax.
    std::int64_t v = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') break;
        v = std::min<std::int64_t>(v * 10 + (c - u'0'), kLongMax);
    }
    return LONG(v);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Lengths are compared first because equal() reads b for as long as a lasts. The cast is
    // needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty pieces are kept: "a\t\tb" gives three strings, and an empty input gives one empty string.
std::vector<std::string> SplitTabs(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = s.find('\t', start);
        out.emplace_back(s.substr(start, tab == std::string_view::npos ? s.npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return out;
}

// A time of exactly 0 means "now", so 0 itself cannot be stored as a time.
double Now(double time) {
    return time == 0.0 ? NowOleDate() : time;
}

// ---- element records ----

template <class T>
void ReadKept(EchoArchive& ar, std::vector<T>* out, int count, int keep) {
    // count comes from the file and keep is the most that is held in memory. What is not kept is
    // skipped rather than left, so the stream stands at the next field afterwards: 1200 items with
    // a limit of 1000 are read as 1000 and skipped as 200. A negative count reads nothing.
    const int kept = std::clamp(count, 0, keep);
    if (out) {
        out->resize(std::size_t(kept));
        if (kept) ar.Read(out->data(), sizeof(T) * std::size_t(kept));
    } else {
        ar.Skip(sizeof(T) * std::uint64_t(kept));
    }
    if (count > kept) ar.Skip(sizeof(T) * std::uint64_t(count - kept));
}

void PutCount(EchoArchive& ar, std::size_t n) {
    // Capped at 32767, as a plain cast of a larger size could turn negative.
    ar.Put<SHORT>(SHORT(std::min<std::size_t>(n, SHRT_MAX)));
}

void WriteEcho(EchoArchive& ar, const EchoCurveData& e, DWORD mask) {
    ar.Put(e.distFirstPoint);
    ar.Put(e.distStep);
    // The first curve sets the number of points for all: curves of 5 and 3 points are both written
    // with 5, the second padded with zeros. Without OT_OLD_TANK_ECHO only the first curve is
    // stored.
    const std::size_t n = e.curves.empty() ? 0 : e.curves[0].size();
    const std::size_t c = e.curves.empty() ? 0 : ((mask & OT_OLD_TANK_ECHO) ? e.curves.size() : 1);
    PutCount(ar, n);
    ar.Put<SHORT>(SHORT(c));
    for (std::size_t i = 0; i < c; ++i) {
        std::vector<float> row = e.curves[i];
        row.resize(n, 0.0f);
        ar.Write(row.data(), n * sizeof(float));
    }
}

// A null e reads past the record without keeping it. The curves are collected in a local list and
// assigned at the end, so a stream that ends early leaves *e unchanged.
void ReadEcho(EchoArchive& ar, EchoCurveData* e) {
    // The two reads happen in the order of the declarators, which has to match the order of
    // writing.
    const double first = ar.Get<double>(), step = ar.Get<double>();
    const int n = ar.Get<SHORT>(), c = ar.Get<SHORT>();
    std::vector<std::vector<float>> curves;
    for (int i = 0; i < std::max(c, 0); ++i) {
        std::vector<float> row;
        const bool keep = e && i < kMaxEchoCurves;
        ReadKept(ar, keep ? &row : nullptr, n, kMaxEchoPoints);
        if (keep) curves.push_back(std::move(row));
    }
    if (!e) return;
    e->distFirstPoint = first;
    e->distStep = step;
    e->curves = std::move(curves);
}

void WriteThreshPoints(EchoArchive& ar, const ThreshPointsData& p) {
    // Distances and amplitudes belong together by index, so the shorter list decides how many
    // pairs are written.
    const std::size_t n = std::min(p.dist.size(), p.ampl.size());
    PutCount(ar, n);
    ar.Write(p.dist.data(), n * sizeof(double));
    ar.Write(p.ampl.data(), n * sizeof(double));
}

// One count is followed by two blocks, all distances and then all amplitudes. Both calls are
// needed even for a null p, since they move the stream past the blocks.
void ReadThreshPoints(EchoArchive& ar, ThreshPointsData* p) {
    const int n = ar.Get<SHORT>();
    ReadKept(ar, p ? &p->dist : nullptr, n, kMaxThreshPoints);
    ReadKept(ar, p ? &p->ampl : nullptr, n, kMaxThreshPoints);
}

void WriteThreshCurve(EchoArchive& ar, const ThreshCurveData& c) {
    ar.Put(c.distFirstPoint);
    ar.Put(c.distStep);
    PutCount(ar, c.ampl.size());
    // The number of values is capped like the count in front of them, so the two agree for long
    // curves.
    ar.Write(c.ampl.data(), std::min<std::size_t>(c.ampl.size(), SHRT_MAX) * sizeof(float));
}

void ReadThreshCurve(EchoArchive& ar, ThreshCurveData* c) {
    const double first = ar.Get<double>(), step = ar.Get<double>();
    const int n = ar.Get<SHORT>();
    ReadKept(ar, c ? &c->ampl : nullptr, n, kMaxThreshCurvePoints);
    if (c) {
        c->distFirstPoint = first;
        c->distStep = step;
    }
}

void WriteFalseEchoAreas(EchoArchive& ar, const FalseEchoAreasData& f) {
    const std::size_t n = std::min(f.dist.size(), f.width.size());
    // One count serves both blocks, again limited by the shorter list.
    PutCount(ar, n);
    ar.Write(f.dist.data(), n * sizeof(double));
    ar.Write(f.width.data(), n * sizeof(double));
}

void ReadFalseEchoAreas(EchoArchive& ar, FalseEchoAreasData* f) {
    const int n = ar.Get<SHORT>();
    ReadKept(ar, f ? &f->dist : nullptr, n, kMaxFalseEchoAreas);
    ReadKept(ar, f ? &f->width : nullptr, n, kMaxFalseEchoAreas);
}

void WriteEchoPeaks(EchoArchive& ar, const EchoPeaksData& p, DWORD mask) {
    PutCount(ar, p.peaks.size());
    for (const EchoPeak& k : p.peaks) {
        ar.Put(k.peakDist);
        ar.Put(k.peakAmpl);
        ar.Put(k.peakType);
        ar.PutString(k.peakLabel);
        ar.Put(k.measDist);
        ar.Put<std::int32_t>(k.peakDistValid);
        ar.Put<std::int32_t>(k.measDistValid);
    }
    if (!(mask & OT_ECHO_OLD_PEAKS)) {
        // The reader expects a trail count in every record, so leaving the trail out still writes
        // a 0.
        ar.Put<SHORT>(0);
        return;
    }
    PutCount(ar, p.trail.size());
    for (const auto& entry : p.trail) {
        PutCount(ar, entry.size());
        for (const TrailPoint& t : entry) {
            ar.Put(t.dist);
            ar.Put(t.ampl);
            ar.Put(t.peakType);
        }
    }
}

void ReadEchoPeaks(EchoArchive& ar, EchoPeaksData* p, int version) {
    const int n = ar.Get<SHORT>();
    std::vector<EchoPeak> peaks;
    for (int i = 0; i < n; ++i) {
        EchoPeak k;
        k.peakDist = ar.Get<double>();
        k.peakAmpl = ar.Get<double>();
        k.peakType = ar.Get<SHORT>();
        k.peakLabel = ar.GetString();
        // Records before version 3 hold no measured distance and no flags. The peak distance
        // stands in for the measured one, marked as not valid, while the peak distance itself
        // counts as valid.
        if (version >= 3) {
            k.measDist = ar.Get<double>();
            k.peakDistValid = ar.Get<std::int32_t>();
            k.measDistValid = ar.Get<std::int32_t>();
        } else {
            k.measDist = k.peakDist;
            k.peakDistValid = TRUE;
            k.measDistValid = FALSE;
        }
        // Peaks beyond the limit are still read in full, because labels vary in length and only
        // reading finds where the next peak begins. The trail below is handled the same way.
        if (p && i < kMaxRecordPeaks) peaks.push_back(std::move(k));
    }
    const int t = ar.Get<SHORT>();
    std::vector<std::vector<TrailPoint>> trail;
    for (int i = 0; i < t; ++i) {
        const int m = ar.Get<SHORT>();
        std::vector<TrailPoint> entry;
        for (int j = 0; j < m; ++j) {
            TrailPoint tp;
            tp.dist = ar.Get<float>();
            tp.ampl = ar.Get<float>();
            tp.peakType = ar.Get<SHORT>();
            if (j < kMaxTrailItems) entry.push_back(tp);
        }
        if (p && i < kMaxTrailEntries) trail.push_back(std::move(entry));
    }
    if (!p) return;
    p->peaks = std::move(peaks);
    p->trail = std::move(trail);
}

// The chart's elements in their order, each with its type bit.
struct Slot {
    // The bit that announces this element in a frame's mask.
    DWORD type;
    // Selects the record layout; lines of one direction share a kind.
    enum Kind { kEcho, kHoriz, kVert, kAtp, kAtc, kFea, kPeaks } kind;
    // Index into horizLine or vertLine; 0 and unused for the other kinds.
    int line;
};
// The order of entries is the order of records in the stream, since WriteFrameBody and
// ReadFrameBody both walk this table. Moving an entry would make existing frames unreadable.
constexpr Slot kElements[] = {
    {OT_TANK_ECHO, Slot::kEcho, 0},    {OT_HORIZ_LINE1, Slot::kHoriz, 0},
    {OT_VERT_LINE1, Slot::kVert, 0},   {OT_THRESH_POINTS, Slot::kAtp, 0},
    {OT_THRESH_CURVE, Slot::kAtc, 0},  {OT_VERT_LINE2, Slot::kVert, 1},
    {OT_VERT_LINE3, Slot::kVert, 2},   {OT_FALSE_ECHO_AREAS, Slot::kFea, 0},
    {OT_ECHO_PEAKS, Slot::kPeaks, 0},  {OT_VERT_LINE4, Slot::kVert, 3},
    {OT_HORIZ_LINE2, Slot::kHoriz, 1}, {OT_HORIZ_LINE3, Slot::kHoriz, 2},
    {OT_HORIZ_LINE4, Slot::kHoriz, 3}, {OT_HORIZ_LINE5, Slot::kHoriz, 4},
    {OT_HORIZ_LINE6, Slot::kHoriz, 5}, {OT_HORIZ_LINE7, Slot::kHoriz, 6},
    {OT_HORIZ_LINE8, Slot::kHoriz, 7}, {OT_VERT_LINE5, Slot::kVert, 4},
    {OT_VERT_LINE6, Slot::kVert, 5},   {OT_VERT_LINE7, Slot::kVert, 6},
    {OT_VERT_LINE8, Slot::kVert, 7},
};

}  // namespace

std::string DefaultModuleFolder() {
    char buf[4096] = {};
    const DWORD n = GetModuleFileNameA(HvThisModule(), buf, sizeof buf);
    // GetModuleFileNameA returns the buffer size when the path was cut off. Such a path is
    // dropped, and the result is then an empty string.
    const std::string path(buf, n < sizeof buf ? n : 0);
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

DataFilePath ResolveDataFileName(const std::string& moduleFolder, const char* name) {
    hv::SplitPathResult sp = hv::SplitPath(hv::ToPosixPath(name ? name : ""));
    // Only a bare file name is placed in the module's Data folder; any drive or folder in the name
    // is used as given. With "/opt/app" and "a.dat" the file is /opt/app/Data/a.dat and the folder
    // /opt/app/Data.
    if (sp.drive.empty() && sp.dir.empty()) {
        sp.dir = moduleFolder.empty() ? std::string() : hv::ToPosixPath(moduleFolder + "/");
        if (sp.dir.size() < 250) sp.dir += "Data/";
    }
    DataFilePath out;
    out.folder = sp.drive + sp.dir;
    // The folder is passed to CreateDirectoryA without its closing slash; a lone "/" is kept.
    if (out.folder.size() > 1 && out.folder.back() == '/') out.folder.pop_back();
    out.fullPath = sp.drive + sp.dir + sp.fname + sp.ext;
    return out;
}

HRESULT StreamError(HRESULT hr) {
    namespace s = hv::storage;
    // Results not listed below are reported under the generic cause, so the storage's own code is
    // lost here. Only opening and creating streams goes through this mapping; failures of storages
    // are returned as they come.
    LONG cause = kCauseGeneric;
    if (hr == s::STG_E_FILENOTFOUND) cause = kCauseFileNotFound;
    if (hr == s::STG_E_PATHNOTFOUND || hr == s::STG_E_INVALIDNAME) cause = kCauseBadPath;
    if (hr == s::STG_E_TOOMANYOPENFILES) cause = kCauseTooManyOpenFiles;
    if (hr == s::STG_E_ACCESSDENIED) cause = kCauseAccessDenied;
    if (hr == s::STG_E_SHAREVIOLATION) cause = kCauseSharingViolation;
    if (hr == s::STG_E_LOCKVIOLATION) cause = kCauseLockViolation;
    if (hr == s::STG_E_MEDIUMFULL) cause = kCauseDiskFull;
    return VesselViewError(LONG(VESSELVIEW_ERR_OS_BASE) + cause);
}

double NowOleDate() {
    // Local time without milliseconds, as an OLE date: whole days with the time of day as the
    // fraction. If the conversion fails, the result stays 0.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    st.wMilliseconds = 0;
    double d = 0;
    SystemTimeToVariantTime(&st, &d);
    return d;
}

// ---- the archive ----

const char* ArchiveException::what() const noexcept {
    if (cause_ == kCauseEndOfFile) return "the stream ends inside a record";
    if (hr_ == VesselViewError(VESSELVIEW_ERR_FILE_DATA))
        return "the record holds no usable ranges";
    return "the stream refused a write";
}

EchoArchive::~EchoArchive() {
    // A destructor must not throw, so a failing last write is swallowed here. Writers that need
    // the result call Flush themselves before the archive goes out of scope.
    try {
        Flush();
    } catch (const ArchiveException&) {
    }
}

void EchoArchive::Read(void* data, std::size_t size) {
    std::size_t got = 0;
    const HRESULT hr = stream_.Read(data, size, &got);
    if (FAILED(hr)) throw ArchiveException(kCauseGeneric, hr);
    // A short read counts as an error, so callers can rely on data being completely filled when
    // this returns.
    if (got != size) throw ArchiveException(kCauseEndOfFile, EndOfFile());
}

void EchoArchive::Skip(std::uint64_t size) {
    std::uint64_t pos = 0, end = 0;
    // The remaining length is checked before moving: at position 100 of 150 bytes, skipping 60
    // finds only 50 left and throws. The min keeps the unsigned subtraction from wrapping when the
    // position is past the end.
    if (FAILED(stream_.Seek(0, SeekOrigin::kCurrent, &pos)) || FAILED(stream_.Size(&end)) ||
        end - std::min(pos, end) < size) {
        stream_.Seek(0, SeekOrigin::kEnd, nullptr);
        throw ArchiveException(kCauseEndOfFile, EndOfFile());
    }
    stream_.Seek(std::int64_t(size), SeekOrigin::kCurrent, nullptr);
}

void EchoArchive::Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    // Data reaches the stream in blocks, so a write error may surface only in a later call or in
    // Flush.
    if (buffer_.size() >= kArchiveBuffer) Flush();
}

void EchoArchive::Flush() {
    if (mode_ != kStore || buffer_.empty()) return;
    const HRESULT hr = stream_.Write(buffer_.data(), buffer_.size());
    // Cleared before the error is thrown; otherwise the destructor would try to write the same
    // bytes again.
    buffer_.clear();
    if (FAILED(hr)) throw ArchiveException(kCauseGeneric, hr);
}

std::string EchoArchive::GetString() {
    // The length takes one byte, or 0xFF and a WORD, or 0xFF, 0xFFFF and a DWORD, mirroring
    // PutString.
    std::uint32_t n = Get<BYTE>();
    if (n == 0xFF) {
        n = Get<WORD>();
        if (n == 0xFFFF) n = Get<DWORD>();
    }
    // Read in pieces, so a length beyond the stream's end fails before it is allocated.
    std::string s;
    while (s.size() < n) {
        const std::size_t chunk = std::min<std::size_t>(n - s.size(), 65536);
        const std::size_t at = s.size();
        s.resize(at + chunk);
        Read(s.data() + at, chunk);
    }
    return s;
}

void EchoArchive::PutString(const std::string& s) {
    // 5 characters need a one byte length, 300 are written as 0xFF and the WORD 300, and 70000 as
    // 0xFF, 0xFFFF and a DWORD. The values that announce a longer form are not used as lengths.
    if (s.size() < 0xFF) {
        Put<BYTE>(BYTE(s.size()));
    } else if (s.size() < 0xFFFE) {
        Put<BYTE>(0xFF);
        Put<WORD>(WORD(s.size()));
    } else {
        Put<BYTE>(0xFF);
        Put<WORD>(0xFFFF);
        Put<DWORD>(DWORD(s.size()));
    }
    Write(s.data(), s.size());
}

// ---- frame bodies ----

void WriteFrameBody(EchoArchive& ar, const FrameData& f, DWORD mask) {
    // CreateFrame stores the mask cut in the same way, so the header names exactly the records
    // that follow.
    mask &= kFrameMaskBits;
    // ReadRanges reads these five values in this order.
    for (double v : {f.minDist, f.maxDist, f.minAmpl, f.minAmplLogMode, f.maxAmpl}) ar.Put(v);
    for (const Slot& s : kElements) {
        if (!(mask & s.type)) continue;
        switch (s.kind) {
            case Slot::kEcho:
                WriteEcho(ar, f.tankEcho, mask);
                break;
            case Slot::kHoriz:
                ar.Put(f.horizLine[s.line]);
                break;
            case Slot::kVert:
                ar.Put(f.vertLine[s.line]);
                break;
            case Slot::kAtp:
                WriteThreshPoints(ar, f.threshPoints);
                break;
            case Slot::kAtc:
                WriteThreshCurve(ar, f.threshCurve);
                break;
            case Slot::kFea:
                WriteFalseEchoAreas(ar, f.falseEchoAreas);
                break;
            case Slot::kPeaks:
                WriteEchoPeaks(ar, f.echoPeaks, mask);
                break;
        }
    }
}

namespace {

// A span the chart can divide by: both ends finite, in order, and their distance finite.
bool Ordered(double low, double high) {
    // Equal ends are accepted. The last test catches spans that overflow: from -1e308 to 1e308
    // both ends are finite, but their difference is not.
    return std::isfinite(low) && std::isfinite(high) && low <= high && std::isfinite(high - low);
}

}  // namespace

void ReadRanges(EchoArchive& ar, FrameData& f) {
    // The values go straight into f, so f has changed even when the check below throws.
    f.minDist = ar.Get<double>();
    f.maxDist = ar.Get<double>();
    f.minAmpl = ar.Get<double>();
    f.minAmplLogMode = ar.Get<double>();
    f.maxAmpl = ar.Get<double>();
    // The chart scales every point by these; a frame that holds no usable ranges is refused.
    if (!Ordered(f.minDist, f.maxDist) || !Ordered(f.minAmpl, f.maxAmpl) ||
        !std::isfinite(f.minAmplLogMode))
        throw ArchiveException(kCauseGeneric, VesselViewError(VESSELVIEW_ERR_FILE_DATA));
}

// frameMask tells which records the stream contains, applyMask which of them the caller wants. An
// unwanted record is still parsed, with a null target or a discarded value, because that is the
// only way to reach the next one.
void ReadFrameBody(EchoArchive& ar, FrameData& f, DWORD frameMask, DWORD applyMask, int version) {
    // Bits are added one by one after each record is complete, so if the stream ends early, loaded
    // names the elements that were taken over.
    f.loaded = 0;
    ReadRanges(ar, f);
    for (const Slot& s : kElements) {
        if (!(frameMask & s.type)) continue;
        const bool apply = (applyMask & s.type) != 0;
        switch (s.kind) {
            case Slot::kEcho:
                ReadEcho(ar, apply ? &f.tankEcho : nullptr);
                break;
            case Slot::kHoriz: {
                const double v = ar.Get<double>();
                if (apply) f.horizLine[s.line] = v;
                break;
            }
            case Slot::kVert: {
                const double v = ar.Get<double>();
                if (apply) f.vertLine[s.line] = v;
                break;
            }
            case Slot::kAtp:
                ReadThreshPoints(ar, apply ? &f.threshPoints : nullptr);
                break;
            case Slot::kAtc:
                ReadThreshCurve(ar, apply ? &f.threshCurve : nullptr);
                break;
            case Slot::kFea:
                ReadFalseEchoAreas(ar, apply ? &f.falseEchoAreas : nullptr);
                break;
            case Slot::kPeaks:
                ReadEchoPeaks(ar, apply ? &f.echoPeaks : nullptr, version);
                break;
        }
        if (apply) f.loaded |= s.type;
    }
}

// ---- CTankDataStorage ----

CTankDataStorage::CTankDataStorage() : CTankDataStorage(DefaultModuleFolder()) {}

CTankDataStorage::CTankDataStorage(std::string moduleFolder)
    : moduleFolder_(std::move(moduleFolder)) {
    // Needs moduleFolder_, which the initializer has already set, to place the bare name.
    SetFileName("vesselview.dat");
}

void CTankDataStorage::SetFileName(const char* name) {
    DataFilePath p = ResolveDataFileName(moduleFolder_, name);
    // Compared with the old path before it is overwritten. The same path, ignoring case, keeps the
    // open handles and their cached state.
    if (!EqualNoCase(p.fullPath, fullPath_)) CloseAll();
    fileName_ = name ? name : "";
    folder_ = std::move(p.folder);
    fullPath_ = std::move(p.fullPath);
}

HRESULT CTankDataStorage::OpenFile() {
    namespace s = hv::storage;
    CloseAll();
    const std::filesystem::path path = hv::ResolvePathNoCase(fullPath_);
    // Read-only access shares the file and never creates it, so a missing file is an error here,
    // while the exclusive mode below creates it.
    if (readOnly_) return s::OpenCompoundFile(path, s::OpenMode::kReadShared, root_);
    HRESULT hr = s::OpenCompoundFile(path, s::OpenMode::kReadWriteExclusive, root_);
    if (hr == s::STG_E_PATHNOTFOUND) {
        // One level of folder only, as the file's folder.
        if (!CreateDirectoryA(folder_.c_str(), nullptr)) return hr;
        // The path is resolved again because its folder did not exist at the first attempt.
        return s::CreateCompoundFile(hv::ResolvePathNoCase(fullPath_), root_);
    }
    if (hr == s::STG_E_FILENOTFOUND) return s::CreateCompoundFile(path, root_);
    return hr;
}

void CTankDataStorage::CloseStream() {
    stream_.Close();
    streamName_.clear();
}

// Each close method first closes the level below it and then resets its own cached values, so no
// cached name or number outlives its handle.
void CTankDataStorage::CloseDataSet() {
    CloseStream();
    dataSet_.Close();
    dataSetId_ = -1;
    // -1 stands for "no frames", which makes 0 the number of the first frame; maxDataSetId_ works
    // the same way for data sets.
    lastFrame_ = -1;
}

void CTankDataStorage::CloseGauge() {
    CloseDataSet();
    gauge_.Close();
    gaugeName_.clear();
    maxDataSetId_ = -1;
}

void CTankDataStorage::CloseAll() {
    CloseGauge();
    root_.Close();
}

HRESULT CTankDataStorage::GetGaugeList(std::string& list) {
    list.clear();
    // The file is opened on first use. Unless access is read-only, OpenFile creates a missing
    // file, so even asking for the list can do so.
    if (!root_.IsOpen())
        if (HRESULT hr = OpenFile(); FAILED(hr)) return hr;
    std::vector<ElementInfo> elements;
    if (HRESULT hr = root_.EnumElements(elements); FAILED(hr)) return hr;
    for (const auto& e : elements) {
        if (!list.empty()) list += '\t';
        list += hv::FromUtf16(e.name);
    }
    return S_OK;
}

HRESULT CTankDataStorage::OpenChild(hv::storage::Storage& parent, const std::u16string& name,
                                    BOOL create, hv::storage::Storage& out) {
    HRESULT hr = parent.OpenStorage(name, !readOnly_, out);
    // Creation needs both the caller's wish and write access; otherwise the "not found" result is
    // passed on.
    if (hr == hv::storage::STG_E_FILENOTFOUND && create && !readOnly_)
        hr = parent.CreateStorage(name, false, out);
    return hr;
}

// Makes the named gauge current, opening the file if needed. A gauge already open is kept together
// with its data set; another one closes the old gauge first.
HRESULT CTankDataStorage::OpenGauge(const char* gauge, BOOL create) {
    if (!gauge || !*gauge) return E_INVALIDARG;
    if (!root_.IsOpen())
        if (HRESULT hr = OpenFile(); FAILED(hr)) return hr;
    if (gauge_.IsOpen() && gaugeName_ == gauge) return S_OK;
    CloseGauge();
    if (HRESULT hr = OpenChild(root_, hv::ToUtf16(gauge), create, gauge_); FAILED(hr)) return hr;
    std::vector<ElementInfo> elements;
    if (HRESULT hr = gauge_.EnumElements(elements); FAILED(hr)) {
        // Without the element list the highest number is unknown, and a new data set could meet an
        // existing one, so the gauge does not stay open.
        CloseGauge();
        return hr;
    }
    for (const auto& e : elements)
        if (auto n = LeadingNumber(e.name)) maxDataSetId_ = std::max(maxDataSetId_, *n);
    gaugeName_ = gauge;
    return S_OK;
}

HRESULT CTankDataStorage::OpenDataSet(const char* gauge, LONG id, BOOL create) {
    if (HRESULT hr = OpenGauge(gauge, create); FAILED(hr)) return hr;
    // Comparing the number is enough: had the gauge changed, OpenGauge would have closed the data
    // set.
    if (dataSet_.IsOpen() && dataSetId_ == id) return S_OK;
    CloseDataSet();
    if (HRESULT hr = OpenChild(gauge_, Name(id), create, dataSet_); FAILED(hr)) return hr;
    dataSetId_ = id;
    // Searched once on opening; afterwards CreateFrame keeps the value current.
    lastFrame_ = FindLastFrame();
    return S_OK;
}

// Probes by opening the stream, which closes again with the local object. Any failure counts as
// absent.
bool CTankDataStorage::StreamExists(LONG frame) {
    Stream s;
    return dataSet_.OpenStream(Name(frame), false, s) == S_OK;
}

LONG CTankDataStorage::FindLastFrame() {
    if (!StreamExists(0)) return -1;
    // Frames 0 to k exist without gaps: double the probe while it hits, then halve.
    std::int64_t present = 0, probe = 1023, step = 2048;
    // present is a frame known to exist. With frames 0 to 4999, probes 1023 and 3071 hit and 7167
    // misses, leaving a gap of 4096 that 12 halvings close at 4999. The 64 bit variables keep
    // probe + step from overflowing.
    while (probe < kLongMax && StreamExists(LONG(probe))) {
        present = probe;
        probe = std::min<std::int64_t>(probe + step, kLongMax);
        step *= 2;
    }
    std::int64_t absent = probe;
    // The loop above also stops when probe reaches the largest number, which has not been tested
    // by then.
    if (probe == kLongMax && StreamExists(kLongMax)) return kLongMax;
    // present exists and absent does not, throughout; the search ends when they are neighbours.
    while (absent - present > 1) {
        const std::int64_t mid = present + (absent - present) / 2;
        (StreamExists(LONG(mid)) ? present : absent) = mid;
    }
    return LONG(present);
}

// Expects the gauge to be open and closes the current data set, whichever it is. maxDataSetId_ is
// not lowered: after removing 2 from 0, 1, 2 the next new set is 3, but once the gauge is reopened
// it would be 2.
HRESULT CTankDataStorage::RemoveDataSet(LONG id) {
    CloseDataSet();
    if (HRESULT hr = gauge_.DestroyElement(Name(id)); FAILED(hr)) return hr;
    std::vector<ElementInfo> left;
    if (HRESULT hr = gauge_.EnumElements(left); FAILED(hr)) return hr;
    if (!left.empty()) return S_OK;
    // The next data set keeps counting upward until the gauge is opened again.
    const std::string gauge = gaugeName_;
    // This clears gaugeName_, which is why the name was copied before; the empty gauge is then
    // removed from the root.
    CloseGauge();
    return root_.DestroyElement(hv::ToUtf16(gauge));
}

HRESULT CTankDataStorage::GetDataSetList(const char* tags, std::string& list) {
    list.clear();
    std::vector<ElementInfo> elements;
    if (HRESULT hr = gauge_.EnumElements(elements); FAILED(hr)) return hr;
    if (!tags || !*tags) {
        for (const auto& e : elements) {
            if (!list.empty()) list += '\t';
            list += hv::FromUtf16(e.name);
        }
        return S_OK;
    }
    const std::vector<std::string> wanted = SplitTabs(tags);
    const std::string gauge = gaugeName_;
    bool first = true;
    for (const auto& e : elements) {
        const LONG number = LeadingNumber(e.name).value_or(0);
        std::string tag, idString, comment;
        LONG frames = 0;
        double time = 0;
        // Filtering by tag opens the data sets one after another to read their records, so the
        // caller's current data set is no longer open afterwards. The first failure ends the
        // listing.
        if (HRESULT hr = OpenDataSet(gauge.c_str(), number, FALSE); FAILED(hr)) return hr;
        if (HRESULT hr = ReadIdRecord(tag, idString, comment, frames, time); FAILED(hr)) return hr;
        if (std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& w) { return EqualNoCase(w, tag); })) {
            if (!first) list += '\t';
            list += std::to_string(number);
            first = false;
        }
    }
    return S_OK;
}

HRESULT CTankDataStorage::WriteIdRecord(const char* tag, const char* idString, const char* comment,
                                        LONG* newId, double time) {
    // A null newId rewrites the record of the open data set; otherwise a new data set is created
    // one above the highest number, starting with 0 in an empty gauge.
    LONG number = dataSetId_;
    if (newId) {
        // A gauge whose highest number is already the largest takes no further data set.
        if (maxDataSetId_ == kLongMax) return VesselViewError(VESSELVIEW_ERR_FILE_DATA);
        number = maxDataSetId_ + 1;
        const std::string gauge = gaugeName_;
        if (HRESULT hr = OpenDataSet(gauge.c_str(), number, TRUE); FAILED(hr)) return hr;
    }
    CloseStream();
    Stream s;
    if (HRESULT hr = dataSet_.CreateStream(u"ID", true, s); FAILED(hr)) return StreamError(hr);
    try {
        EchoArchive ar(s, EchoArchive::kStore);
        ar.Put<DWORD>(kIdMagic);
        ar.PutString(tag ? tag : "");
        ar.PutString(idString ? idString : "");
        ar.PutString(comment ? comment : "");
        ar.Put<double>(Now(time));
        // Flushed inside the try block so that a write error becomes the result instead of being
        // swallowed by the archive's destructor.
        ar.Flush();
    } catch (const ArchiveException& e) {
        return e.Result();
    }
    if (HRESULT hr = s.Commit(); FAILED(hr)) return hr;
    if (newId) {
        *newId = number;
        // Raised only after the commit, so a failed attempt leaves the number to be used again
        // next time.
        maxDataSetId_ = number;
    }
    return S_OK;
}

HRESULT CTankDataStorage::ReadIdRecord(std::string& tag, std::string& idString,
                                       std::string& comment, LONG& frames, double& time) {
    CloseStream();
    Stream s;
    if (HRESULT hr = dataSet_.OpenStream(u"ID", false, s); FAILED(hr)) return StreamError(hr);
    // The count comes from the frame search, not from the record, and is set even if the record
    // turns out unreadable.
    frames = lastFrame_ + 1;
    try {
        EchoArchive ar(s, EchoArchive::kLoad);
        const DWORD magic = ar.Get<DWORD>();
        // The lower three bytes identify the record and the top byte is its version, so a foreign
        // stream and an unsupported version give different errors.
        if ((magic & 0xFFFFFF) != (kIdMagic & 0xFFFFFF))
            return VesselViewError(VESSELVIEW_ERR_FILE_DATA);
        if ((magic >> 24) != 1) return VesselViewError(VESSELVIEW_ERR_FILE_VERSION);
        std::string t = ar.GetString(), i = ar.GetString(), c = ar.GetString();
        time = ar.Get<double>();
        // The strings are handed over only after the whole record was read, so a truncated one
        // leaves the caller's strings as they were.
        tag = std::move(t);
        idString = std::move(i);
        comment = std::move(c);
    } catch (const ArchiveException& e) {
        return e.Result();
    }
    return S_OK;
}

// Appends a frame after the last one and writes its header, leaving the stream positioned for the
// body. The pointer returned refers to the member stream_, so it is usable only until the stream
// is closed or another frame is opened.
HRESULT CTankDataStorage::CreateFrame(LONG& frameCount, Stream*& stream, DWORD mask, BYTE version,
                                      double time) {
    stream = nullptr;
    CloseStream();
    if (lastFrame_ == kLongMax) return VesselViewError(VESSELVIEW_ERR_FILE_DATA);
    const LONG number = lastFrame_ + 1;
    const std::u16string name = Name(number);
    if (HRESULT hr = dataSet_.CreateStream(name, true, stream_); FAILED(hr)) return StreamError(hr);
    // Counted as soon as the stream exists, even if the header then fails, so the next frame does
    // not take the same name.
    lastFrame_ = number;
    streamName_ = name;
    headerVersion_ = version;
    headerTime_ = Now(time);
    headerMask_ = mask & kFrameMaskBits;
    try {
        EchoArchive ar(stream_, EchoArchive::kStore);
        // The version goes into the top byte: version 3 adds 0x03000000. OpenFrame compares the
        // lower three bytes and shifts the version back out.
        ar.Put<DWORD>(kFrameMagic + (DWORD(version) << 24));
        ar.Put<double>(headerTime_);
        ar.Put<DWORD>(headerMask_);
        ar.Flush();
    } catch (const ArchiveException& e) {
        CloseStream();
        return e.Result();
    }
    frameCount = number + 1;
    stream = &stream_;
    return S_OK;
}

HRESULT CTankDataStorage::OpenFrame(LONG frame, Stream*& stream) {
    stream = nullptr;
    const std::u16string name = Name(frame);
    // The header fields still belong to this frame, so nothing is read again.
    if (stream_.IsOpen() && streamName_ == name) {
        stream = &stream_;
        return S_OK;
    }
    CloseStream();
    // Cleared first, so that after a failed open GetFrameHeader does not report the previous
    // frame.
    headerVersion_ = 0;
    headerTime_ = 0;
    headerMask_ = 0;
    if (HRESULT hr = dataSet_.OpenStream(name, false, stream_); FAILED(hr)) return StreamError(hr);
    try {
        EchoArchive ar(stream_, EchoArchive::kLoad);
        const DWORD magic = ar.Get<DWORD>();
        if ((magic & 0xFFFFFF) != kFrameMagic) {
            CloseStream();
            return VesselViewError(VESSELVIEW_ERR_FILE_DATA);
        }
        const double time = ar.Get<double>();
        const DWORD mask = ar.Get<DWORD>();
        headerVersion_ = BYTE(magic >> 24);
        headerTime_ = time;
        headerMask_ = mask;
    } catch (const ArchiveException& e) {
        CloseStream();
        return e.Result();
    }
    // Set only once the header has been accepted, as the name marks the frame as open for the next
    // call.
    streamName_ = name;
    stream = &stream_;
    return S_OK;
}

HRESULT CTankDataStorage::GetFrameHeader(DWORD& mask, double& time, BYTE& version) const {
    // Returns what the last OpenFrame or CreateFrame left behind, so one of them must have
    // succeeded before.
    mask = headerMask_;
    time = headerTime_;
    version = headerVersion_;
    return S_OK;
}

// The argument is not needed, since at most one frame stream is open at a time.
void CTankDataStorage::CloseFrame(Stream*) {
    CloseStream();
}

HRESULT CTankDataStorage::DetectFileFormat(int& format) {
    format = -1;
    std::string list;
    // Called to open the file; the list itself is not used. On an error format stays -1.
    if (HRESULT hr = GetGaugeList(list); FAILED(hr)) return hr;
    std::vector<ElementInfo> gauges;
    if (HRESULT hr = root_.EnumElements(gauges); FAILED(hr)) return hr;
    for (const auto& g : gauges) {
        if (HRESULT hr = OpenGauge(hv::FromUtf16(g.name).c_str(), FALSE); FAILED(hr)) return hr;
        std::vector<ElementInfo> elements;
        if (HRESULT hr = gauge_.EnumElements(elements); FAILED(hr)) return hr;
        for (const auto& e : elements) {
            // The first telling element decides: a storage inside a gauge means format 0, a stream
            // with the three leading bytes tested below means format 1. Other streams are passed
            // over, and a file without any telling element counts as format 0.
            if (e.type == ElementType::kStorage) {
                format = 0;
                return S_OK;
            }
            Stream s;
            if (gauge_.OpenStream(e.name, false, s) != S_OK) continue;
            BYTE head[4] = {};
            std::size_t got = 0;
            if (s.Read(head, 4, &got) == S_OK && got == 4 && head[0] == 0x3E && head[1] == 0x03 &&
                head[2] == 0x17) {
                format = 1;
                return S_OK;
            }
        }
    }
    format = 0;
    return S_OK;
}

// ---- frames as a whole ----

HRESULT WriteFrameData(CTankDataStorage& file, const char* gauge, LONG dataSet,
                       const FrameData& frame, DWORD mask, double time, LONG* frameCount) {
    // The data set must already exist; a missing one is reported rather than created.
    if (HRESULT hr = file.OpenDataSet(gauge, dataSet, FALSE); FAILED(hr)) return hr;
    LONG count = 0;
    Stream* s = nullptr;
    if (HRESULT hr = file.CreateFrame(count, s, mask, kFrameVersion, time); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    try {
        EchoArchive ar(*s, EchoArchive::kStore);
        WriteFrameBody(ar, frame, mask & kFrameMaskBits);
        ar.Flush();
        // Committed only after the complete body has been flushed without an exception.
        hr = s->Commit();
    } catch (const ArchiveException& e) {
        hr = e.Result();
    }
    file.CloseFrame(s);
    // Reported only on success, so the caller's value is untouched after a failure.
    if (SUCCEEDED(hr) && frameCount) *frameCount = count;
    return hr;
}

HRESULT ReadFrameData(CTankDataStorage& file, const char* gauge, LONG dataSet, LONG frame,
                      DWORD applyMask, FrameData& out, FrameHeader* header) {
    if (HRESULT hr = file.OpenDataSet(gauge, dataSet, FALSE); FAILED(hr)) return hr;
    Stream* s = nullptr;
    if (HRESULT hr = file.OpenFrame(frame, s); FAILED(hr)) return hr;
    FrameHeader h;
    file.GetFrameHeader(h.mask, h.time, h.version);
    // Filled in before the version check, so the caller can see which version was refused.
    if (header) *header = h;
    if (h.version < 1 || h.version > 3) {
        file.CloseFrame(s);
        return VesselViewError(VESSELVIEW_ERR_FILE_VERSION);
    }
    // In a version 1 frame only the bits in kVersion1MaskBits are taken to announce records; other
    // bits are ignored, since reading a record for them would shift all that follow.
    const DWORD mask = h.version == 1 ? (h.mask & kVersion1MaskBits) : h.mask;
    HRESULT hr = S_OK;
    try {
        EchoArchive ar(*s, EchoArchive::kLoad);
        ReadFrameBody(ar, out, mask, applyMask, h.version);
    } catch (const ArchiveException& e) {
        hr = e.Result();
    }
    // Closing also makes a repeated read start afresh: OpenFrame then reads the header again and
    // stands at the body.
    file.CloseFrame(s);
    return hr;
}

}  // namespace hv::vesselview
