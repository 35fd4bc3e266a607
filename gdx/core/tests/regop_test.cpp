/*
 * Exercises cls_RegOp from both sides: values are planted and inspected with direct Win32 calls
 * while the object under test writes or reads them, so an error shared by its own reader and
 * writer would still show. FreshPtr supplies a new object on the test key, which matters because
 * an object caches what it has read. WriteRaw and ReadRaw go past that cache. Boxes that the
 * object asks for land in the fixture's list instead of on a screen.
 */
#include "gdx/core/regop.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "gdx/core/language.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;
using namespace std::string_literals;

const char* const kKey = "Software\\Orvik\\GDX\\Test";

// The stored type and bytes of a value, read past cls_RegOp.
struct Raw {
    DWORD type = REG_NONE;
    std::string bytes;
    // This stays in place when the key itself cannot be opened, so a missing key and a missing
    // value look the same to a test.
    LONG rc = ERROR_FILE_NOT_FOUND;
};

// Values must fit in 512 bytes. A longer one leaves an error in rc and no bytes.
Raw ReadRaw(HKEY root, const char* path, const char* name) {
    Raw r;
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return r;
    BYTE buf[512];
    DWORD len = sizeof buf;
    r.rc = RegQueryValueExA(k, name, nullptr, &r.type, buf, &len);
    // The length counts stored terminators, so expected bytes must spell them out, as in "5\0".
    if (r.rc == ERROR_SUCCESS) r.bytes.assign(reinterpret_cast<char*>(buf), len);
    RegCloseKey(k);
    return r;
}

// Stores the bytes exactly as given and adds no terminator; callers write their own "\0". It
// returns void because ASSERT_EQ needs that, and a failed assertion leaves this helper but not the
// calling test.
void WriteRaw(const char* name, DWORD type, const std::string& bytes) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(k);
}

// Gives the four bytes in the machine's own order, so 5 becomes 05 00 00 00 on a little-endian
// machine.
std::string Dword(std::uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

class RegOp : public CoreTest {
protected:
    std::unique_ptr<cls_RegOp> FreshPtr() {
        auto r = std::make_unique<cls_RegOp>();
        r->Key(kKey);
        return r;
    }
};

TEST_F(RegOp, ReadingAMissingKeyCreatesItEmpty) {
    cls_RegOp r;
    r.Key("Software\\Orvik\\GDX\\New\\Deep");
    EXPECT_TRUE(IsEmpty(r.Value("Anything")));
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvik\\GDX\\New\\Deep", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegOp, WithoutAKeyEverythingIsEmptyFalseOrZeroAndTheBoxOnlyWithOption8) {
    cls_RegOp r;
    EXPECT_TRUE(IsEmpty(r.Value("x")));
    // Value with one argument reads; with two it writes and reports success as a bool.
    EXPECT_FALSE(r.Value("x", RegValue(std::int32_t{1})));
    EXPECT_FALSE(r.DeleteValue("x"));
    EXPECT_FALSE(r.DeleteKey());
    EXPECT_EQ(r.ValueCount(), 0);
    EXPECT_EQ(r.KeyCount(), 0);
    EXPECT_TRUE(boxes.empty());
    r.Options(kRegOptShowErrors);
    // Exactly one box after this call also shows that the earlier failures stayed silent.
    r.Value("x");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Registry Error");
    EXPECT_EQ(boxes[0].text, "No Key name specified!");
}

// An existing value's type can decide the new one: 5 over text is stored as the text "5", and the
// text "12" over a DWORD as the number 12. Without an old value the type follows the new data; the
// 16-bit -2 is sign-extended to FFFFFFFE. Multi-string and expandable values give way to plain
// text.
TEST_F(RegOp, WrittenTypesFollowTheValueAndTheStoredType) {
    // Set in upper case while a row below refers to it in lower case, so finding the variable must
    // ignore case. Percent signs around an unknown name do not make the text expandable.
    setenv("GDX_TEST_VAR", "x", 1);
    struct Case {
        const char* what;
        std::string before;  // raw bytes of an existing value, empty: none
        DWORD beforeType;
        RegValue value;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"integer, new", "", 0, std::int32_t{5}, REG_DWORD, Dword(5)},
        {"integer over text", "old\0"s, REG_SZ, std::int32_t{5}, REG_SZ, "5\0"s},
        {"numeric text over dword", Dword(1), REG_DWORD, "12"s, REG_DWORD, Dword(12)},
        {"boolean", "", 0, true, REG_SZ, "True\0"s},
        {"16-bit", "", 0, std::int16_t{-2}, REG_DWORD, Dword(0xFFFFFFFE)},
        {"array", "", 0, std::vector<std::string>{"a", "b"}, REG_MULTI_SZ, "a\0b\0\0"s},
        {"empty array", "", 0, std::vector<std::string>{}, REG_MULTI_SZ, "\0\0"s},
        {"text over multi", "a\0\0"s, REG_MULTI_SZ, "plain"s, REG_SZ, "plain\0"s},
        {"env reference", "", 0, "%gdx_test_var%\\x"s, REG_EXPAND_SZ, "%gdx_test_var%\\x\0"s},
        {"plain over expand", "%GDX_TEST_VAR%\0"s, REG_EXPAND_SZ, "p"s, REG_SZ, "p\0"s},
        {"unknown name in percents", "", 0, "%NO_SUCH_NAME_HERE%"s, REG_SZ,
         "%NO_SUCH_NAME_HERE%\0"s},
        {"single percent", "", 0, "100%"s, REG_SZ, "100%\0"s},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate value name per row keeps one row's stored type from affecting the next.
        const std::string name = "v" + std::to_string(i++);
        if (!c.before.empty()) WriteRaw(name.c_str(), c.beforeType, c.before);
        auto rp = FreshPtr();
        auto& r = *rp;
        EXPECT_TRUE(r.Value(name, c.value));
        const Raw raw = ReadRaw(HKEY_CURRENT_USER, kKey, name.c_str());
        EXPECT_EQ(raw.type, c.type);
        EXPECT_EQ(raw.bytes, c.bytes);
    }
}

TEST_F(RegOp, ALetterTextOverADwordFailsAndKeepsTheNumber) {
    WriteRaw("n", REG_DWORD, Dword(7));
    auto rp = FreshPtr();
    auto& r = *rp;
    // The text cannot become a number, so the write throws before it touches the stored 7.
    EXPECT_THROW(r.Value("n", RegValue("abc"s)), GdxError);
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kKey, "n").bytes, Dword(7));
}

TEST_F(RegOp, BinaryValuesAreNeverOverwrittenAndReadAsUnsupported) {
    WriteRaw("bin", REG_BINARY, "\x01\x02"s);
    auto rp = FreshPtr();
    auto& r = *rp;
    EXPECT_FALSE(r.Value("bin", RegValue("x"s)));
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kKey, "bin").bytes, "\x01\x02"s);
    EXPECT_EQ(std::get<std::string>(FreshPtr()->Value("bin")), "(unsupported data format)");
}

TEST_F(RegOp, ReadsByTypeWithoutRegardToNameCase) {
    // There is no final terminator, and text follows the first null; reading must stop at that
    // null.
    WriteRaw("InstallDirPath", REG_SZ, "C:\\Suite\0junk"s);
    WriteRaw("All", REG_DWORD, Dword(0xFFFFFFFF));
    WriteRaw("Multi", REG_MULTI_SZ, "a\0b\0\0"s);
    WriteRaw("Exp", REG_EXPAND_SZ, "%HOME%/x\0"s);
    auto rp = FreshPtr();
    auto& r = *rp;
    EXPECT_EQ(std::get<std::string>(r.Value("installdirpath")), "C:\\Suite");
    EXPECT_EQ(std::get<std::int32_t>(r.Value("ALL")), -1);
    // Without the array option the entries come back as one string with the null between them:
    // five stored bytes give three.
    EXPECT_EQ(std::get<std::string>(r.Value("Multi")), "a\0b"s);
    EXPECT_EQ(std::get<std::string>(r.Value("Exp")), "%HOME%/x");

    auto op = FreshPtr();
    auto& o = *op;
    o.Options(kRegOptMultiAsArray | kRegOptExpand);
    EXPECT_EQ(std::get<std::vector<std::string>>(o.Value("Multi")),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::get<std::string>(o.Value("Exp")), std::string(std::getenv("HOME")) + "/x");

    const auto all = FreshPtr()->AllValues();
    ASSERT_EQ(all.size(), 4u);
    // The listing keeps the stored spelling of a name, although lookups ignore case.
    EXPECT_EQ(all[0].first, "InstallDirPath");
}

TEST_F(RegOp, DeleteKeyRemovesTheSubtreeAndStandsOnTheParent) {
    cls_RegOp make;
    make.Key("Software\\Orvik\\Del\\Child\\Grand");
    make.Value("x", RegValue(std::int32_t{1}));

    cls_RegOp r;
    r.Key("Software\\Orvik\\Del");
    // Lists direct children, so Grand, one level further down, is absent.
    EXPECT_EQ(r.AllKeys(), std::vector<std::string>{"Child"});
    r.Value("own", RegValue("here"s));  // after AllKeys the object is still on its own key
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, "Software\\Orvik\\Del", "own").rc, ERROR_SUCCESS);
    EXPECT_TRUE(r.DeleteKey());
    EXPECT_EQ(r.Key(), "Software\\Orvik");
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvik\\Del", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);

    cls_RegOp one;
    one.Key("Software");
    // A path of a single part has no parent to move to, so the delete is refused and the key
    // stays.
    EXPECT_FALSE(one.DeleteKey());
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegOp, AKeyInOtherCaseKeepsTheCacheAndAWriteEmptiesIt) {
    WriteRaw("a", REG_SZ, "1\0"s);
    auto rp = FreshPtr();
    auto& r = *rp;
    EXPECT_EQ(std::get<std::string>(r.Value("a")), "1");
    WriteRaw("a", REG_SZ, "2\0"s);  // another writer: the cache does not see it
    // The same path in other case counts as no change: the cached "1" survives, and so does the
    // first spelling of the key.
    r.Key("SOFTWARE\\orvik\\gdx\\test");
    EXPECT_EQ(std::get<std::string>(r.Value("a")), "1");
    EXPECT_EQ(r.Key(), kKey);
    // Writing b drops the cached a as well, so the next read fetches "2" from the registry.
    r.Value("b", RegValue("x"s));
    EXPECT_EQ(std::get<std::string>(r.Value("a")), "2");
}

TEST_F(RegOp, AWriteToAReadOnlyMachineHiveIsNotTakenAsDone) {
    hv::registry::SetMachineReadOnly(true);
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key("Software\\Orvik\\GDX");
    // The refusal must come back as false, not as an exception.
    EXPECT_FALSE(r.Value("IsRestarted", RegValue(std::int32_t{1})));
    // The switch is global and would reach later tests if left on.
    hv::registry::SetMachineReadOnly(false);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, "Software\\Orvik\\GDX", "IsRestarted").rc,
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace gdx
