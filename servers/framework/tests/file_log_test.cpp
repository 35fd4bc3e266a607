#include "servers/framework/file_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/com/comptr.h"
#include "servers/common/log_archive.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/tests/log_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

using hv::testing::MakeSizedRecord;

// Per test, so that the cases also stand apart when run in one process.
std::string IndexKey() {
    return std::string("Communication\\Test.Server\\") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}
constexpr DWORD kArchiveWaitMs = 60000;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The entries of a ZIP file and their contents, read by Python's zipfile (an independent
// reader); "!bad" as the only key when the archive does not check out.
std::map<std::string, std::string> ReadZip(const fs::path& zip) {
    const std::string cmd =
        "python3 -c 'import sys,zipfile\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "if z.testzip() is not None: print(\"!bad\"); sys.exit(0)\n"
        "for n in z.namelist(): print(n); print(z.read(n).hex())' '" +
        zip.string() + "'";
    std::map<std::string, std::string> out;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    ::pclose(p);
    std::istringstream lines(text);
    std::string name, hex;
    while (std::getline(lines, name)) {
        if (name == "!bad") return {{"!bad", ""}};
        std::getline(lines, hex);
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        out[name] = bytes;
    }
    return out;
}

std::vector<fs::path> Zips(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "Archives", ec))
        if (e.path().extension() == ".zip") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

DWORD RegistryIndex() {
    DWORD v = 0;
    if (!CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(IndexKey().c_str()), "FileIndex",
                                   v))
        return 0xFFFFFFFF;
    return v;
}

class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = hv::testing::Root() / "logs" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        log.SetFolder(folder.c_str());
        log.SetFileName("loopgateLogCh3_", "TXT");
        log.SetChannelNumber(3);
        log.SetIndexKey(IndexKey().c_str());
        // Far in the future: the log does not stop itself.
        log.SetStopTime(CLogDateTime::FromDate(80000.0));
    }
    void TearDown() override { EXPECT_TRUE(WaitForLogArchives(kArchiveWaitMs)); }

    fs::path File(int n) const { return log.FilePath(static_cast<WORD>(n)); }
    // Two lines per flush, and files that hold one flush of a query of 20 bytes.
    void UseSmallFiles(WORD maxFiles) {
        log.SetBufferLimit(2);
        const CCommLogRecord r = MakeSizedRecord(20);
        log.SetFileSize(
            static_cast<LONG>(log.FormatRequestLine(r).size() + log.FormatResponseLine(r).size()));
        log.SetMaxNoOfFiles(maxFiles);
    }
    void LogQueries(int count, size_t size = 20) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(log.AddRecord(MakeSizedRecord(size), TRUE), 0);
    }

    fs::path folder;
    CChannelFileLog log;
};

TEST_F(FileLogTest, NewFileWhenTheFlushWouldPassTheSizeLimit) {
    log.SetBufferLimit(2);
    log.SetFileSize(1000);
    log.SetMaxNoOfFiles(5);
    log.SetTimeFormat(1);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    EXPECT_EQ(File(1).filename(), "loopgateLogCh3_3_001.TXT");

    const CCommLogRecord r = MakeSizedRecord(20);
    const size_t batch = log.FormatRequestLine(r).size() + log.FormatResponseLine(r).size();
    while (!fs::exists(File(2))) LogQueries(1);
    const size_t size1 = fs::file_size(File(1));
    EXPECT_LE(size1, 1000u);
    EXPECT_GT(size1 + batch, 1000u);
    const std::string first = ReadFile(File(1));
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    EXPECT_EQ(first.find("-----"), std::string::npos);
    // A new file of a log without dates begins with a line that has the date.
    EXPECT_TRUE(std::regex_search(ReadFile(File(2)),
                                  std::regex("^-------------  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:"
                                             "\\d\\d  -------------\r\n\\d\\d:")));
    EXPECT_EQ(RegistryIndex(), 2u);
    EXPECT_EQ(log.GetLastFileNumber(), 2);
}

TEST_F(FileLogTest, FullSetIsArchivedAndTheNumbersBeginAgain) {
    UseSmallFiles(3);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(3);  // files 1, 2 and 3
    ASSERT_TRUE(fs::exists(File(3)));
    EXPECT_EQ(RegistryIndex(), 3u);
    std::map<std::string, std::string> written;
    for (int n = 1; n <= 3; ++n) written[File(n).filename().string()] = ReadFile(File(n));

    LogQueries(1, 30);  // file 4 would come: the set goes into a ZIP and file 1 begins again
    EXPECT_EQ(RegistryIndex(), 1u);
    EXPECT_EQ(log.GetLastFileNumber(), 3);
    EXPECT_EQ(log.GetFileIndex(), 1);
    EXPECT_FALSE(fs::exists(File(2)));
    EXPECT_NE(ReadFile(File(1)), written["loopgateLogCh3_3_001.TXT"]);

    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    const std::vector<fs::path> zips = Zips(folder);
    ASSERT_EQ(zips.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        zips[0].filename().string(),
        std::regex("loopgateLogCh3_3_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip")));
    EXPECT_EQ(ReadZip(zips[0]), written);
    // The work folder is gone once the set is in the archive.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "Archives") << e.path();
}

TEST_F(FileLogTest, WithoutAFileLimitEveryNewFileArchivesFileOne) {
    UseSmallFiles(0);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(1);
    const std::string a = ReadFile(File(1));
    LogQueries(1, 30);  // archives file 1 and begins it again
    const std::string b = ReadFile(File(1));
    LogQueries(1, 40);  // once more, very likely within the same second
    EXPECT_EQ(log.GetLastFileNumber(), 1);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    const std::vector<fs::path> zips = Zips(folder);
    ASSERT_EQ(zips.size(), 2u);  // two archives, neither over the other
    std::set<std::string> contents;
    for (const fs::path& z : zips) {
        const auto entries = ReadZip(z);
        ASSERT_EQ(entries.size(), 1u) << z;
        EXPECT_EQ(entries.begin()->first, "loopgateLogCh3_3_001.TXT");
        contents.insert(entries.begin()->second);
    }
    EXPECT_EQ(contents, (std::set<std::string>{a, b}));
}

TEST_F(FileLogTest, StartsFollowTheRegistryIndex) {
    log.SetMaxNoOfFiles(5);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    EXPECT_EQ(log.GetFileIndex(), 1);
    ASSERT_EQ(log.Start(), CChannelLog::running);  // a restart begins the next number
    EXPECT_EQ(log.GetFileIndex(), 2);
    EXPECT_EQ(RegistryIndex(), 2u);
    EXPECT_EQ(log.Stop(), CChannelLog::stopped);

    // The registry says 5 of 5: the start archives files 1 to 5 and begins at 1.
    for (int n = 1; n <= 5; ++n) std::ofstream(File(n)) << "file " << n << "\r\n";
    ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(IndexKey().c_str()),
                                            "FileIndex", 5));
    ASSERT_EQ(log.Start(), CChannelLog::running);
    EXPECT_EQ(log.GetFileIndex(), 1);
    EXPECT_EQ(log.GetLastFileNumber(), 1);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    const std::vector<fs::path> zips = Zips(folder);
    ASSERT_EQ(zips.size(), 1u);
    EXPECT_EQ(ReadZip(zips[0]).size(), 5u);
}

TEST_F(FileLogTest, WithoutAnIndexKeyAStartGoesOnAfterTheFilesThere) {
    log.SetIndexKey("");
    log.SetMaxNoOfFiles(4);
    std::ofstream(File(1)) << "earlier run 1\r\n";
    std::ofstream(File(2)) << "earlier run 2\r\n";
    ASSERT_EQ(log.Start(), CChannelLog::running);
    EXPECT_EQ(log.GetFileIndex(), 3);
    EXPECT_EQ(ReadFile(File(1)), "earlier run 1\r\n");
}

TEST_F(FileLogTest, StopTimeAndStops) {
    log.SetStopTime(CLogDateTime::FromDate(1000.0));  // 1902
    EXPECT_EQ(log.Start(), CChannelLog::stopped);
    EXPECT_FALSE(fs::exists(File(1)));

    log.SetStopTime(CLogDateTime::FromDate(80000.0));
    log.SetBufferLimit(10);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(1);  // two lines wait
    EXPECT_EQ(fs::file_size(File(1)), 0u);
    EXPECT_EQ(log.Stop(), CChannelLog::stopped);  // they are written on stop
    const std::string text = ReadFile(File(1));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    // A log whose file cannot be opened fails, and answers a stop with its failure.
    log.SetFolder((folder / "missing").c_str());
    EXPECT_EQ(log.Start(), CChannelLog::failed);
    EXPECT_EQ(log.GetFileIndex(), 0);
    EXPECT_EQ(log.Stop(), CChannelLog::failed);
    EXPECT_EQ(log.AddRecord(MakeSizedRecord(4), TRUE), 1);
}

TEST_F(FileLogTest, LinesWaitingAtTheEndAreWritten) {
    {
        CChannelFileLog other;
        other.SetFolder(folder.c_str());
        other.SetChannelNumber(1);
        other.SetStopTime(CLogDateTime::FromDate(80000.0));
        ASSERT_EQ(other.Start(), CChannelLog::running);
        other.AddRecord(MakeSizedRecord(4), TRUE);
    }
    const std::string text = ReadFile(folder / "ComLogCh1_001.TXT");
    EXPECT_NE(text.find(" Q OK 01 02 03 04 \r\n"), std::string::npos) << text;
}

// Lines that do not fit wait whole, the log says it fails, and they go out once there is
// room; a stop that cannot write them is a failure.
TEST_F(FileLogTest, AFullDiskKeepsTheLinesAndTheLogWritesThemWithRoom) {
    log.SetBufferLimit(2);
    log.SetMaxNoOfFiles(3);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(2);
    const std::string before = ReadFile(File(1));
    ASSERT_FALSE(before.empty());
    {
        hv::testing::FileSizeLimit full(before.size() + 10);
        ASSERT_TRUE(full.Ok());
        LogQueries(20);
        EXPECT_TRUE(log.IsWriteFailing());
        EXPECT_EQ(ReadFile(File(1)), before);  // nothing cut off
    }
    LogQueries(1);
    EXPECT_FALSE(log.IsWriteFailing());
    const std::string after = ReadFile(File(1));
    EXPECT_EQ(after.rfind(before, 0), 0u);
    // Every line of the 23 queries, each whole, but the last response: it waits for its batch.
    std::istringstream lines(after);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.ends_with(" 14 \r") || line.ends_with(" 15 \r")) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * 23 - 1) << after;

    {
        hv::testing::FileSizeLimit full(after.size());
        LogQueries(1);
        EXPECT_EQ(log.Stop(), CChannelLog::failed);
    }
    EXPECT_EQ(ReadFile(File(1)), after);
    // The next start writes what waited (three lines) with its own.
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(1);
    EXPECT_EQ(log.Stop(), CChannelLog::stopped);
    std::istringstream next(ReadFile(File(2)));
    count = 0;
    while (std::getline(next, line)) ++count;
    EXPECT_EQ(count, 3 + 2);
}

TEST_F(FileLogTest, AnArchiveThatCannotBeWrittenKeepsItsSet) {
    std::ofstream(folder / "Archives") << "a file where the folder would be";
    UseSmallFiles(2);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(2);
    const std::string one = ReadFile(File(1)), two = ReadFile(File(2));
    LogQueries(1);  // archives 1 and 2
    EXPECT_EQ(log.GetState(), CChannelLog::running);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));

    // The set is still there, whole, in its work folder.
    std::vector<fs::path> work;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_directory()) work.push_back(e.path());
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(ReadFile(work[0] / File(1).filename()), one);
    EXPECT_EQ(ReadFile(work[0] / File(2).filename()), two);
}

TEST_F(FileLogTest, AWorkFolderThatCannotBeMadeLeavesFileOneAlone) {
    // A name whose work folder ("<name>3_<stamp>") is longer than a file name may be, while
    // its log files ("<name>3_001.") are not.
    const std::string longName(240, 'n');
    log.SetFileName(longName.c_str(), "");
    UseSmallFiles(2);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(2);
    const std::string one = ReadFile(File(1));
    ASSERT_FALSE(one.empty());
    LogQueries(1);  // the set cannot be moved away: the log fails instead of emptying file 1
    EXPECT_EQ(log.GetState(), CChannelLog::failed);
    EXPECT_EQ(ReadFile(File(1)), one);
    EXPECT_EQ(log.AddRecord(MakeSizedRecord(4), TRUE), 1);
    // A new start meets the same full set and fails the same way.
    EXPECT_EQ(log.Start(), CChannelLog::failed);
    EXPECT_EQ(ReadFile(File(1)), one);
}

TEST_F(FileLogTest, OldArchivesAreRemovedAfterARun) {
    fs::create_directories(folder / "Archives");
    const auto age = [&](const char* name, int days) {
        const fs::path p = folder / "Archives" / name;
        std::ofstream(p) << "old";
        utimbuf t{};
        t.actime = t.modtime = std::time(nullptr) - days * 24 * 60 * 60;
        ASSERT_EQ(::utime(p.c_str(), &t), 0);
    };
    age("old16.zip", 16);
    age("old14.zip", 14);
    age("old16.txt", 16);
    log.SetMaxNoOfFiles(0);
    std::ofstream(File(1)) << "to archive";
    ASSERT_EQ(log.Start(), CChannelLog::running);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    EXPECT_FALSE(fs::exists(folder / "Archives" / "old16.zip"));
    EXPECT_TRUE(fs::exists(folder / "Archives" / "old14.zip"));
    EXPECT_TRUE(fs::exists(folder / "Archives" / "old16.txt"));
    EXPECT_EQ(Zips(folder).size(), 2u);
}

TEST(FileLogProperties, NamesValuesAndRefusals) {
    CChannelFileLog log;
    hv::Variant names, types;
    LONG count = 0;
    ASSERT_EQ(log.GetProperties(count, *names.Get(), *types.Get()), 0);
    EXPECT_EQ(count, 12);
    const VARTYPE expected[] = {8, 8, 11, 11, 11, 11, 3, 8, 8, 3, 3, 7};
    for (LONG i = 0; i < 12; ++i) {
        LONG idx[1] = {i};
        SHORT t = 0;
        ASSERT_EQ(SafeArrayGetElement(types->parray, idx, &t), S_OK);
        EXPECT_EQ(t, expected[i]) << i;
    }

    hv::Variant value;
    LONG error = 0;
    EXPECT_EQ(log.GetProperty("filesize", *value.Get(), error), 1);
    EXPECT_EQ(error, kCommLogUnknownProperty);
    EXPECT_EQ(log.GetProperty("EnableUndefErr", *value.Get(), error), 0);
    EXPECT_EQ(value.Type(), VT_BOOL);
    EXPECT_EQ(value->boolVal, 1);  // the stored flag, not VARIANT_TRUE

    hv::Variant twenty("20");
    EXPECT_EQ(log.SetProperty("BufferLimit", *twenty.Get(), error), 0);
    EXPECT_EQ(log.GetBufferLimit(), 20);
    hv::Variant five(LONG{5});
    EXPECT_EQ(log.SetProperty("FilterAddress", *five.Get(), error), 0);
    EXPECT_EQ(log.GetAddressFilter(), 5);
    EXPECT_EQ(log.GetProperty("FilterAddress", *value.Get(), error), 0);
    EXPECT_EQ(value.ToString(), "5");

    BSTR byRef = SysAllocString(u"Other");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &byRef;
    EXPECT_EQ(log.SetProperty("FileName", ref, error), 0);
    SysFreeString(byRef);
    EXPECT_STREQ(log.GetFileName(), "Other");

    // Values of the wrong kind, and names that would leave the log folder.
    const struct {
        const char* name;
        hv::Variant value;
    } refused[] = {
        {"FileName", hv::Variant("../elsewhere")},
        {"FileName", hv::Variant("sub/name")},
        {"FileName", hv::Variant("sub\\name")},
        {"FileExt", hv::Variant("TXT/../../x")},
        {"FileName", hv::Variant(std::string(65, 'a'))},
        {"FileName", hv::Variant(LONG{3})},
        {"StopTime", hv::Variant(LONG{3})},
        {"EnableTimeOutErr", hv::Variant(LONG{1})},
        {"FileSize", hv::Variant("lots")},
    };
    for (const auto& c : refused) {
        error = 0;
        EXPECT_EQ(log.SetProperty(c.name, *c.value.Get(), error), 1) << c.name;
        EXPECT_EQ(error, kCommLogBadValue) << c.name;
    }
    EXPECT_STREQ(log.GetFileName(), "Other");
    EXPECT_STREQ(log.GetFileExt(), "TXT");
    EXPECT_EQ(log.GetFileSize(), CChannelFileLog::kDefaultFileSize);
}

}  // namespace

namespace {

// A set of log files of this test's log, moved into a work folder as an archive run would
// have left it; their contents by name.
std::map<std::string, std::string> LeaveSet(CChannelFileLog& log, const fs::path& work, int count,
                                            size_t bytes) {
    fs::create_directories(work);
    std::map<std::string, std::string> set;
    std::ifstream random("/dev/urandom", std::ios::binary);
    for (int n = 1; n <= count; ++n) {
        std::string data(bytes, '\0');
        random.read(data.data(), std::streamsize(bytes));
        const std::string name = fs::path(log.FilePath(WORD(n))).filename().string();
        std::ofstream(work / name, std::ios::binary) << data;
        set[name] = data;
    }
    return set;
}

long ReadBytesOf(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace

// A process killed while it zips a set leaves nothing at the archive's name, and the set in its
// work folder; the next log of that folder (a server that starts) archives it whole.
TEST_F(FileLogTest, ASetLeftByAKilledArchiveIsArchivedWholeByTheNextStart) {
    log.SetMaxNoOfFiles(3);
    const fs::path work = folder / "loopgateLogCh3_3_2026-12-30_10-00-00";
    const auto set = LeaveSet(log, work, 3, 16u << 20);
    CLogArchiveJob job;
    job.folder = folder.string() + "/";
    job.fileName = "loopgateLogCh3_";
    job.fileExt = "TXT";
    job.workFolder = work.string() + "/";
    job.archivePath = job.folder + "Archives/loopgateLogCh3_3_2026-12-30_10-00-00.zip";
    job.channelNumber = 3;
    job.maxNoOfFiles = 3;
    fs::create_directories(folder / "Archives");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(int(RunLogArchiveJob(job)));
    // Killed once it has read into the set, well before its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadBytesOf(child) < (4l << 20) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(ReadBytesOf(child), long(3 * (16u << 20))) << "the run ended before the kill";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::is_empty(folder / "Archives"));
    for (const auto& [name, data] : set) EXPECT_EQ(ReadFile(work / name), data) << name;

    CChannelFileLog next;
    next.SetFolder(folder.c_str());
    next.SetFileName("loopgateLogCh3_", "TXT");
    next.SetChannelNumber(3);
    next.SetMaxNoOfFiles(3);
    EXPECT_EQ(next.ArchiveLeftSets(), 1);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    const auto zips = Zips(folder);
    ASSERT_EQ(zips.size(), 1u);
    EXPECT_EQ(zips[0].filename(), "loopgateLogCh3_3_2026-12-30_10-00-00.zip");
    EXPECT_EQ(ReadZip(zips[0]), set);
    EXPECT_FALSE(fs::exists(work));
}

// A set whose archive met a full disk stays in its work folder, nothing at the archive's name,
// and is archived by the next start once there is room; an empty work folder goes.
TEST_F(FileLogTest, ASetAFullDiskKeptOutIsArchivedOnceThereIsRoom) {
    UseSmallFiles(2);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    LogQueries(2);
    const std::string one = ReadFile(File(1)), two = ReadFile(File(2));
    fs::create_directories(folder / "loopgateLogCh3_3_2026-12-30_09-00-00");
    {
        hv::testing::FileSizeLimit full(64);
        ASSERT_TRUE(full.Ok());
        LogQueries(1);  // archives 1 and 2
        ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    }
    EXPECT_TRUE(Zips(folder).empty());
    EXPECT_TRUE(fs::is_empty(folder / "Archives"));
    ASSERT_EQ(log.Stop(), CChannelLog::stopped);
    ASSERT_EQ(log.Start(), CChannelLog::running);
    ASSERT_TRUE(WaitForLogArchives(kArchiveWaitMs));
    // The lines that waited for room may have begun a set of their own meanwhile.
    const std::map<std::string, std::string> kept{{File(1).filename().string(), one},
                                                  {File(2).filename().string(), two}};
    bool found = false;
    for (const fs::path& zip : Zips(folder)) found = found || ReadZip(zip) == kept;
    EXPECT_TRUE(found);
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "Archives") << e.path();
}
