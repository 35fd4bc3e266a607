/*
 * Checks the byte encoding of strings, counts and gzip members at the level of single bytes. An
 * archive built on a byte vector writes, and one built on a MemorySource reads, so the string and
 * count tests can store a value, compare the bytes and load them back. Damaged or overlong input
 * has to end in an ArchiveError. The gzip tests also pass members to and from the gzip and python3
 * programs through files in the test directory, so they need a POSIX shell with both installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "textres/archive.h"

using hv::textres::Archive;
using hv::textres::ArchiveError;
using hv::textres::MemorySource;
using namespace textres_test;

namespace {

// The vector is returned while the archive still exists, so WriteString must have put its bytes
// there already and not leave them for a later flush.
std::vector<BYTE> Store(const std::string& s) {
    std::vector<BYTE> out;
    Archive ar(out);
    ar.WriteString(s);
    return out;
}

// The iterator pair keeps zero bytes, which occur in prefixes and UTF-16 units; building from a
// char pointer would stop at the first one.
std::string AsText(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

}  // namespace

// The prefix grows by escapes, low byte first: 300 is 0x012C, stored as FF 2C 01, and 70000 is
// 0x00011170, stored as 70 11 01 00 after three FF bytes. 255 can't use the one-byte form because
// FF is the escape itself.
TEST(ArchiveString, LengthPrefixesByLength) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        // 0xFFFE would read as the UTF-16 marker, so it takes the DWORD form.
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string s(c.length, 'x');
        const auto bytes = Store(s);
        // A fatal check, because the next line takes prefix.size() bytes from the start and would
        // run past the end of a shorter result.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()),
                  c.prefix);
        const std::string text = AsText(bytes);
        MemorySource src(text);
        Archive in(src);
        EXPECT_EQ(in.ReadString(), s);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(ArchiveString, Utf16TextComesBackInWindows1252) {
    // "A", e acute, euro sign, then a character that Windows-1252 lacks.
    Bytes b;
    // After the marker the length starts again in its one-byte form and counts UTF-16 units, not
    // bytes: 4 here stands for 8 bytes.
    b.u8(0xFF).u16(0xFFFE).u8(4).u16('A').u16(0x00E9).u16(0x20AC).u16(0x4E2D);
    // The same with the long prefix after the marker: 300 units.
    b.u8(0xFF).u16(0xFFFE).u8(0xFF).u16(300);
    for (int i = 0; i < 300; ++i) b.u16('z');
    const std::string text = AsText(b.v);
    MemorySource src(text);
    Archive in(src);
    // The euro sign becomes 0x80 and the character without an equivalent becomes a question mark,
    // so four units give four bytes. The second read works only if this one stopped exactly at the
    // end of its text.
    EXPECT_EQ(in.ReadString(), "A\xE9\x80?");
    EXPECT_EQ(in.ReadString(), std::string(300, 'z'));
}

TEST(ArchiveString, ClaimedLengthsBeyondTheDataAreRefused) {
    // Lengths must be checked against what remains before they are used. The first row claims five
    // bytes and has two; the UTF-16 row claims two units, four bytes, and also has two.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {0x05, 'a', 'b'},
        {0xFF, 0x00, 0x01},                          // 256, nothing follows
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF},  // DWORD length near 4 G
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0x80},  // 64-bit length
        {0xFF, 0xFE, 0xFF, 0x02, 'a', 0},  // UTF-16, half the units
        {0xFF},                            // prefix cut short
    };
    for (const auto& c : cases) {
        const std::string text = AsText(c);
        MemorySource src(text);
        Archive in(src);
        EXPECT_THROW(in.ReadString(), ArchiveError) << testing::PrintToString(c);
    }
}

TEST(ArchiveCount, WordOrEscapedDword) {
    std::vector<BYTE> out;
    Archive ar(out);
    ar.WriteCount(0xFFFE);
    ar.WriteCount(0xFFFF);
    // For counts 0xFFFE is an ordinary word, unlike in string prefixes; 0xFFFF is the escape and
    // so has to be stored as a DWORD behind it.
    EXPECT_EQ(out, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    // The refused count must leave no word behind in the output: the ReadWord at the end of the
    // test would otherwise succeed.
    EXPECT_THROW(ar.WriteWordCount(0x10000), ArchiveError);
    const std::string text(out.begin(), out.end());
    MemorySource src(text);
    Archive in(src);
    EXPECT_EQ(in.ReadCount(), 0xFFFEu);
    EXPECT_EQ(in.ReadCount(), 0xFFFFu);
    EXPECT_THROW(in.ReadWord(), ArchiveError);
}

// ---- gzip members ----

TEST(Gzip, MemberHasTheFixedHeaderAndPythonReadsIt) {
    std::vector<BYTE> body;
    for (int i = 0; i < 5000; ++i) body.push_back(static_cast<BYTE>(i * 7 % 251));
    const auto member = hv::textres::GzipCompress(body);
    // A member has a ten-byte header and an eight-byte trailer, so 18 is the least possible size
    // and the header range below is valid.
    ASSERT_GE(member.size(), 18u);
    EXPECT_EQ(std::vector<BYTE>(member.begin(), member.begin() + 10),
              (std::vector<BYTE>{0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x0B}));

    const fs::path gz = Dir() / "member.gz";
    const fs::path raw = Dir() / "member.raw";
    WriteFile(gz, member);
    const std::string cmd = "gzip -t '" + gz.string() +
                            "' && python3 -c \"import gzip,sys; "
                            "open(sys.argv[2],'wb').write(gzip.decompress(open(sys.argv[1],'rb')"
                            ".read()))\" '" +
                            gz.string() + "' '" + raw.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFile(raw), body);
}

TEST(Gzip, ReadsMembersThatPythonWrote) {
    // A member with a file name, a time stamp and level 9: every header that zlib accepts.
    const fs::path gz = Dir() / "py.gz";
    const std::string cmd =
        "python3 -c \"import gzip,sys; f=gzip.GzipFile(filename='body.bin', mode='wb', "
        "compresslevel=9, fileobj=open(sys.argv[1],'wb'), mtime=1234567); "
        "f.write(bytes(range(256))*40); f.close()\" '" +
        gz.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Members lie inside a longer stream, so bytes behind the trailer must neither cause an error
    // nor be added to the body.
    const std::string text = AsText(ReadFile(gz)) + "trailing bytes of the next record";
    MemorySource src(text);
    const std::string body = hv::textres::GzipDecompress(src, 1 << 20);
    ASSERT_EQ(body.size(), 256u * 40);
    for (std::size_t i = 0; i < body.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 256);
}

TEST(Gzip, DamagedOrOversizedMembersAreErrors) {
    const std::vector<BYTE> body(10000, 'a');
    const auto member = hv::textres::GzipCompress(body);
    auto decompress = [](std::vector<BYTE> m, std::size_t max) {
        const std::string text(m.begin(), m.end());
        MemorySource src(text);
        return hv::textres::GzipDecompress(src, max);
    };
    // The limit applies to the unpacked size and is inclusive: 10000 bytes pass with a limit of
    // 10000 and fail with 9999.
    EXPECT_EQ(decompress(member, body.size()).size(), body.size());
    EXPECT_THROW(decompress(member, body.size() - 1), ArchiveError);

    auto badCrc = member;
    // The trailer is the CRC followed by the length, four bytes each, so this flips a bit in the
    // first CRC byte while the packed data stays intact.
    badCrc[badCrc.size() - 8] ^= 0x01;
    EXPECT_THROW(decompress(badCrc, 1 << 20), ArchiveError);
    auto cut = member;
    cut.resize(cut.size() - 3);
    EXPECT_THROW(decompress(cut, 1 << 20), ArchiveError);
    auto notGzip = member;
    notGzip[0] = 0x00;
    EXPECT_THROW(decompress(notGzip, 1 << 20), ArchiveError);
}
