/*
 * Checks the conversions between single-byte text, UTF-16 and UTF-8, both through the Win32-style
 * calls and through the hv string helpers. The tests share no state and cover the Windows-1252
 * table, replacement of unmappable characters, size and error rules, and malformed UTF-8 or
 * UTF-16. Failed calls are recognised by a zero result, with the reason then read from
 * GetLastError().
 */
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include "platform/win/sync.h"

namespace {

TEST(CodePage, Windows1252HighRangeAndRoundTrip) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D; they must map to the
    // control code of the same value, or the round trip would lose them.
    const Case cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xFF, 0x00FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte));
        const char in = static_cast<char>(c.byte);
        WCHAR w = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &w, 1), 1);
        EXPECT_EQ(w, c.unit);
        char back = 0;
        // Starts as TRUE so that the check below proves the call cleared it.
        BOOL used = TRUE;
        ASSERT_EQ(WideCharToMultiByte(1252, 0, &w, 1, &back, 1, nullptr, &used), 1);
        EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
        EXPECT_FALSE(used);
    }
    // Every byte survives the round trip through the helpers.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(hv::FromUtf16(hv::ToUtf16(all)), all);
}

TEST(CodePage, UnmappableCharactersBecomeTheDefault) {
    // Six UTF-16 units give five bytes, because the surrogate pair counts as one character and
    // yields one default. U+0080 is unmappable since byte 0x80 already stands for U+20AC.
    const std::u16string text = u"a\u4E2D\U0001F600\u0080b";  // CJK, a surrogate pair, C1 U+0080
    char out[16] = {};
    BOOL used = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out,
                                      sizeof out, nullptr, &used);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a???b");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out,
                                  sizeof out, "#", nullptr),
              5);
    EXPECT_EQ(std::string(out, 5), "a###b");
    EXPECT_EQ(hv::FromUtf16(text), "a???b");
}

TEST(CodePage, BufferAndLengthRules) {
    WCHAR w[8];
    // -1: the terminator is converted and counted; size 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 8), 4);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 8), 3);
    SetLastError(0);
    // The text needs four units with its terminator, so three must fail rather than truncate.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // A length of 0 is an error, not an empty conversion.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, w, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    char c[8];
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, c, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));  // no default with UTF-8
}

TEST(CodePage, Utf8BothWaysAndInvalidInput) {
    const std::string utf8 = "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // ä € 😀
    const std::u16string wide = u"\u00E4\u20AC\U0001F600";
    EXPECT_EQ(hv::Utf8ToUtf16(utf8), wide);
    EXPECT_EQ(hv::Utf16ToUtf8(wide), utf8);
    EXPECT_EQ(hv::AnsiToUtf8("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(hv::Utf8ToAnsi("\xC3\xA4\xE2\x82\xAC"), "\xE4\x80");

    struct Case {
        std::string in;
        std::u16string out;
    };
    // Each rejected byte gives its own U+FFFD, so the two bytes E2 82 give two, not one for the
    // whole broken sequence. The first literal is split because "\xFFb" would read b as another
    // hex digit.
    const Case bad[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD"},            // cut short
    };
    for (const auto& c : bad) {
        WCHAR w[8];
        const int n =
            MultiByteToWideChar(CP_UTF8, 0, c.in.data(), static_cast<int>(c.in.size()), w, 8);
        EXPECT_EQ(std::u16string(w, static_cast<size_t>(n)), c.out);
        // The same input under the strict flag must fail as a whole instead of being replaced.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in.data(),
                                      static_cast<int>(c.in.size()), w, 8),
                  0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
    // 0xD800 has no low surrogate after it, so it alone becomes U+FFFD (EF BF BD) and the b
    // survives: five bytes in all. The array has no terminator, hence the explicit count of 3.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    char out[8];
    EXPECT_EQ(std::string(out, static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8,
                                                                       nullptr, nullptr))),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
