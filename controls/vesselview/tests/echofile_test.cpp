#include "controls/vesselview/echofile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "controls/vesselview/tests/echofile_fixture.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace fs = std::filesystem;
using namespace hv::vesselview;
namespace stg = hv::storage;

namespace {

fs::path Dir() {
    return echofile_test::Folder("echo");
}

using echofile_test::ReadFile;

constexpr DWORD kAll = 0x7FFFFF;

// A frame with every element filled, earlier curves and a trail included.
FrameData FullFrame(int seed) {
    FrameData f;
    f.minDist = 0.5 + seed;
    f.maxDist = 30.25;
    f.minAmpl = -10;
    f.minAmplLogMode = 1e-3;
    f.maxAmpl = 120.5;
    f.tankEcho.distFirstPoint = 0.1;
    f.tankEcho.distStep = 0.05;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> row;
        for (int i = 0; i < 500; ++i) row.push_back(float(i * 0.25 + c + seed));
        f.tankEcho.curves.push_back(row);
    }
    for (int i = 0; i < 8; ++i) {
        f.horizLine[i] = 10.0 * i + seed;
        f.vertLine[i] = 1.5 * i + seed;
    }
    f.threshPoints.dist = {1, 2, 3};
    f.threshPoints.ampl = {50, 40, 30};
    f.threshCurve.distFirstPoint = 0.2;
    f.threshCurve.distStep = 0.1;
    f.threshCurve.ampl = {5, 6, 7, 8};
    f.falseEchoAreas.dist = {4.5, 9};
    f.falseEchoAreas.width = {0.5, 1};
    for (int i = 0; i < 3; ++i) {
        EchoPeak p;
        p.peakDist = 3.0 + i;
        p.peakAmpl = 60.0 - i;
        p.peakType = SHORT(i == 0 ? 2 : 11);
        p.peakLabel = i == 1 ? std::string(300, 'L') : "P\xe4" + std::to_string(i);
        p.measDist = 3.1 + i;
        p.peakDistValid = i != 2;
        p.measDistValid = i == 0;
        f.echoPeaks.peaks.push_back(p);
    }
    f.echoPeaks.trail = {{{1.0f, 2.0f, 3}, {4.0f, 5.0f, 6}}, {{7.0f, 8.0f, 9}}};
    return f;
}

void ExpectSameElements(const FrameData& a, const FrameData& b) {
    EXPECT_EQ(a.minDist, b.minDist);
    EXPECT_EQ(a.maxDist, b.maxDist);
    EXPECT_EQ(a.minAmpl, b.minAmpl);
    EXPECT_EQ(a.minAmplLogMode, b.minAmplLogMode);
    EXPECT_EQ(a.maxAmpl, b.maxAmpl);
    EXPECT_EQ(a.tankEcho.distFirstPoint, b.tankEcho.distFirstPoint);
    EXPECT_EQ(a.tankEcho.distStep, b.tankEcho.distStep);
    EXPECT_EQ(a.tankEcho.curves, b.tankEcho.curves);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.horizLine[i], b.horizLine[i]) << i;
        EXPECT_EQ(a.vertLine[i], b.vertLine[i]) << i;
    }
    EXPECT_EQ(a.threshPoints.dist, b.threshPoints.dist);
    EXPECT_EQ(a.threshPoints.ampl, b.threshPoints.ampl);
    EXPECT_EQ(a.threshCurve.distFirstPoint, b.threshCurve.distFirstPoint);
    EXPECT_EQ(a.threshCurve.ampl, b.threshCurve.ampl);
    EXPECT_EQ(a.falseEchoAreas.dist, b.falseEchoAreas.dist);
    EXPECT_EQ(a.falseEchoAreas.width, b.falseEchoAreas.width);
    ASSERT_EQ(a.echoPeaks.peaks.size(), b.echoPeaks.peaks.size());
    for (size_t i = 0; i < a.echoPeaks.peaks.size(); ++i) {
        const EchoPeak &x = a.echoPeaks.peaks[i], &y = b.echoPeaks.peaks[i];
        EXPECT_EQ(x.peakDist, y.peakDist);
        EXPECT_EQ(x.peakAmpl, y.peakAmpl);
        EXPECT_EQ(x.peakType, y.peakType);
        EXPECT_EQ(x.peakLabel, y.peakLabel);
        EXPECT_EQ(x.measDist, y.measDist);
        EXPECT_EQ(x.peakDistValid, y.peakDistValid);
        EXPECT_EQ(x.measDistValid, y.measDistValid);
    }
    ASSERT_EQ(a.echoPeaks.trail.size(), b.echoPeaks.trail.size());
    for (size_t i = 0; i < a.echoPeaks.trail.size(); ++i) {
        ASSERT_EQ(a.echoPeaks.trail[i].size(), b.echoPeaks.trail[i].size());
        for (size_t j = 0; j < a.echoPeaks.trail[i].size(); ++j) {
            EXPECT_EQ(a.echoPeaks.trail[i][j].dist, b.echoPeaks.trail[i][j].dist);
            EXPECT_EQ(a.echoPeaks.trail[i][j].ampl, b.echoPeaks.trail[i][j].ampl);
            EXPECT_EQ(a.echoPeaks.trail[i][j].peakType, b.echoPeaks.trail[i][j].peakType);
        }
    }
}

// A data set of a new gauge, as the chart's CreateDataSet makes it.
LONG NewDataSet(CTankDataStorage& file, const char* gauge, const char* tag,
                const char* idString = "id", double time = 45000.5) {
    EXPECT_EQ(file.OpenGauge(gauge, TRUE), S_OK);
    LONG id = -1;
    EXPECT_EQ(file.WriteIdRecord(tag, idString, "comment", &id, time), S_OK);
    return id;
}

// Writes a frame stream by hand: a header of the given version and a raw body.
void WriteRawFrame(CTankDataStorage& file, const char* gauge, LONG set, BYTE version, DWORD mask,
                   const std::function<void(EchoArchive&)>& body) {
    ASSERT_EQ(file.OpenDataSet(gauge, set, FALSE), S_OK);
    LONG count = 0;
    stg::Stream* s = nullptr;
    ASSERT_EQ(file.CreateFrame(count, s, mask, version, 45001.0), S_OK);
    {
        EchoArchive ar(*s, EchoArchive::kStore);
        body(ar);
        ar.Flush();
    }
    ASSERT_EQ(s->Commit(), S_OK);
    file.CloseFrame(s);
}

void PutRanges(EchoArchive& ar) {
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) ar.Put(v);
}

}  // namespace

TEST(EchoFile, GaugesDataSetsAndFramesRoundTrip) {
    const fs::path path = Dir() / "rt.dat";
    const FrameData f0 = FullFrame(0), f1 = FullFrame(1);
    {
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        const LONG a = NewDataSet(file, "Tank \xc4", "MOVIE", "first", 45000.25);
        EXPECT_EQ(a, 0);
        LONG frames = 0;
        ASSERT_EQ(WriteFrameData(file, "Tank \xc4", a, f0, kAll, 45000.5, &frames), S_OK);
        EXPECT_EQ(frames, 1);
        ASSERT_EQ(WriteFrameData(file, "Tank \xc4", a, f1, kAll, 0, &frames), S_OK);
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(NewDataSet(file, "Tank \xc4", "SNAPSHOT"), 1);
        EXPECT_EQ(NewDataSet(file, "Second", "SNAPSHOT"), 0);
    }
    // A fresh object on the reopened file sees all of it.
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());
    std::string list;
    ASSERT_EQ(file.GetGaugeList(list), S_OK);
    EXPECT_EQ(list, "Second\tTank \xc4");
    ASSERT_EQ(file.OpenGauge("Tank \xc4", FALSE), S_OK);
    EXPECT_EQ(file.MaxDataSetId(), 1);
    ASSERT_EQ(file.GetDataSetList("", list), S_OK);
    EXPECT_EQ(list, "0\t1");
    ASSERT_EQ(file.OpenDataSet("Tank \xc4", 0, FALSE), S_OK);
    std::string tag, idString, comment;
    LONG frames = 0;
    double time = 0;
    ASSERT_EQ(file.ReadIdRecord(tag, idString, comment, frames, time), S_OK);
    EXPECT_EQ(tag, "MOVIE");
    EXPECT_EQ(idString, "first");
    EXPECT_EQ(comment, "comment");
    EXPECT_EQ(time, 45000.25);
    EXPECT_EQ(frames, 2);

    FrameData got;
    FrameHeader h;
    ASSERT_EQ(ReadFrameData(file, "Tank \xc4", 0, 0, kAll, got, &h), S_OK);
    EXPECT_EQ(h.version, 3);
    EXPECT_EQ(h.mask, kAll);
    EXPECT_EQ(h.time, 45000.5);
    ExpectSameElements(got, f0);
    EXPECT_EQ(got.loaded, kAll & ~DWORD(OT_OLD_TANK_ECHO | OT_ECHO_OLD_PEAKS));
    ASSERT_EQ(ReadFrameData(file, "Tank \xc4", 0, 1, kAll, got, &h), S_OK);
    ExpectSameElements(got, f1);
    // Time 0 was "now": today, to the whole second.
    EXPECT_NEAR(h.time, NowOleDate(), 1.0 / 24);
    SYSTEMTIME st{};
    double again = 0;
    ASSERT_TRUE(VariantTimeToSystemTime(h.time, &st));
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &again));
    EXPECT_EQ(again, h.time);
    EXPECT_EQ(ReadFrameData(file, "Tank \xc4", 0, 2, kAll, got),
              StreamError(stg::STG_E_FILENOTFOUND));
    EXPECT_EQ(StreamError(stg::STG_E_FILENOTFOUND), hr_(0x80042002));
}

TEST(EchoFile, AnIndependentReaderSeesTheHierarchy) {
    if (::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh)";
    const fs::path path = Dir() / "ole.dat";
    {
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        const LONG id = NewDataSet(file, "Gauge", "SNAPSHOT");
        ASSERT_EQ(WriteFrameData(file, "Gauge", id, FullFrame(0), kAll, 0, nullptr), S_OK);
    }
    const std::string cmd =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1], "
        "raise_defects=olefile.DEFECT_INCORRECT); print(sorted('/'.join(e) for e in "
        "o.listdir(streams=True, storages=True)), o.openstream('Gauge/0/ID').read()[:4])\" " +
        path.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[512] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(std::string(buf, n), "['Gauge', 'Gauge/0', 'Gauge/0/0', 'Gauge/0/ID'] b'IDF\\x01'\n");
}

TEST(EchoFile, TheFirstDataSetCreatesFolderAndFile) {
    // A bare name lies in "Data/" below the module's folder, which does not exist yet.
    const fs::path module = Dir() / "module";
    fs::create_directories(module);
    CTankDataStorage file(module.string());
    EXPECT_EQ(file.FullPath(), (module / "Data" / "vesselview.dat").string());
    EXPECT_EQ(file.Folder(), (module / "Data").string());
    EXPECT_EQ(file.FileName(), "vesselview.dat");
    const LONG id = NewDataSet(file, "G", "SNAPSHOT");
    EXPECT_EQ(id, 0);
    LONG frames = 0;
    ASSERT_EQ(WriteFrameData(file, "G", id, FullFrame(0), OT_TANK_ECHO, 0, &frames), S_OK);
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(fs::exists(module / "Data" / "vesselview.dat"));
    // Only one level of folder is made.
    file.SetFileName((Dir() / "a" / "b" / "x.dat").c_str());
    EXPECT_EQ(file.OpenGauge("G", TRUE), stg::STG_E_PATHNOTFOUND);
    EXPECT_FALSE(fs::exists(Dir() / "a"));
}

TEST(EchoFile, FileNamesResolveLikeTheChartsModule) {
    struct Case {
        const char* name;
        const char* folder;
        const char* full;
    } cases[] = {
        {"plot.dat", "/opt/hv/bin/Data", "/opt/hv/bin/Data/plot.dat"},
        {"/var/rec/plot.dat", "/var/rec", "/var/rec/plot.dat"},
        {"rec\\plot.dat", "rec", "rec/plot.dat"},
        {"/plot.dat", "/", "/plot.dat"},
    };
    for (const auto& c : cases) {
        const DataFilePath p = ResolveDataFileName("/opt/hv/bin", c.name);
        EXPECT_EQ(p.folder, c.folder) << c.name;
        EXPECT_EQ(p.fullPath, c.full) << c.name;
    }
    // A module folder of 250 characters or more gets no "Data/".
    const std::string longFolder = "/" + std::string(260, 'm');
    EXPECT_EQ(ResolveDataFileName(longFolder, "x.dat").fullPath, longFolder + "/x.dat");

    // The same name in another letter case keeps the open file and its caches.
    const fs::path path = Dir() / "Case.dat";
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());
    ASSERT_EQ(file.OpenGauge("G", TRUE), S_OK);
    file.SetFileName((Dir() / "CASE.DAT").c_str());
    EXPECT_TRUE(file.IsFileOpen());
    EXPECT_EQ(file.GaugeName(), "G");
    EXPECT_EQ(file.FileName(), (Dir() / "CASE.DAT").string());
    file.SetFileName((Dir() / "other.dat").c_str());
    EXPECT_FALSE(file.IsFileOpen());
}

TEST(EchoFile, FrameMasksDecideWhatIsWrittenAndTakenOver) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "masks.dat").c_str());
    const LONG id = NewDataSet(file, "G", "MOVIE");
    const FrameData full = FullFrame(0);
    // Frame 0: without the earlier curves and the trail. Frame 1: the ranges only.
    ASSERT_EQ(WriteFrameData(file, "G", id, full,
                             kAll & ~DWORD(OT_OLD_TANK_ECHO | OT_ECHO_OLD_PEAKS), 0, nullptr),
              S_OK);
    ASSERT_EQ(WriteFrameData(file, "G", id, full, 0, 0, nullptr), S_OK);
    // Frame 2: everything, with bits above the 23 a writer keeps.
    ASSERT_EQ(WriteFrameData(file, "G", id, full, 0xFFFFFFFF, 0, nullptr), S_OK);

    FrameData got;
    ASSERT_EQ(ReadFrameData(file, "G", id, 0, kAll, got), S_OK);
    ASSERT_EQ(got.tankEcho.curves.size(), 1u);
    EXPECT_EQ(got.tankEcho.curves[0], full.tankEcho.curves[0]);
    EXPECT_TRUE(got.echoPeaks.trail.empty());
    EXPECT_EQ(got.echoPeaks.peaks.size(), 3u);

    FrameData untouched;
    untouched.horizLine[0] = 77;
    FrameHeader h;
    ASSERT_EQ(ReadFrameData(file, "G", id, 1, kAll, untouched, &h), S_OK);
    EXPECT_EQ(h.mask, 0u);
    EXPECT_EQ(untouched.maxAmpl, full.maxAmpl);
    EXPECT_EQ(untouched.loaded, 0u);
    EXPECT_EQ(untouched.horizLine[0], 77);

    // Reading with Elements 0 reads every record but takes over the ranges alone.
    ASSERT_EQ(ReadFrameData(file, "G", id, 2, 0, untouched, &h), S_OK);
    EXPECT_EQ(h.mask, kAll);
    EXPECT_EQ(untouched.loaded, 0u);
    EXPECT_EQ(untouched.horizLine[0], 77);
    EXPECT_EQ(untouched.minDist, full.minDist);
    // Only some elements: those, and the others stay.
    ASSERT_EQ(ReadFrameData(file, "G", id, 2, OT_VERT_LINE8 | OT_FALSE_ECHO_AREAS, untouched),
              S_OK);
    EXPECT_EQ(untouched.loaded, DWORD(OT_VERT_LINE8 | OT_FALSE_ECHO_AREAS));
    EXPECT_EQ(untouched.vertLine[7], full.vertLine[7]);
    EXPECT_EQ(untouched.vertLine[6], 0);
    EXPECT_EQ(untouched.falseEchoAreas.width, full.falseEchoAreas.width);
}

TEST(EchoFile, OlderFrameVersionsAndDamagedHeaders) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "versions.dat").c_str());
    const LONG id = NewDataSet(file, "G", "MOVIE");
    // Frame 0, version 2: a peak without the three trailing fields.
    WriteRawFrame(file, "G", id, 2, OT_ECHO_PEAKS, [](EchoArchive& ar) {
        PutRanges(ar);
        ar.Put<SHORT>(1);
        ar.Put(7.5);
        ar.Put(40.0);
        ar.Put<SHORT>(2);
        ar.PutString("P1");
        ar.Put<SHORT>(0);
    });
    // Frame 1, version 1: the stored mask names vertical line 4, which a version 1 frame
    // cannot hold; its body has horizontal line 1 only.
    WriteRawFrame(file, "G", id, 1, OT_HORIZ_LINE1 | OT_VERT_LINE4, [](EchoArchive& ar) {
        PutRanges(ar);
        ar.Put(33.0);
    });
    // Frame 2, version 4; frame 3, a header with a damaged magic; frame 4, a body cut short.
    WriteRawFrame(file, "G", id, 4, 0, [](EchoArchive& ar) { PutRanges(ar); });
    WriteRawFrame(file, "G", id, 3, OT_HORIZ_LINE1, [](EchoArchive& ar) { PutRanges(ar); });
    WriteRawFrame(file, "G", id, 3, OT_THRESH_POINTS, [](EchoArchive& ar) {
        PutRanges(ar);
        ar.Put<SHORT>(50);
        ar.Put(1.0);
    });
    {
        stg::Storage root, gauge, set;
        file.CloseAll();
        ASSERT_EQ(
            stg::OpenCompoundFile(Dir() / "versions.dat", stg::OpenMode::kReadWriteExclusive, root),
            S_OK);
        ASSERT_EQ(root.OpenStorage(u"G", true, gauge), S_OK);
        ASSERT_EQ(gauge.OpenStorage(u"0", true, set), S_OK);
        stg::Stream s;
        ASSERT_EQ(set.OpenStream(u"3", true, s), S_OK);
        ASSERT_EQ(s.Write("XTF", 3), S_OK);
        ASSERT_EQ(s.Commit(), S_OK);
    }

    FrameData got;
    FrameHeader h;
    ASSERT_EQ(ReadFrameData(file, "G", id, 0, kAll, got, &h), S_OK);
    EXPECT_EQ(h.version, 2);
    ASSERT_EQ(got.echoPeaks.peaks.size(), 1u);
    EXPECT_EQ(got.echoPeaks.peaks[0].peakLabel, "P1");
    EXPECT_EQ(got.echoPeaks.peaks[0].measDist, 7.5);
    EXPECT_EQ(got.echoPeaks.peaks[0].peakDistValid, TRUE);
    EXPECT_EQ(got.echoPeaks.peaks[0].measDistValid, FALSE);

    got = FrameData();
    ASSERT_EQ(ReadFrameData(file, "G", id, 1, kAll, got, &h), S_OK);
    EXPECT_EQ(h.mask, DWORD(OT_HORIZ_LINE1 | OT_VERT_LINE4));  // the header as stored
    EXPECT_EQ(got.loaded, DWORD(OT_HORIZ_LINE1));
    EXPECT_EQ(got.horizLine[0], 33.0);

    EXPECT_EQ(ReadFrameData(file, "G", id, 2, kAll, got, &h), hr_(0x80041001));
    EXPECT_EQ(ReadFrameData(file, "G", id, 3, kAll, got, &h), hr_(0x80041000));
    // The header read before is not taken for the damaged one.
    DWORD mask = 1;
    double time = 1;
    BYTE version = 1;
    file.GetFrameHeader(mask, time, version);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(ReadFrameData(file, "G", id, 4, kAll, got), hr_(0x80042000 + 14));
}

TEST(EchoFile, IdentificationRecordsAreChecked) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "ids.dat").c_str());
    for (int i = 0; i < 4; ++i) NewDataSet(file, "G", "SNAPSHOT");
    file.CloseAll();
    {
        stg::Storage root, gauge, set;
        ASSERT_EQ(
            stg::OpenCompoundFile(Dir() / "ids.dat", stg::OpenMode::kReadWriteExclusive, root),
            S_OK);
        ASSERT_EQ(root.OpenStorage(u"G", true, gauge), S_OK);
        auto damage = [&](const char16_t* set_, const std::string& bytes) {
            stg::Storage s;
            stg::Stream id;
            ASSERT_EQ(gauge.OpenStorage(set_, true, s), S_OK);
            ASSERT_EQ(s.CreateStream(u"ID", true, id), S_OK);
            ASSERT_EQ(id.Write(bytes.data(), bytes.size()), S_OK);
            ASSERT_EQ(id.Commit(), S_OK);
        };
        damage(u"1", "IDX\x01");
        damage(u"2", std::string("IDF\x02", 4));
        damage(u"3", std::string("IDF\x01\x05SNAP", 9));
    }
    struct Case {
        LONG set;
        HRESULT want;
    } cases[] = {{0, S_OK}, {1, hr_(0x80041000)}, {2, hr_(0x80041001)}, {3, hr_(0x80042000 + 14)}};
    for (const auto& c : cases) {
        ASSERT_EQ(file.OpenDataSet("G", c.set, FALSE), S_OK);
        std::string tag, idString, comment;
        LONG frames = -5;
        double time = 0;
        EXPECT_EQ(file.ReadIdRecord(tag, idString, comment, frames, time), c.want) << c.set;
        EXPECT_EQ(frames, 0) << c.set;  // set also when the record is rejected
    }
    // A data set whose record cannot be read makes a listing by tags fail.
    ASSERT_EQ(file.OpenGauge("G", FALSE), S_OK);
    std::string list;
    EXPECT_EQ(file.GetDataSetList("SNAPSHOT", list), hr_(0x80041000));
}

TEST(EchoFile, ListingByTagsAndRemovingDataSets) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "remove.dat").c_str());
    NewDataSet(file, "G", "snapshot");
    NewDataSet(file, "G", "MOVIE");
    NewDataSet(file, "G", "SnapShot");
    ASSERT_EQ(file.OpenGauge("G", FALSE), S_OK);
    std::string list;
    ASSERT_EQ(file.GetDataSetList("SNAPSHOT", list), S_OK);
    EXPECT_EQ(list, "0\t2");
    ASSERT_EQ(file.GetDataSetList("MOVIE\tSNAPSHOT", list), S_OK);
    EXPECT_EQ(list, "0\t1\t2");

    // Removing the highest keeps counting upward while the gauge stays open ...
    ASSERT_EQ(file.RemoveDataSet(2), S_OK);
    EXPECT_EQ(file.MaxDataSetId(), 2);
    LONG id = -1;
    ASSERT_EQ(file.WriteIdRecord("MOVIE", "x", "", &id, 0), S_OK);
    EXPECT_EQ(id, 3);
    ASSERT_EQ(file.RemoveDataSet(3), S_OK);
    // ... and after reopening takes the highest remaining number + 1.
    file.CloseGauge();
    ASSERT_EQ(file.OpenGauge("G", FALSE), S_OK);
    EXPECT_EQ(file.MaxDataSetId(), 1);

    // Gauge names differ in case: one storage, but the cache reopens.
    ASSERT_EQ(file.OpenGauge("g", FALSE), S_OK);
    EXPECT_EQ(file.GaugeName(), "g");
    ASSERT_EQ(file.RemoveDataSet(0), S_OK);
    ASSERT_EQ(file.RemoveDataSet(1), S_OK);
    EXPECT_EQ(file.GaugeName(), "");
    ASSERT_EQ(file.GetGaugeList(list), S_OK);
    EXPECT_EQ(list, "");
    EXPECT_EQ(file.OpenGauge("G", FALSE), stg::STG_E_FILENOTFOUND);
    EXPECT_EQ(file.OpenGauge("", TRUE), E_INVALIDARG);
}

TEST(EchoFile, TheFrameCountIsFoundBeyondTheFirstProbe) {
    // Frames written through the storage directly, so the count needs the doubling probe.
    for (LONG count : {0L, 1L, 1023L, 1024L, 1500L, 3072L}) {
        const fs::path path = Dir() / ("count" + std::to_string(count) + ".dat");
        {
            stg::Storage root, gauge, set;
            ASSERT_EQ(stg::CreateCompoundFile(path, root), S_OK);
            ASSERT_EQ(root.CreateStorage(u"G", false, gauge), S_OK);
            ASSERT_EQ(gauge.CreateStorage(u"0", false, set), S_OK);
            for (LONG i = 0; i < count; ++i) {
                stg::Stream s;
                ASSERT_EQ(set.CreateStream(hv::ToUtf16(std::to_string(i)), false, s), S_OK);
            }
            ASSERT_EQ(root.Commit(), S_OK);
        }
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        ASSERT_EQ(file.OpenDataSet("G", 0, FALSE), S_OK);
        EXPECT_EQ(file.LastFrame(), count - 1) << count;
    }
}

TEST(EchoFile, ReadOnlyAndSharedOpeners) {
    const fs::path path = Dir() / "ro.dat";
    {
        CTankDataStorage writer(Dir().string());
        writer.SetFileName(path.c_str());
        const LONG id = NewDataSet(writer, "G", "SNAPSHOT");
        ASSERT_EQ(WriteFrameData(writer, "G", id, FullFrame(0), kAll, 0, nullptr), S_OK);
        // A second read/write opener, in the same or another program, is kept out meanwhile.
        CTankDataStorage other(Dir().string());
        other.SetFileName(path.c_str());
        EXPECT_EQ(other.OpenFile(), stg::STG_E_SHAREVIOLATION);
        EXPECT_FALSE(other.IsFileOpen());
    }
    const std::string before = ReadFile(path);
    CTankDataStorage reader(Dir().string()), second(Dir().string());
    reader.SetReadOnly(true);
    second.SetReadOnly(true);
    reader.SetFileName(path.c_str());
    second.SetFileName(path.c_str());
    EXPECT_EQ(reader.OpenGauge("Missing", TRUE), stg::STG_E_FILENOTFOUND);
    ASSERT_EQ(second.OpenDataSet("G", 0, FALSE), S_OK);
    FrameData got;
    ASSERT_EQ(ReadFrameData(reader, "G", 0, 0, kAll, got), S_OK);
    EXPECT_EQ(WriteFrameData(reader, "G", 0, got, kAll, 0, nullptr), hr_(0x80042005));
    ASSERT_EQ(reader.OpenGauge("G", FALSE), S_OK);
    LONG id = 0;
    EXPECT_EQ(reader.WriteIdRecord("X", "Y", "Z", &id, 0), stg::STG_E_FILENOTFOUND);
    EXPECT_EQ(reader.RemoveDataSet(0), stg::STG_E_ACCESSDENIED);
    reader.CloseAll();
    second.CloseAll();
    EXPECT_EQ(ReadFile(path), before);

    CTankDataStorage missing(Dir().string());
    missing.SetReadOnly(true);
    missing.SetFileName((Dir() / "none.dat").c_str());
    EXPECT_EQ(missing.OpenGauge("G", TRUE), stg::STG_E_FILENOTFOUND);
    EXPECT_FALSE(fs::exists(Dir() / "none.dat"));
}

TEST(EchoFile, ADamagedFileIsRefusedAndLeftAlone) {
    const fs::path path = Dir() / "damaged.dat";
    {
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        const LONG id = NewDataSet(file, "G", "MOVIE");
        ASSERT_EQ(WriteFrameData(file, "G", id, FullFrame(0), kAll, 0, nullptr), S_OK);
    }
    const std::string whole = ReadFile(path);
    for (size_t cut : {size_t(0), size_t(100), size_t(1536), whole.size() - 2048}) {
        const std::string bad = whole.substr(0, cut);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        const HRESULT hr = file.OpenDataSet("G", 0, TRUE);
        EXPECT_TRUE(hr == stg::STG_E_FILEALREADYEXISTS || hr == stg::STG_E_DOCFILECORRUPT ||
                    hr == stg::STG_E_INVALIDHEADER)
            << cut << ": " << std::hex << hr;
        EXPECT_FALSE(file.IsFileOpen());
        std::string list;
        EXPECT_EQ(file.GetGaugeList(list), hr);
        file.CloseAll();
        EXPECT_EQ(ReadFile(path), bad) << cut;
    }
}

TEST(EchoFile, OversizedCountsAreReadButNotTakenOver) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "big.dat").c_str());
    const LONG id = NewDataSet(file, "G", "MOVIE");
    FrameData f;
    f.threshPoints.dist.assign(150, 1.0);
    f.threshPoints.ampl.assign(150, 2.0);
    f.falseEchoAreas.dist.assign(120, 3.0);
    f.falseEchoAreas.width.assign(120, 0.5);
    f.echoPeaks.peaks.resize(25);
    f.tankEcho.curves.assign(2, std::vector<float>(12000, 4.0f));
    f.horizLine[1] = 99;  // after every oversized record: it must still line up
    const DWORD mask = OT_TANK_ECHO | OT_OLD_TANK_ECHO | OT_THRESH_POINTS | OT_FALSE_ECHO_AREAS |
                       OT_ECHO_PEAKS | OT_HORIZ_LINE2;
    ASSERT_EQ(WriteFrameData(file, "G", id, f, mask, 0, nullptr), S_OK);
    FrameData got;
    ASSERT_EQ(ReadFrameData(file, "G", id, 0, kAll, got), S_OK);
    EXPECT_EQ(got.threshPoints.dist.size(), size_t(kMaxThreshPoints));
    EXPECT_EQ(got.threshPoints.ampl, std::vector<double>(kMaxThreshPoints, 2.0));
    EXPECT_EQ(got.falseEchoAreas.width.size(), size_t(kMaxFalseEchoAreas));
    EXPECT_EQ(got.echoPeaks.peaks.size(), size_t(kMaxRecordPeaks));
    ASSERT_EQ(got.tankEcho.curves.size(), 2u);
    EXPECT_EQ(got.tankEcho.curves[1].size(), size_t(kMaxEchoPoints));
    EXPECT_EQ(got.horizLine[1], 99);
}

TEST(EchoFile, AFrameTheDiskRefusesIsReportedAndTheFileKept) {
    const fs::path path = Dir() / "full.dat";
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());
    const LONG id = NewDataSet(file, "G", "MOVIE");
    const std::string before = ReadFile(path);
    FrameData big = FullFrame(0);
    big.tankEcho.curves.assign(3, std::vector<float>(5000, 1.0f));
    // The file size limit stands for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = before.size() + 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const HRESULT hr = WriteFrameData(file, "G", id, big, kAll, 0, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(hr, stg::STG_E_MEDIUMFULL);
    EXPECT_EQ(ReadFile(path), before);
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().extension(), ".dat") << e.path();
}
