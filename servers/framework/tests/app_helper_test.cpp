/*
 * Exercises the application helper (state bits, switches, locale, start date, error texts,
 * processor affinity, module fields) and the two backup classes. Most cases are tables run in a
 * loop, with the failing entry printed by the assertion. The locale and time zone tests change
 * settings of the whole process, so they save the old values first and put them back at the end.
 * The backup tests write real files below the test root and the program folder, then look at which
 * of them arrived.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <sched.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/root.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app_helper.h"
#include "testing/root.h"

namespace fs = std::filesystem;

TEST(AppHelper, ServerStateReportsTheStrongestSetState) {
    struct Step {
        bool set;  // else clear
        LONG state;
        LONG reported;
    };
    // The steps run in order on one helper, so each row depends on the rows before it. Setting 5
    // still reports 2, because 2 is set and stronger; clearing 2 alone does not change the report;
    // setting 4 then reports 5, the stronger of the two.
    const std::vector<Step> steps = {
        {true, 1, 1},        // running clears "not configured"
        {true, 1004, 1004},  // shutdown requested wins although running stays set
        {true, 2, 1004},    {false, 1004, 1004},  // cleared bits count at the next set
        {true, 5, 2},       {false, 2, 2},       {true, 4, 5},
    };
    CAppHelper h;
    EXPECT_EQ(h.GetServerState(), OPC_STATUS_NOCONFIG);
    for (const Step& s : steps) {
        if (s.set)
            h.SetServerState(s.state);
        else
            h.ClearServerState(s.state);
        EXPECT_EQ(h.GetServerState(), s.reported) << s.state;
    }
    // States 1, 4 and 5 are left, each held as the bit of its own number: 1 << 1 is 0x2, 1 << 4 is
    // 0x10 and 1 << 5 is 0x20.
    EXPECT_EQ(h.GetStateBits(), 0x2u | 0x10u | 0x20u);
}

TEST(AppHelper, SwitchesAreFoundWithoutCaseAndCutOut) {
    struct Case {
        const char* line;
        const char* name;
        BOOL found;
        const char* rest;
    };
    // A switch is a dash or slash with the name directly behind it, and both are cut out while the
    // blanks around them stay. "-UnRegServer" is no match for "regserver" because other letters
    // follow the dash. The text behind the name is not checked, so "/unregserverX" matches and
    // leaves "X".
    const Case cases[] = {
        {"-regserver /x", "regserver", TRUE, " /x"},
        {"a /REGSERVER", "regserver", TRUE, "a "},
        {"regserver", "regserver", FALSE, "regserver"},
        {"-UnRegServer", "regserver", FALSE, "-UnRegServer"},
        {"/unregserverX", "UnRegServer", TRUE, "X"},
    };
    for (const Case& c : cases) {
        // FindSwitch changes the line it is given, so each case needs its own copy.
        CHLVString line(c.line);
        EXPECT_EQ(CAppHelper::FindSwitch(line, c.name), c.found) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

// A server takes dates, times and collation from the user's locale, never the decimal point
// of the numbers it writes to its files.
TEST(AppHelper, UserLocaleGivesDatesAndCollationButNotNumbers) {
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Making a locale object only tests whether the locale is installed; it does not change the
    // locale of the process.
    if (locale_t de = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr))
        ::freelocale(de);
    else
        GTEST_SKIP() << "no German locale on this machine";
    const char* lcAll = std::getenv("LC_ALL");
    // The text is copied before setenv, which may invalidate the pointer from getenv. After that
    // lcAll only tells whether the variable was set at all.
    const std::string savedLcAll = lcAll ? lcAll : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    {
        // Making the helper is what switches the process to the user's locale, so LC_ALL must be
        // set before this line.
        CAppHelper h;
        char number[32];
        std::snprintf(number, sizeof number, "%.2f", 1.5);
        EXPECT_STREQ(number, "1.50");
        EXPECT_EQ(std::atof("2.25"), 2.25);
        std::tm day{};
        // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
        day.tm_year = 2026 - 1900;
        day.tm_mon = 11;
        day.tm_mday = 30;
        char date[64];
        ASSERT_GT(std::strftime(date, sizeof date, "%x", &day), 0u);
        EXPECT_STREQ(date, "30.12.2026");
        // "C" puts every capital before every small letter.
        EXPECT_LT(std::strcoll("a", "B"), 0);
        EXPECT_GT(MB_CUR_MAX, 1u);
    }
    if (lcAll)
        ::setenv("LC_ALL", savedLcAll.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    // Restoring the environment variable does not undo the locale already in force, so that is set
    // back separately.
    std::setlocale(LC_ALL, before.c_str());
}

// The start date is the start's file time in local time, to the second; the last update
// date is the start until one is set.
TEST(AppHelper, StartDateIsTheStartInLocalTime) {
    const char* tz = std::getenv("TZ");
    const std::string savedTz = tz ? tz : "";
    ::setenv("TZ", "<+0330>-3:30", 1);
    ::tzset();
    {
        // POSIX counts TZ offsets westward, so "-3:30" is three and a half hours ahead of UTC. The
        // odd half hour also shows a conversion that drops the minutes.
        CAppHelper h;
        const FILETIME ft = h.GetStartTime();
        // A FILETIME counts 100 ns steps since 1601. Dividing by 10,000,000 gives whole seconds,
        // and 11644473600 is the number of seconds from 1601 to 1970.
        const ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        const long long unixSeconds = static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
        // 25569 is the day number of 1 January 1970 in a count of days that starts at 30 December
        // 1899. The offset of 12600 seconds adds about 0.146 of a day.
        const double local = 25569.0 + double(unixSeconds + 3 * 3600 + 30 * 60) / 86400.0;
        const CLogDateTime start = h.GetStartDate();
        EXPECT_TRUE(start.IsValid());
        // The tolerance of 1e-9 days is under 0.1 ms: it allows for rounding but not for a second
        // lost or gained.
        EXPECT_NEAR(start.m_dt, local, 1e-9);
        EXPECT_EQ(h.GetLastUpdateDate().m_dt, start.m_dt);
        // A quarter of a day has an exact binary form, so the date can be compared for equality
        // below.
        h.SetLastUpdateDate(CLogDateTime::FromDate(46000.25));
        EXPECT_EQ(h.GetLastUpdateDate().m_dt, 46000.25);
        EXPECT_EQ(h.GetStartDate().m_dt, start.m_dt);
    }
    if (tz)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(AppHelper, ModelNames) {
    struct Case {
        LONG code;
        const char* display;
        const char* type;
    };
    // A code without a name is shown as two hex digits, 200 as "0xC8" and 5 as "0x05", and gets
    // the type "hoz", which code 6 has as well.
    for (const Case c :
         {Case{81, "Vorn GWR", "vrn"}, Case{6, "Ledrik PT", "hoz"}, Case{239, "YSL", "ysl"},
          Case{200, "0xC8", "hoz"}, Case{5, "0x05", "hoz"}}) {
        EXPECT_EQ(GetModelName(c.code, FALSE), c.display) << c.code;
        EXPECT_EQ(GetModelName(c.code, TRUE), c.type) << c.code;
    }
}

TEST(AppHelper, ErrorTextsFromTheSystemAndTheServersFile) {
    hv::testing::StageRoot();
    CAppHelper h;
    // This text comes from the staged file: the next test asks for the same code without staging
    // and gets the unknown-code text.
    EXPECT_EQ(h.GetOpcErrorText(HRESULT(0xC00410AB), 0),
              "The channel watchdog timed out: the channel does not respond.");
    EXPECT_EQ(h.GetOpcErrorText(E_FAIL, 0), "Unspecified error");
    EXPECT_EQ(h.GetOpcErrorText(HRESULT(0x12345678), 0), "Unknown error code (12345678)");
    EXPECT_EQ(h.GetOpcErrorText(HRESULT(0xC0043FF0), 0), "Unknown error code (C0043FF0)");
}

TEST(AppHelper, ErrorTextsWithoutTheFile) {
    CAppHelper h;  // nothing staged: no OpcError.csr
    EXPECT_EQ(h.GetOpcErrorText(HRESULT(0xC00410AB), 0), "Unknown error code (C00410AB)");
    EXPECT_EQ(h.GetOpcErrorText(E_INVALIDARG, 0), "The parameter is incorrect.");
}

TEST(AppHelper, ProcessorAffinity) {
    struct Case {
        DWORD n;
        ULONGLONG mask;
    };
    // Two or three processors leave out processor 0, four or eight leave out 0 and 1: for 4 the
    // mask 0xC is processors 2 and 3. A single processor has to stay in, as the mask would be
    // empty otherwise.
    for (const Case c : {Case{1, 0x1}, Case{2, 0x2}, Case{3, 0x6}, Case{4, 0xC}, Case{8, 0xFC}})
        EXPECT_EQ(MultiCpuMask(c.n), c.mask) << c.n;

    CAppHelper h;
    EXPECT_EQ(CAppHelper::ReadAffinityMask(h.GetModuleName()), 1u);
    ULONGLONG before = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(before, system));
    h.SetMultiCpuAffinity(TRUE);
    const int cpus = __builtin_popcountll(system);
    EXPECT_EQ(CAppHelper::ReadAffinityMask(h.GetModuleName()), cpus >= 2 ? 2u : 1u);
    ULONGLONG after = 0;
    GetProcessAffinityMask(after, system);
    // The number of processors is compared, not the mask, as the usable ones need not start at 0.
    // With only processors 4 to 7 usable the count is 4, and MultiCpuMask(4), 0xC, names two
    // processors outside that set.
    EXPECT_EQ(__builtin_popcountll(after), __builtin_popcountll(MultiCpuMask(DWORD(cpus))));
    // The affinity belongs to the whole process, so the processors are given back for the tests
    // that follow.
    SetProcessAffinityMask(system);
}

TEST(AppHelper, ModuleFieldsAndTexts) {
    CAppHelper h;
    EXPECT_EQ(h.GetModuleName(), "framework_app_helper_test");
    EXPECT_EQ(h.GetModuleFolder(), (hv::ProgramDir().string() + "/").c_str());
    EXPECT_EQ(h.GetCrashReporterPath(), (hv::ProgramDir() / "crashcatch").string().c_str());
    EXPECT_EQ(h.GetShutdownReason(), "Server Shutdown");

    // A reason that is too long is cut to 259 characters, not refused.
    h.SetShutdownReason(std::string(300, 'x').c_str());
    EXPECT_EQ(h.GetShutdownReason().GetLength(), 259);
    char small[6];
    // Six bytes hold five characters and the terminating zero, so the text is cut to fit.
    h.GetShutdownReason(small, sizeof small);
    EXPECT_STREQ(small, "xxxxx");

    // A named module that is not loaded falls back to the program.
    EXPECT_TRUE(h.SetModule(TRUE, "nosuchmodule.so"));
    EXPECT_EQ(h.GetModuleName(), "framework_app_helper_test");
}

TEST(Backup, CopiesMatchingWritableFiles) {
    const fs::path src = hv::testing::Root() / "src";
    const fs::path dst = hv::testing::Root() / "dst";
    fs::create_directories(src / "sub");
    fs::create_directories(dst);
    // Each name stands for one rule: a plain match, a match in the other case, a prefix, a file
    // made read-only below, and an extension outside the pattern.
    for (const char* name : {"a.cfg", "B.CFG", "pre_x.cfg", "ro.cfg", "c.ini"})
        std::ofstream(src / name) << name;
    ::chmod((src / "ro.cfg").c_str(), 0444);

    CBackup b;
    // Neither the call nor the object has a destination yet, which is refused before any file is
    // looked at.
    EXPECT_EQ(b.CopyFiles(nullptr, "*.cfg", nullptr, nullptr), E_INVALIDARG);
    b.SetSourceFolder(src.c_str());
    ASSERT_EQ(b.CopyFiles(dst.c_str(), "*.cfg", nullptr, nullptr), S_OK);
    EXPECT_TRUE(fs::exists(dst / "a.cfg"));
    EXPECT_TRUE(fs::exists(dst / "B.CFG"));
    EXPECT_FALSE(fs::exists(dst / "ro.cfg"));
    EXPECT_FALSE(fs::exists(dst / "c.ini"));

    const fs::path dst2 = hv::testing::Root() / "dst2";
    fs::create_directories(dst2);
    b.SetDefaultDestination(dst2.c_str());
    // The null destination falls back to the default one. The prefix is compared without case, so
    // "PRE" takes pre_x.cfg.
    ASSERT_EQ(b.CopyFiles(nullptr, "*", "PRE", nullptr), S_OK);
    EXPECT_TRUE(fs::exists(dst2 / "pre_x.cfg"));
    EXPECT_FALSE(fs::exists(dst2 / "a.cfg"));

    // A destination that cannot take the files ends the copy with the error.
    EXPECT_EQ(b.CopyFiles((hv::testing::Root() / "none").c_str(), "*.ini", nullptr, nullptr),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(b.GetState(), E_NOTIMPL);
}

TEST(Backup, ServerBackupTakesChannelFilesAndIniFiles) {
    fs::create_directories(hv::ProgramDir() / "Data");
    std::ofstream(hv::ProgramDir() / "Data" / "loopgate.cfg") << "cfg";
    std::ofstream(hv::ProgramDir() / "loopgate.ini") << "ini";
    const fs::path dest = hv::testing::Root() / "backup";
    fs::create_directories(dest);
    CLoopgateBackup b;
    ASSERT_EQ(b.Backup(dest.c_str()), S_OK);
    // The copy keeps the layout of the program folder below "Server", which Backup makes itself.
    EXPECT_TRUE(fs::exists(dest / "Server" / "Data" / "loopgate.cfg"));
    EXPECT_TRUE(fs::exists(dest / "Server" / "loopgate.ini"));

    // A destination below a plain file cannot be made: nothing is copied.
    const fs::path file = hv::testing::Root() / "plain";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FAILED(b.Backup((file / "b").c_str())));
}
