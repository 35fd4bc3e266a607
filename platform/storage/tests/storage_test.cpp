/*
 * These tests write compound files through the Storage and Stream API, then check them by
 * reopening, by reading raw bytes, and with olefile and gsf when those are installed. MakeSample
 * writes a file and returns the contents it should hold as a map, which ReadBack and Walk rebuild
 * from disk for comparison. Other tests break a valid image at chosen offsets, or parse its
 * directory by hand to check the sibling trees. CreateCompoundFile refuses an existing path, so
 * tests share one folder but give each file they create a name of its own. Handles must close
 * before another opener takes the file, hence the many inner scopes.
 */
#include "platform/storage/storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "testing/root.h"

namespace fs = std::filesystem;
using namespace hv::storage;

namespace {

fs::path Dir() {
    const fs::path d = hv::testing::Root() / "stg";
    fs::create_directories(d);
    return d;
}

// A path that cannot be opened gives an empty string, not an error, so comparisons need a "before"
// image known to hold data.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller opens it.
void WriteFile(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> Shell(const std::string& cmd) {
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return std::nullopt;
    std::string out;
    char buf[4096];
    // Appending by count keeps NUL bytes, which gsf cat passes through from the streams' data.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    // pclose gives the command's wait status, so a non-zero exit, including the shell's 127 for a
    // command it cannot find, becomes nullopt. A command that succeeds silently gives an empty
    // string, which still counts as a value.
    return ::pclose(f) == 0 ? std::optional(out) : std::nullopt;
}

bool HaveOlefile() {
    return Shell("/usr/bin/python3 -c 'import olefile' 2>/dev/null").has_value();
}

// Byte i is (31 * i + 7 * seed) mod 256, so seed 1 starts 7, 38, 69. As 31 is odd, each run of 256
// bytes holds every value once, NUL and bytes above 0x7F included, and then the pattern repeats.
std::string Bytes(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + size_t(seed) * 7) & 0xFF);
    return s;
}

// The ASSERT macros need a void function and leave only Put when they fail; the calling test goes
// on with the failure recorded. Every call commits, so the whole file is rewritten each time.
void Put(Storage& st, const std::u16string& name, const std::string& data) {
    Stream s;
    ASSERT_EQ(st.CreateStream(name, true, s), S_OK);
    ASSERT_EQ(s.Write(data.data(), data.size()), S_OK);
    ASSERT_EQ(s.Commit(), S_OK);
}

std::string Get(Storage& st, const std::u16string& name) {
    Stream s;
    EXPECT_EQ(st.OpenStream(name, false, s), S_OK);
    std::uint64_t size = 0;
    // The marker stands in for a stream that did not open, so the caller's comparison fails as
    // well and the closed handle is never read.
    if (!s.IsOpen() || s.Size(&size) != S_OK) return "<missing>";
    std::string out(size, '\0');
    size_t got = 0;
    EXPECT_EQ(s.Read(out.data(), out.size(), &got), S_OK);
    EXPECT_EQ(got, size);
    return out;
}

// Everything of a file as "path -> content" ("path/" for a storage).
void Walk(Storage& st, const std::string& prefix, std::map<std::string, std::string>& out) {
    std::vector<ElementInfo> list;
    ASSERT_EQ(st.EnumElements(list), S_OK);
    for (const auto& e : list) {
        const std::string name = prefix + hv::Utf16ToUtf8(e.name);
        if (e.type == ElementType::kStream) {
            out[name] = Get(st, e.name);
        } else {
            // The trailing slash and empty value make a storage without children show up in the
            // map, and keep it apart from an empty stream.
            out[name + "/"] = "";
            Storage sub;
            ASSERT_EQ(st.OpenStorage(e.name, false, sub), S_OK);
            Walk(sub, name + "/", out);
        }
    }
}

// A file of every kind of element: streams in the mini stream and in sectors, empty ones,
// storages within storages, and enough siblings for a deep tree and several directory sectors.
std::map<std::string, std::string> MakeSample(const fs::path& path) {
    Storage root;
    EXPECT_EQ(CreateCompoundFile(path, root), S_OK);
    std::map<std::string, std::string> want;
    // The sizes sit on both sides of the format's limits: 64 bytes is one mini sector, and 4096 is
    // the size from which a stream leaves the mini stream for ordinary sectors. 70000 bytes take
    // 137 sectors, more than the 128 entries of one FAT sector.
    const std::vector<size_t> sizes{0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "s" + std::to_string(sizes[i]);
        Put(root, hv::Utf8ToUtf16(name), Bytes(sizes[i], int(i)));
        want[name] = Bytes(sizes[i], int(i));
    }
    Storage gauge, set;
    EXPECT_EQ(root.CreateStorage(u"Gauge \u00c4", false, gauge), S_OK);
    // Walk's keys are UTF-8, so U+00C4 is spelled here as its two bytes. A hex escape runs on over
    // any hex digits that follow; the slash ends it.
    want["Gauge \xc3\x84/"] = "";
    EXPECT_EQ(gauge.CreateStorage(u"0", false, set), S_OK);
    want["Gauge \xc3\x84/0/"] = "";
    // Stream f holds 37 * f bytes: 0 is empty, 110 has 4070 and stays in the mini stream, 111 has
    // 4107 and goes to sectors. With four 128-byte entries to a directory sector, the names alone
    // fill dozens of sectors.
    for (int f = 0; f < 150; ++f) {
        const std::string name = std::to_string(f);
        Put(set, hv::Utf8ToUtf16(name), Bytes(size_t(f) * 37, f));
        want["Gauge \xc3\x84/0/" + name] = Bytes(size_t(f) * 37, f);
    }
    return want;
}

// A file that does not open records a failure and gives an empty map. The root closes on return,
// so callers may open the file read/write straight afterwards.
std::map<std::string, std::string> ReadBack(const fs::path& path) {
    Storage root;
    EXPECT_EQ(OpenCompoundFile(path, OpenMode::kReadShared, root), S_OK);
    std::map<std::string, std::string> got;
    if (root.IsOpen()) Walk(root, "", got);
    return got;
}

}  // namespace

TEST(CompoundFile, WhatIsWrittenReadsBackAfterReopening) {
    const fs::path path = Dir() / "sample.dat";
    const auto want = MakeSample(path);
    EXPECT_EQ(ReadBack(path), want);
    // Nothing changed since: opening read/write and closing leaves the bytes alone.
    const std::string before = ReadFile(path);
    {
        Storage root;
        ASSERT_EQ(OpenCompoundFile(path, OpenMode::kReadWriteExclusive, root), S_OK);
    }
    EXPECT_EQ(ReadFile(path), before);
}

TEST(CompoundFile, ManyFatSectorsNeedTheDifatAndStillReadBack) {
    // More than 109 FAT sectors (109 * 128 sectors of 512 bytes is just under 7 MB).
    const fs::path path = Dir() / "big.dat";
    // 8 MiB is 16384 sectors, which need 128 FAT sectors for the data alone. The header has room
    // for 109 of their numbers, so at least 19 must be found through the DIFAT.
    const std::string big = Bytes(8 << 20, 3);
    {
        Storage root;
        ASSERT_EQ(CreateCompoundFile(path, root), S_OK);
        Put(root, u"big", big);
        Put(root, u"small", "x");
    }
    Storage root;
    ASSERT_EQ(OpenCompoundFile(path, OpenMode::kReadShared, root), S_OK);
    EXPECT_EQ(Get(root, u"big"), big);
    EXPECT_EQ(Get(root, u"small"), "x");
}

TEST(CompoundFile, AnIndependentReaderReadsOurFiles) {
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh)";
    const fs::path path = Dir() / "sample-olefile.dat";
    const auto want = MakeSample(path);
    const fs::path script = Dir() / "dump.py";
    // Every defect olefile knows of raises; each stream is printed in hex.
    WriteFile(script,
              "import sys, olefile\n"
              "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
              "for e in o.listdir(streams=True, storages=True):\n"
              "    p = '/'.join(e)\n"
              "    if o.get_type(e) == olefile.STGTY_STORAGE:\n"
              "        print(p + '/', '-')\n"
              "    else:\n"
              "        print(p, o.openstream(e).read().hex() or '=')\n");
    const auto out = Shell("/usr/bin/python3 " + script.string() + " " + path.string());
    // An exception in the script ends Python with a non-zero status, which Shell turns into
    // nullopt.
    ASSERT_TRUE(out) << "olefile refused the file";
    std::map<std::string, std::string> seen;
    std::istringstream lines(*out);
    for (std::string p, h; lines >> std::ws && std::getline(lines, p);) {
        // The split is at the last space because names may hold spaces while the value never does:
        // "Gauge Ä/0/0 =" gives the name "Gauge Ä/0/0" and "=". The "=" for an empty stream makes
        // sure there is a value to split off.
        const size_t sp = p.rfind(' ');
        seen[p.substr(0, sp)] = p.substr(sp + 1);
    }
    // The counts are compared before the loop, since seen[name] inserts any name it lacks. Equal
    // counts also rule out elements that olefile lists beyond the expected ones.
    EXPECT_EQ(seen.size(), want.size());
    for (const auto& [name, data] : want) {
        if (name.back() == '/') {
            EXPECT_EQ(seen[name], "-") << name;
            continue;
        }
        std::string hex;
        // The unsigned type keeps c >> 4 within 0 to 15; a negative char would index before the
        // digits.
        for (unsigned char c : data)
            hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
        EXPECT_EQ(seen[name], hex.empty() ? "=" : hex) << name;
    }
}

TEST(CompoundFile, FilesOfAnIndependentWriterOpenHere) {
    if (!Shell("command -v gsf >/dev/null")) GTEST_SKIP() << "libgsf-bin is not installed";
    const fs::path src = Dir() / "src";
    fs::create_directories(src / "sub");
    WriteFile(src / "small", "hello");
    WriteFile(src / "sub" / "large", Bytes(9000, 1));
    const fs::path path = Dir() / "gsf.ole";
    // The cd makes the element names relative, so the file holds "small" and "sub/large" without
    // the folder's path.
    ASSERT_TRUE(Shell("cd " + src.string() + " && gsf createole " + path.string() +
                      " small sub >/dev/null"));
    const auto got = ReadBack(path);
    // at() throws for a missing name, which fails the test, where operator[] would insert an empty
    // entry.
    EXPECT_EQ(got.at("small"), "hello");
    EXPECT_EQ(got.at("sub/large"), Bytes(9000, 1));
    // And what we write back over it still reads there.
    {
        Storage root;
        ASSERT_EQ(OpenCompoundFile(path, OpenMode::kReadWriteExclusive, root), S_OK);
        Put(root, u"added", "more");
    }
    // gsf cat prints the streams in the order given. sub/large was not touched here, so this also
    // shows that rewriting the file carries over streams another program wrote.
    const auto cat = Shell("gsf cat " + path.string() + " added sub/large");
    ASSERT_TRUE(cat);
    EXPECT_EQ(*cat, "more" + Bytes(9000, 1));
}

TEST(CompoundFile, NamesCompareWithoutCaseShorterFirst) {
    Storage root;
    ASSERT_EQ(CreateCompoundFile(Dir() / "names.dat", root), S_OK);
    for (const char16_t* n : {u"bb", u"a", u"10", u"2", u"B"}) {
        Storage s;
        const HRESULT hr = root.CreateStorage(n, false, s);
        // "B" is "bb"'s length-1 sibling only; it collides with nothing.
        EXPECT_EQ(hr, S_OK) << hv::Utf16ToUtf8(n);
    }
    Storage dup;
    EXPECT_EQ(root.CreateStorage(u"BB", false, dup), STG_E_FILEALREADYEXISTS);
    std::vector<ElementInfo> list;
    ASSERT_EQ(root.EnumElements(list), S_OK);
    std::vector<std::u16string> names;
    for (const auto& e : list) names.push_back(e.name);
    // Length decides first, so "10" follows "B" although a digit sorts below a letter. Among equal
    // lengths the upper-cased code units decide: "2" (0x32) before "A" (0x41) before "B".
    EXPECT_EQ(names, (std::vector<std::u16string>{u"2", u"a", u"B", u"10", u"bb"}));
    Storage found;
    EXPECT_EQ(root.OpenStorage(u"BB", false, found), S_OK);
    EXPECT_EQ(root.OpenStorage(u"nope", false, found), STG_E_FILENOTFOUND);
    // The cases are the empty name, the four characters the format reserves, and a name of 34
    // characters where 31 is the limit.
    for (const char16_t* bad :
         {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"0123456789012345678901234567890123"})
        EXPECT_EQ(root.CreateStorage(bad, false, found), STG_E_INVALIDNAME);
}

TEST(CompoundFile, DestroyRenameAndHandlesOfRemovedElements) {
    const fs::path path = Dir() / "edit.dat";
    {
        Storage root, g;
        ASSERT_EQ(CreateCompoundFile(path, root), S_OK);
        ASSERT_EQ(root.CreateStorage(u"g", false, g), S_OK);
        Put(g, u"ID", "id");
        Put(root, u"old", "keep");
        Stream open;
        ASSERT_EQ(g.OpenStream(u"ID", false, open), S_OK);
        // Destroying g takes its stream with it, so both handles below must answer STG_E_REVERTED:
        // the one on the stream inside and g itself.
        ASSERT_EQ(root.DestroyElement(u"g"), S_OK);
        char c;
        EXPECT_EQ(open.Read(&c, 1, nullptr), STG_E_REVERTED);
        EXPECT_EQ(g.CreateStream(u"x", true, open), STG_E_REVERTED);
        EXPECT_EQ(root.DestroyElement(u"g"), STG_E_FILENOTFOUND);
        // No commit follows, because a rename writes the file itself. The map read back shows the
        // contents under the new name and nothing left of g.
        ASSERT_EQ(root.RenameElement(u"old", u"new"), S_OK);
    }
    const auto got = ReadBack(path);
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"new", "keep"}}));
}

TEST(CompoundFile, OpenModesAndSharing) {
    const fs::path path = Dir() / "share.dat";
    {
        Storage root;
        ASSERT_EQ(CreateCompoundFile(path, root), S_OK);
        Put(root, u"a", "1");
        Storage second;
        // The lock belongs to the opener, not the process: a second open from this same test is
        // refused in either mode.
        EXPECT_EQ(OpenCompoundFile(path, OpenMode::kReadShared, second), STG_E_SHAREVIOLATION);
        EXPECT_EQ(OpenCompoundFile(path, OpenMode::kReadWriteExclusive, second),
                  STG_E_SHAREVIOLATION);
    }
    const std::string before = ReadFile(path);
    Storage r1, r2, w;
    ASSERT_EQ(OpenCompoundFile(path, OpenMode::kReadShared, r1), S_OK);
    ASSERT_EQ(OpenCompoundFile(path, OpenMode::kReadShared, r2), S_OK);
    EXPECT_EQ(OpenCompoundFile(path, OpenMode::kReadWriteExclusive, w), STG_E_SHAREVIOLATION);
    // A reader writes nothing.
    Stream s;
    EXPECT_EQ(r1.CreateStream(u"b", true, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(r1.OpenStream(u"a", true, s), STG_E_ACCESSDENIED);
    ASSERT_EQ(r1.OpenStream(u"a", false, s), S_OK);
    EXPECT_EQ(s.Write("x", 1), STG_E_ACCESSDENIED);
    // A stream shares ownership of the file with its storage, so it must be closed too before the
    // file counts as released.
    s.Close();
    r1.Close();
    r2.Close();
    EXPECT_EQ(ReadFile(path), before);

    EXPECT_EQ(CreateCompoundFile(path, w), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(OpenCompoundFile(Dir() / "missing.dat", OpenMode::kReadShared, w),
              STG_E_FILENOTFOUND);
    EXPECT_EQ(OpenCompoundFile(Dir() / "nofolder" / "x.dat", OpenMode::kReadShared, w),
              STG_E_PATHNOTFOUND);
    EXPECT_EQ(CreateCompoundFile(Dir() / "nofolder" / "x.dat", w), STG_E_PATHNOTFOUND);
}

namespace {

// Damage of a valid file and the error it gives. The directory of the sample starts in sector
// 1 (after the one FAT sector); entry 0 is the root.
struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
    HRESULT want;
};

// Stores v in place with the low byte first, as the format does: 999 (0x3E7) becomes E7 03 00 00.
// The four bytes at "at" must already exist, since the string is not grown.
void Set32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// Sector n starts at 512 + n * 512, after the header, so sector 1 starts at 1024. Entries are 128
// bytes, which puts entry 1 at kDir + 128; within an entry 0x40 is the name's length in bytes,
// 0x42 the type, 0x44, 0x48 and 0x4C the left, right and child links, and 0x78 the size.
constexpr size_t kDir = 512 + 512;  // the first directory sector of a small file

}  // namespace

TEST(CompoundFile, DamagedFilesAreRefusedAndLeftAlone) {
    const fs::path good = Dir() / "good.dat";
    {
        Storage root, g;
        ASSERT_EQ(CreateCompoundFile(good, root), S_OK);
        ASSERT_EQ(root.CreateStorage(u"g", false, g), S_OK);
        Put(g, u"0", Bytes(100, 1));
        Put(g, u"1", Bytes(5000, 2));
    }
    const std::string image = ReadFile(good);
    // The undamaged image must pass first, so that each refusal below can only come from the
    // damage.
    ASSERT_EQ(CheckImage(image), S_OK);
    // A missing signature or a file shorter than the header means "not a compound file"; damage
    // past that point gives one of the other two errors. The loops are the smallest possible: FAT
    // entry 1 set to 1 makes the directory's sector follow itself, and entry 1's left link set to
    // 1 makes it its own sibling. Names here are one character long, so changing the first byte
    // changes the whole name.
    const std::vector<Damage> cases{
        {"empty file", [](std::string& s) { s.clear(); }, STG_E_FILEALREADYEXISTS},
        {"not a compound file", [](std::string& s) { s[0] = 'P'; }, STG_E_FILEALREADYEXISTS},
        {"cut inside the header", [](std::string& s) { s.resize(300); }, STG_E_FILEALREADYEXISTS},
        {"cut after the header", [](std::string& s) { s.resize(512); }, STG_E_DOCFILECORRUPT},
        {"cut inside the data", [](std::string& s) { s.resize(s.size() - 4000); },
         STG_E_DOCFILECORRUPT},
        {"byte order", [](std::string& s) { s[0x1C] = 0; }, STG_E_INVALIDHEADER},
        {"version", [](std::string& s) { s[0x1A] = 7; }, STG_E_INVALIDHEADER},
        {"sector shift", [](std::string& s) { s[0x1E] = 10; }, STG_E_INVALIDHEADER},
        {"FAT count beyond the file", [](std::string& s) { Set32(s, 0x2C, 100000); },
         STG_E_DOCFILECORRUPT},
        {"FAT sector out of range", [](std::string& s) { Set32(s, 0x4C, 999); },
         STG_E_DOCFILECORRUPT},
        {"directory chain out of range", [](std::string& s) { Set32(s, 0x30, 999); },
         STG_E_DOCFILECORRUPT},
        {"directory chain loops", [](std::string& s) { Set32(s, 512 + 4 * 1, 1); },
         STG_E_DOCFILECORRUPT},
        {"root is not a root", [](std::string& s) { s[kDir + 0x42] = 1; }, STG_E_DOCFILECORRUPT},
        {"child out of range", [](std::string& s) { Set32(s, kDir + 0x4C, 5000); },
         STG_E_DOCFILECORRUPT},
        {"tree cycle", [](std::string& s) { Set32(s, kDir + 128 + 0x44, 1); },
         STG_E_DOCFILECORRUPT},
        {"name length odd", [](std::string& s) { s[kDir + 128 + 0x40] = 3; }, STG_E_DOCFILECORRUPT},
        {"element name no call can open", [](std::string& s) { s[kDir + 128] = '/'; },
         STG_E_DOCFILECORRUPT},
        {"element name with a colon", [](std::string& s) { s[kDir + 128] = ':'; },
         STG_E_DOCFILECORRUPT},
        {"unknown element type", [](std::string& s) { s[kDir + 128 + 0x42] = 7; },
         STG_E_DOCFILECORRUPT},
        {"mini stream larger than the file",
         [](std::string& s) { Set32(s, kDir + 0x78, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = image;
        c.apply(bad);
        EXPECT_EQ(CheckImage(bad), c.want);
        const fs::path path = Dir() / "bad.dat";
        WriteFile(path, bad);
        Storage root;
        // Read/write is the mode in which an opener could write on release, so it is the one that
        // shows a refused file stays untouched.
        EXPECT_EQ(OpenCompoundFile(path, OpenMode::kReadWriteExclusive, root), c.want);
        EXPECT_FALSE(root.IsOpen());
        EXPECT_EQ(ReadFile(path), bad);
    }
}

TEST(CompoundFile, StreamSeekSizeAndPartialReads) {
    Storage root;
    ASSERT_EQ(CreateCompoundFile(Dir() / "seek.dat", root), S_OK);
    Stream s;
    ASSERT_EQ(root.CreateStream(u"s", false, s), S_OK);
    ASSERT_EQ(s.Write("abcdef", 6), S_OK);
    std::uint64_t pos = 0;
    // The write left the position at 6; two back from the end is 4, so the read of 8 bytes below
    // gets only "ef".
    ASSERT_EQ(s.Seek(-2, SeekOrigin::kEnd, &pos), S_OK);
    EXPECT_EQ(pos, 4u);
    char buf[8];
    size_t got = 0;
    ASSERT_EQ(s.Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "ef");
    ASSERT_EQ(s.Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s.Seek(-1, SeekOrigin::kSet, &pos), STG_E_INVALIDFUNCTION);
    // The position is still 6, beyond the new end. Only the size changes, and Get reads "abc"
    // through a second handle while s stays open, as one opener has no sharing check.
    ASSERT_EQ(s.SetSize(3), S_OK);
    ASSERT_EQ(s.Commit(), S_OK);
    Stream again;
    EXPECT_EQ(root.CreateStream(u"s", false, again), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(Get(root, u"s"), "abc");
}

namespace {

// The directory of a small file written here, entry by entry (the directory's chain read
// through the FAT).
struct Entry {
    std::u16string name;
    // Type 5 is the root, 1 and 2 are as in ElementType; color 0 is red and 1 black.
    int type, color;
    // Links are entry numbers, that is, indexes into the vector Directory returns; 0xFFFFFFFF
    // means none.
    std::uint32_t left, right, child;
};

// The inverse of Set32. The cast to an unsigned byte stops a char above 0x7F from being
// sign-extended over the bytes already gathered.
std::uint32_t Get32(const std::string& s, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(s[at + size_t(i)]);
    return v;
}

std::vector<Entry> Directory(const std::string& img) {
    std::vector<std::uint32_t> fat;
    // The header lists up to 109 FAT sectors from 0x4C on. Joined in that order, they make fat[n]
    // the sector that follows sector n.
    for (size_t i = 0; i < 109 && i < Get32(img, 0x2C); ++i) {
        const size_t sector = 512 + size_t(Get32(img, 0x4C + 4 * i)) * 512;
        for (size_t k = 0; k < 128; ++k) fat.push_back(Get32(img, sector + 4 * k));
    }
    std::vector<Entry> out;
    // Values from 0xFFFFFFFA up are marks such as the end of a chain, not sectors to follow. A
    // link outside the FAT makes at() throw.
    for (std::uint32_t s = Get32(img, 0x30); s < 0xFFFFFFFA; s = fat.at(s)) {
        // Unused entries are kept as well: dropping one would shift the later indexes, and the
        // links would point to the wrong entries.
        for (size_t k = 0; k < 4; ++k) {
            const size_t e = 512 + size_t(s) * 512 + k * 128;
            Entry x;
            // The stored length counts bytes and includes the terminator: "sub" has 8, so len is 4
            // and three units are copied. Testing c + 1 < len also copes with an unused entry,
            // whose length of 0 would wrap in len - 1.
            const size_t len = std::uint8_t(img[e + 0x40]) / 2;
            for (size_t c = 0; c + 1 < len; ++c)
                x.name.push_back(char16_t(std::uint8_t(img[e + 2 * c]) |
                                          (std::uint8_t(img[e + 2 * c + 1]) << 8)));
            x.type = img[e + 0x42];
            x.color = img[e + 0x43];
            x.left = Get32(img, e + 0x44);
            x.right = Get32(img, e + 0x48);
            x.child = Get32(img, e + 0x4C);
            out.push_back(x);
        }
    }
    return out;
}

// Checks one storage's tree: in name order, no red node with a red child, the same number of
// black nodes on every path. Returns that number; counts the nodes in seen.
int CheckTree(const std::vector<Entry>& dir, std::uint32_t id, bool parentRed,
              const std::u16string* lo, const std::u16string* hi, size_t& seen) {
    // A missing child counts as one black node, so a node with a single child is still measured on
    // both sides.
    if (id == 0xFFFFFFFF) return 1;
    const Entry& e = dir.at(id);
    ++seen;
    const bool red = e.color == 0;
    EXPECT_FALSE(parentRed && red) << hv::Utf16ToUtf8(e.name);
    // The bounds come from all ancestors, not just the parent, so a name misplaced deep in a
    // subtree is caught. Null leaves that side open, and the strict comparison also refuses equal
    // names.
    if (lo) {
        EXPECT_LT(CompareNames(*lo, e.name), 0);
    }
    if (hi) {
        EXPECT_GT(CompareNames(*hi, e.name), 0);
    }
    const int l = CheckTree(dir, e.left, red, lo, &e.name, seen);
    const int r = CheckTree(dir, e.right, red, &e.name, hi, seen);
    EXPECT_EQ(l, r) << "black heights differ below " << hv::Utf16ToUtf8(e.name);
    // Only black nodes add to the count: a red leaf returns 1, and a black node over two such
    // leaves returns 2.
    return l + (red ? 0 : 1);
}

}  // namespace

TEST(CompoundFile, EachStorageHoldsAValidRedBlackTree) {
    // 1, 3, 7 and 31 fill every level of a balanced tree; the other counts leave the last level
    // partly filled, where the coloring has to make up for paths of unequal length.
    for (int children : {1, 2, 3, 4, 5, 7, 8, 9, 31, 100}) {
        SCOPED_TRACE(children);
        const fs::path path = Dir() / ("tree" + std::to_string(children) + ".dat");
        {
            Storage root, sub;
            ASSERT_EQ(CreateCompoundFile(path, root), S_OK);
            ASSERT_EQ(root.CreateStorage(u"sub", false, sub), S_OK);
            for (int i = 0; i < children; ++i) {
                Stream s;
                // 7919 shares no factor with 1000, so the names are all different and replace
                // never applies. They come out of order (0, 919, 838, 757), so the order in the
                // tree cannot just follow creation.
                ASSERT_EQ(
                    sub.CreateStream(hv::Utf8ToUtf16(std::to_string(i * 7919 % 1000)), true, s),
                    S_OK);
            }
            ASSERT_EQ(root.Commit(), S_OK);
        }
        const std::vector<Entry> dir = Directory(ReadFile(path));
        ASSERT_EQ(dir.at(0).type, 5);
        // A storage's child link leads to the top of the tree of its children. sub is the root's
        // only child, so it is that top.
        const Entry& sub = dir.at(dir.at(0).child);
        EXPECT_EQ(sub.color, 1);  // a lone root is black
        size_t seen = 0;
        CheckTree(dir, sub.child, false, nullptr, nullptr, seen);
        EXPECT_EQ(dir.at(sub.child).color, 1) << "the root of a tree is black";
        // A node lost from the links would leave a tree that is valid in itself; only the count
        // shows that every stream can be reached.
        EXPECT_EQ(seen, size_t(children));
    }
}
