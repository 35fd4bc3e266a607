// modFile: the extraction of the data set shown into two tab-separated text files, the name
// followed by "_EC.txt" (one echo curve line per frame) and by "_EP.txt" (one line of up to
// ten echo peaks per frame), both after the same header block. One extraction at a time,
// UI thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace hv::vesselview {
class CVesselViewCtrl;
}

namespace curvescope {

// Derives the two names from the chosen one; true when either file exists already.
bool PrepareExtractFiles(const QString& chosenName);
// Creates both files (replacing existing ones) and writes their headers; false on a failure.
bool ExtractFileOpen(const QString& chosenName, const QString& datFile, const QString& deviceName,
                     const QString& deviceInfo, const QString& description,
                     hv::vesselview::CVesselViewCtrl& chart);
// One line in each file for the frame the chart holds now.
void ExtractFileWriteFrame(std::int32_t frame, double time, hv::vesselview::CVesselViewCtrl& chart);
// Closes both files, the unfinished ones ending with "Extraction interrupted!".
void ExtractFileClose(bool completed);

QString ExtractECFileName();
QString ExtractEPFileName();

// The number with six decimals, "-1" when it has no text form.
QString FormatExtractValue(double value);
// An OLE date as "yyyy mm dd hh mm ss".
QString FormatExtractTime(double oleDate);
QString PadTwoDigits(std::int32_t value);

}  // namespace curvescope
