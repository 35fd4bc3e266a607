/*
 * Writes one data set to two text files, one for echo curves and one for echo peaks, kept in step
 * frame by frame. ExtractFileOpen derives the names, creates both files and writes their headers;
 * ExtractFileWriteFrame then adds a line to each from what the chart holds, and ExtractFileClose
 * ends the run. The names, header texts and streams live in one shared state, so a second
 * extraction can't run beside the first.
 */
#include "tools/curvescope/modfile.h"

#include <QDateTime>

#include <cmath>
#include <fstream>
#include <memory>

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/vb.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

using namespace hv::vesselview;

namespace {

// Every peak line has this many slots, used or not, so the column count is constant.
constexpr int kPeakSlots = 10;

// Both streams are set while an extraction is open and null otherwise; ExtractFileWriteFrame
// relies on that.
struct Extraction {
    QString ecName, epName, datFile, deviceName, deviceInfo;
    std::unique_ptr<std::ofstream> ec, ep;
};

Extraction& State() {
    static Extraction state;
    return state;
}

std::string Ansi(const QString& text) {
    return hv::Utf8ToAnsi(text.toStdString());
}

// The line end is written out in full because Create opens the files in binary mode, where "\n"
// isn't translated.
void Line(std::ofstream& out, const QString& text) {
    out << Ansi(text) << "\r\n";
}

// Truncates an existing file. A failure is thrown, and OpenBoth turns it into a false result.
std::unique_ptr<std::ofstream> Create(const QString& name) {
    auto out = std::make_unique<std::ofstream>(hv::ToPosixPath(name.toStdString()),
                                               std::ios::binary | std::ios::trunc);
    if (!*out)
        throw std::runtime_error(texts::kTheFile2 + name.toStdString() + texts::kCannotBeCreated);
    return out;
}

// Reads the file and device texts from the shared state, so OpenBoth must store them first. The
// three distances are those the chart holds at the time of opening.
void Header(std::ofstream& out, const QString& description, CVesselViewCtrl& chart) {
    const Extraction& s = State();
    Line(out, texts::kDatFile + s.datFile);
    Line(out, texts::kDeviceName + s.deviceName);
    Line(out, texts::kDeviceInfo + s.deviceInfo);
    Line(out, texts::kDescription + description);
    Line(out, "");
    Line(out, texts::kHoldOffM + FormatExtractValue(chart.VertLine(0)->Value));
    Line(out, texts::kZeroRefM + FormatExtractValue(chart.ZeroRef()));
    Line(out, texts::kTankBottomM + FormatExtractValue(chart.VertLine(1)->Value));
    Line(out, "");
}

}  // namespace

QString ExtractECFileName() {
    return State().ecName;
}
QString ExtractEPFileName() {
    return State().epName;
}

QString PadTwoDigits(std::int32_t value) {
    return (value <= 9 ? "0" : "") + QString::number(value);
}

// Infinity and NaN become "-1", so a column is never left without a number.
QString FormatExtractValue(double value) {
    if (!std::isfinite(value)) return "-1";
    return QString::fromStdString(hv::forms::FormatFixed(value, 6)).trimmed();
}

// Counts days from 30 December 1899, rounded to whole seconds. For example 1.5 is 129600 seconds
// and gives "1899 12 31 12 00 00". Values that aren't finite or lie beyond the limit give "-1".
QString FormatExtractTime(double oleDate) {
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 2958465.0) return "-1";
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime t = zero.addSecs(qint64(std::llround(oleDate * 86400.0)));
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + " " + PadTwoDigits(d.month()) + " " + PadTwoDigits(d.day()) +
           " " + PadTwoDigits(h.hour()) + " " + PadTwoDigits(h.minute()) + " " +
           PadTwoDigits(h.second());
}

// An empty choice leaves both names empty, which OpenBoth takes as a failure. Nothing is created
// here, so the result can be used to ask before replacing files.
bool PrepareExtractFiles(const QString& chosenName) {
    Extraction& s = State();
    s.ecName.clear();
    s.epName.clear();
    if (chosenName.isEmpty()) return false;
    // A name without the ".txt" the dialog adds is taken whole as the base.
    QString base = chosenName;
    // "run7.txt" gives "run7_EC.txt" and "run7_EP.txt", whereas "run7.dat" keeps its ending:
    // "run7.dat_EC.txt". The length test keeps a bare ".txt" from becoming an empty base.
    if (chosenName.size() > 4 && chosenName.right(4).compare(".txt", Qt::CaseInsensitive) == 0)
        base.chop(4);
    s.ecName = base + "_EC.txt";
    s.epName = base + "_EP.txt";
    auto exists = [](const QString& name) {
        return GetFileAttributesA(name.toStdString().c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    return exists(s.ecName) || exists(s.epName);
}

namespace {

bool OpenBoth(const QString& chosenName, const QString& datFile, const QString& deviceName,
              const QString& deviceInfo, const QString& description, CVesselViewCtrl& chart) {
    Extraction& s = State();
    try {
        // Derives the names again, so opening doesn't depend on an earlier call; whether the files
        // exist is ignored here.
        PrepareExtractFiles(chosenName);
        s.datFile = datFile;
        s.deviceName = deviceName;
        s.deviceInfo = deviceInfo;
        if (s.ecName.isEmpty()) return false;
        s.ec = Create(s.ecName);
        Header(*s.ec, description, chart);
        Line(*s.ec, texts::kEchoCurveData);
        Line(*s.ec, texts::kEchoCurveColumns);
        // Flushing brings a write error to light now, before the second file is created.
        s.ec->flush();
        if (!*s.ec) return false;
        s.ep = Create(s.epName);
        Header(*s.ep, description, chart);
        Line(*s.ep, texts::kEchoPeakTypeDescription);
        for (const char* legend :
             {texts::k0UnknownEcho, texts::k1IrrelevantEcho, texts::k2SurfaceEcho,
              texts::k3RegisteredFalseEcho, texts::k4DoubleBounceEcho, texts::k5SecondSurfaceEcho,
              texts::k6TankBottomEcho, texts::k7BeamBelowSurface, texts::k8BeamAboveSurface,
              texts::k9InterfaceEcho, texts::k10ReferenceEcho, texts::k11ProbeEndEcho,
              texts::k12OtherEcho, texts::k1NoEchoEmpty})
            Line(*s.ep, legend);
        Line(*s.ep, "");
        Line(*s.ep, texts::kEchoPeakData);
        Line(*s.ep, texts::kEchoPeakColumns);
        s.ep->flush();
        return bool(*s.ep);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Either both streams are open on return or neither is. A failure doesn't delete what was already
// created.
bool ExtractFileOpen(const QString& chosenName, const QString& datFile, const QString& deviceName,
                     const QString& deviceInfo, const QString& description,
                     CVesselViewCtrl& chart) {
    if (OpenBoth(chosenName, datFile, deviceName, deviceInfo, description, chart)) return true;
    // A file created before the failure is closed as it was written.
    Extraction& s = State();
    s.ec.reset();
    s.ep.reset();
    return false;
}

// Does nothing unless both files are open. The chart must already hold the given frame, as curve
// and peaks are read from it now.
void ExtractFileWriteFrame(std::int32_t frame, double time, CVesselViewCtrl& chart) {
    Extraction& s = State();
    if (!s.ec || !s.ep) return;
    const QString stamp = FormatExtractTime(time);
    const CElemTankEcho& te = *chart.TankEcho();
    // The time stamp has spaces inside but counts as one tab-separated column. The point count
    // precedes the amplitudes, so a reader knows how many follow.
    QString ec = QString::number(frame) + "\t" + stamp + "\t" +
                 FormatExtractValue(te.DistFirstPoint) + "\t" + FormatExtractValue(te.DistStep) +
                 "\t" + QString::number(te.NumberPoints) + "\t";
    for (short i = 0; i < te.NumberPoints; ++i) ec += FormatExtractValue(te.GetAmpl(i)) + "\t";
    Line(*s.ec, ec);

    CElemEchoPeaks& ep = *chart.EchoPeaks();
    QString line =
        QString::number(frame) + "\t" + stamp + "\t" + QString::number(ep.NumberPeaks) + "\t";
    // With two peaks, slots 0 and 1 are filled and the other eight get "-1", 0, 0. With twelve,
    // the count column says 12 but only the first ten are written.
    for (short i = 0; i < kPeakSlots; ++i) {
        if (i < ep.NumberPeaks) {
            const CElemEchoPeaks::Peak& p = *ep.PeakAt(i);
            line += FormatExtractValue(p.PeakType) + "\t" + FormatExtractValue(p.PeakDist) + "\t" +
                    FormatExtractValue(p.PeakAmpl) + "\t";
        } else {
            line += "-1\t0\t0\t";
        }
    }
    Line(*s.ep, line);
}

// Can be called when nothing is open: null streams are skipped.
void ExtractFileClose(bool completed) {
    Trapped("modFile", "ExtractFileClose", [&] {
        Extraction& s = State();
        for (auto* file : {&s.ec, &s.ep}) {
            if (!*file) continue;
            // The note must go in before the stream is closed.
            if (!completed) Line(**file, texts::kExtractionInterrupted);
            (*file)->close();
            file->reset();
        }
        // ExtractECFileName and ExtractEPFileName return empty strings from here on, so a caller
        // that wants to show the names must fetch them before closing.
        s.ecName.clear();
        s.epName.clear();
    });
}

}  // namespace curvescope
