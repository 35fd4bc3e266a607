/*
 * Checks how the channel list writes its channels to testgate.cfg and reads them back, with
 * testgate.cf$ as the backup, and then its lookups and the making of channels. ListSetup builds a
 * list with channels in chosen slots, and Configure gives them settings that can be told apart. A
 * second ListSetup in the same test uses the same folder but new channels with default settings,
 * so what it shows after a load came from the file. Raw bytes are compared or damaged to test the
 * format itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "servers/framework/tests/core_fixtures.h"
#include "testing/fsync_watch.h"
#include "testing/root.h"

using namespace fwcore;
namespace fs = std::filesystem;

namespace {

std::vector<BYTE> Bytes(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<BYTE>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

LONG Le32(const std::vector<BYTE>& b, size_t at) {
    // The lowest byte comes first, so 20 00 00 00 in hex is 32. Each byte is widened to DWORD
    // before the shift, since a shift by 24 as int could reach the sign bit. The caller makes sure
    // that four bytes are there.
    return LONG(DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 |
                DWORD(b[at + 3]) << 24);
}

// An application whose channel list has test channels in the given slots and its files in
// <root>/data.
struct ListSetup {
    explicit ListSetup(std::initializer_list<LONG> slots) {
        fs::create_directories(Folder());
        list().SetNames("testgate", "");
        // The slash at the end is needed because the file name is put directly behind the folder
        // text.
        list().SetDataFolder((Folder().string() + "/").c_str());
        for (LONG i : slots) {
            auto* ch = new TestChannel;
            list().SetAt(i, ch);
            ch->InitChannel(i);
        }
    }
    static fs::path Folder() { return hv::testing::Root() / "data"; }
    fs::path File() const { return Folder() / "testgate.cfg"; }
    fs::path Backup() const { return Folder() / "testgate.cf$"; }
    CAppChannels& list() { return app.GetChannels(); }
    // The cast holds because the constructor puts nothing but TestChannel objects into the list.
    TestChannel* at(LONG i) { return static_cast<TestChannel*>(list().GetAt(i)); }

    TestApp app;
};

void Configure(TestChannel* ch, const char* device, LONG value, const char* logName) {
    // The settings are read, changed and written back whole, so the fields not named here keep
    // their values.
    ChannelSettings s = ch->GetSettings();
    s.strTexts[ChannelSettings::kCommDeviceText] = device;
    s.nValues[0] = value;
    ch->SetSettings(s);
    CChannelFileLog log;
    ch->GetFileLogSettings(log);
    log.SetFileName(logName, "TXT");
    log.SetMaxNoOfFiles(5);
    ch->SetFileLogSettings(log);
}

// True when another thread can take the channel's lock (nobody holds it).
bool Unlocked(CChannel* ch) {
    // The async policy forces a real second thread. Without it the call could run on this thread,
    // which might hold the lock itself and so prove nothing.
    return std::async(std::launch::async,
                      [ch] {
                          // The bound turns a lock that is still held into a false result instead
                          // of a test that hangs.
                          if (!ch->Lock(2000)) return false;
                          ch->Unlock();
                          return true;
                      })
        .get();
}

}  // namespace

TEST(ChannelFile, RoundTripInTheArchiveFormat) {
    std::vector<BYTE> saved;
    {
        // The inner block ends the first list before its file is read by the second, so nothing
        // carries over in memory.
        ListSetup s({0, 3});
        Configure(s.at(0), "COM3", 111, "First");
        Configure(s.at(3), "COM9", 333, "Fourth");
        ASSERT_TRUE(s.list().SaveChannelFile());
        EXPECT_FALSE(fs::exists(s.Backup()));
        saved = Bytes(s.File());
    }
    // Le32 reads up to byte 7 without checking, so the length is asserted first.
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(Le32(saved, 0), 1);   // version
    EXPECT_EQ(Le32(saved, 4), 32);  // slots

    ListSetup t({0, 3});
    ASSERT_TRUE(t.list().LoadChannelFile());
    EXPECT_EQ(t.at(0)->GetCommDevice(), "COM3");
    EXPECT_EQ(t.at(3)->GetSettings().nValues[0], 333);
    CChannelFileLog log;
    t.at(3)->GetFileLogSettings(log);
    EXPECT_EQ(log.GetFileName(), "Fourth");
    EXPECT_EQ(log.GetMaxNoOfFiles(), 5);

    // Saving again gives the same bytes, and the previous file is gone with its backup.
    ASSERT_TRUE(t.list().SaveChannelFile());
    // Equal bytes show that the load lost nothing, including fields that the checks above do not
    // look at.
    EXPECT_EQ(Bytes(t.File()), saved);
    EXPECT_FALSE(fs::exists(t.Backup()));
}

// A crash after the save must not leave an empty file or lose the channels: the new file
// reaches the disk before it replaces the old one, and the replacement before the save ends.
TEST(ChannelFile, SaveFlushesTheNewFileAndItsFolder) {
    ListSetup s({0});
    Configure(s.at(0), "COM3", 111, "First");
    // The first save provides the old file that the second one has to replace.
    ASSERT_TRUE(s.list().SaveChannelFile());
    const std::vector<BYTE> before = Bytes(s.File());
    Configure(s.at(0), "COM4", 222, "Second");
    std::vector<std::pair<std::string, std::vector<BYTE>>> syncs;
    {
        // At each flush the watch notes the flushed path and what the channel file holds at that
        // moment, which shows whether the rename has happened yet.
        hv::testing::FsyncWatch watch([&](const std::string& path) {
            syncs.push_back({path, Bytes(s.File())});
        });
        ASSERT_TRUE(s.list().SaveChannelFile());
    }
    // Links in the path are resolved so that it can be compared as text with the path that the
    // watch reports.
    const fs::path folder = fs::canonical(ListSetup::Folder());
    ASSERT_EQ(syncs.size(), 2u);
    // The new file is written in the folder of the old one, so the replacement is a rename within
    // one folder.
    EXPECT_EQ(fs::path(syncs[0].first).parent_path(), folder);
    EXPECT_EQ(syncs[0].second, before) << "flushed before it replaces the file";
    EXPECT_EQ(syncs[1].first, folder.string());
    EXPECT_NE(syncs[1].second, before) << "the folder is flushed after the rename";
    EXPECT_EQ(Bytes(s.File()), syncs[1].second);
}

TEST(ChannelFile, VersionAndCountRules) {
    std::vector<BYTE> saved;
    {
        ListSetup s({0});
        Configure(s.at(0), "COM4", 44, "Log");
        ASSERT_TRUE(s.list().SaveChannelFile());
        saved = Bytes(s.File());
    }
    struct Case {
        BYTE version;
        BYTE count;
        bool loaded;
    };
    // One byte of the version or of the count is changed in an otherwise good file. A count of 40,
    // above the 32 slots, still loads channel 0; version 2 or a count of 0 leaves the defaults.
    for (const Case c : {Case{1, 40, true}, Case{2, 32, false}, Case{1, 0, false}}) {
        ListSetup t({0});
        std::vector<BYTE> file = saved;
        file[0] = c.version;
        file[4] = c.count;
        WriteBytes(t.File(), file);
        // The load reports success in all three cases: a file that is passed over is not an error,
        // unlike the cut file in the next test.
        EXPECT_TRUE(t.list().LoadChannelFile());
        EXPECT_EQ(t.at(0)->GetCommDevice() == "COM4", c.loaded)
            << int(c.version) << "/" << int(c.count);
    }
}

TEST(ChannelFile, MalformedFilesAreRefusedWholeAndTheBackupServes) {
    std::vector<BYTE> saved;
    {
        ListSetup s({0, 1});
        Configure(s.at(0), "COM5", 55, "Log");
        Configure(s.at(1), "COM6", 66, "Log");
        ASSERT_TRUE(s.list().SaveChannelFile());
        saved = Bytes(s.File());
    }
    // Cut inside the second record: the first, complete one is not taken either.
    const std::vector<BYTE> cut(saved.begin(), saved.end() - 10);
    {
        ListSetup t({0, 1});
        WriteBytes(t.File(), cut);
        // There is no backup to fall back on here, as the save above left none.
        EXPECT_FALSE(t.list().LoadChannelFile());
        EXPECT_EQ(t.at(0)->GetCommDevice(), "COM7");  // the default
        EXPECT_EQ(t.at(1)->GetCommDevice(), "COM7");
    }
    // A save interrupted after the rename: the backup holds the settings.
    {
        ListSetup t({0, 1});
        WriteBytes(t.File(), cut);
        WriteBytes(t.Backup(), saved);
        // The cut file is refused and the backup read in its place, so the load as a whole
        // succeeds.
        EXPECT_TRUE(t.list().LoadChannelFile());
        EXPECT_EQ(t.at(1)->GetCommDevice(), "COM6");
    }
    {
        ListSetup t({0, 1});
        WriteBytes(t.Backup(), saved);
        EXPECT_TRUE(t.list().LoadChannelFile());
        EXPECT_EQ(t.at(0)->GetCommDevice(), "COM5");
        // The next save replaces the stale backup and leaves none.
        ASSERT_TRUE(t.list().SaveChannelFile());
        EXPECT_FALSE(fs::exists(t.Backup()));
        EXPECT_EQ(Bytes(t.File()), saved);
    }
    // No file at all: not an error for the channels, which keep their defaults.
    ListSetup t({0});
    // The save at the end of the last block wrote this file and left no backup, so removing it
    // leaves nothing to load.
    fs::remove(t.File());
    EXPECT_FALSE(t.list().LoadChannelFile());
    EXPECT_EQ(t.at(0)->GetCommDevice(), "COM7");
}

TEST(ChannelFile, FailedSavesKeepTheFileAndReleaseTheChannels) {
    ListSetup s({0, 2});
    Configure(s.at(0), "COM5", 55, "Log");
    ASSERT_TRUE(s.list().SaveChannelFile());
    const std::vector<BYTE> before = Bytes(s.File());

    // Write-protected.
    ::chmod(s.File().c_str(), 0444);
    // The settings differ from the saved ones, so a save that got through in spite of the write
    // protection would change the bytes.
    Configure(s.at(0), "COM8", 88, "Log");
    EXPECT_FALSE(s.list().SaveChannelFile());
    EXPECT_EQ(Bytes(s.File()), before);
    // A save that fails has to give back the channel locks on its way out, or the channels would
    // stay blocked for other threads.
    EXPECT_TRUE(Unlocked(s.at(0)));
    EXPECT_TRUE(Unlocked(s.at(2)));
    ::chmod(s.File().c_str(), 0644);

    // A folder that is not there.
    s.list().SetDataFolder((hv::testing::Root() / "missing/").c_str());
    EXPECT_FALSE(s.list().SaveChannelFile());
    EXPECT_TRUE(Unlocked(s.at(0)));
    EXPECT_TRUE(Unlocked(s.at(2)));
}

TEST(ChannelList, Lookups) {
    ListSetup s({0, 4});
    Configure(s.at(4), "com11", 0, "Log");
    // A disabled channel drops out of the count below but is still found by its port.
    s.at(0)->SetEnabled(false);
    EXPECT_EQ(s.list().GetAt(32), nullptr);
    EXPECT_EQ(s.list().GetAt(-1), nullptr);
    EXPECT_EQ(s.list().GetAt(1), nullptr);
    EXPECT_EQ(s.app.GetChannel(4), s.at(4));
    EXPECT_EQ(s.list().FindByPort("COM11"), s.at(4));
    // Slot 0 was never configured and has the default port COM7; the comparison ignores case here
    // as well.
    EXPECT_EQ(s.app.FindChannelByPort("com7"), s.at(0));
    EXPECT_EQ(s.list().FindByPort("COM1"), nullptr);
    EXPECT_EQ(s.list().CountEnabled(), 1);
    EXPECT_FALSE(s.list().SetAt(4, nullptr));

    CDevDef* item = NewItem(s.at(4), "1.5.vrn", 5);
    EXPECT_EQ(s.list().FindItem(u"1.5.VRN"), item);
    EXPECT_EQ(s.list().FindItem(u"1.6.vrn"), nullptr);
    item->Release();
}

TEST(ChannelList, CreateChannelsStartsEveryChannelTheProtocolMakes) {
    TestApp app;
    app.m_refuseSlots = 1;  // slot 0 stays empty
    // With communication switched off the channels are still made and started, but none of them
    // becomes active.
    CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE, CSuiteSubkey("Communication"), "Enabled",
                                 "No");
    ASSERT_TRUE(app.GetChannels().Init("", "testgate", ""));
    EXPECT_TRUE(app.GetChannels().IsLoaded());
    // The count includes the refused slot 0: the application is asked once for each of the 32
    // slots.
    EXPECT_EQ(app.m_created, 32);
    EXPECT_EQ(app.GetChannel(0), nullptr);
    for (LONG i = 1; i < 32; ++i) {
        auto* ch = static_cast<TestChannel*>(app.GetChannel(i));
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->GetChannelNumber(), i);
        EXPECT_FALSE(ch->IsActive());
        EXPECT_EQ(ch->Starts(), 1);
    }
    CHLVString logs;
    CRegistryHelper::GetSuiteLogFolder(logs, TRUE);
    EXPECT_TRUE(fs::is_directory(fs::path(static_cast<const char*>(logs)) / "testgate"));
    EXPECT_EQ(app.GetChannels().GetChannelFilePath(), app.GetDataFolder() + "testgate.cfg");

    // Stopping also empties the list, so a lookup afterwards gives null and not a stopped channel.
    app.StopAll();
    EXPECT_FALSE(app.GetChannels().IsLoaded());
    EXPECT_EQ(app.GetChannel(1), nullptr);
}
