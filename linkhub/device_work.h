// The device's long operations (backup, configuration upload) and the frame that runs them on
// worker threads. They work on the device through its IDevice members only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"

namespace hv::linkhub {

class CurveState;

enum class WorkKind { Spectrum, Backup, UploadCfg, Upload, Atp };

// Runs body on a new thread in the kind's slot, replacing the slot's earlier worker (which
// runs on untracked). E_SM_INTERNAL_ERROR when no thread can be created.
HRESULT StartWorker(WorkKind kind, std::function<void()> body);

// True on a worker whose stop was asked for; an operation checks it between its steps.
bool StopRequested();

// How long StopOperation waits for a worker to wind down: the longest single step is one
// read of all registers of a group from the device.
constexpr int kStopWaitMs = 120000;

// The device's StopOperation: asks the kind's worker to stop and waits for it, at most
// kStopWaitMs (then HRESULT_FROM_WIN32(ERROR_TIMEOUT)); then removes any temporary group of
// the kind left on the device.
HRESULT StopDeviceOperation(IDevice* device, LONG type);

// A temporary group of a device operation: active, time bias 0, dead band 0.1 %, LCID 0.
HRESULT AddTempGroup(IDevice* device, const std::u16string& name, LONG updateRate,
                     LONG clientHandle, ComPtr<IGroup>* group);

// The device's configuration file path and type; empty when unset.
std::u16string DeviceText(IDevice* device, HRESULT (IDevice::*get)(BSTR*));

// A BSTR array of the texts for a sink call.
SafeArray StringArray(const std::vector<std::u16string>& texts);

// The temporary-group number of the next backup or configuration upload.
LONG NextTempGroupNumber();

// The device command's three values (GetATC, SetATC), each converted as its data type gives
// it, sent to the device.
HRESULT SendNamedCommand(IDevice* device, std::u16string_view command);

HRESULT DeviceBackup(IDevice* device, IKVRCallBacks* sink, const std::u16string& path,
                     bool inputRegisters);
HRESULT DeviceConfigure(IDevice* device);
HRESULT DeviceUpload(IDevice* device, IKVRCallBacks* sink);
// curve: the device's curve state, whose uploaded flag tells whether SetATC is due.
HRESULT DeviceUploadCfgFile(IDevice* device, IKVRCallBacks* sink, const std::u16string& path,
                            const CurveState& curve);

// The configuration and backup file queries of a device.
HRESULT CfgCheckNew(const std::string& path, LONG* hasNew);
HRESULT CfgClearNew(const std::string& path);
HRESULT CfgProperty(const std::string& path, std::u16string_view name, BSTR* value);
HRESULT CfgOptions(const std::string& path, SAFEARRAY** names, SAFEARRAY** values);
HRESULT CfgSetOption(const std::string& path, std::u16string_view name, std::u16string_view value);
// Per tag its [NEW] value, else its [UPLOADED] one, else the text of the missing value.
HRESULT CfgStoredValues(const std::string& path, const std::vector<std::u16string>& tags,
                        SAFEARRAY** values);
// Renames the file to the new tag in its folder; E_SM_FILE_ALREADY_EXIST when a file of that
// name is there.
HRESULT RenameCfg(const std::string& path, std::u16string_view oldTag, std::u16string_view newTag);
HRESULT BackupInformation(const std::string& path, SAFEARRAY** names, SAFEARRAY** values);
// The backed-up holding registers whose values differ from the description's defaults.
HRESULT CompareBackupWithDefaults(const DeviceIniReader& description, const std::string& path,
                                  SAFEARRAY** prefixes, SAFEARRAY** names, SAFEARRAY** values,
                                  SAFEARRAY** types, SAFEARRAY** units);

// Packs the regular files of the folder (not its subfolders) into a new ZIP file under their
// names; *smallFiles the names of the packed files of at most 4095 bytes, joined by
// kArchiveNameSeparator, none without such files. E_SM_INVALID_HANDLE, and an earlier archive
// of the name left as it was, when the folder cannot be listed or the archive not written.
inline constexpr char16_t kArchiveNameSeparator = u'|';
HRESULT ZipFolder(const std::string& zipName, const std::string& folder,
                  std::optional<std::u16string>* smallFiles);

// The configuration report: title, the device type's summary, the rows of value positions 6
// to 15 of the first count values, and the serial number.
std::string ConfigurationReportText(std::u16string_view type, std::u16string_view serialNo,
                                    const std::vector<std::u16string>& values, size_t count);
// The report of the first `names` values; E_INVALIDARG when fewer values are given.
HRESULT WriteConfigurationReport(const std::string& path, std::u16string_view type,
                                 std::u16string_view serialNo, size_t names,
                                 const std::vector<std::u16string>& values);
// The file texts of a VARIANT array's values.
std::vector<std::u16string> ValueTexts(SAFEARRAY* values);
// Loads the description that matches the backup's device type and version from the folder.
HRESULT LoadReportDescription(DeviceIniReader* report, const std::string& backupPath,
                              const std::optional<std::u16string>& iniFolder);

// A device's register log: the logging flag, the last sample's texts and its thread.
struct RegisterLog {
    ~RegisterLog();
    void SetLast(std::u16string number, std::u16string data);
    void Last(std::u16string* number, std::u16string* data);

    std::atomic<bool> logging{false};
    std::atomic<int> status{0};  // 0 no sample yet, 1 a sample failed, 2 a sample written
    // E_SM_LOGFILE_NOACCESS while the samples cannot be written (a full disk); the log goes on
    // trying and the next sample written clears it.
    std::atomic<HRESULT> writeError{S_OK};
    // The file number whose header could not be written yet (-1: none); the log thread's own.
    LONG headerDue = -1;
    // What the log's group holds, to make it again on a new server; set before the thread runs.
    std::vector<std::u16string> ids;
    std::vector<LONG> kinds;
    // How the columns are written for a reader; empty: register ids, raw values. Set by the
    // caller before a start, read by the log thread only while it runs.
    struct Column {
        std::u16string head, unit;
        double factor = 1, offset = 0;
        int decimals = -1;
    };
    std::vector<Column> columns, nextColumns;
    char16_t decimalSign = u'.', nextDecimalSign = u'.';
    std::thread thread;  // started and joined by the device's caller

private:
    std::mutex lock;  // guards the last-sample texts
    std::u16string lastNumber, lastData;
};

// Starts the log of the identifiers; E_SM_LOGFILE_NOACCESS when the first sample cannot be
// written within 6.2 s, E_SM_INTERNAL_ERROR when no thread can be started. A later sample that
// cannot be written is lost whole (never half a line); the log goes on and writes again when
// there is room, while its stop and GetLogRegistersData answer E_SM_LOGFILE_NOACCESS.
HRESULT LogStart(IDevice* device, RegisterLog& log, LONG interval, const std::u16string& base,
                 const std::vector<std::u16string>& ids);
HRESULT LogStop(RegisterLog& log);
// The columns of the next start; E_INVALIDARG for arrays of unequal length or a number that is
// none, E_SM_LOGGING_IN_PROGRESS while a log runs.
HRESULT LogColumns(RegisterLog& log, const std::vector<std::u16string>& heads,
                   const std::vector<std::u16string>& units,
                   const std::vector<std::u16string>& factors,
                   const std::vector<std::u16string>& offsets,
                   const std::vector<std::u16string>& decimals, std::u16string_view decimalSign);
// One sample: S_FALSE when its file or its line cannot be written.
HRESULT LogSample(IDevice* device, RegisterLog& log, const std::u16string& base,
                  const std::u16string& groupName, LONG sample, const std::u16string& header,
                  const std::u16string& units, LONG interval);
HRESULT LogAreaRegisters(std::u16string_view section, SAFEARRAY** ids, SAFEARRAY** units);

// ---- echo spectrum ----
inline constexpr LONG kPackedSpectra = 4, kNormalSpectra = 5, kSignedPackedSpectra = 10;

// A spectrum header as the device gives it.
struct SpectrumHeader {
    LONG type = 0, bins = 0, ready = 0;
    float factor = 0, offset = 0, ampScale = 0, ampOffset = 0;
};
// The header from the 32-bit contents of its nine registers; zeros with fewer values.
SpectrumHeader SpectrumHeaderOf(const std::vector<uint32_t>& words);
bool SpectrumTypeKnown(LONG type);

// The amplitude registers that cover a distance window, with the window's distances.
struct SpectrumWindow {
    float first = 0, last = 0, trueMin = 0;
    LONG start = 0, count = 0, firstRegister = 0;
};
// E_SM_BAD_VALUES for a header whose factor or bin count cannot describe a spectrum.
HRESULT PlanSpectrum(const SpectrumHeader& header, std::u16string_view deviceType, float start,
                     float end, SpectrumWindow* window);
// The amplitudes of count register contents; E_SM_BAD_VALUES when fewer were read.
HRESULT DecodeSpectrum(const SpectrumHeader& header, std::u16string_view deviceType,
                       const std::vector<uint32_t>& words, LONG count, std::vector<float>* out);
HRESULT ReadTankSpectra(IDevice* device, IKVRCallBacks* sink, float start, float end);

// ---- threshold curve ----
// What a device's last curve read leaves for storing edited points: the amplitude scale and
// offset, and the first bin (from 1) of the last read.
class CurveState {
public:
    void Keep(float scale, float offset) {
        std::lock_guard hold(lock_);
        scale_ = scale;
        offset_ = offset;
    }
    void KeepFirstBin(LONG bin) {
        std::lock_guard hold(lock_);
        firstBin_ = bin;
    }
    struct Snapshot {
        float scale, offset;
        LONG firstBin;
    };
    Snapshot Get() {
        std::lock_guard hold(lock_);
        return {scale_, offset_, firstBin_};
    }
    // Whether the last UploadATC wrote curve points to the device.
    void SetUploaded(bool uploaded) { uploaded_ = uploaded; }
    bool Uploaded() const { return uploaded_; }

private:
    std::mutex lock_;  // guards the fields below
    float scale_ = 1.0f, offset_ = 0.0f;
    LONG firstBin_ = 0;
    std::atomic<bool> uploaded_{false};
};
// The curve registers of a window: packed encodings one register per bin from 50019 + start,
// the normal one a register pair per bin; E_SM_BAD_VALUES as PlanSpectrum.
HRESULT PlanCurve(const SpectrumHeader& header, float start, float end, SpectrumWindow* window);
// The amplitudes of count bins from their curve registers (16-bit values; a normal bin takes
// a pair, low word first); E_SM_BAD_VALUES when fewer were read.
HRESULT DecodeCurve(const SpectrumHeader& header, const std::vector<uint32_t>& words, LONG count,
                    std::vector<float>* out);
HRESULT ReadATPCurve(IDevice* device, CurveState& state, IKVRCallBacks* sink, float start,
                     float end);
// Edited amplitudes written back at the bins of the device's last read: packed ones as raw
// values, normal ones as floats in their register pairs.
HRESULT StoreATPCurve(IDevice* device, CurveState& state, SAFEARRAY** values, SAFEARRAY** indexes,
                      SAFEARRAY** errorCodes);
// The device's curve points, read in the encoding its header gives, into the backup's [ATC].
HRESULT BackupATCCurve(IDevice* device, const std::u16string& path);
// The [ATC] points of a backup written to the device in the encoding its header gives.
HRESULT UploadATC(IDevice* device, CurveState& state, const std::u16string& path);

}  // namespace hv::linkhub
