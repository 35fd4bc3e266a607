/*
 * Checks CHLVString by its text, its reference count, its allocated length and the address of its
 * buffer. P and Refs expose the address and the count, so a test can tell a shared buffer from a
 * copied one: -1 marks a locked buffer, a positive number counts the owners. Store and Load pass a
 * string through an in-memory archive, with which the later tests pin the byte format and the
 * behaviour on truncated input. Many checks build on what earlier lines of the same test left in
 * the strings, so their order matters.
 */
#include "servers/common/hlv_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes are taken while ar is still open and without a Flush, so the insertion must have
// reached mem by then. mem is declared first because ar holds its address and has to be destroyed
// before it.
std::vector<BYTE> Store(const CHLVString& s) {
    CMemArchiveStream mem;
    CArchive ar(&mem, CArchive::store);
    ar << s;
    return mem.Bytes();
}

// s must leave without a pass through the copy constructor, which cuts text at its first zero
// byte: the round trip of "a\0b" further down would then see length 1 instead of 3.
CHLVString Load(std::vector<BYTE> bytes) {
    CMemArchiveStream mem(std::move(bytes));
    CArchive ar(&mem, CArchive::load);
    CHLVString s;
    ar >> s;
    return s;
}

// Relies on the string's conversion to const char*, so EXPECT_EQ on two results compares buffer
// addresses, where EXPECT_STREQ compares text.
const char* P(const CHLVString& s) {
    return s;
}
LONG Refs(const CHLVString& s) {
    return s.GetData()->nRefs;
}

TEST(HLVString, ConstructedStringsAreLockedAndNeverShared) {
    const CHLVString a("abc");
    EXPECT_EQ(Refs(a), -1);
    const CHLVString copy(a);
    EXPECT_NE(P(copy), P(a));
    EXPECT_EQ(Refs(copy), -1);
    EXPECT_STREQ(copy, "abc");

    // Left, Right and Mid come out of the copy constructor: locked as well.
    EXPECT_EQ(Refs(a.Left(2)), -1);
    EXPECT_EQ(Refs(a.Mid(1)), -1);

    // All empty strings point at one buffer.
    const CHLVString e1, e2(""), e3(static_cast<const char*>(nullptr));
    // The allocated length 0 tells this common buffer from that of an emptied locked string, which
    // keeps its 64 bytes.
    EXPECT_EQ(P(e1), P(e2));
    EXPECT_EQ(P(e1), P(e3));
    EXPECT_EQ(e1.GetAllocLength(), 0);
}

TEST(HLVString, SumIsSharedByAssignmentAndCopiedOnWrite) {
    const CHLVString a("ab"), b("cd");
    // The count of 1 shows that the result of + arrives unlocked; a pass through the copy
    // constructor would have given -1 and ruled out the sharing below.
    CHLVString sum = a + b;
    EXPECT_EQ(Refs(sum), 1);

    // A default-constructed target has no locked buffer of its own, so the assignment can share.
    // fromText, built from text, is locked and takes a copy instead.
    CHLVString empty;
    empty = sum;  // shares
    EXPECT_EQ(P(empty), P(sum));
    EXPECT_EQ(Refs(sum), 2);

    CHLVString fromText("zz");
    fromText = sum;  // a locked string copies into its own buffer
    EXPECT_NE(P(fromText), P(sum));
    EXPECT_EQ(Refs(fromText), -1);
    EXPECT_STREQ(fromText, "abcd");

    empty += "!";  // copy on write: the other owner keeps its text
    EXPECT_STREQ(sum, "abcd");
    EXPECT_STREQ(empty, "abcd!");
    EXPECT_NE(P(empty), P(sum));
    EXPECT_EQ(Refs(sum), 1);

    CHLVString shared;
    shared = sum;
    // SetAt has to separate the buffers before it writes, or sum would read "Xbcd" too.
    shared.SetAt(0, 'X');
    EXPECT_STREQ(sum, "abcd");
    EXPECT_STREQ(shared, "Xbcd");
}

TEST(HLVString, AllocationClassesAndGrowth) {
    const struct {
        int n, alloc;
    } cases[] = {{1, 64},    {64, 64},   {65, 128},  {128, 128},
                 {129, 256}, {257, 512}, {512, 512}, {513, 513}};
    // Lengths round up to 64, 128, 256 or 512, and 513 is allocated exactly. For example, 65 no
    // longer fits 64 and gets 128. The streamed n names the failing row.
    for (const auto& c : cases) EXPECT_EQ(CHLVString('x', c.n).GetAllocLength(), c.alloc) << c.n;

    CHLVString s("abc");  // locked, 64 bytes
    const char* before = s;
    s += "defg";
    EXPECT_EQ(P(s), before) << "appending within the class stays in place";
    EXPECT_EQ(Refs(s), -1);
    // The text is now 7 + 100 = 107 characters, past the 64 allocated, so it moves to the 128
    // class. The move also ends the locked state: the count goes from -1 to 1.
    s += std::string(100, 'y').c_str();  // grows: a new, unlocked buffer
    EXPECT_EQ(s.GetAllocLength(), 128);
    EXPECT_EQ(Refs(s), 1);
}

TEST(HLVString, EmptyKeepsALockedBufferAndDropsAnUnlockedOne) {
    CHLVString locked("abcd");
    locked.Empty();
    EXPECT_TRUE(locked.IsEmpty());
    EXPECT_EQ(locked.GetAllocLength(), 64);

    CHLVString unlocked = CHLVString("ab") + "cd";
    unlocked.Empty();
    EXPECT_EQ(unlocked.GetAllocLength(), 0);
}

TEST(HLVString, CopyStopsAtEmbeddedZero) {
    const CHLVString z("ab\0cd", 5);
    EXPECT_EQ(z.GetLength(), 5);
    // The constructor with a length takes all five bytes, but copying measures up to the first
    // zero, which leaves "ab". Left(4) goes through the same copy and therefore gives 2, not 4.
    EXPECT_EQ(CHLVString(z).GetLength(), 2);
    EXPECT_EQ(z.Left(4).GetLength(), 2);
}

TEST(HLVString, ExtractionAndSearchClamping) {
    const CHLVString s("abcd");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Right(0), "");
    EXPECT_STREQ(s.Left(10), "abcd");
    EXPECT_STREQ(s.Right(2), "cd");
    EXPECT_STREQ(s.Mid(2, 100), "cd");
    EXPECT_STREQ(s.Mid(9), "");
    // A negative start becomes 0 and the count stays 2, so the result is "ab" and is not shortened
    // by the three positions before the text.
    EXPECT_STREQ(s.Mid(-3, 2), "ab");
    EXPECT_STREQ(s.Mid(1, -1), "");
    EXPECT_STREQ(s.SpanIncluding("ba"), "ab");
    EXPECT_STREQ(s.SpanExcluding("dc"), "ab");

    EXPECT_EQ(s.Find('c', 4), -1);
    EXPECT_EQ(s.Find('c'), 2);
    // Empty text is found at the very end, where start equals the length 4, whereas a character
    // search from 4 fails because nothing is left to compare.
    EXPECT_EQ(s.Find("", 4), 4);
    EXPECT_EQ(s.Find("cd", 5), -1);
    EXPECT_EQ(s.Find("cd", 1), 2);
    EXPECT_EQ(s.Find('a', -5), 0);
    EXPECT_EQ(CHLVString("abcabc").ReverseFind('b'), 4);
    // The result is the lowest position in the string that holds a character of the set: c at 2
    // comes before d at 3, although the set lists d first.
    EXPECT_EQ(s.FindOneOf("xdc"), 2);
    EXPECT_EQ(s.FindOneOf("xy"), -1);
    EXPECT_EQ(s.GetAt(100), '\0');
}

TEST(HLVString, Modifications) {
    CHLVString r("ababab");
    EXPECT_EQ(r.Replace("ab", "x"), 3);
    EXPECT_STREQ(r, "xxx");
    EXPECT_EQ(r.Replace("", "y"), 0);
    EXPECT_STREQ(r, "xxx");
    EXPECT_EQ(r.Replace("x", "long"), 3);
    EXPECT_STREQ(r, "longlonglong");
    EXPECT_EQ(r.Replace('o', 'o'), 0);
    EXPECT_EQ(r.Replace('o', '0'), 3);
    EXPECT_STREQ(r, "l0ngl0ngl0ng");

    // Replacing goes on past a zero byte inside the text.
    CHLVString z("ab\0ab", 5);
    // Two matches each shrink by one byte, so 5 becomes 3. The content is compared with memcmp
    // because a text comparison would stop at the zero in the middle.
    EXPECT_EQ(z.Replace("ab", "c"), 2);
    EXPECT_EQ(z.GetLength(), 3);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(z), "c\0c", 3), 0);

    CHLVString d("abcd");
    // Delete returns the length from before the deletion: 4 here although one character remains,
    // then 1 for a position past the end that removes nothing. Insert below returns the new
    // length.
    EXPECT_EQ(d.Delete(1, 10), 4);
    EXPECT_STREQ(d, "a");
    EXPECT_EQ(d.Delete(5, 1), 1);

    CHLVString ins("ab");
    EXPECT_EQ(ins.Insert(10, 'x'), 3);
    EXPECT_STREQ(ins, "abx");
    EXPECT_EQ(ins.Insert(-2, "12"), 5);
    EXPECT_STREQ(ins, "12abx");
    EXPECT_EQ(ins.Insert(1, ""), 5);

    CHLVString rm("a-b-c");
    EXPECT_EQ(rm.Remove('-'), 2);
    EXPECT_STREQ(rm, "abc");

    CHLVString t(" \t\r\n x y \v\f");
    t.TrimRight();
    EXPECT_STREQ(t, " \t\r\n x y");
    t.TrimLeft();
    EXPECT_STREQ(t, "x y");
    CHLVString u("xxaxx");
    u.TrimLeft('x');
    u.TrimRight("yx");
    EXPECT_STREQ(u, "a");
    u.TrimLeft("");
    EXPECT_STREQ(u, "a");

    CHLVString c("abc\xe9\xff");
    c.MakeUpper();
    // Case conversion follows Windows-1252, where 0xFF pairs with 0x9F. Subtracting 0x20, which
    // works for 0xE9 and 0xC9, would give the wrong byte here.
    EXPECT_STREQ(c, "ABC\xc9\x9f");
    c.MakeLower();
    EXPECT_STREQ(c, "abc\xe9\xff");
    c.MakeReverse();
    // The literal is split because c, b and a are hex digits and would otherwise be read as part
    // of the escape \xe9.
    EXPECT_STREQ(c,
                 "\xff\xe9"
                 "cba");
    EXPECT_EQ(CHLVString("Vrn").CompareNoCase("vRN"), 0);
    EXPECT_LT(CHLVString("abc").Compare("abd"), 0);
    EXPECT_TRUE(CHLVString("b") > "a");
    EXPECT_TRUE("a" < CHLVString("b"));
}

TEST(HLVString, BufferAccess) {
    CHLVString s("ab");
    // GetBuffer(10) leaves room for ten characters and the terminator, so strcpy may write 11
    // bytes. ReleaseBuffer without an argument then measures the text to set the length.
    char* p = s.GetBuffer(10);
    std::strcpy(p, "0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 10);
    s.ReleaseBuffer(1000);  // cut to the allocated length, never past it
    EXPECT_EQ(s.GetLength(), s.GetAllocLength());

    CHLVString g;
    std::memcpy(g.GetBufferSetLength(3), "xyz", 3);
    EXPECT_STREQ(g, "xyz");

    // 100 characters occupy the 128 class. Deleting 90 leaves the allocation alone; FreeExtra is
    // what moves the remaining 10 into the 64 class.
    CHLVString big('x', 100);
    big.Delete(10, 90);
    big.FreeExtra();
    EXPECT_EQ(big.GetAllocLength(), 64);

    // UnlockBuffer must not make a shared buffer look private.
    CHLVString sum = CHLVString("a") + "b";
    CHLVString other;
    other = sum;
    sum.UnlockBuffer();
    EXPECT_EQ(Refs(sum), 2);

    CHLVString lockedNow = CHLVString("a") + "b";
    lockedNow.LockBuffer();
    CHLVString target;
    target = lockedNow;
    EXPECT_NE(P(target), P(lockedNow)) << "a locked buffer is copied, not shared";
}

TEST(HLVString, FormatFollowsTheWindowsRules) {
    CHLVString s;
    // %C takes a character of the other width, so 0x41 prints as A. Likewise %S below takes UTF-16
    // text and turns the Euro sign into byte 0x80.
    s.Format("%d.%C%d", 2, 0x41, 0);
    EXPECT_STREQ(s, "2.A0");
    s.Format("%S|%c|%5.1f|%I64d|%ld|%x|%s", u"w\u20ac", 'q', 2.5, 1234567890123LL, -5, 255u,
             static_cast<const char*>(nullptr));
    EXPECT_STREQ(s, "w\x80|q|  2.5|1234567890123|-5|ff|(null)");
    int written = 7;
    s.Format("a%nb", &written);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(written, 7) << "%n writes nothing";
    // Each star takes an int ahead of its value: width 4 for 1, left-aligned width 3 for 2, and
    // precision 2, which cuts "xyz" to "xy".
    s.Format("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz");
    EXPECT_STREQ(s, "   1|2  |xy");
    const std::string big(3000, 'k');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 3002);
    s.Format("100%%");
    EXPECT_STREQ(s, "100%");

    s.FormatMessage("%1 and %2!d! and %1", "x", 5);
    EXPECT_STREQ(s, "x and 5 and x");
    EXPECT_THROW(s.FormatMessage(""), CMemoryException);
}

TEST(HLVString, ResourceIdsAndWideText) {
    // The loader is global state, so it is reset to nullptr below. The checks in between are
    // EXPECTs, which let the test run on to that reset even when one fails.
    hv::SetStringResourceLoader([](UINT id, CHLVString& text) {
        if (id != 5) return false;
        text = "resource five";
        return true;
    });
    EXPECT_STREQ(CHLVString(reinterpret_cast<const char*>(5)), "resource five");
    CHLVString s;
    EXPECT_FALSE(s.LoadString(6));
    EXPECT_TRUE(s.IsEmpty());
    s.Format(5u);
    EXPECT_STREQ(s, "resource five");
    hv::SetStringResourceLoader(nullptr);

    const CHLVString w(u"a\u20acb");
    EXPECT_STREQ(w,
                 "a\x80"
                 "b");
    EXPECT_EQ(w.GetAllocLength(), 64);
    EXPECT_STREQ(CHLVString(u"xyz", 2), "xy");

    BSTR b = CHLVString("\x80z").AllocSysString();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(b[0], u'\u20ac');
    // SetSysString replaces the BSTR that b holds, so the one SysFreeString at the end releases
    // the new string of six characters.
    CHLVString("longer").SetSysString(&b);
    EXPECT_EQ(SysStringLen(b), 6u);
    SysFreeString(b);
}

TEST(HLVString, SharedBuffersSurviveOwnersInManyThreads) {
    const CHLVString base = CHLVString("shared ") + "text";
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. base
        // is captured by reference and outlives the threads, which are joined before the test
        // returns.
        threads.emplace_back([&base, t] {
            for (int i = 0; i < 2000; ++i) {
                CHLVString mine;
                mine = base;  // shares with every other thread's string
                CHLVString second;
                second = mine;
                if ((i + t) % 3 == 0) second += "x";  // copy on write
                EXPECT_EQ(std::strncmp(second, "shared text", 11), 0);
            }
        });
    }
    for (auto& th : threads) th.join();
    // With the threads joined their strings are gone, so a count other than 1 means that an
    // increment or decrement was lost.
    EXPECT_EQ(Refs(base), 1);
}

TEST(HLVStringArchive, LengthPrefixes) {
    // A length below 255 takes one byte. From 255 on, 0xFF announces a 16-bit little-endian
    // length, so 65533 is FF FD FF. 65534 would be FF FE FF, the mark of wide text, and therefore
    // uses FF FF FF and four bytes.
    const struct {
        int length;
        std::vector<BYTE> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        const CHLVString s('q', c.length);
        const auto bytes = Store(s);
        ASSERT_EQ(bytes.size(), c.prefix.size() + size_t(c.length)) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        const CHLVString back = Load(bytes);
        EXPECT_EQ(back.GetLength(), c.length);
        EXPECT_EQ(back, s);
    }
}

TEST(HLVStringArchive, WideTextIsConvertedOnReading) {
    // The length after the wide mark counts UTF-16 units, not bytes: 3 stands for the six bytes
    // that follow, low byte first.
    EXPECT_STREQ(Load({0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0, 'c', 0}), "abc");
    // A Euro sign in UTF-16 becomes its Windows-1252 byte.
    EXPECT_STREQ(Load({0xFF, 0xFE, 0xFF, 0x01, 0xAC, 0x20}), "\x80");
    // The text keeps zero bytes it was written with.
    const CHLVString z("a\0b", 3);
    EXPECT_EQ(Load(Store(z)).GetLength(), 3);
}

TEST(HLVStringArchive, ShortAndForgedInputIsRefused) {
    CHLVString s("old");
    {
        CMemArchiveStream mem({0x05, 'a', 'b'});
        CArchive ar(&mem, CArchive::load);
        try {
            ar >> s;
            FAIL() << "a short read must throw";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
        // Five characters are announced and two arrive, so the remaining three read as zero.
        EXPECT_EQ(s.GetLength(), 5) << "the string is left with the announced length";
        EXPECT_EQ(std::memcmp(static_cast<const char*>(s), "ab\0\0\0", 5), 0);
    }
    // A forged 2 GB length on a few bytes: end of file, without allocating what it announces.
    {
        CMemArchiveStream mem({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'x', 'y'});
        CArchive ar(&mem, CArchive::load);
        EXPECT_THROW(ar >> s, CArchiveException);
        // The announced length is 0x7FFFFFF0, yet the string may hold at most the two bytes that
        // were there.
        EXPECT_LE(s.GetLength(), 2);
    }
    // Lengths a string cannot hold.
    {
        CMemArchiveStream mem({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'});
        CArchive ar(&mem, CArchive::load);
        EXPECT_THROW(ar >> s, CArchiveException);
    }
    // A prefix cut short.
    {
        CMemArchiveStream mem({0xFF, 0x10});
        CArchive ar(&mem, CArchive::load);
        EXPECT_THROW(ar >> s, CArchiveException);
    }
}

TEST(HLVStringArchive, FileRoundTrip) {
    const std::string path = ::testing::TempDir() + "hlvstring_archive.bin";
    {
        CFileArchiveStream file;
        ASSERT_TRUE(file.Open(path, true));
        CArchive ar(&file, CArchive::store);
        // The number between the strings shows that each string consumes exactly its own bytes.
        // The 300 characters also exercise the three-byte prefix.
        ar << CHLVString("first") << static_cast<LONG>(-2) << CHLVString('z', 300);
        ar.Flush();
    }
    CFileArchiveStream file;
    ASSERT_TRUE(file.Open(path, false));
    CArchive ar(&file, CArchive::load);
    CHLVString a, b;
    LONG n = 0;
    ar >> a >> n >> b;
    EXPECT_STREQ(a, "first");
    EXPECT_EQ(n, -2);
    EXPECT_EQ(b.GetLength(), 300);
    EXPECT_THROW(ar >> a, CArchiveException);
}

}  // namespace
