/*
 * Reads echo files of the old layout and rewrites them as data sets of the current one.
 * COldEchoFile walks the compound file from root to gauge storage to echo stream, and ReadOldEcho
 * continues on the stream where OpenEcho stopped reading. ImportOldFile joins the two and writes
 * an id record and then a frame for each echo. ConvertOldDataFile runs that import into a
 * temporary file and swaps it with the old file only after the import has succeeded, so the order
 * of its steps protects the recorded data.
 */
#include "controls/vesselview/oldformat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/time.h"

namespace hv::vesselview {

using hv::storage::ElementInfo;
using hv::storage::ElementType;
using hv::storage::Stream;

namespace {

// Used twice: ReadOldEcho marks these parts as loaded in the frame, and ImportOldFile passes the
// same mask when the frame is written. Both must name what the old record really supplies.
constexpr DWORD kImportMask =
    OT_TANK_ECHO | OT_OLD_TANK_ECHO | OT_HORIZ_LINE1 | OT_VERT_LINE1 | OT_THRESH_POINTS;

// Reads at most keep values and skips the rest, so the archive ends up behind the whole array.
// With count 5, keep 3 and floats, 12 bytes are read and 8 skipped. A negative count reads and
// skips nothing.
template <class T>
std::vector<T> ReadValues(EchoArchive& ar, std::int64_t count, int keep) {
    const std::int64_t kept = std::clamp<std::int64_t>(count, 0, keep);
    std::vector<T> v(static_cast<std::size_t>(kept));
    if (kept) ar.Read(v.data(), sizeof(T) * v.size());
    if (count > kept) ar.Skip(sizeof(T) * std::uint64_t(count - kept));
    return v;
}

}  // namespace

// ---- COldEchoFile ----

HRESULT COldEchoFile::Open(const char* name) {
    Close();
    const DataFilePath p = ResolveDataFileName(moduleFolder_, name);
    return hv::storage::OpenCompoundFile(hv::ResolvePathNoCase(p.fullPath),
                                         hv::storage::OpenMode::kReadShared, root_);
}

void COldEchoFile::Close() {
    gauge_.Close();
    root_.Close();
    gaugeName_.clear();
}

BOOL COldEchoFile::OpenGauge(const char* gauge) {
    if (!root_.IsOpen() || !gauge) return FALSE;
    // Keeps the gauge storage open between calls, since GetEchoes and ImportOldFile ask for the
    // same gauge once per echo. The name is stored only after a successful open, so a failed one
    // is never taken for a hit.
    if (gauge_.IsOpen() && gaugeName_ == gauge) return TRUE;
    gauge_.Close();
    gaugeName_.clear();
    if (root_.OpenStorage(hv::ToUtf16(gauge), false, gauge_) != S_OK) return FALSE;
    gaugeName_ = gauge;
    return TRUE;
}

BOOL COldEchoFile::GetGauges(std::vector<std::string>& names) {
    names.clear();
    if (!root_.IsOpen()) return FALSE;
    std::vector<ElementInfo> list;
    if (root_.EnumElements(list) != S_OK) return FALSE;
    for (const auto& e : list) names.push_back(hv::FromUtf16(e.name));
    return TRUE;
}

BOOL COldEchoFile::GetEchoes(const char* gauge, std::vector<std::string>& names) {
    names.clear();
    if (!root_.IsOpen()) return FALSE;
    if (!OpenGauge(gauge)) return TRUE;
    std::vector<ElementInfo> list;
    if (gauge_.EnumElements(list) != S_OK) return TRUE;
    for (const auto& e : list) {
        const std::string name = hv::FromUtf16(e.name);
        SYSTEMTIME t{};
        // Opened only as a test of the header; the stream closes again at the end of the if
        // statement.
        if (auto s = OpenEcho(gauge, name.c_str(), &t)) names.push_back(name);
    }
    return TRUE;
}

std::unique_ptr<Stream> COldEchoFile::OpenEcho(const char* gauge, const char* name,
                                               SYSTEMTIME* time) {
    if (!OpenGauge(gauge)) return nullptr;
    auto s = std::make_unique<Stream>();
    if (gauge_.OpenStream(hv::ToUtf16(name), false, *s) != S_OK) return nullptr;
    BYTE head[4] = {};
    std::size_t got = 0;
    // Three magic bytes, then a version byte that is compared as a signed value and may be at most
    // 1.
    if (s->Read(head, 4, &got) != S_OK || got != 4 || !std::equal(head, head + 3, kOldEchoMagic) ||
        static_cast<signed char>(head[3]) > 1)
        return nullptr;
    // Eight words in the member order of SYSTEMTIME. With the 4 bytes before them, the stream now
    // stands at offset 20, where ReadOldEcho expects the record version.
    WORD t[8] = {};
    if (s->Read(t, sizeof t, &got) != S_OK || got != sizeof t) return nullptr;
    if (time) *time = SYSTEMTIME{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
    return s;
}

// ---- one old echo ----

HRESULT ReadOldEcho(EchoArchive& ar, FrameData& f) {
    if (ar.Get<BYTE>() != 1) return E_UNEXPECTED;
    // Stays 0 until the last field is read, so a frame abandoned by an exception does not claim
    // any loaded parts.
    f.loaded = 0;
    ReadRanges(ar, f);

    const int n = ar.Get<SHORT>();
    const std::int64_t c = ar.Get<std::int32_t>();
    const std::int64_t curves = std::max<std::int64_t>(c, 0);
    const std::int64_t kept = std::min<std::int64_t>(curves, kMaxEchoCurves);
    f.tankEcho.curves.clear();
    for (std::int64_t i = 0; i < kept; ++i)
        f.tankEcho.curves.push_back(ReadValues<float>(ar, n, kMaxEchoPoints));
    // Curves beyond the limit still have to be passed over to reach the line values behind them.
    // The n > 0 test keeps a negative count from turning into a huge unsigned skip.
    if (curves > kept && n > 0) ar.Skip(std::uint64_t(curves - kept) * std::uint64_t(n) * 4);
    f.tankEcho.distFirstPoint = f.minDist;
    // A curve of one point has no step; it would divide by zero.
    f.tankEcho.distStep = n > 1 ? (f.maxDist - f.minDist) / (n - 1) : 0.0;

    f.vertLine[0] = ar.Get<double>();
    f.horizLine[0] = ar.Get<double>();

    const int m = ar.Get<SHORT>();
    ar.Get<SHORT>();  // unused
    // The distances are stored as one block and the amplitudes as a second, so this order of reads
    // is fixed.
    f.threshPoints.dist = ReadValues<double>(ar, m, kMaxThreshPoints);
    f.threshPoints.ampl = ReadValues<double>(ar, m, kMaxThreshPoints);
    f.loaded = kImportMask;
    return S_OK;
}

// ---- import and conversion ----

HRESULT ImportOldFile(CTankDataStorage& file, const char* oldName, const char* tag, LONG& count,
                      FrameData* last) {
    COldEchoFile old(file.ModuleFolder());
    if (HRESULT hr = old.Open(oldName); FAILED(hr)) return hr;
    std::vector<std::string> gauges;
    old.GetGauges(gauges);
    for (const std::string& gauge : gauges) {
        if (HRESULT hr = file.OpenGauge(gauge.c_str(), TRUE); FAILED(hr)) return hr;
        std::vector<std::string> echoes;
        old.GetEchoes(gauge.c_str(), echoes);
        for (const std::string& echo : echoes) {
            SYSTEMTIME st{};
            auto stream = old.OpenEcho(gauge.c_str(), echo.c_str(), &st);
            // GetEchoes listed only names that OpenEcho accepted, so a null here means the file no
            // longer reads as it did a moment ago.
            if (!stream) return E_UNEXPECTED;
            FrameData frame;
            try {
                EchoArchive ar(*stream, EchoArchive::kLoad);
                if (HRESULT hr = ReadOldEcho(ar, frame); FAILED(hr)) return hr;
            } catch (const ArchiveException& e) {
                return e.Result();
            }
            old.CloseEcho(std::move(stream));
            double time = 0;
            // A recorded time that is not a valid date does not stop the import; the echo is
            // stored with time 0.
            if (!SystemTimeToVariantTime(&st, &time)) time = 0;
            LONG id = -1;
            // Must come before the frame is written, because the id passed to WriteFrameData is
            // the one obtained here.
            if (HRESULT hr = file.WriteIdRecord(tag, echo.c_str(), "", &id, time); FAILED(hr))
                return hr;
            if (HRESULT hr =
                    WriteFrameData(file, gauge.c_str(), id, frame, kImportMask, time, nullptr);
                FAILED(hr))
                return hr;
            // Added to, not set, so the caller has to start it at zero.
            ++count;
            if (last) *last = std::move(frame);
        }
    }
    return S_OK;
}

std::string BackupFileName(const std::string& fullPath, const std::string& folder) {
    const std::size_t dot = fullPath.rfind('.');
    // A dot inside the folder part is not an extension. With folder "c:\data.old", the path
    // "c:\data.old\tank" becomes "c:\data.old\tank.bak", not "c:\data.bak".
    if (dot != std::string::npos && dot >= folder.size()) return fullPath.substr(0, dot) + ".bak";
    return fullPath + ".bak";
}

HRESULT ConvertOldDataFile(CTankDataStorage& file, const char* tag, bool checkFormatOnly,
                           const std::function<bool()>& confirm, LONG& result, FrameData* last) {
    // Set first so that the early exits below report a failure through result even where they
    // return S_OK.
    result = FILE_CNV_FAILED;
    int format = 0;
    if (HRESULT hr = file.DetectFileFormat(format); FAILED(hr)) return hr;
    if (format == 0) {
        result = FILE_CNV_ALREADY_NEW_FORMAT;
        return S_OK;
    }
    // confirm is asked even when only the format is checked; in that case its answer makes no
    // difference.
    if ((confirm && !confirm()) || checkFormatOnly) {
        result = FILE_CNV_LEFT_OLD;
        return S_OK;
    }
    // Copied before SetFileName below points the object at the temporary file, since both are
    // needed afterwards.
    const std::string name = file.FileName();
    const std::string fullPath = file.FullPath();
    std::string folder = file.Folder();
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (folder.empty()) folder = ".";
    char temp[MAX_PATH] = {};
    // With 0 as its third argument GetTempFileNameA also creates the file, so it is deleted to
    // leave just an unused name. Using the data file's own folder lets the final step be a plain
    // rename.
    if (!GetTempFileNameA(folder.c_str(), "tmp", 0, temp) || !DeleteFileA(temp)) return S_OK;

    file.SetFileName(temp);
    LONG count = 0;
    const HRESULT imported = ImportOldFile(file, fullPath.c_str(), tag, count, last);
    // The original name goes back before the import's result is checked, so the object leaves here
    // with it on success and on failure alike.
    file.SetFileName("");
    file.SetFileName(name.c_str());
    if (FAILED(imported)) {
        DeleteFileA(temp);
        return imported;
    }
    if (count == 0) {
        DeleteFileA(temp);
    } else {
        const std::filesystem::path old = hv::ResolvePathNoCase(fullPath);
        const std::filesystem::path backup =
            hv::ResolvePathNoCase(BackupFileName(fullPath, file.Folder()));
        std::error_code ec;
        // The outcome is not checked: an absent backup is normal, and the rename below sets ec
        // anew.
        std::filesystem::remove(backup, ec);
        // Without its backup copy the old file is not replaced.
        std::filesystem::rename(old, backup, ec);
        if (ec) {
            DeleteFileA(temp);
            return S_OK;
        }
        std::filesystem::rename(hv::ResolvePathNoCase(temp), old, ec);
        if (ec) return S_OK;
    }
    result = FILE_CNV_CONVERTED_OK;
    return S_OK;
}

}  // namespace hv::vesselview
