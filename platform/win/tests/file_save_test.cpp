/*
 * Tests saving a file by replacement and appending to one as a unit, by checking what is left on
 * disk after success and after provoked failures. Folder supplies the working directory under the
 * test root, while Read and Names turn its state into values to compare, so a leftover temporary
 * file shows up as an extra name. Process-wide limits on file size and a watch on fsync calls
 * expose what an ordinary save does not show.
 */
#include "platform/win/file_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/fsync_watch.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because directory_iterator gives its entries in no specified order.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

fs::path Folder() {
    const fs::path d = hv::testing::Root() / "saves";
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(FileSave, ReplacesWholeKeepsModeAndFollowsLinks) {
    const fs::path dir = Folder();
    const fs::path file = dir / "data.bin";
    // The explicit length 8 keeps the null inside the data; made from the plain literal, the
    // string would end after "new".
    ASSERT_TRUE(hv::SaveFileReplacing(file, std::string("new\0file", 8)));
    EXPECT_EQ(Read(file), std::string("new\0file", 8));

    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(hv::SaveFileReplacing(file, "second"));
    EXPECT_EQ(Read(file), "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The bits have to be carried over from the old file: a replacement is a new file, whose own
    // mode would depend on how it was created and on the umask.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link the file it names is replaced; the link stays a link.
    const fs::path link = dir / "link.bin";
    fs::create_symlink(file, link);
    ASSERT_TRUE(hv::SaveFileReplacing(link, "via link"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), "via link");
    // An exact listing, so a temporary file left by one of the saves above fails the test.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"data.bin", "link.bin"}));
}

// The data reaches the disk before the rename, and the rename before the save returns.
TEST(FileSave, FlushesTheFileThenRenamesThenFlushesTheFolder) {
    // Canonical, since the folder path the watch reports is compared as text below.
    const fs::path dir = fs::canonical(Folder());
    const fs::path file = dir / "data.bin";
    ASSERT_TRUE(hv::SaveFileReplacing(file, "old"));
    struct Sync {
        std::string path, contentThen;
    };
    std::vector<Sync> syncs;
    {
        hv::testing::FsyncWatch watch([&](const std::string& path) {
            // Reading the target at the moment of the flush shows whether the rename has already
            // happened.
            syncs.push_back({path, Read(file)});
        });
        ASSERT_TRUE(hv::SaveFileReplacing(file, "new"));
    }
    ASSERT_EQ(syncs.size(), 2u);
    const std::string temp = fs::path(syncs[0].path).filename().string();
    EXPECT_EQ(temp.rfind(".data.bin.", 0), 0u) << temp;
    EXPECT_EQ(syncs[0].contentThen, "old") << "the file is flushed before the rename";
    EXPECT_EQ(syncs[1].path, dir.string());
    EXPECT_EQ(syncs[1].contentThen, "new") << "the folder is flushed after the rename";
}

TEST(FileSave, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    const fs::path dir = Folder();
    const fs::path file = dir / "data.bin";
    ASSERT_TRUE(hv::SaveFileReplacing(file, "old"));

    // A write cut short (the file size limit).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Just the soft limit drops, so the old value can be put back without privileges. Past 1024
    // bytes the 4096-byte write raises SIGXFSZ, which is ignored here so that the write fails with
    // an error instead of ending the process.
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const hv::FileSaveResult cut = hv::SaveFileReplacing(file, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(cut);
    EXPECT_EQ(cut.step, hv::FileSaveResult::kWrite);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"data.bin"});

    // A missing folder.
    const hv::FileSaveResult nowhere = hv::SaveFileReplacing(dir / "no" / "x.bin", "x");
    EXPECT_EQ(nowhere.step, hv::FileSaveResult::kCreate);
    EXPECT_EQ(nowhere.error, ENOENT);

    // A rename refused (a folder stands at the target): the temporary file goes, or stays
    // when asked for.
    const fs::path occupied = dir / "occupied";
    // A file cannot be renamed over a directory, so the save gets past writing and fails at this
    // late step.
    fs::create_directories(occupied / "inside");
    const hv::FileSaveResult refused = hv::SaveFileReplacing(occupied, "data");
    EXPECT_EQ(refused.step, hv::FileSaveResult::kRename);
    EXPECT_TRUE(refused.keptTemp.empty());
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"data.bin", "occupied"}));
    hv::FileSaveOptions keep;
    keep.keepTempOnRenameFailure = true;
    const hv::FileSaveResult kept = hv::SaveFileReplacing(occupied, "data", keep);
    EXPECT_EQ(kept.step, hv::FileSaveResult::kRename);
    EXPECT_EQ(Read(kept.keptTemp), "data");
    EXPECT_EQ(fs::path(kept.keptTemp).parent_path(), dir);
}

TEST(FileSave, AppendIsWholeOrNothing) {
    const fs::path file = Folder() / "log.txt";
    ASSERT_EQ(hv::AppendWhole(file, "1\tfirst\r\n"), 0);
    {
        // The file holds 9 bytes, so 55 of the 102 offered first would fit under 64, while the 10
        // bytes of the second line bring it to 19.
        hv::testing::FileSizeLimit full(64);
        ASSERT_TRUE(full.Ok());
        // Half of it would fit: none of it stays.
        EXPECT_EQ(hv::AppendWhole(file, std::string(100, 'x') + "\r\n"), EFBIG);
        EXPECT_EQ(Read(file), "1\tfirst\r\n");
        EXPECT_EQ(hv::AppendWhole(file, "2\tsecond\r\n"), 0);  // what fits still goes
    }
    EXPECT_EQ(hv::AppendWhole(file, std::string(100, 'y')), 0);
    EXPECT_EQ(Read(file), "1\tfirst\r\n2\tsecond\r\n" + std::string(100, 'y'));
    EXPECT_EQ(hv::AppendWhole(Folder() / "no" / "x.txt", "x"), ENOENT);
}
