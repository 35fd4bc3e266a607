// Echo data files of the old layout (one stream per recorded echo directly in a gauge
// storage), their recognition and their conversion into data sets of the current layout.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/vesselview/echofile.h"

namespace hv::vesselview {

inline constexpr BYTE kOldEchoMagic[3] = {0x3E, 0x03, 0x17};

// Conversion results (ConvertOldDataFile's Result).
enum FILE_CNV_RESULTS : LONG {
    FILE_CNV_LEFT_OLD = -2,
    FILE_CNV_FAILED = -1,
    FILE_CNV_ALREADY_NEW_FORMAT = 0,
    FILE_CNV_CONVERTED_OK = 1,
};

// Reads an old file: opened read-only, denying nothing, so a file that another program
// holds open for reading can still be read.
class COldEchoFile {
public:
    COldEchoFile() : COldEchoFile(DefaultModuleFolder()) {}
    explicit COldEchoFile(std::string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}
    ~COldEchoFile() { Close(); }
    COldEchoFile(const COldEchoFile&) = delete;
    COldEchoFile& operator=(const COldEchoFile&) = delete;

    // name is resolved as CTankDataStorage::SetFileName resolves it.
    HRESULT Open(const char* name);
    void Close();
    BOOL OpenGauge(const char* gauge);
    BOOL GetGauges(std::vector<std::string>& names);
    // The gauge's streams that OpenEcho accepts; an unknown gauge gives TRUE and no names.
    BOOL GetEchoes(const char* gauge, std::vector<std::string>& names);
    // The echo's stream positioned at its record version, with its recording time; null for a
    // missing stream, one shorter than magic, version and time, or a wrong magic or version.
    std::unique_ptr<hv::storage::Stream> OpenEcho(const char* gauge, const char* name,
                                                  SYSTEMTIME* time);
    void CloseEcho(std::unique_ptr<hv::storage::Stream> stream) { stream.reset(); }

private:
    std::string moduleFolder_;
    hv::storage::Storage root_, gauge_;
    std::string gaugeName_;
};

// The rest of an old echo, from its record version on: the ranges, the echo curve (spanning
// the distance range), the hold-off distance (vertical line 1), the general amplitude
// threshold (horizontal line 1) and the threshold points, with frame.loaded naming them.
// E_UNEXPECTED for a record version other than 1; ArchiveException when the stream ends early.
HRESULT ReadOldEcho(EchoArchive& ar, FrameData& frame);

// Imports every echo of every gauge of the old file oldName into the data file: one data set
// (Tag tag, the echo's name as IdString, its recording time) with one frame of the echo curve
// with its earlier curves, horizontal and vertical line 1 and the threshold points. count
// receives the echoes imported; last (when given) the last echo read. The first error ends
// the import and is returned.
HRESULT ImportOldFile(CTankDataStorage& file, const char* oldName, const char* tag, LONG& count,
                      FrameData* last = nullptr);

// Converts the data file when it has the old layout: the echoes go into a temporary file in
// its folder, the old file becomes its ".bak" copy and the temporary file takes its name.
// confirm (when given) is asked first. result is a FILE_CNV_RESULTS value. A failed import
// deletes the temporary file, leaves the old file as it was and returns the import's error.
// last (when given) receives the last echo imported.
HRESULT ConvertOldDataFile(CTankDataStorage& file, const char* tag, bool checkFormatOnly,
                           const std::function<bool()>& confirm, LONG& result,
                           FrameData* last = nullptr);

// The backup name of a data file: its extension replaced by ".bak", or ".bak" appended when
// the name has no extension after its folder part.
std::string BackupFileName(const std::string& fullPath, const std::string& folder);

}  // namespace hv::vesselview
