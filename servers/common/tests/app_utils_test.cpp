#include "servers/common/app_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/win/paths.h"
#include "servers/common/registry_helper.h"
#include "servers/common/test_bounds.h"
#include "testing/root.h"

namespace {

TEST(Versions, PackSplitAndText) {
    EXPECT_EQ(MakeVersion(2, 'A', 0), 0x02410000u);
    EXPECT_EQ(MakeVersion(2, 'B', 3), 0x02420300u);
    int major = 0, minor = 0, build = 0;
    SplitVersion(0x06423100u | 0xFF, major, minor, build);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 'B');
    EXPECT_EQ(build, 0x31);

    const struct {
        DWORD version;
        BOOL point;
        const char* text;
    } cases[] = {
        {MakeVersion(2, 'A', 0), FALSE, "2A0"},       {MakeVersion(2, 'A', 0), TRUE, "2.A0"},
        {MakeVersion(1, 0x42, 3), TRUE, "1.B3"},      {MakeVersion(6, 'B', 1), FALSE, "6B1"},
        {MakeVersion(12, 'F', 255), TRUE, "12.F255"},
    };
    for (const auto& c : cases) {
        CHLVString s;
        FormatVersion(s, c.version, c.point);
        EXPECT_STREQ(s, c.text);
    }
}

TEST(Ticks, ElapsedTimeAcrossTheWrap) {
    const struct {
        DWORD now, start, diff;
    } cases[] = {
        {100, 40, 60},
        {15, 0xFFFFFFF0u, 31},  // 16 ticks before the wrap to 15 after it
        {0, 0xFFFFFFFFu, 1},
        {7, 7, 0},
        {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(TickDiff(c.now, c.start), c.diff) << c.now;
    EXPECT_TRUE(HasTimeElapsed(15, 0xFFFFFFF0u, 31));
    EXPECT_FALSE(HasTimeElapsed(15, 0xFFFFFFF0u, 32));

    const DWORD before = GetTickCount();
    EXPECT_TRUE(WaitTicks(5));
    EXPECT_GE(TickDiff(GetTickCount(), before), 5u);
}

TEST(ServerState, Normalised) {
    for (LONG s : {0, 1, 6, -1, 100}) EXPECT_EQ(NormalizeServerState(s), 1) << s;
    for (LONG s : {2, 3, 4, 5}) EXPECT_EQ(NormalizeServerState(s), s);
}

TEST(Dates, Texts) {
    CHLVString s;
    FormatDateTime(36526.5 + 1.0 / 86400 * 3661, s);  // 2000-01-01 13:01:01
    EXPECT_STREQ(s, "2000-01-01 13:01:01");
    FormatTime(2.25, s);
    EXPECT_STREQ(s, "06:00:00");
    FormatDateTime(1e10, s);
    EXPECT_STREQ(s, "-1--1--1 -1:-1:-1");
    FormatCurrentDateTime(s);
    EXPECT_EQ(s.GetLength(), 19);
    FormatCurrentTime(s);
    EXPECT_EQ(s.GetLength(), 8);
}

TEST(Names, AppObjectNames) {
    CHLVString s("untouched");
    EXPECT_FALSE(MakeAppObjectName("loopgate", 0, s));
    EXPECT_FALSE(MakeAppObjectName("loopgate.exe", 2, s));
    EXPECT_STREQ(s, "untouched");
    ASSERT_TRUE(MakeAppObjectName("loopgate.exe", 1, s));
    EXPECT_EQ(s.Find("Global\\"), 0);
    EXPECT_GT(s.Find("-VeltraneHolvista_loopgate.exe_App_Running"), 0);
    ASSERT_TRUE(MakeAppObjectName("x.exe", 0, s));
    EXPECT_GT(s.Find("_x.exe_App_Registred"), 0);
}

TEST(Folders, ProgramAndDataFolders) {
    char buf[MAX_PATH];
    ASSERT_TRUE(GetModuleFolder(buf));
    const std::string folder = buf;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');

    CHLVString data;
    GetDataFolder(data, TRUE);
    EXPECT_EQ(std::string(data), folder + "Data/");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "Data"));
    GetDataFolder(data, FALSE);
    EXPECT_EQ(std::string(data), folder + "Data");
}

TEST(Folders, DataFolderFallsBackToTheProgramFolder) {
    char buf[MAX_PATH];
    ASSERT_TRUE(GetModuleFolder(buf));
    const std::string folder = buf;
    // A file where the folder should be: it can neither be found nor made.
    std::filesystem::remove_all(folder + "Data");
    {
        std::FILE* f = std::fopen((folder + "Data").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    CHLVString data;
    GetDataFolder(data, TRUE);
    EXPECT_EQ(std::string(data), folder);
    std::filesystem::remove(folder + "Data");
}

TEST(Connections, FindAndSetStatus) {
    auto put = [](int n, const char* name, const char* local, DWORD status) {
        CHLVString key;
        key.Format("Connections\\Computer%d", n);
        CRegistryHelper::WriteString(HKEY_CURRENT_USER, CSuiteSubkey(key), "Name", name);
        if (local)
            CRegistryHelper::WriteString(HKEY_CURRENT_USER, CSuiteSubkey(key), "Local", local);
        CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status", status);
    };
    put(1, "Alpha", "0", 11);
    put(2, "Beta", nullptr, 22);  // without Local: does not count
    put(3, "Gamma", "1", 33);
    put(4, "Beta", "0", 44);

    DWORD status = 0;
    EXPECT_TRUE(FindConnectionStatus("", status));
    EXPECT_EQ(status, 33u);
    EXPECT_TRUE(FindConnectionStatus("ALPHA", status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(FindConnectionStatus("beta", status));
    EXPECT_EQ(status, 44u);

    EXPECT_TRUE(SetConnectionStatus("gamma", 7));
    EXPECT_TRUE(FindConnectionStatus("Gamma", status));
    EXPECT_EQ(status, 7u);
    EXPECT_FALSE(SetConnectionStatus("nobody", 1));
}

TEST(LockHelper, ReentrantAndBounded) {
    CLockHelper lock;
    ASSERT_TRUE(lock.Lock());
    ASSERT_TRUE(lock.Lock(0));  // the owner may take it again

    std::atomic<int> state{0};
    std::thread other([&] {
        state = lock.Lock(0) ? 1 : 2;  // held by the main thread: at once false
        if (lock.Lock()) {
            state = 3;
            lock.Unlock();
        }
    });
    while (state.load() == 0) std::this_thread::yield();
    EXPECT_EQ(state.load(), 2);
    EXPECT_TRUE(lock.Unlock());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.load(), 2) << "one unlock of two leaves the lock held";
    EXPECT_TRUE(lock.Unlock());
    other.join();
    EXPECT_EQ(state.load(), 3);
    EXPECT_FALSE(lock.Unlock()) << "not the owner";
}

TEST(LockHelper, AbandonedLockIsTakenButReportedFalse) {
    CLockHelper lock;
    std::thread([&] { ASSERT_TRUE(lock.Lock()); }).join();
    EXPECT_FALSE(lock.Lock(1000));
    EXPECT_TRUE(lock.Unlock()) << "the abandoned lock is owned after the wait";
}

}  // namespace

// A wait only ever gets shorter through its test variable; without it, or with anything but a
// shorter length, it keeps its real length.
TEST(ShortenedForTests, OnlyAShorterLengthReplacesTheRealOne) {
    constexpr const char* kVariable = "HV_TEST_SHORTENED_FOR_TESTS_MS";
    const struct {
        const char* value;  // nullptr: not set
        DWORD expected;
    } cases[] = {{nullptr, 4000}, {"300", 300}, {"3999", 3999}, {"4000", 4000},
                 {"90000", 4000}, {"0", 4000},  {"-5", 4000},   {"soon", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            ::setenv(kVariable, c.value, 1);
        else
            ::unsetenv(kVariable);
        EXPECT_EQ(hv::ShortenedForTests(kVariable, 4000), c.expected);
    }
    ::unsetenv(kVariable);
}
