// The chart's echo data file: a compound file of gauges, their data sets (an identification
// record and numbered frames) and what each frame holds of the chart's elements, as plain
// data. CTankDataStorage opens, navigates and writes the file; WriteFrameBody and
// ReadFrameBody are the element records of one frame.
//
// Everything runs on the chart's thread; nothing here is locked. Between processes the file
// is protected by its sharing: a read/write opener holds it exclusively.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "controls/vesselview/objecttypes.h"
#include "platform/storage/storage.h"
#include "platform/win/types.h"

namespace hv::vesselview {

enum VESSELVIEW3_ERR_CODES : LONG {
    VESSELVIEW_ERR_FILE_DATA = 4096,
    VESSELVIEW_ERR_FILE_VERSION = 4097,
    VESSELVIEW_ERR_OS_BASE = 8192,
};
// The codes in the interface facility (0x80040000 + value).
constexpr HRESULT VesselViewError(LONG code) {
    return hr_(0x80040000u + DWORD(code));
}
// The framework's file-error causes that stream failures are sorted into.
enum FileErrorCause : LONG {
    kCauseGeneric = 1,
    kCauseFileNotFound = 2,
    kCauseBadPath = 3,
    kCauseTooManyOpenFiles = 4,
    kCauseAccessDenied = 5,
    kCauseSharingViolation = 11,
    kCauseLockViolation = 12,
    kCauseDiskFull = 13,
    kCauseEndOfFile = 14,
};
// A stream that could not be opened or created: VESSELVIEW_ERR_OS_BASE + the cause of hr.
HRESULT StreamError(HRESULT storageError);

inline constexpr DWORD kIdMagic = 0x01464449;     // "IDF", version 1
inline constexpr DWORD kFrameMagic = 0x00465444;  // "DTF"; the version in the high byte
inline constexpr BYTE kFrameVersion = 3;
inline constexpr DWORD kFrameMaskBits = 0x7FFFFF;  // what a writer stores of a mask
inline constexpr DWORD kVersion1MaskBits = 0x7FF;  // what a reader keeps of a version 1 mask

// What a reader takes over of an element record at most; the rest of the record is read and
// dropped, so the records after it stay in step.
inline constexpr int kMaxEchoPoints = 10000;
inline constexpr int kMaxEchoCurves = 21;  // the current curve and 20 earlier ones
inline constexpr int kMaxThreshPoints = 100;
inline constexpr int kMaxThreshCurvePoints = 10000;
inline constexpr int kMaxFalseEchoAreas = 100;
inline constexpr int kMaxRecordPeaks = 19;
inline constexpr int kMaxTrailEntries = 4096;
inline constexpr int kMaxTrailItems = 20;

// The framework's archive exception: a stream that ends inside a record (cause
// kCauseEndOfFile), a write the stream refused (hr is the storage's code), or a record whose
// values no chart can show (VESSELVIEW_ERR_FILE_DATA).
class ArchiveException : public std::exception {
public:
    ArchiveException(LONG cause, HRESULT hr) : cause_(cause), hr_(hr) {}
    LONG Cause() const { return cause_; }
    HRESULT Result() const { return hr_; }
    const char* what() const noexcept override;

private:
    LONG cause_;
    HRESULT hr_;
};

// The framework's binary archive over one open stream: little-endian values back to back,
// strings as a length (one byte below 255, else 0xFF and 16 bits below 0xFFFE, else 0xFF,
// 0xFFFF and 32 bits) and Windows-1252 characters. Writes are buffered until Flush.
class EchoArchive {
public:
    enum Mode { kLoad, kStore };
    EchoArchive(hv::storage::Stream& stream, Mode mode) : stream_(stream), mode_(mode) {}
    ~EchoArchive();  // flushes; a failure is lost there: call Flush
    EchoArchive(const EchoArchive&) = delete;
    EchoArchive& operator=(const EchoArchive&) = delete;

    void Read(void* data, std::size_t size);
    void Write(const void* data, std::size_t size);
    void Flush();

    template <class T>
    T Get() {
        T v;
        Read(&v, sizeof v);
        return v;
    }
    template <class T>
    void Put(T v) {
        Write(&v, sizeof v);
    }
    std::string GetString();
    void PutString(const std::string& s);
    // Reads and drops size bytes.
    void Skip(std::uint64_t size);

private:
    hv::storage::Stream& stream_;
    Mode mode_;
    std::vector<char> buffer_;
};

// ---- what a frame holds ----

struct EchoCurveData {
    double distFirstPoint = 0, distStep = 0;
    // The current curve first, then the earlier ones; all of the same length.
    std::vector<std::vector<float>> curves;
};
struct ThreshPointsData {
    std::vector<double> dist, ampl;
};
struct ThreshCurveData {
    double distFirstPoint = 0, distStep = 0;
    std::vector<float> ampl;
};
struct FalseEchoAreasData {
    std::vector<double> dist, width;  // centre distances and widths
};
struct EchoPeak {
    double peakDist = 0, peakAmpl = 0;
    SHORT peakType = 0;
    std::string peakLabel;
    double measDist = 0;
    BOOL peakDistValid = TRUE, measDistValid = FALSE;
};
struct TrailPoint {
    float dist = 0, ampl = 0;
    SHORT peakType = 0;
};
struct EchoPeaksData {
    std::vector<EchoPeak> peaks;
    std::vector<std::vector<TrailPoint>> trail;  // newest entry first
};
struct FrameData {
    double minDist = 0, maxDist = 0, minAmpl = 0, minAmplLogMode = 0, maxAmpl = 0;
    EchoCurveData tankEcho;
    double horizLine[8] = {};  // Ampl of each line
    double vertLine[8] = {};   // Dist of each line
    ThreshPointsData threshPoints;
    ThreshCurveData threshCurve;
    FalseEchoAreasData falseEchoAreas;
    EchoPeaksData echoPeaks;
    // The element types whose records were taken over by ReadFrameBody.
    DWORD loaded = 0;
};

// The five range values that begin a frame body (and an old echo); values that are not finite
// or not in order throw ArchiveException with VESSELVIEW_ERR_FILE_DATA.
void ReadRanges(EchoArchive& ar, FrameData& frame);
// The ranges, then the record of each element whose type is in mask, in the chart's element
// order. The earlier curves and the trail go only with OT_OLD_TANK_ECHO and OT_ECHO_OLD_PEAKS.
void WriteFrameBody(EchoArchive& ar, const FrameData& frame, DWORD mask);
// Reads the ranges and every record that frameMask names; an element's values are taken over
// only when its type is in applyMask. Frame version 1 or 2 records lack the trailing peak
// fields. Throws ArchiveException when the stream ends inside a record.
void ReadFrameBody(EchoArchive& ar, FrameData& frame, DWORD frameMask, DWORD applyMask,
                   int version);

// ---- the file ----

// A data file name resolved: a name without drive and folder lies in "Data/" below
// moduleFolder (while that folder is shorter than 250 characters); a relative folder stays
// relative to the working folder. folder has no trailing separator unless it is one character.
struct DataFilePath {
    std::string folder, fullPath;
};
DataFilePath ResolveDataFileName(const std::string& moduleFolder, const char* name);
// The folder of the module this code is linked into.
std::string DefaultModuleFolder();

class CTankDataStorage {
public:
    // moduleFolder: where a bare file name lies ("Data/" below it); by default the folder of
    // the module this code is linked into.
    CTankDataStorage();
    explicit CTankDataStorage(std::string moduleFolder);
    ~CTankDataStorage() { CloseAll(); }
    CTankDataStorage(const CTankDataStorage&) = delete;
    CTankDataStorage& operator=(const CTankDataStorage&) = delete;

    void SetFileName(const char* name);
    const std::string& FileName() const { return fileName_; }
    const std::string& Folder() const { return folder_; }
    const std::string& FullPath() const { return fullPath_; }
    // Takes effect at the next opening of the file.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }

    HRESULT OpenFile();
    void CloseAll();
    void CloseGauge();
    void CloseDataSet();
    void CloseStream();

    HRESULT GetGaugeList(std::string& list);
    HRESULT OpenGauge(const char* gauge, BOOL create);
    HRESULT OpenDataSet(const char* gauge, LONG id, BOOL create);
    HRESULT RemoveDataSet(LONG id);
    HRESULT GetDataSetList(const char* tags, std::string& list);
    HRESULT WriteIdRecord(const char* tag, const char* idString, const char* comment, LONG* newId,
                          double time);
    HRESULT ReadIdRecord(std::string& tag, std::string& idString, std::string& comment,
                         LONG& frames, double& time);
    HRESULT CreateFrame(LONG& frameCount, hv::storage::Stream*& stream, DWORD mask, BYTE version,
                        double time);
    HRESULT OpenFrame(LONG frame, hv::storage::Stream*& stream);
    HRESULT GetFrameHeader(DWORD& mask, double& time, BYTE& version) const;
    void CloseFrame(hv::storage::Stream* stream);
    // 1 for a file of the old layout, 0 for the current layout or an empty file.
    HRESULT DetectFileFormat(int& format);

    bool IsFileOpen() const { return root_.IsOpen(); }
    const std::string& GaugeName() const { return gaugeName_; }
    LONG MaxDataSetId() const { return maxDataSetId_; }
    LONG DataSetId() const { return dataSet_.IsOpen() ? dataSetId_ : -1; }
    LONG LastFrame() const { return lastFrame_; }
    const std::string& ModuleFolder() const { return moduleFolder_; }

private:
    HRESULT OpenChild(hv::storage::Storage& parent, const std::u16string& name, BOOL create,
                      hv::storage::Storage& out);
    bool StreamExists(LONG frame);
    LONG FindLastFrame();

    std::string moduleFolder_;
    std::string fileName_, folder_, fullPath_;
    bool readOnly_ = false;
    hv::storage::Storage root_;
    std::string gaugeName_;
    hv::storage::Storage gauge_;
    LONG maxDataSetId_ = -1;
    LONG dataSetId_ = -1;
    hv::storage::Storage dataSet_;
    LONG lastFrame_ = -1;
    hv::storage::Stream stream_;
    std::u16string streamName_;
    BYTE headerVersion_ = 0;
    double headerTime_ = 0;
    DWORD headerMask_ = 0;
};

// The current local time to the whole second, as an OLE date.
double NowOleDate();

// One frame written into data set dataSet of gauge (which must exist): the header with mask
// (cut to its low 23 bits) and time (0: now), then the body. frameCount receives the new
// number of frames. Storage and stream errors are returned; a refused write of the body gives
// the storage's code.
HRESULT WriteFrameData(CTankDataStorage& file, const char* gauge, LONG dataSet,
                       const FrameData& frame, DWORD mask, double time, LONG* frameCount);
// Reads frame number frame of a data set; applyMask selects the elements taken over.
// VESSELVIEW_ERR_FILE_VERSION for a frame version outside 1-3; a body that ends early gives
// VESSELVIEW_ERR_OS_BASE + kCauseEndOfFile. header (when given) receives the stored header.
struct FrameHeader {
    DWORD mask = 0;
    double time = 0;
    BYTE version = 0;
};
HRESULT ReadFrameData(CTankDataStorage& file, const char* gauge, LONG dataSet, LONG frame,
                      DWORD applyMask, FrameData& out, FrameHeader* header = nullptr);

}  // namespace hv::vesselview
