/*
 * Writes small compound files of old echo streams by hand and checks how they are recognised,
 * listed, read and converted into data sets. The tests run from detection through reading to
 * conversion, and the last one covers backup file names. Files are made in one shared folder, so
 * each test uses file names of its own, and the searches for leftover temporary files look through
 * that whole folder. Expected numbers come from the defaults in OldEcho, such as 5 points over 0.5
 * to 20.5.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "controls/vesselview/oldformat.h"
#include "controls/vesselview/tests/echofile_fixture.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace fs = std::filesystem;
using namespace hv::vesselview;
namespace stg = hv::storage;

namespace {

fs::path Dir() {
    return echofile_test::Folder("old");
}

using echofile_test::ReadFile;

using echofile_test::Layout;
using echofile_test::OldEcho;

// Returns void because ASSERT_TRUE needs it; a failure leaves only this helper, and the calling
// test goes on.
void MakeFile(const fs::path& path, const Layout& layout) {
    ASSERT_TRUE(echofile_test::MakeCompoundFile(path, layout));
}

// Tank A mixes two readable echoes with streams that must be passed over: a higher format version,
// an unrelated text, and 19 bytes, one short of the 20 that signature, version and time take. Echo
// 2 differs from Echo 1 in points and curves, so mixing them up would show.
Layout OldLayout() {
    OldEcho second;
    second.points = 3;
    second.curves = 1;
    OldEcho newer;
    newer.formatVersion = 2;
    return {{"Tank A",
             {{"Echo 1", OldEcho().Bytes()},
              {"Echo 2", second.Bytes()},
              {"future", newer.Bytes()},
              {"short", OldEcho().Bytes().substr(0, 19)},
              {"notes", "some other stream"}}},
            {"Tank B", {{"Only", OldEcho().Bytes()}}}};
}

}  // namespace

TEST(OldEchoFile, TheFormatIsRecognised) {
    // The four-byte case shows that signature and version 0 are enough to be recognised. Where a
    // storage comes in the first gauge, the answer is 0 even though a later gauge holds an old
    // echo.
    const std::string old = OldEcho().Bytes();
    struct Case {
        const char* what;
        Layout layout;
        int format;
    } cases[] = {
        {"an empty file", {}, 0},
        {"empty gauges", {{"A", {}}, {"B", {}}}, 0},
        {"only other streams", {{"A", {{"x", "abcd"}, {"y", "ab"}}}}, 0},
        {"a data set first, old echoes later",
         {{"A", {{"0", "<storage>"}}}, {"B", {{"e", old}}}},
         0},
        {"an old echo", {{"A", {{"e", std::string("\x3E\x03\x17\x00", 4)}}}}, 1},
        {"an old echo after other streams", {{"A", {{"a", "xyzw"}}}, {"B", {{"e", old}}}}, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path path = Dir() / ("detect" + std::to_string(n++) + ".dat");
        MakeFile(path, c.layout);
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        // Starts at a value no case expects, so a call that succeeds without setting it is caught.
        int format = -7;
        EXPECT_EQ(file.DetectFileFormat(format), S_OK) << c.what;
        EXPECT_EQ(format, c.format) << c.what;
    }
    CTankDataStorage missing(Dir().string());
    missing.SetReadOnly(true);
    missing.SetFileName((Dir() / "missing.dat").c_str());
    int format = 0;
    EXPECT_EQ(missing.DetectFileFormat(format), stg::STG_E_FILENOTFOUND);
}

TEST(OldEchoFile, EchoesAreListedAndRead) {
    const fs::path path = Dir() / "old.dat";
    MakeFile(path, OldLayout());
    COldEchoFile old(Dir().string());
    std::vector<std::string> names;
    // Before Open there is nothing to list and the call fails, whereas an unknown gauge in an open
    // file succeeds and empties the list.
    EXPECT_FALSE(old.GetGauges(names));
    ASSERT_EQ(old.Open(path.c_str()), S_OK);
    ASSERT_TRUE(old.GetGauges(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Tank A", "Tank B"}));
    ASSERT_TRUE(old.GetEchoes("Tank A", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Echo 1", "Echo 2"}));
    ASSERT_TRUE(old.GetEchoes("Nowhere", names));
    EXPECT_TRUE(names.empty());

    SYSTEMTIME t{};
    auto s = old.OpenEcho("Tank A", "Echo 1", &t);
    ASSERT_TRUE(s);
    EXPECT_EQ(t.wYear, 2004);
    EXPECT_EQ(t.wMinute, 30);
    FrameData f;
    {
        EchoArchive ar(*s, EchoArchive::kLoad);
        ASSERT_EQ(ReadOldEcho(ar, f), S_OK);
    }
    EXPECT_EQ(f.minDist, 0.5);
    EXPECT_EQ(f.maxAmpl, 100);
    EXPECT_EQ(f.tankEcho.distFirstPoint, 0.5);
    EXPECT_EQ(f.tankEcho.distStep, 5.0);  // (20.5 - 0.5) / (5 - 1)
    ASSERT_EQ(f.tankEcho.curves.size(), 2u);
    // The fixture stores curve * 100 + point, so the second curve starts at 100; reading points
    // and curves in the wrong order would give other values.
    EXPECT_EQ(f.tankEcho.curves[1], (std::vector<float>{100, 101, 102, 103, 104}));
    EXPECT_EQ(f.vertLine[0], 0.75);
    EXPECT_EQ(f.horizLine[0], 42);
    // The points lie far outside the echo's own ranges and must come back unclamped.
    EXPECT_EQ(f.threshPoints.dist, (std::vector<double>{1, 25000}));
    EXPECT_EQ(f.threshPoints.ampl, (std::vector<double>{-5, 300}));
    EXPECT_FALSE(old.OpenEcho("Tank A", "future", &t));
    EXPECT_FALSE(old.OpenEcho("Tank A", "short", &t));
    EXPECT_FALSE(old.OpenEcho("Tank A", "missing", &t));

    // An echo of one point has no step; one that ends early raises the archive exception.
    OldEcho one;
    // With one point the divisor points - 1 would be 0, so the step is expected to be 0.
    one.points = 1;
    one.curves = 1;
    // 60 bytes hold the whole 20-byte start but end one byte before the fifth range is complete.
    // OpenEcho therefore still succeeds, and the failure shows only in ReadOldEcho.
    for (const std::string& bytes : {one.Bytes(), OldEcho().Bytes().substr(0, 60)}) {
        const fs::path p = Dir() / "one.dat";
        // Both passes use the same name, so the file of the first has to go before the second is
        // made.
        fs::remove(p);
        MakeFile(p, {{"G", {{"e", bytes}}}});
        COldEchoFile o(Dir().string());
        ASSERT_EQ(o.Open(p.c_str()), S_OK);
        auto e = o.OpenEcho("G", "e", &t);
        ASSERT_TRUE(e);
        EchoArchive ar(*e, EchoArchive::kLoad);
        FrameData g;
        if (bytes.size() > 60) {
            EXPECT_EQ(ReadOldEcho(ar, g), S_OK);
            EXPECT_EQ(g.tankEcho.distStep, 0.0);
        } else {
            EXPECT_THROW(ReadOldEcho(ar, g), ArchiveException);
        }
    }
}

TEST(OldEchoFile, ConversionKeepsABackupAndMakesADataSetPerEcho) {
    const fs::path path = Dir() / "conv.dat";
    MakeFile(path, OldLayout());
    const std::string original = ReadFile(path);
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());

    LONG result = 99;
    // With true as the third argument the old file is left as it is, and that counts as success,
    // reported through the result.
    ASSERT_EQ(ConvertOldDataFile(file, "SNAPSHOT", true, nullptr, result), S_OK);
    EXPECT_EQ(result, FILE_CNV_LEFT_OLD);
    bool asked = false;
    // The comma operator records the call and then returns false, which declines the conversion.
    ASSERT_EQ(ConvertOldDataFile(
                  file, "SNAPSHOT", false, [&] { return asked = true, false; }, result),
              S_OK);
    EXPECT_TRUE(asked);
    EXPECT_EQ(result, FILE_CNV_LEFT_OLD);
    // The file is closed before its bytes are compared, here and after the conversions below.
    file.CloseAll();
    EXPECT_EQ(ReadFile(path), original);

    // Without a callback nobody is asked, and the conversion goes ahead.
    ASSERT_EQ(ConvertOldDataFile(file, "SNAPSHOT", false, nullptr, result), S_OK);
    EXPECT_EQ(result, FILE_CNV_CONVERTED_OK);
    file.CloseAll();
    EXPECT_EQ(ReadFile(Dir() / "conv.bak"), original);
    // rfind with position 0 matches only at the start, so npos means the name does not begin with
    // "tmp".
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().filename().string().rfind("tmp", 0), std::string::npos) << e.path();

    int format = -1;
    ASSERT_EQ(file.DetectFileFormat(format), S_OK);
    EXPECT_EQ(format, 0);
    std::string list;
    ASSERT_EQ(file.OpenGauge("Tank A", FALSE), S_OK);
    ASSERT_EQ(file.GetDataSetList("snapshot", list), S_OK);
    // Only the two readable echoes became data sets, numbered from 0. The lower-case tag finds
    // what was stored as SNAPSHOT, so the search ignores case.
    EXPECT_EQ(list, "0\t1");
    ASSERT_EQ(file.OpenDataSet("Tank A", 1, FALSE), S_OK);
    std::string tag, idString, comment;
    LONG frames = 0;
    double time = 0;
    ASSERT_EQ(file.ReadIdRecord(tag, idString, comment, frames, time), S_OK);
    EXPECT_EQ(tag, "SNAPSHOT");
    // The old stream name lives on as the id string, since the data set itself is known by number.
    EXPECT_EQ(idString, "Echo 2");
    EXPECT_EQ(comment, "");
    EXPECT_EQ(frames, 1);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(time, &st));
    EXPECT_EQ(st.wYear, 2004);
    EXPECT_EQ(st.wDay, 16);
    EXPECT_EQ(st.wHour, 14);
    EXPECT_EQ(st.wSecond, 5);
    FrameData f;
    FrameHeader h;
    ASSERT_EQ(ReadFrameData(file, "Tank A", 1, 0, 0x7FFFFF, f, &h), S_OK);
    // 31 is the lowest five bits: the header tells what the frame holds, not the wider mask asked
    // for.
    EXPECT_EQ(h.mask, 31u);
    EXPECT_EQ(h.time, time);
    ASSERT_EQ(f.tankEcho.curves.size(), 1u);
    EXPECT_EQ(f.tankEcho.curves[0], (std::vector<float>{0, 1, 2}));
    // Echo 2 has 3 points, so the step is (20.5 - 0.5) / (3 - 1) = 10.
    EXPECT_EQ(f.tankEcho.distStep, 10.0);
    EXPECT_EQ(f.vertLine[0], 0.75);
    EXPECT_EQ(f.threshPoints.dist, (std::vector<double>{1, 25000}));
    ASSERT_EQ(file.OpenGauge("Tank B", FALSE), S_OK);
    ASSERT_EQ(file.GetDataSetList("", list), S_OK);
    // Numbering starts again at 0 in each gauge.
    EXPECT_EQ(list, "0");

    // Converting again finds the current layout.
    ASSERT_EQ(ConvertOldDataFile(file, "SNAPSHOT", false, nullptr, result), S_OK);
    EXPECT_EQ(result, FILE_CNV_ALREADY_NEW_FORMAT);
}

TEST(OldEchoFile, AFailedImportLeavesTheOldFileAndNoTemporaryFile) {
    OldEcho bad;
    // The format version stays 0, so the stream still counts as an old echo and fails the import,
    // unlike "future", which is skipped. A good echo stands beside it to show that one bad echo
    // fails the whole conversion.
    bad.recordVersion = 2;
    const fs::path path = Dir() / "fail.dat";
    MakeFile(path, {{"G", {{"a", OldEcho().Bytes()}, {"b", bad.Bytes()}}}});
    const std::string original = ReadFile(path);
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());
    LONG result = 0;
    EXPECT_EQ(ConvertOldDataFile(file, "SNAPSHOT", false, nullptr, result), E_UNEXPECTED);
    EXPECT_EQ(result, FILE_CNV_FAILED);
    file.CloseAll();
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(fs::exists(Dir() / "fail.bak"));
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().filename().string().rfind("tmp", 0), std::string::npos) << e.path();
}

// Only the last extension is replaced, so a.b.c becomes a.b.bak; a dot in the folder name, as in
// /r.d/echo, is not taken for one, and .bak is appended.
TEST(OldEchoFile, BackupNames) {
    EXPECT_EQ(BackupFileName("/r/echo.dat", "/r"), "/r/echo.bak");
    EXPECT_EQ(BackupFileName("/r.d/echo", "/r.d"), "/r.d/echo.bak");
    EXPECT_EQ(BackupFileName("/r/a.b.c", "/r"), "/r/a.b.bak");
}
