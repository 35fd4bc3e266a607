// The chart's echo data file methods as a host drives them: frames written from one chart's
// elements and read into another, read-only files, old-format files converted and imported,
// and failures returned as status codes.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <iterator>
#include <limits>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echofile.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/oldformat.h"
#include "controls/vesselview/storeddlg.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/tests/chart_fixture.h"
#include "controls/vesselview/tests/echofile_fixture.h"
#include "testing/qtest_main.h"

using namespace vv_test;
namespace fs = std::filesystem;
namespace stg = hv::storage;

namespace {

// Each test passes a folder name of its own, so its data files cannot mix with those of other
// tests.
QString PathIn(const std::string& folder, const std::string& name) {
    return QString::fromStdString((echofile_test::Folder(folder) / name).string());
}

// Contents unlike any chart's sample data, every value exact as a float.
void FillChart(CVesselViewCtrl& c) {
    // Ranges that fit the contents set below and differ from those of the chart that will read
    // them back.
    c.SetMinDist(1.0);
    c.SetMaxDist(30.0);
    c.SetMinAmpl(-10.0);
    c.SetMaxAmpl(500.0);
    c.SetMinAmplLogMode(0.5);
    CElemTankEcho& te = *c.TankEcho();
    // Setting the count comes first because it sizes Amplitudes: with the default of two earlier
    // curves that is 3 rows of 40, 120 values.
    te.SetNumberPoints(40);
    te.DistFirstPoint = 1.25;
    te.DistStep = 0.5;
    // Every value in the three rows is different, so a shifted or swapped row shows up: row 0
    // starts at 0.0, row 1 at 10.0 and row 2 at 20.0.
    for (std::size_t i = 0; i < te.Amplitudes.size(); ++i) te.Amplitudes[i] = 0.25 * double(i);
    // Writing straight into Amplitudes does not go through NewEcho, so the number of valid rows
    // has to be set by hand.
    te.ValidCurves = 3;
    for (short i = 0; i < 8; ++i) {
        c.HorizLine(i)->Value = 11.5 + i;
        c.VertLine(i)->Value = 2.5 + i;
    }
    CElemATP& atp = *c.ThreshPoints();
    // The count must be set before the direct writes, which need the vectors to have their
    // entries. The same order holds for the curve, the areas and the peaks below.
    atp.SetNumberPoints(3);
    for (std::size_t i = 0; i < 3; ++i) {
        atp.PointDist[i] = 3.0 + double(i);
        atp.PointAmpl[i] = 100.0 + double(i);
    }
    CElemATC& atc = *c.ThreshCurve();
    atc.SetNumberPoints(7);
    atc.DistFirstPoint = 1.5;
    atc.DistStep = 0.75;
    for (std::size_t i = 0; i < 7; ++i) atc.Ampl[i] = 200.0 + double(i);
    CElemFEA& fea = *c.FalseEchoAreas();
    fea.SetNumberAreas(2);
    fea.AreaDist[0] = 5.0;
    fea.AreaWidth[0] = 0.5;
    fea.AreaDist[1] = 9.0;
    fea.AreaWidth[1] = 1.5;
    CElemEchoPeaks& ep = *c.EchoPeaks();
    // This limit matches the one the reading chart sets in framesCarryTheElementsOfTheirMask, so
    // the trail can come back whole.
    ep.SetMaxTrailLength(5);
    ep.SetNumberPeaks(2);
    for (std::size_t i = 0; i < 2; ++i) {
        auto& p = ep.Peaks[i];
        p.PeakDist = 4.0 + double(i);
        p.PeakAmpl = 300.0 + double(i);
        p.MeasDist = 4.5 + double(i);
        p.PeakType = short(i + 1);
        p.PeakLabel = QString("Peak %1").arg(i);
        p.PeakDistValid = true;
        // True for the second peak only, so the two flags of a peak cannot be mixed up unnoticed.
        p.MeasDistValid = i == 1;
    }
    ep.NewPeaks();
    // Changed between the two NewPeaks calls so that the trail entries differ. The newest one then
    // starts with 6.0, which theReaderAppliesItsOwnElementRules looks for.
    ep.Peaks[0].PeakDist = 6.0;
    ep.NewPeaks();
}

// What the chart shows of one element, for comparison.
QString Contents(CVesselViewCtrl& c, std::uint32_t type) {
    // The contents become one string, so a test can keep them after the chart is gone and compare
    // any element the same way.
    QString s;
    // 17 significant digits tell any two different doubles apart, so equal strings mean equal
    // values.
    const auto add = [&s](double v) { s += QString::number(v, 'g', 17) + ' '; };
    if (type == OT_TANK_ECHO || type == OT_OLD_TANK_ECHO) {
        const CElemTankEcho& te = *c.TankEcho();
        add(te.DistFirstPoint);
        add(te.DistStep);
        add(te.NumberPoints);
        // For the earlier curves the text covers all valid rows, the current one included; for the
        // echo curve alone it covers row 0 only.
        const std::size_t rows = type == OT_OLD_TANK_ECHO ? std::size_t(te.ValidCurves) : 1;
        if (type == OT_OLD_TANK_ECHO) add(te.ValidCurves);
        for (std::size_t i = 0; i < rows * std::size_t(te.NumberPoints); ++i) add(te.Amplitudes[i]);
    }
    // The 16 lines are matched by type code, so at most one of them adds its value.
    for (short i = 0; i < 8; ++i) {
        if (type == HorizLineType(i)) add(c.HorizLine(i)->Value);
        if (type == VertLineType(i)) add(c.VertLine(i)->Value);
    }
    if (type == OT_THRESH_POINTS) {
        const CElemATP& e = *c.ThreshPoints();
        for (short i = 0; i < e.NumberPoints; ++i) {
            add(e.PointDist[std::size_t(i)]);
            add(e.PointAmpl[std::size_t(i)]);
        }
    }
    if (type == OT_THRESH_CURVE) {
        const CElemATC& e = *c.ThreshCurve();
        add(e.DistFirstPoint);
        add(e.DistStep);
        for (short i = 0; i < e.NumberPoints; ++i) add(e.Ampl[std::size_t(i)]);
    }
    if (type == OT_FALSE_ECHO_AREAS) {
        const CElemFEA& e = *c.FalseEchoAreas();
        for (short i = 0; i < e.NumberAreas; ++i) {
            add(e.AreaDist[std::size_t(i)]);
            add(e.AreaWidth[std::size_t(i)]);
        }
    }
    if (type == OT_ECHO_PEAKS) {
        const CElemEchoPeaks& e = *c.EchoPeaks();
        for (short i = 0; i < e.NumberPeaks; ++i) {
            const auto& p = e.Peaks[std::size_t(i)];
            add(p.PeakDist);
            add(p.PeakAmpl);
            add(p.MeasDist);
            add(p.PeakType);
            add(p.PeakDistValid);
            add(p.MeasDistValid);
            s += p.PeakLabel + ' ';
        }
    }
    if (type == OT_ECHO_OLD_PEAKS) {
        for (const auto& entry : c.EchoPeaks()->Trail) {
            // The mark keeps the entries apart, so points that moved from one entry to another
            // make a difference. An empty trail gives an empty string, which a test relies on.
            s += "| ";
            for (const auto& t : entry) {
                add(t.dist);
                add(t.ampl);
                add(t.type);
            }
        }
    }
    return s;
}

// The five values are in the order in which a frame stores them.
QString Ranges(CVesselViewCtrl& c) {
    return QString("%1 %2 %3 %4 %5")
        .arg(c.MinDist())
        .arg(c.MaxDist())
        .arg(c.MinAmpl())
        .arg(c.MinAmplLogMode())
        .arg(c.MaxAmpl());
}

// Codes a frame's mask can hold: 23 of them, matching the 23 bits of 0x7FFFFF. The arrays written
// and before use the same positions as this table.
constexpr std::uint32_t kAllTypes[] = {
    OT_TANK_ECHO,      OT_OLD_TANK_ECHO, OT_HORIZ_LINE1, OT_VERT_LINE1,       OT_THRESH_POINTS,
    OT_THRESH_CURVE,   OT_VERT_LINE2,    OT_VERT_LINE3,  OT_FALSE_ECHO_AREAS, OT_ECHO_PEAKS,
    OT_ECHO_OLD_PEAKS, OT_VERT_LINE4,    OT_HORIZ_LINE2, OT_HORIZ_LINE3,      OT_HORIZ_LINE4,
    OT_HORIZ_LINE5,    OT_HORIZ_LINE6,   OT_HORIZ_LINE7, OT_HORIZ_LINE8,      OT_VERT_LINE5,
    OT_VERT_LINE6,     OT_VERT_LINE7,    OT_VERT_LINE8};

// Whether type's contents travel with a frame of mask: the earlier curves and the trail ride
// on their element's bit.
bool Travels(std::uint32_t type, std::uint32_t mask) {
    // Both bits are needed: with the earlier curves' bit alone, nothing of the echo travels. The
    // two codes are 1 and 2, hence the 3.
    if (type == OT_OLD_TANK_ECHO) return (mask & (OT_TANK_ECHO | OT_OLD_TANK_ECHO)) == 3;
    if (type == OT_ECHO_OLD_PEAKS)
        return (mask & (OT_ECHO_PEAKS | OT_ECHO_OLD_PEAKS)) == (OT_ECHO_PEAKS | OT_ECHO_OLD_PEAKS);
    // Every other type depends on its own bit alone.
    return (mask & type) != 0;
}

// The answer the message handler gives to the next box. It is a global because the handler is
// installed once while the tests change the answer as they go; init puts IDOK back.
int g_answer = IDOK;

// A frame stream that could not be opened or created.
qint32 StreamErr(LONG cause) {
    // Failures of a frame's stream carry their cause on top of the OS base, while a missing gauge
    // or data set comes back as a plain storage code. The tests below keep the two apart.
    return VesselViewError(LONG(VESSELVIEW_ERR_OS_BASE) + cause);
}

}  // namespace

// Most tests write a file with one chart or with CTankDataStorage, let go of it, and read it with
// a second owner, so what is checked has passed through the file. Recorded boxes, the answer to
// them and the waits for dialogs are shared by all tests, and init and cleanup reset them.
class DataFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // RecordBoxes is not used here, as it can only answer IDOK and the conversion test needs
        // IDYES and IDNO.
        hv::textres::SetMessageHandler([](const hv::textres::MessageBoxRequest& r) {
            Boxes().push_back(r);
            return g_answer;
        });
    }
    // The actions given to OnNextModal hold references to a test's local variables. If a dialog
    // never opened, the waiting timer would run its action in a later test, with those variables
    // gone.
    void cleanup() { CancelModalWaits(); }
    void init() {
        Boxes().clear();
        g_answer = IDOK;
    }

    void framesCarryTheElementsOfTheirMask_data() {
        QTest::addColumn<std::uint32_t>("mask");
        // With no element at all a frame still carries the five range values.
        QTest::newRow("ranges only") << 0u;
        QTest::newRow("echo curve") << std::uint32_t(OT_TANK_ECHO);
        QTest::newRow("echo curve and earlier curves")
            << std::uint32_t(OT_TANK_ECHO | OT_OLD_TANK_ECHO);
        // The mask is stored as given, but no curve comes with it, as Travels says.
        QTest::newRow("earlier curves alone") << std::uint32_t(OT_OLD_TANK_ECHO);
        QTest::newRow("lines") << std::uint32_t(OT_HORIZ_LINE1 | OT_VERT_LINE3 | OT_HORIZ_LINE8 |
                                                OT_VERT_LINE8);
        QTest::newRow("thresholds") << std::uint32_t(OT_THRESH_POINTS | OT_THRESH_CURVE);
        QTest::newRow("false echo areas") << std::uint32_t(OT_FALSE_ECHO_AREAS);
        QTest::newRow("peaks") << std::uint32_t(OT_ECHO_PEAKS);
        QTest::newRow("peaks and trail") << std::uint32_t(OT_ECHO_PEAKS | OT_ECHO_OLD_PEAKS);
        QTest::newRow("everything") << 0x7FFFFFu;
    }
    void framesCarryTheElementsOfTheirMask() {
        QFETCH(std::uint32_t, mask);
        const QString path = PathIn("frames", QTest::currentDataTag() + std::string(".dat"));
        QString written[std::size(kAllTypes)];
        QString writtenRanges;
        {
            // The writing chart ends with this block, so what the second chart shows can only come
            // from the file.
            auto a = MakeChart();
            a->SetDataFileName(path);
            FillChart(*a);
            qint32 set = -1;
            QCOMPARE(a->CreateDataSet("Tank 1", "SNAPSHOT", "first", "", &set), 0);
            QCOMPARE(set, 0);
            // Bits above the 23 known codes are set on purpose. ReadFrameInfo must return the
            // plain mask below, so they may not be stored.
            QCOMPARE(a->WriteFrame("Tank 1", set, qint32(mask | 0xFF800000u)), 0);
            // Taken as text now, because the chart is gone by the time of the comparison.
            for (std::size_t i = 0; i < std::size(kAllTypes); ++i)
                written[i] = Contents(*a, kAllTypes[i]);
            writtenRanges = Ranges(*a);
        }
        auto b = MakeChart();
        // Done before the contents are noted: a shorter limit can cut the sample trail of 50
        // entries, and that change must not be blamed on the read.
        b->EchoPeaks()->SetMaxTrailLength(5);
        QString before[std::size(kAllTypes)];
        for (std::size_t i = 0; i < std::size(kAllTypes); ++i)
            before[i] = Contents(*b, kAllTypes[i]);
        b->SetDataFileName(path);
        // Preset to a value that no row of the test uses as a mask, so an output left unwritten is
        // noticed.
        qint32 elements = -1;
        double time = 0;
        QCOMPARE(b->ReadFrameInfo("Tank 1", 0, 0, &elements, &time), 0);
        QCOMPARE(std::uint32_t(elements), mask);
        QVERIFY(time > 0);
        // Everything is asked for, so the frame's own mask alone decides what changes.
        QCOMPARE(b->ReadFrame("Tank 1", 0, 0, 0x7FFFFF), 0);
        QCOMPARE(Ranges(*b), writtenRanges);
        for (std::size_t i = 0; i < std::size(kAllTypes); ++i) {
            const std::uint32_t t = kAllTypes[i];
            // This case comes before Travels, which is false for it: new peaks do not leave the
            // old trail standing, so neither the written nor the earlier contents would match.
            if (t == OT_ECHO_OLD_PEAKS && (mask & OT_ECHO_PEAKS) && !(mask & OT_ECHO_OLD_PEAKS))
                QCOMPARE(Contents(*b, t), QString());  // peaks without their trail: none kept
            else if (Travels(t, mask))
                QVERIFY2(Contents(*b, t) == written[i], qPrintable(QString::number(t)));
            else if (t != OT_OLD_TANK_ECHO)  // a new single curve resets the earlier ones
                QVERIFY2(Contents(*b, t) == before[i], qPrintable(QString::number(t)));
        }
    }

    void theReaderAppliesItsOwnElementRules() {
        const QString path = PathIn("rules", "rules.dat");
        {
            auto a = MakeChart();
            a->SetDataFileName(path);
            FillChart(*a);
            // A caller that does not need the new id may pass null; the first data set of a gauge
            // has id 0.
            QCOMPARE(a->CreateDataSet("G", "MOVIE", "m", "c", nullptr), 0);
            QCOMPARE(a->WriteFrame("G", 0, 0x7FFFFF), 0);
        }
        auto b = MakeChart();
        b->SetDataFileName(path);
        // The reader keeps fewer curves and a shorter trail than the file holds, and its own
        // limits must win.
        b->TankEcho()->SetOldEchoGraphs(1);
        b->EchoPeaks()->SetMaxTrailLength(1);
        const QString lines = Contents(*b, OT_HORIZ_LINE1);
        // Elements 0 on a full frame: every record is read past, only the ranges are taken.
        QString before[std::size(kAllTypes)];
        for (std::size_t i = 0; i < std::size(kAllTypes); ++i)
            before[i] = Contents(*b, kAllTypes[i]);
        QCOMPARE(b->ReadFrame("G", 0, 0, 0), 0);
        // Shows that the frame was really read: 30.0 is the writer's value.
        QCOMPARE(b->MaxDist(), 30.0);
        for (std::size_t i = 0; i < std::size(kAllTypes); ++i)
            QCOMPARE(Contents(*b, kAllTypes[i]), before[i]);
        // Only the echo curve and the trail are asked for: the lines stay.
        QCOMPARE(b->ReadFrame("G", 0, 0,
                              OT_TANK_ECHO | OT_OLD_TANK_ECHO | OT_ECHO_PEAKS | OT_ECHO_OLD_PEAKS),
                 0);
        QCOMPARE(Contents(*b, OT_HORIZ_LINE1), lines);
        QCOMPARE(b->TankEcho()->ValidCurves, short(2));  // OldEchoGraphs + 1 of 3 stored
        // Row 1, point 39 of 40: index 79, so 0.25 * 79 = 19.75. The last value of the second
        // curve proves that it arrived whole and at the right place.
        QCOMPARE(b->TankEcho()->Amplitudes[40 + 39], 0.25 * 79);
        QCOMPARE(b->EchoPeaks()->TrailCount(), short(1));  // the newest entry only
        // The front of the trail is its newest entry, and its distance was set to 6.0 just before
        // the writer's last NewPeaks.
        QCOMPARE(b->EchoPeaks()->Trail.front().front().dist, 6.0f);
        // Reading a longer trail must not raise the reader's limit.
        QCOMPARE(b->EchoPeaks()->MaxTrailLength, short(1));
    }

    void dataSetsAreListedUpdatedAndDeleted() {
        auto c = MakeChart();
        c->SetDataFileName(PathIn("sets", "sets.dat"));
        qint32 id = -1;
        QCOMPARE(c->CreateDataSet("G", "SNAPSHOT", "one", "first", &id), 0);
        QCOMPARE(c->CreateDataSet("G", "MOVIE", "two", "", &id), 0);
        QCOMPARE(c->CreateDataSet("H", "snapshot", "three", "", &id), 0);
        // Ids are counted within each gauge, so the first set of H is 0 although G already has 0
        // and 1.
        QCOMPARE(id, 0);
        QString list;
        QCOMPARE(c->GetGauges(&list), 0);
        // Lists come back as one string with tabs between the entries.
        QCOMPARE(list, QString("G\tH"));
        QCOMPARE(c->GetDataSets("G", "SNAPSHOT", &list), 0);
        QCOMPARE(list, QString("0"));
        // An empty tag filters nothing and lists both sets.
        QCOMPARE(c->GetDataSets("G", "", &list), 0);
        QCOMPARE(list, QString("0\t1"));
        QCOMPARE(c->WriteFrame("G", 1, OT_TANK_ECHO), 0);
        QCOMPARE(c->WriteFrame("G", 1, OT_TANK_ECHO), 0);

        QString tag, idString, comment;
        qint32 frames = -1;
        double time = 0;
        QCOMPARE(c->ReadDataSetInfo("G", 0, &tag, &idString, &comment, &frames, &time), 0);
        QCOMPARE(frames, 0);
        const double created = time;
        // A field passed as nullopt keeps its value: only the id text changes, while tag, comment
        // and creation time stay.
        c->UpdateDataSetId("G", 0, std::nullopt, QString("renamed"), std::nullopt);
        QCOMPARE(c->ReadDataSetInfo("G", 0, &tag, &idString, &comment, &frames, &time), 0);
        QCOMPARE(tag + "/" + idString + "/" + comment, QString("SNAPSHOT/renamed/first"));
        QCOMPARE(time, created);
        QCOMPARE(c->ReadDataSetInfo("G", 1, &tag, &idString, &comment, &frames, &time), 0);
        QCOMPARE(frames, 2);

        QCOMPARE(c->DeleteDataSet("H", 0), 0);
        // Data set 0 was the only one of H, so the gauge leaves the list with it.
        QCOMPARE(c->GetGauges(&list), 0);
        QCOMPARE(list, QString("G"));
    }

    void failuresComeBackAsTheirCodes() {
        auto c = MakeChart();
        const QString path = PathIn("errors", "errors.dat");
        c->SetDataFileName(path);
        QCOMPARE(c->CreateDataSet("G", "T", "i", "", nullptr), 0);
        // Passed as an output to two of the failing calls; it must still hold this text
        // afterwards.
        QString untouched = "untouched";
        // The calls run while the table is being filled, in the order written; the loop only
        // compares their results.
        struct Case {
            const char* what;
            qint32 status;
            qint32 expected;
        } cases[] = {
            {"write into a missing data set", c->WriteFrame("G", 5, 1), stg::STG_E_FILENOTFOUND},
            {"read from a missing gauge", c->ReadFrame("X", 0, 0, 1), stg::STG_E_FILENOTFOUND},
            {"read a missing frame", c->ReadFrame("G", 0, 3, 1), StreamErr(kCauseFileNotFound)},
            {"info of a missing set",
             c->ReadDataSetInfo("G", 9, &untouched, nullptr, nullptr, nullptr, nullptr),
             stg::STG_E_FILENOTFOUND},
            {"sets of a missing gauge", c->GetDataSets("X", "", &untouched),
             stg::STG_E_FILENOTFOUND},
            {"an empty gauge name", c->CreateDataSet("", "T", "", "", nullptr), E_INVALIDARG},
        };
        for (const Case& k : cases) QVERIFY2(k.status == k.expected, k.what);
        QCOMPARE(untouched, QString("untouched"));

        // Frames the file's writer never makes: an unknown version and a body cut short.
        CTankDataStorage raw;
        c->SetDataFileName("");  // lets go of the file
        raw.SetFileName(path.toStdString().c_str());
        QCOMPARE(raw.OpenDataSet("G", 0, FALSE), S_OK);
        // 7 is refused for its number. 3 is accepted, but its mask promises an echo curve and the
        // body ends after the ranges, so that frame fails at the end of the file.
        for (BYTE version : {BYTE(7), BYTE(3)}) {
            LONG count = 0;
            stg::Stream* s = nullptr;
            QCOMPARE(raw.CreateFrame(count, s, OT_TANK_ECHO, version, 0), S_OK);
            // The five values form valid ranges, so they cannot be what makes either read fail.
            const double ranges[5] = {2, 3, 4, 5, 600};
            QCOMPARE(s->Write(ranges, sizeof ranges), S_OK);
            raw.CloseFrame(s);
        }
        raw.CloseAll();
        c->SetDataFileName(path);
        const QString ranges = Ranges(*c);
        QCOMPARE(c->ReadFrame("G", 0, 0, 1), qint32(VesselViewError(VESSELVIEW_ERR_FILE_VERSION)));
        QCOMPARE(c->ReadFrame("G", 0, 1, 1), StreamErr(kCauseEndOfFile));
        // The second frame's ranges could be read completely and still must not reach the chart: a
        // frame that fails later on changes nothing.
        QCOMPARE(Ranges(*c), ranges);
    }

    void framesWithUnusableRangesAreRefused() {
        const QString path = PathIn("ranges", "ranges.dat");
        auto c = MakeChart();
        c->SetDataFileName(path);
        QCOMPARE(c->CreateDataSet("G", "T", "i", "", nullptr), 0);
        // The chart lets go of the file so that the raw storage below can open and write it.
        c->SetDataFileName("");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Distance from, to, amplitude from, the logarithmic mode's lowest, amplitude to.
        struct Case {
            const char* what;
            double ranges[5];
        } cases[] = {
            {"as found in a damaged file", {0, 1.39e272, nan, 0.01, -1.08e207}},
            {"distance not finite", {0, inf, 0, 0.01, 100}},
            {"distance the wrong way", {30, 2, 0, 0.01, 100}},
            {"amplitude the wrong way", {0, 30, 50, 0.01, -50}},
            {"a span beyond any number", {-1e308, 1e308, 0, 0.01, 100}},
            {"logarithmic lowest not a number", {0, 30, 0, nan, 100}},
        };
        {
            CTankDataStorage raw;
            raw.SetFileName(path.toStdString().c_str());
            QCOMPARE(raw.OpenDataSet("G", 0, FALSE), S_OK);
            // Frames are numbered in the order they are created, so frame f holds the ranges of
            // cases[f].
            for (const Case& k : cases) {
                LONG count = 0;
                stg::Stream* s = nullptr;
                // With mask 0 the ranges are the whole body, which leaves them as the only reason
                // to refuse. The span case has two finite ends, but their difference, 2e308,
                // overflows a double.
                QCOMPARE(raw.CreateFrame(count, s, 0, kFrameVersion, 0), S_OK);
                QCOMPARE(s->Write(k.ranges, sizeof k.ranges), S_OK);
                raw.CloseFrame(s);
            }
            raw.CloseAll();
        }
        c->SetDataFileName(path);
        const QString ranges = Ranges(*c);
        for (qint32 f = 0; f < qint32(std::size(cases)); ++f) {
            QVERIFY2(
                c->ReadFrame("G", 0, f, 0) == qint32(VesselViewError(VESSELVIEW_ERR_FILE_DATA)),
                cases[f].what);
            // Compared after every case, so a single value taken over from a refused frame is tied
            // to its case.
            QCOMPARE(Ranges(*c), ranges);
        }
        // Painting works from these ranges, so the chart must still be drawable after all the
        // refusals.
        QVERIFY(!c->grab().isNull());
    }

    void aReadOnlyFileRefusesWritesAndStaysUnchanged() {
        const QString path = PathIn("readonly", "ro.dat");
        {
            auto a = MakeChart();
            a->SetDataFileName(path);
            QCOMPARE(a->CreateDataSet("G", "T", "i", "", nullptr), 0);
            QCOMPARE(a->WriteFrame("G", 0, 0x7FFFFF), 0);
        }
        // Read once the writing chart has gone, as the reference for the comparison at the end.
        const std::string bytes = echofile_test::ReadFile(path.toStdString());
        auto c = MakeChart();
        c->SetDataFileName(path);
        c->SetDataFileReadOnly(true);
        QVERIFY(c->DataFileReadOnly());
        // The same refusal has two forms: a frame reports access denied as a stream error, while
        // deleting a data set reports the storage code.
        QCOMPARE(c->WriteFrame("G", 0, 1), StreamErr(kCauseAccessDenied));
        // A read-only file creates no storage: the new data set or gauge is not found.
        QCOMPARE(c->CreateDataSet("G", "T", "j", "", nullptr), stg::STG_E_FILENOTFOUND);
        QCOMPARE(c->CreateDataSet("New", "T", "j", "", nullptr), stg::STG_E_FILENOTFOUND);
        QCOMPARE(c->DeleteDataSet("G", 0), stg::STG_E_ACCESSDENIED);
        // No status is looked at here; that nothing was changed shows in the comparison of the
        // bytes.
        c->UpdateDataSetId("G", 0, QString("X"), QString("Y"), QString("Z"));
        QCOMPARE(c->ReadFrame("G", 0, 0, 0x7FFFFF), 0);  // reading still works
        // Lets go of the file first, so the bytes compared are those left after it is closed.
        c->SetDataFileName("");
        QVERIFY(echofile_test::ReadFile(path.toStdString()) == bytes);
    }

    void anOldFileIsConvertedAfterItsConfirm() {
        const fs::path dir = echofile_test::Folder("convert");
        const fs::path path = dir / "old.dat";
        // One gauge with one echo, whose name "Echo 1" must turn up later as the id of the
        // converted data set.
        QVERIFY(echofile_test::MakeCompoundFile(
            path, {{"Tank A", {{"Echo 1", echofile_test::OldEcho().Bytes()}}}}));
        const std::string bytes = echofile_test::ReadFile(path);
        auto c = MakeChart();
        c->SetDataFileName(QString::fromStdString(path.string()));

        // Preset to a number the test does not expect, so the call has to write the result itself.
        qint32 result = 7;
        // With these flags the old file is left alone and nobody is asked.
        QCOMPARE(c->ConvertOldDataFile("OLD", false, true, &result), 0);
        QCOMPARE(result, qint32(FILE_CNV_LEFT_OLD));
        QVERIFY(Boxes().empty());
        // The flags now lead to the question. A No counts as success: status 0, the result says
        // the file stays old, and not a byte changes.
        g_answer = IDNO;
        QCOMPARE(c->ConvertOldDataFile("OLD", true, false, &result), 0);
        QCOMPARE(result, qint32(FILE_CNV_LEFT_OLD));
        QCOMPARE(Boxes().size(), std::size_t(1));
        // find() == 0 checks the beginning of the text only.
        QVERIFY(Boxes()[0].text.find("The echo data file " + path.string() + " has an old") == 0);
        QVERIFY(Boxes()[0].type & MB_YESNO);
        QVERIFY(echofile_test::ReadFile(path) == bytes);

        g_answer = IDYES;
        QCOMPARE(c->ConvertOldDataFile("OLD", true, false, &result), 0);
        QCOMPARE(result, qint32(FILE_CNV_CONVERTED_OK));
        // The original survives byte for byte as a .bak file next to the converted one.
        QVERIFY(echofile_test::ReadFile(dir / "old.bak") == bytes);
        // The chart holds the echo it converted last.
        QCOMPARE(c->MaxDist(), 20.5);
        QCOMPARE(c->VertLine(0)->Value, 0.75);
        QCOMPARE(c->VertLine(0)->Description, QString("Holdoff Distance"));
        QCOMPARE(c->HorizLine(0)->Description, QString("General Amplitude Threshold"));
        QString tag, id;
        qint32 frames = 0;
        QCOMPARE(c->ReadDataSetInfo("Tank A", 0, &tag, &id, nullptr, &frames, nullptr), 0);
        // The tag given to the call, the old echo's name and its single frame make up the new data
        // set.
        QCOMPARE(tag + "/" + id + "/" + QString::number(frames), QString("OLD/Echo 1/1"));
        QCOMPARE(c->ConvertOldDataFile("OLD", true, false, &result), 0);
        QCOMPARE(result, qint32(FILE_CNV_ALREADY_NEW_FORMAT));
    }

    void theFormatCheckImportsAnOldFileIntoAMissingOne() {
        const fs::path dir = echofile_test::Folder("check");
        QVERIFY(echofile_test::MakeCompoundFile(
            dir / "old.dat", {{"Tank A",
                               {{"Echo 1", echofile_test::OldEcho().Bytes()},
                                {"Echo 2", echofile_test::OldEcho().Bytes()}}}}));
        auto c = MakeChart();
        const QString current = QString::fromStdString((dir / "new.dat").string());
        c->SetDataFileName(current);
        // Set before the check: the import has to write the missing file all the same and must
        // then leave the chart read-only and on the same file.
        c->SetDataFileReadOnly(true);
        QCOMPARE(c->CheckDataFileFormat(QString::fromStdString((dir / "old.dat").string()), "OLD"),
                 0);
        QVERIFY(c->DataFileReadOnly());
        QCOMPARE(c->DataFileFullPath(), current);
        QString list;
        // The filter "old" finds sets stored with the tag "OLD", so tags are compared without
        // regard to case. The two echoes became sets 0 and 1.
        QCOMPARE(c->GetDataSets("Tank A", "old", &list), 0);
        QCOMPARE(list, QString("0\t1"));
        QVERIFY(Boxes().empty());
        // Now the current file exists in the new format: nothing more happens.
        QCOMPARE(c->CheckDataFileFormat("elsewhere.dat", "OLD"), 0);

        // A file that is not a compound file cannot be opened: reported and returned.
        std::ofstream(dir / "junk.dat") << "not a compound file";
        c->SetDataFileName(QString::fromStdString((dir / "junk.dat").string()));
        const qint32 status = c->CheckDataFileFormat("old.dat", "OLD");
        // Any negative status will do; the box's opening words and its icon are checked instead of
        // one exact code.
        QVERIFY(status < 0);
        QCOMPARE(Boxes().size(), std::size_t(1));
        QVERIFY(Boxes()[0].text.find("Cannot open the echo data file.\n") == 0);
        QVERIFY(Boxes()[0].type & MB_ICONSTOP);
    }

    void withoutStoredDataNoDialogOpens() {
        auto c = MakeChart();
        c->SetDataFileName(PathIn("nodata", "nodata.dat"));
        QCOMPARE(c->CreateDataSet("G", "MOVIE", "m", "", nullptr), 0);
        // Two ways to have nothing to show: a gauge that is not there, and one whose only set has
        // the tag MOVIE while SNAPSHOT is asked for.
        for (const char* gauge : {"Missing", "G"}) {
            Boxes().clear();
            // The caller's number must survive when nothing is chosen.
            qint32 set = 42;
            short code = 0;
            // An empty list is not an error: status 0, the code of a cancelled dialog and one
            // information box.
            QCOMPARE(c->SelectDataSetDlg(gauge, "SNAPSHOT", &set, &code), 0);
            QCOMPARE(code, short(IDCANCEL));
            QCOMPARE(set, 42);
            QCOMPARE(Boxes().size(), std::size_t(1));
            QVERIFY(Boxes()[0].type & MB_ICONINFORMATION);
        }
        // A file that cannot be opened is a failure, not an empty list.
        c->SetDataFileName(PathIn("nodata", "absent.dat"));
        // A read-only file is not created when it is missing, so opening it fails and the call
        // returns that failure.
        c->SetDataFileReadOnly(true);
        short code = 0;
        QCOMPARE(c->SelectDataSetDlg("G", "", nullptr, &code), stg::STG_E_FILENOTFOUND);
    }

    void theStoredEchoesDialogLoadsAndDeletes() {
        const QString path = PathIn("dialog", "dialog.dat");
        {
            CTankDataStorage raw;
            raw.SetFileName(path.toStdString().c_str());
            // TRUE creates the gauge, which a new file does not have yet.
            QCOMPARE(raw.OpenGauge("G", TRUE), S_OK);
            // Written out of time order: the dialog shows them by time.
            const struct {
                const char* id;
                const char* comment;
                double time;
            } sets[] = {{"beta", "second", 40000.5},
                        {"Alpha", "third", 40001.5},
                        {"gamma", "first", 39000.25}};
            // The ids follow the order of writing: beta 0, Alpha 1, gamma 2. By time the order is
            // gamma, beta, Alpha, so the dialog's order and the ids cannot be confused.
            for (const auto& s : sets) {
                LONG id = -1;
                QCOMPARE(raw.WriteIdRecord("T", s.id, s.comment, &id, s.time), S_OK);
            }
        }
        auto c = MakeChart();
        c->SetDataFileName(path);
        const auto names = [](QTreeWidget* list) {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(0);
            return out.join(",");
        };
        QString seen;
        // Registered before SelectDataSetDlg, which does not return until the dialog closes; the
        // action runs from a timer while it is open.
        OnNextModal([&](QWidget* w) {
            auto* list = w->findChild<QTreeWidget*>("IDC_12");
            auto* comment = w->findChild<QPlainTextEdit*>("IDC_232");
            // On opening, the oldest set is at the top and already current, with its comment
            // shown.
            seen = names(list) + ";" + list->currentItem()->text(0) + ";" + comment->toPlainText();
            // Column 0 is the name. Sorting ignores case, as "Alpha" comes before "beta".
            static_cast<CStoredEchoesDlg*>(w)->SortBy(0);
            list->setCurrentItem(list->topLevelItem(2));  // gamma
            seen += ";" + names(list) + ";" + comment->toPlainText();
            w->findChild<QPushButton*>("IDOK")->click();
        });
        qint32 set = -1;
        short code = 0;
        QCOMPARE(c->SelectDataSetDlg("G", "", &set, &code), 0);
        QCOMPARE(seen, QString("gamma,beta,Alpha;gamma;first;Alpha,beta,gamma;first"));
        QCOMPARE(code, short(IDOK));
        // What comes back is gamma's id from the file, given by the order of writing.
        QCOMPARE(set, 2);

        // Two deletions confirmed, then Close: the data sets are gone, DataSet untouched.
        g_answer = IDOK;
        OnNextModal([&](QWidget* w) {
            auto* list = w->findChild<QTreeWidget*>("IDC_12");
            auto* del = w->findChild<QPushButton*>("IDC_3");
            // Row 0 is deleted twice. The first time it is gamma, then beta has moved up, so Alpha
            // remains.
            list->setCurrentItem(list->topLevelItem(0));
            del->click();
            list->setCurrentItem(list->topLevelItem(0));
            del->click();
            seen = names(list);
            // Without a current item OK has nothing to return, so the dialog must stay open;
            // IDCANCEL is what closes it.
            list->setCurrentItem(nullptr);
            w->findChild<QPushButton*>("IDOK")->click();  // nothing focused: stays open
            seen += QString(";") + (w->isVisible() ? "open" : "closed");
            w->findChild<QPushButton*>("IDCANCEL")->click();
        });
        set = 42;
        // The status is 1 after two deletions: it tells the caller that the stored sets changed,
        // not how many went.
        QCOMPARE(c->SelectDataSetDlg("G", "", &set, &code), 1);
        QCOMPARE(seen, QString("Alpha;open"));
        QCOMPARE(code, short(IDCANCEL));
        QCOMPARE(set, 42);
        // The second button is the default, so pressing Enter by habit does not delete.
        QVERIFY(Boxes().at(0).type & MB_DEFBUTTON2);
        QCOMPARE(Boxes().at(0).text, std::string("Delete the stored echo curve \"gamma\"?"));
        QString list;
        QCOMPARE(c->GetDataSets("G", "", &list), 0);
        // Alpha keeps its id 1; the sets that remain are not renumbered.
        QCOMPARE(list, QString("1"));

        c->SetDataFileName("");
        c->SetDataFileName(path);
        c->SetDataFileReadOnly(true);
        // Starts as true so that the check below fails if the action never ran.
        bool deleteEnabled = true;
        OnNextModal([&](QWidget* w) {
            deleteEnabled = w->findChild<QPushButton*>("IDC_3")->isEnabled();
            w->findChild<QPushButton*>("IDCANCEL")->click();
        });
        // Nothing could be deleted, so the status is 0 again.
        QCOMPARE(c->SelectDataSetDlg("G", "", &set, &code), 0);
        QVERIFY(!deleteEnabled);
    }

    void fileErrorsAreReportedWithTheirText() {
        auto c = MakeChart();
        c->SetDataFileName("/no/such/folder/x.dat");
        // The status is handed in directly, with no file operation before it. A known code becomes
        // a sentence with the full path, below the caller's context line.
        c->ReportFileError("Context", stg::STG_E_FILENOTFOUND);
        c->ReportFileError("Context", qint32(VesselViewError(VESSELVIEW_ERR_FILE_DATA)));
        QCOMPARE(Boxes().size(), std::size_t(2));
        QCOMPARE(Boxes()[0].text,
                 std::string("Context\n/no/such/folder/x.dat could not be found."));
        // A code without a sentence of its own is shown as eight hexadecimal digits, without the
        // path.
        QCOMPARE(Boxes()[1].text, std::string("Context\nError 80041000"));
    }
};

// As in the chart's test, the moc output has to follow in this translation unit because the
// Q_OBJECT class is defined here.
HV_QTEST_MAIN(DataFileTest)
#include "datafile_test.moc"
