/*
 * Exercises reading and writing INI files through the Windows profile calls, against files written
 * byte for byte with Put and read back with Slurp. The reading tests pin down parsing, buffer cuts
 * and integer conversion by tables of cases, then change the file by various routes to show that
 * no stale text is returned. The writing tests compare the complete file after an edit, so a
 * changed comment, blank line or line end is noticed. The last test runs writers and a reader at
 * the same time on one file.
 */
#include "platform/win/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/win/sync.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Rewrites an existing file in place rather than replacing it, which the tests for stale reads
// depend on. The folder in name must exist, since a failed open is not reported.
fs::path Put(const std::string& name, const std::string& text) {
    const fs::path p = hv::testing::Root() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Takes the length from the caller because the lists hold nulls between their entries.
std::string List(const char* buf, DWORD n) {
    return std::string(buf, n);
}

// Input for the string and integer tables below: blanks around names and values, matched and
// mismatched quotes, a doubled key, a semicolon inside a value, and a second [general] section
// that must not be merged with the first.
const char* const kValues =
    "; leading comment\r\n"
    "[General]\r\n"
    "Name = Value with spaces  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Hidden=1\r\n"
    "  ; Indented=1\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Inline=1 ; not a comment\r\n"
    "Number=  -42xyz\r\n"
    "Hex=0x10\r\n"
    "Plus=+12\r\n"
    "Big=4294967297\r\n"
    "QuotedNumber=\"7\"\r\n"
    "\r\n"
    "[ Spaced ]\r\n"
    "k = v\r\n"
    "[general]\r\n"
    "Late=ignored\r\n";

TEST(Profile, ReadsValuesByWindowsRules) {
    const std::string file = Put("values.ini", kValues).string();
    struct Case {
        const char* app;
        const char* key;
        const char* def;
        DWORD size;
        DWORD ret;
        const char* text;
    };
    // Outer blanks go first, then one matching pair of quotes, so "  padded  " keeps its 10
    // characters and "abc' stays whole. The size counts the null: with 17 bytes for the 17
    // characters of Name, 16 are copied.
    const Case cases[] = {
        {"General", "Name", "d", 64, 17, "Value with spaces"},
        {"GENERAL", "name", "d", 64, 17, "Value with spaces"},
        {"  General ", " Name\t", "d", 64, 17, "Value with spaces"},
        {"General", "Quoted", "d", 64, 10, "  padded  "},
        {"General", "Single", "d", 64, 1, "x"},
        {"General", "Mismatch", "d", 64, 5, "\"abc'"},
        {"General", "Empty", "d", 64, 0, ""},
        {"General", "NoEquals", "dflt", 64, 4, "dflt"},
        {"General", ";Hidden", "dflt", 64, 4, "dflt"},
        {"General", "Dup", "d", 64, 5, "first"},
        {"General", "DUP", "d", 64, 5, "first"},
        {"General", "Inline", "d", 64, 17, "1 ; not a comment"},
        {"General", "Late", "dflt", 64, 4, "dflt"},  // only the first [general] counts
        {"Spaced", "k", "d", 64, 1, "v"},
        {"Missing", "Name", "d  \t", 64, 1, "d"},  // trailing blanks of the default go
        {"General", "Missing", nullptr, 64, 0, ""},
        {"General", "Name", "d", 6, 5, "Value"},                // cut: nSize - 1
        {"General", "Name", "d", 18, 17, "Value with spaces"},  // exactly fits
        {"General", "Name", "d", 17, 16, "Value with space"},
        {"General", "Missing", "abcdef", 4, 3, "abc"},
        {"General", "Name", "d", 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.app << "/" << c.key << " size " << c.size);
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA(c.app, c.key, c.def, buf, c.size, file.c_str()), c.ret);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(Profile, ReadsIntegersByWindowsRules) {
    const std::string file = Put("values.ini", kValues).string();
    struct Case {
        const char* key;
        UINT expect;
    };
    // Digits are read up to the first character that does not fit, so -42xyz gives -42 and 0x10
    // gives 0. 4294967297 is 2^32 + 1 and leaves 1. Text without digits gives 0, but an empty
    // value, like a missing key, gives the default 99.
    const Case cases[] = {
        {"Number", static_cast<UINT>(-42)},
        {"Hex", 0},
        {"Plus", 12},
        {"Big", 1},  // wraps as a 32-bit number
        {"QuotedNumber", 7},
        {"Name", 0},
        {"Empty", 99},
        {"Missing", 99},
        {"NoEquals", 99},
    };
    const hv::ProfileSnapshot snapshot(file.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileIntA("General", c.key, 99, file.c_str()), c.expect);
        EXPECT_EQ(snapshot.GetInt("General", c.key, 99), c.expect);
    }
}

// A snapshot answers from the file as it stood when taken, a missing one too; a new snapshot
// sees the change.
TEST(Profile, ASnapshotReadsOneVersionOfTheFile) {
    const fs::path p = Put("snap.ini", "[S]\nk=1\nj=5\n");
    const hv::ProfileSnapshot before(p.c_str());
    Put("snap.ini", "[S]\nk=2\n");
    EXPECT_EQ(before.GetInt("S", "k", 0), 1u);
    EXPECT_EQ(before.GetInt("S", "j", 0), 5u);
    EXPECT_EQ(hv::ProfileSnapshot(p.c_str()).GetInt("S", "j", 0), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 0, p.c_str()), 2u);

    const fs::path late = hv::testing::Root() / "late.ini";
    const hv::ProfileSnapshot missing(late.c_str());
    Put("late.ini", "[S]\nk=3\n");
    EXPECT_EQ(missing.GetInt("S", "k", 7), 7u);
    EXPECT_EQ(hv::ProfileSnapshot(late.c_str()).GetInt("S", "k", 7), 3u);
}

TEST(Profile, ListsAreDoubleNullTerminatedAndCutAtSizeMinusTwo) {
    const std::string file =
        Put("lists.ini", "[A]\nx=1\n; c\ny = 2\n[B]\n[C]\nlong_key=3").string();
    struct Case {
        const char* app;  // nullptr: section names
        bool section;     // GetPrivateProfileSectionA
        DWORD size;
        DWORD ret;
        std::string bytes;  // including the final nulls
    };
    using namespace std::string_literals;
    // The count returned leaves out the last null. A list that does not fit is cut to size - 2
    // characters and two nulls follow: the three names take 6 characters plus one null, so 7 bytes
    // hold them whole, while 6 bytes keep the 4 characters "A\0B\0" and return 4. With one byte
    // there is room for a single null.
    const Case cases[] = {
        {nullptr, false, 64, 6, "A\0B\0C\0\0"s}, {nullptr, false, 5, 3, "A\0B\0\0"s},
        {nullptr, false, 7, 6, "A\0B\0C\0\0"s},  // exactly fits
        {nullptr, false, 6, 4, "A\0B\0\0\0"s},   {"A", false, 64, 4, "x\0y\0\0"s},
        {"a", false, 4, 2, "x\0\0\0"s},          {"B", false, 64, 0, "\0\0"s},
        {"Nope", false, 64, 0, "\0\0"s},         {"A", true, 64, 8, "x=1\0y=2\0\0"s},
        {"A", true, 6, 4, "x=1\0\0\0"s},         {"C", true, 64, 11, "long_key=3\0\0"s},
        {nullptr, false, 1, 0, "\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.app ? c.app : "(names)") << " size " << c.size);
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        const DWORD n =
            c.section ? GetPrivateProfileSectionA(c.app, buf, c.size, file.c_str())
                      : GetPrivateProfileStringA(c.app, nullptr, "dflt", buf, c.size, file.c_str());
        EXPECT_EQ(n, c.ret);
        // Comparing bytes rather than a C string covers the closing nulls too.
        EXPECT_EQ(List(buf, static_cast<DWORD>(c.bytes.size())), c.bytes);
    }
    char buf[64];
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, file.c_str()), 6u);
}

TEST(Profile, FileNameTakesBackslashesAndIgnoresCase) {
    fs::create_directories(hv::testing::Root() / "shared" / "Devices");
    Put("shared/Devices/VRN2A0.INI", "[Info]\nType=vrn\n");
    // Differs from the disk in its slashes and in the case of both the folder and the file name.
    const std::string asWritten = hv::testing::Root().string() + "\\shared\\devices\\vrn2A0.ini";
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("Info", "Type", "", buf, sizeof buf, asWritten.c_str()), 3u);
    EXPECT_STREQ(buf, "vrn");
    // A bare name means the program folder.
    Put("bin/loopgate.ini", "[DEBUG]\nLevel=2\n");
    EXPECT_EQ(GetPrivateProfileIntA("DEBUG", "Level", 0, "loopgate.ini"), 2u);
}

TEST(Profile, ReadsSeeEveryChangeOfTheFile) {
    // Rewrites in place with the same size, at once and after the file has settled, and a
    // replacement by rename: a reader must never answer from the old text.
    const fs::path p = Put("change.ini", "[S]\nk=1\n");
    auto read = [&] { return GetPrivateProfileIntA("S", "k", 0, p.c_str()); };
    EXPECT_EQ(read(), 1u);
    Put("change.ini", "[S]\nk=2\n");
    EXPECT_EQ(read(), 2u);
    // An older time makes the file look settled, so the two reads after it may be answered from
    // memory. The rewrite that follows keeps the size, which leaves the text and the time as the
    // signs of a change.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    EXPECT_EQ(read(), 2u);
    EXPECT_EQ(read(), 2u);
    Put("change.ini", "[S]\nk=3\n");
    EXPECT_EQ(read(), 3u);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "4", p.c_str()));
    EXPECT_EQ(read(), 4u);
    fs::remove(p);
    EXPECT_EQ(read(), 0u);
}

TEST(Profile, MissingFileGivesDefaultAndFileNotFound) {
    char buf[16];
    // Cleared first, so an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    const std::string file = (hv::testing::Root() / "none.ini").string();
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "def", buf, sizeof buf, file.c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The default passes through the unsigned return type: -5 comes back as 4294967291.
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", -5, file.c_str()), static_cast<UINT>(-5));
}

// A missing file read key by key is seen at once however it appears: in a folder that had not
// changed for a while and in one just made, and in a forked child, which cannot share its
// parent's watch of the folders.
TEST(Profile, AMissingFileIsSeenAsSoonAsItAppears) {
    const fs::path dir = hv::testing::Root() / "quiet";
    const fs::path other = hv::testing::Root() / "elsewhere";
    fs::create_directories(other);
    const std::string file = (dir / "miss.ini").string();
    struct Case {
        const char* how;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"written by another program", [&] { Put("quiet/miss.ini", "[S]\nk=7\n"); }},
        {"another spelling", [&] { Put("quiet/MISS.INI", "[S]\nk=7\n"); }},
        {"written here", [&] { WritePrivateProfileStringA("S", "k", "7", file.c_str()); }},
        {"renamed into the folder",
         [&] {
             Put("elsewhere/m.ini", "[S]\nk=7\n");
             fs::rename(other / "m.ini", dir / "miss.ini");
         }},
        {"the folder replaced by one that has it",
         [&] {
             Put("elsewhere/miss.ini", "[S]\nk=7\n");
             // The new folder is a different one under the same path, so a watch tied to the old
             // folder gets no word of the file. elsewhere is made again because later rounds write
             // into it.
             fs::remove_all(dir);
             fs::rename(other, dir);
             fs::create_directories(other);
         }},
    };
    auto runCases = [&] {
        for (const bool quiet : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.how) + (quiet ? ", quiet folder" : ", new folder"));
                fs::remove_all(dir);
                fs::create_directories(dir);
                const timespec old[2] = {{1, 0}, {1, 0}};
                // Backdated to make the folder look long unchanged; a time close to now could mean
                // that more changes are still to come.
                if (quiet) {
                    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
                }
                // Several misses, so that a remembered "not there" would be in use when the file
                // appears.
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 0, file.c_str()), 0u);
                c.make();
                EXPECT_EQ(GetPrivateProfileIntA("S", "k", 0, file.c_str()), 7u);
            }
        }
    };
    runCases();
    // The parent has made its watch above: the child starts without one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runCases();
        // _Exit skips the exit handlers copied from the parent, and the exit code is how the
        // result gets back to it. The child also inherits failures recorded before the fork, so
        // one in the parent's own run makes it report 1 as well.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked child failed";
}

// ---- writing

TEST(ProfileWrite, EditsKeepEveryOtherByte) {
    // LF endings, odd spacing, comments, no line end at the end.
    const std::string original =
        "# not ours\n"
        "[One]\n"
        "  a =  1   ; note\n"
        "b=2\n"
        "\n"
        "; about two\n"
        "[Two]\n"
        "c=3";
    struct Case {
        const char* name;
        const char* app;
        const char* key;
        const char* value;
        std::string expect;
    };
    // A null value deletes the key, and a null key the section. Names match without case, but the
    // spelling in the file stays. A changed line is written anew as key=value, so the indent goes,
    // and with it "; note", which was part of the value. Deleting One also removes "; about two",
    // since a section runs to the next header. A file without a final line end gets one when a
    // line is added after it.
    const Case cases[] = {
        {"change", "one", "B", "20",
         "# not ours\n[One]\n  a =  1   ; note\nb=20\n\n; about two\n[Two]\nc=3"},
        {"change keeps key spelling", "One", "A", "x",
         "# not ours\n[One]\na=x\nb=2\n\n; about two\n[Two]\nc=3"},
        {"add key after the last key", "One", "new", "v",
         "# not ours\n[One]\n  a =  1   ; note\nb=2\nnew=v\n\n; about two\n[Two]\nc=3"},
        {"add key to last section", "Two", "d", "4",
         "# not ours\n[One]\n  a =  1   ; note\nb=2\n\n; about two\n[Two]\nc=3\nd=4\n"},
        {"add section", "Three", "e", "5",
         "# not ours\n[One]\n  a =  1   ; note\nb=2\n\n; about two\n[Two]\nc=3\n[Three]\ne=5\n"},
        {"delete key", "ONE", "a", nullptr, "# not ours\n[One]\nb=2\n\n; about two\n[Two]\nc=3"},
        {"delete section", "one", nullptr, nullptr, "# not ours\n[Two]\nc=3"},
        {"delete missing key", "One", "zz", nullptr, original},
        {"same value", "One", "b", "2", original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Put("edit.ini", original);
        ASSERT_TRUE(WritePrivateProfileStringA(c.app, c.key, c.value, p.c_str()));
        EXPECT_EQ(Slurp(p), c.expect);
    }
}

TEST(ProfileWrite, NewFileUsesCrLfAndSectionWritesReplaceBody) {
    const fs::path p = hv::testing::Root() / "new.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", p.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k2", "v2", p.c_str()));
    EXPECT_EQ(Slurp(p), "[S]\r\nk=v\r\nk2=v2\r\n");

    Put("sec.ini", "[A]\r\nx=1\r\n; gone too\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    const fs::path s = hv::testing::Root() / "sec.ini";
    // The literal's own null follows the one written out, which gives the double null that ends
    // the list. The comment between the old keys goes with the body, while the header keeps its
    // spelling and the blank line before [B] stays.
    ASSERT_TRUE(WritePrivateProfileSectionA("a", "p=1\0q=2\0", s.c_str()));
    EXPECT_EQ(Slurp(s), "[A]\r\np=1\r\nq=2\r\n\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(WritePrivateProfileSectionA("C", "r=9\0", s.c_str()));
    EXPECT_EQ(Slurp(s), "[A]\r\np=1\r\nq=2\r\n\r\n[B]\r\nz=3\r\n[C]\r\nr=9\r\n");
    // A null list removes the section together with its header.
    ASSERT_TRUE(WritePrivateProfileSectionA("B", nullptr, s.c_str()));
    EXPECT_EQ(Slurp(s), "[A]\r\np=1\r\nq=2\r\n\r\n[C]\r\nr=9\r\n");
}

TEST(ProfileWrite, RefusesWhatWouldCorruptTheFile) {
    const std::string original = "[S]\nk=v\n";
    const fs::path p = Put("safe.ini", original);
    struct Case {
        const char* app;
        const char* key;
        const char* value;
    };
    // A line break in a section name, key or value would start a new line in the file, here even a
    // whole [Evil] section, and an = in the key would be read back as the end of the key. With a
    // null section name there is no place to write to.
    const Case cases[] = {
        {"S", "k", "v\r\n[Evil]\r\nx=1"},
        {"S", "k\nz", "v"},
        {"S\n", "k", "v"},
        {"S", "a=b", "v"},
        {nullptr, "k", "v"},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(c.app, c.key, c.value, p.c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The second entry holds a line break, so the first, valid one must not be written either.
    EXPECT_FALSE(WritePrivateProfileSectionA("S", "ok=1\0bad=\n[X]\0", p.c_str()));
    EXPECT_EQ(Slurp(p), original);

    const fs::path noFolder = hv::testing::Root() / "no" / "such" / "x.ini";
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", noFolder.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(ProfileWrite, ConcurrentWritersLoseNothingAndReadersSeeWholeFiles) {
    // The writers never touch [Anchor], so a read that gives anything but 1 saw a missing or
    // partial file.
    const fs::path p = Put("busy.ini", "[Anchor]\r\nkeep=1\r\n");
    constexpr int kThreads = 6, kKeys = 20;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            if (GetPrivateProfileIntA("Anchor", "keep", 0, p.c_str()) != 1) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                // Each thread has its own keys, 6 times 20 in all. If two edits started from the
                // same text, the later one would drop the other's key, and the lookup at the end
                // would miss it.
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                WritePrivateProfileStringA("Data", key.c_str(), "v", p.c_str());
            }
        });
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            char buf[8];
            EXPECT_EQ(GetPrivateProfileStringA("Data", key.c_str(), "", buf, sizeof buf, p.c_str()),
                      1u)
                << key;
        }
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(hv::testing::Root()))
        EXPECT_EQ(e.path().filename().string().find(".hvtmp"), std::string::npos);
}

}  // namespace
