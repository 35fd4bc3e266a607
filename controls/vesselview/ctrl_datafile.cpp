// The chart's echo data file methods: data sets and frames of the chart's ranges and
// elements, the old layout's conversion and import, and the error box of a file error.
#include <QMetaObject>
#include <algorithm>
#include <string>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echofile.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/oldformat.h"
#include "controls/vesselview/storeddlg.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/storage/storage.h"
#include "platform/win/codepage.h"
#include "textres/message.h"

namespace hv::vesselview {

namespace {

// The first n of two parallel arrays (n cut to the shorter one).
void CopyPairs(short n, const std::vector<double>& a, const std::vector<double>& b,
               std::vector<double>& outA, std::vector<double>& outB) {
    // A negative n counts as 0. With n = 5 and arrays of 4 and 6 values, 4 pairs are copied, so
    // both outputs have the same length.
    const std::size_t k =
        std::min<std::size_t>(std::size_t(std::max<short>(n, 0)), std::min(a.size(), b.size()));
    outA.assign(a.begin(), a.begin() + long(k));
    outB.assign(b.begin(), b.begin() + long(k));
}

}  // namespace

// ---- properties ----

void CVesselViewCtrl::SetDataFileName(const QString& name) {
    // The name is kept twice: as given, for the property, and converted to ANSI in the file
    // object. CheckDataFileFormat changes only the second one while it looks at another file.
    m_DataFileName = name;
    m_DataFile->SetFileName(ToAnsi(name).c_str());
    SetModifiedFlag();
}

bool CVesselViewCtrl::DataFileReadOnly() const {
    return m_DataFile->ReadOnly();
}

void CVesselViewCtrl::SetDataFileReadOnly(bool readOnly) {
    m_DataFile->SetReadOnly(readOnly);
}

QString CVesselViewCtrl::DataFileFullPath() const {
    return FromAnsi(m_DataFile->FullPath());
}

// ---- frames from and into the elements ----

void CVesselViewCtrl::CollectFrame(FrameData& f) const {
    // Every element is copied whatever the caller wants stored; WriteFrame's mask makes the
    // selection later. The chart itself is not changed.
    f.minDist = m_MinDist;
    f.maxDist = m_MaxDist;
    f.minAmpl = m_MinAmpl;
    f.minAmplLogMode = m_MinAmplLogMode;
    f.maxAmpl = m_MaxAmpl;

    const CElemTankEcho& te = *m_TankEcho;
    f.tankEcho.distFirstPoint = te.DistFirstPoint;
    f.tankEcho.distStep = te.DistStep;
    f.tankEcho.curves.clear();
    const std::size_t n = std::size_t(std::max<short>(te.NumberPoints, 0));
    // Amplitudes holds the curves one after another, n values each. At least one row is taken, but
    // no more than there are complete rows: 3 valid curves of 1000 points in a 2500-value array
    // give 2 rows. With n = 0 there are no rows, which also avoids the division by zero.
    const std::size_t rows =
        n ? std::min<std::size_t>(std::max<short>(te.ValidCurves, 1), te.Amplitudes.size() / n) : 0;
    for (std::size_t r = 0; r < rows; ++r)
        f.tankEcho.curves.emplace_back(te.Amplitudes.begin() + long(r * n),
                                       te.Amplitudes.begin() + long((r + 1) * n));

    for (int i = 0; i < 8; ++i) {
        f.horizLine[i] = m_HorizLine[std::size_t(i)]->Value;
        f.vertLine[i] = m_VertLine[std::size_t(i)]->Value;
    }

    const CElemATP& atp = *m_ThreshPoints;
    CopyPairs(atp.NumberPoints, atp.PointDist, atp.PointAmpl, f.threshPoints.dist,
              f.threshPoints.ampl);

    const CElemATC& atc = *m_ThreshCurve;
    f.threshCurve.distFirstPoint = atc.DistFirstPoint;
    f.threshCurve.distStep = atc.DistStep;
    // The count is cut to the values present, so the end iterator below can't pass the end of Ampl
    // even if NumberPoints is larger.
    const std::size_t nc =
        std::min<std::size_t>(std::max<short>(atc.NumberPoints, 0), atc.Ampl.size());
    f.threshCurve.ampl.assign(atc.Ampl.begin(), atc.Ampl.begin() + long(nc));

    const CElemFEA& fea = *m_FalseEchoAreas;
    CopyPairs(fea.NumberAreas, fea.AreaDist, fea.AreaWidth, f.falseEchoAreas.dist,
              f.falseEchoAreas.width);

    const CElemEchoPeaks& ep = *m_EchoPeaks;
    f.echoPeaks.peaks.clear();
    // NumberPeaks is clamped to 0..kMaxPeaks before it serves as an index into Peaks.
    for (short i = 0; i < std::clamp<short>(ep.NumberPeaks, 0, CElemEchoPeaks::kMaxPeaks); ++i) {
        const CElemEchoPeaks::Peak& p = ep.Peaks[std::size_t(i)];
        EchoPeak k;
        k.peakDist = p.PeakDist;
        k.peakAmpl = p.PeakAmpl;
        k.peakType = p.PeakType;
        k.peakLabel = ToAnsi(p.PeakLabel);
        k.measDist = p.MeasDist;
        k.peakDistValid = p.PeakDistValid;
        k.measDistValid = p.MeasDistValid;
        f.echoPeaks.peaks.push_back(std::move(k));
    }
    // Peaks and trail are built by appending, so both are emptied first; a frame filled before
    // would otherwise keep its old entries.
    f.echoPeaks.trail.clear();
    for (const CElemEchoPeaks::TrailEntry& entry : ep.Trail) {
        std::vector<TrailPoint>& out = f.echoPeaks.trail.emplace_back();
        for (const CElemEchoPeaks::TrailPoint& t : entry) out.push_back({t.dist, t.ampl, t.type});
    }
}

// Puts a frame into the chart. f.loaded decides which elements are replaced, and the others keep
// their values. applyMask is consulted just for the two history parts, the earlier echo curves and
// the peak trail.
void CVesselViewCtrl::ApplyFrame(const FrameData& f, std::uint32_t applyMask) {
    m_MinDist = f.minDist;
    m_MaxDist = f.maxDist;
    m_MinAmpl = f.minAmpl;
    m_MinAmplLogMode = f.minAmplLogMode;
    m_MaxAmpl = f.maxAmpl;
    // The ranges go in before the elements because LimitAmpl can fall back on the chart's
    // amplitude limits; the threshold points and curve below must be limited by the frame's range,
    // not by the previous one.
    OnRangeChanged();

    if (f.loaded & OT_TANK_ECHO) {
        CElemTankEcho& te = *m_TankEcho;
        const EchoCurveData& e = f.tankEcho;
        te.DistFirstPoint = e.distFirstPoint;
        te.DistStep = e.distStep;
        // The first curve sets the point count for all rows; no curves means 0 points.
        te.SetNumberPoints(short(e.curves.empty() ? 0 : e.curves[0].size()));
        short curves = 1;
        if (applyMask & OT_OLD_TANK_ECHO) {
            // The current curve plus up to OldEchoGraphs earlier ones: with 3 stored curves and
            // OldEchoGraphs = 1, min(3, 2) gives 2. Without the flag just row 0 is written and
            // ValidCurves is not assigned here.
            curves =
                short(std::min<std::size_t>(e.curves.size(), std::size_t(te.OldEchoGraphs + 1)));
            te.ValidCurves = curves;
        }
        // Read back from the element after SetNumberPoints, since this count is the row length in
        // Amplitudes. Value i of curve r goes to r * n + i, for example 1005 for r = 1, n = 1000,
        // i = 5. A curve shorter than the first leaves the rest of its row as it was.
        const std::size_t n = std::size_t(te.NumberPoints);
        for (std::size_t r = 0; r < std::size_t(curves) && r < e.curves.size(); ++r)
            for (std::size_t i = 0; i < n && i < e.curves[r].size(); ++i)
                if (r * n + i < te.Amplitudes.size()) te.Amplitudes[r * n + i] = e.curves[r][i];
    }
    for (int i = 0; i < 8; ++i) {
        // Each line has its own bit, so a frame can replace some of the 16 lines and leave the
        // others alone.
        if (f.loaded & HorizLineType(i)) m_HorizLine[std::size_t(i)]->Value = f.horizLine[i];
        if (f.loaded & VertLineType(i)) m_VertLine[std::size_t(i)]->Value = f.vertLine[i];
    }
    if (f.loaded & OT_THRESH_POINTS) {
        CElemATP& atp = *m_ThreshPoints;
        const ThreshPointsData& p = f.threshPoints;
        // Distances and amplitudes are only usable as pairs, so the shorter array sets the count.
        // The loop then runs to the element's own count. Amplitudes pass through LimitAmpl, while
        // distances are stored as read.
        atp.SetNumberPoints(short(std::min(p.dist.size(), p.ampl.size())));
        for (short i = 0; i < atp.NumberPoints; ++i) {
            atp.PointDist[std::size_t(i)] = p.dist[std::size_t(i)];
            atp.PointAmpl[std::size_t(i)] = atp.LimitAmpl(p.ampl[std::size_t(i)]);
        }
    }
    if (f.loaded & OT_THRESH_CURVE) {
        CElemATC& atc = *m_ThreshCurve;
        const ThreshCurveData& c = f.threshCurve;
        atc.DistFirstPoint = c.distFirstPoint;
        atc.DistStep = c.distStep;
        atc.SetNumberPoints(short(c.ampl.size()));
        // Values are written to Ampl directly, so the limit has to be applied here.
        // OnScalesChanged follows once the start, step and all values are in place.
        for (short i = 0; i < atc.NumberPoints; ++i)
            atc.Ampl[std::size_t(i)] = atc.LimitAmpl(c.ampl[std::size_t(i)]);
        atc.OnScalesChanged();
    }
    if (f.loaded & OT_FALSE_ECHO_AREAS) {
        CElemFEA& fea = *m_FalseEchoAreas;
        const FalseEchoAreasData& a = f.falseEchoAreas;
        fea.SetNumberAreas(short(std::min(a.dist.size(), a.width.size())));
        for (short i = 0; i < fea.NumberAreas; ++i) {
            fea.AreaDist[std::size_t(i)] = a.dist[std::size_t(i)];
            fea.AreaWidth[std::size_t(i)] = a.width[std::size_t(i)];
        }
    }
    if (f.loaded & OT_ECHO_PEAKS) {
        CElemEchoPeaks& ep = *m_EchoPeaks;
        const EchoPeaksData& d = f.echoPeaks;
        ep.SetNumberPeaks(short(d.peaks.size()));
        for (short i = 0; i < ep.NumberPeaks; ++i) {
            const EchoPeak& k = d.peaks[std::size_t(i)];
            CElemEchoPeaks::Peak& p = ep.Peaks[std::size_t(i)];
            p.PeakDist = k.peakDist;
            p.PeakAmpl = k.peakAmpl;
            p.PeakType = k.peakType;
            p.PeakLabel = FromAnsi(k.peakLabel);
            p.MeasDist = k.measDist;
            p.PeakDistValid = k.peakDistValid;
            p.MeasDistValid = k.measDistValid;
        }
        // With the flag the frame's trail replaces the chart's; without it the present trail
        // stays, even though the peaks above have changed.
        if (applyMask & OT_ECHO_OLD_PEAKS) {
            // Entries beyond the chart's own trail length are dropped, the oldest first.
            ep.Trail.clear();
            for (const auto& entry : d.trail) {
                if (ep.TrailCount() >= ep.MaxTrailLength) break;
                CElemEchoPeaks::TrailEntry& out = ep.Trail.emplace_back();
                for (const TrailPoint& t : entry) out.push_back({t.dist, t.ampl, t.peakType});
            }
        }
    }
    // One repaint request at the end covers the new ranges and all replaced elements.
    InvalidatePlotArea();
}

// ---- data sets and frames ----

qint32 CVesselViewCtrl::CreateDataSet(const QString& Gauge, const QString& Tag,
                                      const QString& IdString, const QString& Comment,
                                      qint32* DataSet) {
    // TRUE is passed only here; GetDataSets and DeleteDataSet open the gauge with FALSE. The ANSI
    // temporaries live until the end of the full expression, so the pointer is valid for the whole
    // call.
    if (HRESULT hr = m_DataFile->OpenGauge(ToAnsi(Gauge).c_str(), TRUE); FAILED(hr)) return hr;
    LONG id = -1;
    const HRESULT hr = m_DataFile->WriteIdRecord(ToAnsi(Tag).c_str(), ToAnsi(IdString).c_str(),
                                                 ToAnsi(Comment).c_str(), &id, 0);
    // The caller's DataSet is written on success alone, and may be null.
    if (SUCCEEDED(hr) && DataSet) *DataSet = id;
    return hr;
}

// Takes a snapshot of the whole chart and lets the mask choose what is stored. Bits outside
// kFrameMaskBits are removed before the write.
qint32 CVesselViewCtrl::WriteFrame(const QString& Gauge, qint32 DataSet, qint32 Elements) {
    FrameData frame;
    CollectFrame(frame);
    return WriteFrameData(*m_DataFile, ToAnsi(Gauge).c_str(), DataSet, frame,
                          DWORD(Elements) & kFrameMaskBits, 0, nullptr);
}

qint32 CVesselViewCtrl::ReadDataSetInfo(const QString& Gauge, qint32 DataSet, QString* Tag,
                                        QString* IdString, QString* Comment, qint32* Frames,
                                        double* TimeStamp) {
    // ReadIdRecord takes no data set argument: it works on the one opened here, so this call has
    // to come first. Results go to locals, so a failure leaves all of the caller's outputs
    // untouched, and null outputs are skipped.
    if (HRESULT hr = m_DataFile->OpenDataSet(ToAnsi(Gauge).c_str(), DataSet, FALSE); FAILED(hr))
        return hr;
    std::string tag, id, comment;
    LONG frames = 0;
    double time = 0;
    if (HRESULT hr = m_DataFile->ReadIdRecord(tag, id, comment, frames, time); FAILED(hr))
        return hr;
    if (Tag) *Tag = FromAnsi(tag);
    if (IdString) *IdString = FromAnsi(id);
    if (Comment) *Comment = FromAnsi(comment);
    if (Frames) *Frames = frames;
    if (TimeStamp) *TimeStamp = time;
    return S_OK;
}

qint32 CVesselViewCtrl::ReadFrameInfo(const QString& Gauge, qint32 DataSet, qint32 Frame,
                                      qint32* Elements, double* TimeStamp) {
    if (HRESULT hr = m_DataFile->OpenDataSet(ToAnsi(Gauge).c_str(), DataSet, FALSE); FAILED(hr))
        return hr;
    hv::storage::Stream* stream = nullptr;
    // GetFrameHeader reads from the frame opened last, so the stream pointer isn't needed here.
    // The header's version is read but not handed on.
    if (HRESULT hr = m_DataFile->OpenFrame(Frame, stream); FAILED(hr)) return hr;
    DWORD mask = 0;
    double time = 0;
    BYTE version = 0;
    if (HRESULT hr = m_DataFile->GetFrameHeader(mask, time, version); FAILED(hr)) return hr;
    if (Elements) *Elements = qint32(mask);
    if (TimeStamp) *TimeStamp = time;
    return S_OK;
}

qint32 CVesselViewCtrl::ReadFrame(const QString& Gauge, qint32 DataSet, qint32 Frame,
                                  qint32 Elements) {
    // The file is read into a local frame and applied only after success, so a failed read leaves
    // the chart as it was.
    FrameData frame;
    const HRESULT hr =
        ReadFrameData(*m_DataFile, ToAnsi(Gauge).c_str(), DataSet, Frame, DWORD(Elements), frame);
    if (FAILED(hr)) return hr;
    ApplyFrame(frame, DWORD(Elements));
    return S_OK;
}

qint32 CVesselViewCtrl::GetGauges(QString* GaugeList) {
    std::string list;
    if (HRESULT hr = m_DataFile->GetGaugeList(list); FAILED(hr)) return hr;
    if (GaugeList) *GaugeList = FromAnsi(list);
    return S_OK;
}

qint32 CVesselViewCtrl::GetDataSets(const QString& Gauge, const QString& Tags,
                                    QString* DataSetList) {
    if (HRESULT hr = m_DataFile->OpenGauge(ToAnsi(Gauge).c_str(), FALSE); FAILED(hr)) return hr;
    std::string list;
    if (HRESULT hr = m_DataFile->GetDataSetList(ToAnsi(Tags).c_str(), list); FAILED(hr)) return hr;
    if (DataSetList) *DataSetList = FromAnsi(list);
    return S_OK;
}

qint32 CVesselViewCtrl::DeleteDataSet(const QString& Gauge, qint32 DataSet) {
    if (HRESULT hr = m_DataFile->OpenGauge(ToAnsi(Gauge).c_str(), FALSE); FAILED(hr)) return hr;
    return m_DataFile->RemoveDataSet(DataSet);
}

// Returns a negative code on failure, 1 if the user deleted data sets in the dialog and 0
// otherwise. The 1 is independent of the close code: deleting a set and then cancelling still
// gives 1, which tells the caller that its own list is out of date.
qint32 CVesselViewCtrl::SelectDataSetDlg(const QString& Gauge, const QString& Tags, qint32* DataSet,
                                         short* DlgCloseCode) {
    std::vector<CChooseEchoEntry> entries;
    if (HRESULT hr =
            BuildStoredEchoList(*m_DataFile, ToAnsi(Gauge).c_str(), ToAnsi(Tags).c_str(), entries);
        FAILED(hr))
        return hr;
    // With nothing to choose from, a message replaces the dialog. It counts as Cancel, and DataSet
    // is not written.
    if (entries.empty()) {
        ShowMessageText(MB_OK | MB_ICONINFORMATION, m_Texts.FILE_NO_STORED_DATA);
        if (DlgCloseCode) *DlgCloseCode = IDCANCEL;
        return 0;
    }
    CStoredEchoesDlg dlg(this, m_Texts, *m_DataFile, Gauge, entries, m_DataFile->ReadOnly());
    const int code = dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    if (DlgCloseCode) *DlgCloseCode = short(code);
    // Chosen is an index into entries, not a data set number, and is negative when no row is
    // chosen; hence the check and the lookup.
    if (code == IDOK && DataSet && dlg.Chosen() >= 0)
        *DataSet = entries[std::size_t(dlg.Chosen())].DataSet;
    return dlg.DeletedAny() ? 1 : 0;
}

// Reads the id record, replaces the texts that were given and writes it back. A missing optional
// keeps the stored text, whereas one holding an empty string clears it. There is no return value,
// so a failed open or read ends the call silently.
void CVesselViewCtrl::UpdateDataSetId(const QString& Gauge, qint32 DataSet,
                                      const std::optional<QString>& Tag,
                                      const std::optional<QString>& IdString,
                                      const std::optional<QString>& Comment) {
    if (FAILED(m_DataFile->OpenDataSet(ToAnsi(Gauge).c_str(), DataSet, FALSE))) return;
    std::string tag, id, comment;
    LONG frames = 0;
    double time = 0;
    if (FAILED(m_DataFile->ReadIdRecord(tag, id, comment, frames, time))) return;
    if (Tag) tag = ToAnsi(*Tag);
    if (IdString) id = ToAnsi(*IdString);
    if (Comment) comment = ToAnsi(*Comment);
    // The time just read is passed back so that editing a text keeps the data set's time stamp;
    // CreateDataSet passes 0 here.
    m_DataFile->WriteIdRecord(tag.c_str(), id.c_str(), comment.c_str(), nullptr, time);
}

// ---- the old layout ----

void CVesselViewCtrl::ApplyOldEcho(const FrameData& last) {
    // Nothing loaded means that no echo was converted or imported, and the chart and its line
    // descriptions stay as they are.
    if (!last.loaded) return;
    // The mask gets OT_OLD_TANK_ECHO added so that ApplyFrame takes over the earlier curves as
    // well as the current one.
    ApplyFrame(last, last.loaded | OT_OLD_TANK_ECHO);
    m_VertLine[0]->Description = "Holdoff Distance";
    m_HorizLine[0]->Description = "General Amplitude Threshold";
}

qint32 CVesselViewCtrl::ConvertOldDataFile(const QString& Tag, bool ConfirmDlg,
                                           bool CheckFormatOnly, qint32* Result) {
    if (Result) *Result = FILE_CNV_FAILED;
    InvalidatePlotArea();
    const auto confirm = [this] {
        // The resource text names the file with one "%s"; nothing else in it is a format.
        QString text = m_Texts.FILE_CONFIRM_FILE_CONVERSION;
        // Only the first "%s" is replaced, and as plain text, so percent signs in the file name do
        // no harm. A text without it is shown unchanged.
        if (const qsizetype at = text.indexOf("%s"); at >= 0)
            text.replace(at, 2, FromAnsi(m_DataFile->FileName()));
        return ShowMessageText(MB_YESNO | MB_ICONQUESTION, text) == IDYES;
    };
    LONG result = FILE_CNV_FAILED;
    FrameData last;
    // The namespace is needed: inside this method the plain name finds the member and hides the
    // free function. An empty std::function stands for "don't ask".
    const HRESULT hr = vesselview::ConvertOldDataFile(
        *m_DataFile, ToAnsi(Tag).c_str(), CheckFormatOnly,
        ConfirmDlg ? std::function<bool()>(confirm) : std::function<bool()>(), result, &last);
    // Runs whatever hr says: if a frame was loaded before a failure, the chart still shows it.
    ApplyOldEcho(last);
    if (Result) *Result = result;
    return hr;
}

// The converted echo last read is shown in the chart, as after a conversion; the count of imported
// items is not reported to the caller.
qint32 CVesselViewCtrl::ImportOldFile(const QString& OldFileName, const QString& Tag) {
    LONG count = 0;
    FrameData last;
    const HRESULT hr = vesselview::ImportOldFile(*m_DataFile, ToAnsi(OldFileName).c_str(),
                                                 ToAnsi(Tag).c_str(), count, &last);
    ApplyOldEcho(last);
    return hr;
}

// Brings the data file to the current layout if needed. A missing folder or a file of format 0
// needs nothing. If the file is missing, the file under OldFileName is imported into it; any other
// format is converted in place. The caller's read-only setting is restored on each path.
qint32 CVesselViewCtrl::CheckDataFileFormat(const QString& OldFileName, const QString& Tag) {
    InvalidatePlotArea();
    CTankDataStorage& file = *m_DataFile;
    file.CloseAll();
    // One storage object serves for both files, so its name, full path and read-only setting are
    // saved before they are changed.
    const bool readOnly = file.ReadOnly();
    const std::string name = file.FileName();
    const std::string fullPath = file.FullPath();
    // Detects the format with the file opened read-only, then closes it and restores the setting,
    // on failure too. Closing matters because the import or conversion reopens the file for
    // writing.
    const auto probe = [&file, readOnly](int& format) {
        file.SetReadOnly(true);
        const HRESULT hr = file.DetectFileFormat(format);
        file.CloseAll();
        file.SetReadOnly(readOnly);
        return hr;
    };
    int format = 0;
    const HRESULT hr = probe(format);
    if (hr == hv::storage::STG_E_PATHNOTFOUND) return S_OK;
    if (hr == hv::storage::STG_E_FILENOTFOUND) {
        file.SetFileName(ToAnsi(OldFileName).c_str());
        // Full paths are compared without regard to case, as Windows treats file names, so
        // "Echo.dat" and "ECHO.DAT" in one folder are the same file. That file is already known to
        // be missing, so there is nothing to import.
        if (QString::fromStdString(file.FullPath())
                .compare(QString::fromStdString(fullPath), Qt::CaseInsensitive) == 0) {
            file.SetFileName(name.c_str());
            return S_OK;
        }
        int oldFormat = 0;
        const HRESULT oldHr = probe(oldFormat);
        // The name goes back before the result is looked at: ImportOldFile writes into the file
        // that m_DataFile names, which must be the new one again.
        file.SetFileName(name.c_str());
        // Neither file exists, which is a normal start and not an error.
        if (oldHr == hv::storage::STG_E_FILENOTFOUND) return S_OK;
        if (FAILED(oldHr)) {
            ReportFileError(m_Texts.FILE_ERROR_CANNOT_OPEN, oldHr);
            return oldHr;
        }
        // Writing is allowed just for the import. The file is closed again before the caller's
        // setting returns.
        file.SetReadOnly(false);
        const qint32 status = ImportOldFile(OldFileName, Tag);
        if (FAILED(status)) ReportFileError(m_Texts.FILE_CONVERSION_FAILED, status);
        file.CloseAll();
        file.SetReadOnly(readOnly);
        return status;
    }
    if (FAILED(hr)) {
        ReportFileError(m_Texts.FILE_ERROR_CANNOT_OPEN, hr);
        return hr;
    }
    if (format == 0) return S_OK;
    file.SetReadOnly(false);
    qint32 result = 0;
    // Converts without asking and not merely as a check. Success is judged by the status; the
    // detailed result is not used.
    const qint32 status = ConvertOldDataFile(Tag, false, false, &result);
    if (status < 0) ReportFileError(m_Texts.FILE_CONVERSION_FAILED, status);
    file.CloseAll();
    file.SetReadOnly(readOnly);
    return status;
}

void CVesselViewCtrl::ReportFileError(const QString& Context, qint32 ErrorCode) {
    // The cast keeps the bits of the code: -2147287038 becomes 0x80030002 again, the form in which
    // system error codes are looked up.
    ShowOsErrorMessage(ToAnsi(Context).c_str(), DWORD(ErrorCode), m_DataFile->FullPath().c_str());
}

}  // namespace hv::vesselview
