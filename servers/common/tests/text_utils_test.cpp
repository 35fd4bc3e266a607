/*
 * Tests the text helpers: two readers of INI files, a tokenizer, a file copy along a search path,
 * and small functions on strings, character codes and safe arrays. The INI rules common to both
 * readers run once per reader through a parameterized test, and the rules of the direct scan have
 * a test of their own. The tokenizer is set up through its public fields and then advanced call by
 * call, so each expected token depends on those read before it. Files are created below
 * hv::SystemRoot().
 */
#include "servers/common/text_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/root.h"
#include "testing/root.h"

namespace {

// Binary mode keeps "\r\n" and "\n" as the test spells them. The stream is a temporary, so the
// file is flushed and closed before the path is returned.
std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = hv::SystemRoot() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

using Reader = DWORD (*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);

class IniReaders : public ::testing::TestWithParam<Reader> {};

// What both readers agree on.
TEST_P(IniReaders, FindsKeysOfTheSection) {
    const std::string path = WriteFile("a.ini",
                                       "[Other]\r\nKey=other\r\n"
                                       "[Sec]\r\n; Key=comment\r\nKey=first\r\nKey=second\r\n"
                                       "Long=0123456789\r\n");
    char out[64];
    const Reader read = GetParam();
    // Section and key match without regard to case, the line behind ";" is skipped, and the first
    // of two equal keys wins. The result is the number of characters copied.
    EXPECT_EQ(read("sec", "key", "d", out, sizeof out, path.c_str()), 5u);
    EXPECT_STREQ(out, "first");
    EXPECT_EQ(read("Sec", "Missing", "dflt", out, sizeof out, path.c_str()), 4u);
    EXPECT_STREQ(out, "dflt");
    // The size 5 includes the terminator, so four characters fit and 4 is returned.
    EXPECT_EQ(read("Sec", "Long", "", out, 5, path.c_str()), 4u);
    EXPECT_STREQ(out, "0123");
    EXPECT_EQ(read("Sec", "Key", "dflt", out, sizeof out, "/nonexistent/x.ini"), 4u);
    EXPECT_STREQ(out, "dflt");
}

INSTANTIATE_TEST_SUITE_P(Both, IniReaders, ::testing::Values(&ReadIniString, &ReadIniStringDirect),
                         [](const auto& info) { return info.index == 0 ? "Profile" : "Scan"; });

TEST(ReadIniStringDirect, TheScanRules) {
    const std::string path = WriteFile("b.ini",
                                       "[S]\nK1 = = value\nK2\nK3 \nKey10=ten\n"
                                       "[T]\nK=t\n[s]\nK2=later section\n" +
                                           std::string(600, 'x') + "\n");
    char out[64];
    // After the key the run of blanks and "=" is skipped as a whole, so "K1 = = value" yields just
    // "value".
    EXPECT_EQ(ReadIniStringDirect("S", "K1", "", out, sizeof out, path.c_str()), 5u);
    EXPECT_STREQ(out, "value");
    // A key line without "=" does not match; a later section of the same name is searched.
    EXPECT_GT(ReadIniStringDirect("S", "K2", "d", out, sizeof out, path.c_str()), 0u);
    EXPECT_STREQ(out, "later section");
    // A blank after the key is not enough, because "K3 " has no "=". The search runs on to the end
    // of the file, past the line of 600 characters, and gives the default.
    EXPECT_EQ(ReadIniStringDirect("S", "K3", "d", out, sizeof out, path.c_str()), 1u);
    EXPECT_STREQ(out, "d");
    // A key is matched over its length, followed by a blank or "=".
    EXPECT_STREQ((ReadIniStringDirect("S", "Key1", "d", out, sizeof out, path.c_str()), out), "d");
}

struct TokenCase {
    const char* text;
    const char* delimiters;
    BOOL blankEnds;
    std::vector<std::string> tokens;  // up to and including the empty token at the end
};

TEST(Tokenizer, Table) {
    // A delimiter comes back as a token of its own. The "-" in "1.5e-3" belongs to the number,
    // while in "a-b" it separates. With blankEnds FALSE a path keeps its blank. A quoted token
    // keeps its quotes, but its escapes are resolved.
    const TokenCase cases[] = {
        {"1.5e-3,x", ",+-", TRUE, {"1.5e-3", ",", "x", ""}},
        {"a-b", ",+-", TRUE, {"a", "-", "b", ""}},
        {"  one two ;three", ";", TRUE, {"one", "two", ";", "three", ""}},
        {"C:\\a b;D:\\c", ";", FALSE, {"C:\\a b", ";", "D:\\c", ""}},
        {"\"say \\\"hi\\\"\\t\" rest", ",", TRUE, {"\"say \"hi\"\t\"", "rest", ""}},
        {"\"open to the end", ",", TRUE, {"\"open to the end", ""}},
        {"", ",", TRUE, {""}},
    };
    for (const auto& c : cases) {
        CTextTokenizer tok;
        // The tokenizer reads through this pointer, so the text must stay alive while tokens are
        // drawn.
        tok.m_pCursor = c.text;
        tok.m_pszDelimiters = c.delimiters;
        tok.m_bBlankEndsToken = c.blankEnds;
        for (const auto& expected : c.tokens) EXPECT_EQ(tok.NextToken(), expected) << c.text;
        EXPECT_STREQ(tok.NextToken(), "") << "stays at the end";
    }
}

TEST(Tokenizer, UnquotingAndBounds) {
    CTextTokenizer tok;
    tok.m_pCursor = "'single' \"double\" \"\" x";
    tok.m_pszDelimiters = ",";
    tok.m_bBlankEndsToken = TRUE;
    // Starts as TRUE so that the first EXPECT_FALSE proves the call has set it. The flag becomes
    // TRUE for the quoted empty token.
    BOOL empty = TRUE;
    EXPECT_STREQ(tok.NextTokenUnquoted(&empty), "single");
    EXPECT_FALSE(empty);
    char copy[CTextTokenizer::kTokenSize];
    tok.NextTokenUnquotedCopy(copy, &empty);
    EXPECT_STREQ(copy, "double");
    EXPECT_STREQ(tok.NextTokenUnquoted(&empty), "");
    EXPECT_TRUE(empty);
    EXPECT_STREQ(tok.NextTokenUnquoted(nullptr), "x");

    // Over-long tokens are cut at the token buffer: 255 characters unquoted, 254 quoted.
    const std::string longWord(400, 'w');
    tok.m_pCursor = longWord.c_str();
    EXPECT_EQ(std::string(tok.NextToken()).size(), 255u);
    const std::string quoted = "\"" + std::string(400, 'q') + "\"";
    tok.m_pCursor = quoted.c_str();
    EXPECT_EQ(std::string(tok.NextToken()).size(), 254u);
}

TEST(CopyFileFromSearchPath, FirstFolderThatHoldsTheFile) {
    const auto root = hv::SystemRoot();
    std::filesystem::create_directories(root / "one");
    std::filesystem::create_directories(root / "two");
    std::ofstream(root / "two" / "Data.INI") << "two";
    const std::string dest = (root / "copy.ini").string();
    // The list holds a folder that does not exist, one without the file, an empty entry and
    // finally the right one; none of the first three may end the search. The file is found
    // although its name differs in case.
    const std::string list =
        (root / "none").string() + ";" + (root / "one").string() + ";;" + (root / "two").string();
    EXPECT_TRUE(CopyFileFromSearchPath(list.c_str(), "data.ini", dest.c_str(), FALSE));
    std::ifstream in(dest);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "two");
    // The destination exists from the copy above, and the last argument TRUE makes that a failure.
    EXPECT_FALSE(CopyFileFromSearchPath(list.c_str(), "data.ini", dest.c_str(), TRUE));
    EXPECT_FALSE(CopyFileFromSearchPath("", "data.ini", dest.c_str(), FALSE));
    EXPECT_FALSE(CopyFileFromSearchPath(list.c_str(), "absent.ini", dest.c_str(), FALSE));
}

TEST(TextFunctions, SmallHelpers) {
    EXPECT_STREQ(AddBackslash("a/b"), "a/b/");
    EXPECT_STREQ(AddBackslash("a/b/"), "a/b/");
    EXPECT_STREQ(AddBackslash(""), "");
    EXPECT_STREQ(RemoveBackslash("a/b/"), "a/b");
    EXPECT_STREQ(RemoveBackslash("a\\"), "a");
    EXPECT_STREQ(RemoveBackslash("a"), "a");

    CHLVString w("untouched");
    EXPECT_TRUE(FirstWord("  alpha beta", w));
    EXPECT_STREQ(w, "alpha");
    // Without a word the function fails and leaves the output as it was.
    EXPECT_FALSE(FirstWord("   ", w));
    EXPECT_STREQ(w, "alpha");

    int gap = 99;
    // The gap is the number of characters between the two positions. Both searches find the first
    // ";" at 1, giving 1 - 1 - 1 = -1 and FALSE; for a and c in "abc" it is 2 - 0 - 1 = 1. A
    // character that is absent leaves gap untouched.
    EXPECT_FALSE(CharGap("a;bc;", ';', ';', gap));
    EXPECT_EQ(gap, -1);
    EXPECT_TRUE(CharGap("abc", 'a', 'c', gap));
    EXPECT_EQ(gap, 1);
    gap = 99;
    EXPECT_FALSE(CharGap("abc", 'a', 'z', gap));
    EXPECT_EQ(gap, 99);

    char text[] = "MiXeD\xc9";
    LowerCaseInPlace(text);
    // Only ASCII letters change: 0xC9 stays, unlike in CHLVString's MakeLower.
    EXPECT_STREQ(text, "mixed\xc9");
    UpperCaseInPlace(text);
    EXPECT_STREQ(text, "MIXED\xc9");

    char dst[10];
    EXPECT_EQ(SafeStrCopy(dst, "0123456789", sizeof dst), dst);
    EXPECT_STREQ(dst, "012345678");
    EXPECT_EQ(SafeStrCopy(dst, nullptr, sizeof dst), nullptr);
    EXPECT_EQ(SafeStrCopy(dst, "x", 0), nullptr);

    // Passed by address because growing puts a larger buffer in its place. With FALSE the text is
    // cut to three characters and the terminator. delete[] then releases whatever buf points to.
    char* buf = new char[4];
    EXPECT_STREQ(CopyTextGrow(&buf, "abcdef", 4, FALSE), "abc");
    EXPECT_STREQ(CopyTextGrow(&buf, "abcdef", 4, TRUE), "abcdef");
    delete[] buf;

    for (WORD c : {20, 36, 68, 192, 216}) EXPECT_TRUE(IsCodeInList(c));
    // 193 directly follows the listed 192, so the first function tests single codes, while the
    // second accepts spans such as 9 to 11.
    for (WORD c : {0, 21, 193}) EXPECT_FALSE(IsCodeInList(c));
    for (LONG c : {9, 10, 11, 14, 1000}) EXPECT_TRUE(IsCodeInRanges(c));
    for (LONG c : {0, 8, 12, 13, -5}) EXPECT_FALSE(IsCodeInRanges(c));
}

TEST(TextFunctions, SafeArrayCount) {
    // Each bound is an element count and a lower bound, so the first dimension runs from -2 to 2:
    // 2 - (-2) + 1 = 5. Dimensions are numbered from 1, which makes 3 out of range here.
    SAFEARRAYBOUND bounds[2] = {{5, -2}, {3, 1}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    LONG n = 0;
    EXPECT_EQ(GetSafeArrayCount(psa, 1, &n), S_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(GetSafeArrayCount(psa, 2, &n), S_OK);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(FAILED(GetSafeArrayCount(psa, 3, &n)));
    EXPECT_EQ(GetSafeArrayCount(nullptr, 1, &n), E_INVALIDARG);
    EXPECT_EQ(GetSafeArrayCount(psa, 1, nullptr), E_INVALIDARG);
    SafeArrayDestroy(psa);
}

}  // namespace
