/*
 * Exercises clsRegistry against the platform's registry: the tests plant and inspect values mostly
 * with the raw Reg* calls while the class does the operation under test, so a conversion in the
 * class cannot hide its own mistake. At builds an object already pointed at a key and value, and
 * Raised turns an expected RunTimeError into a value whose number and text can be compared. Tests
 * share paths such as Software\T, and some expect keys to be absent, so they rely on entries not
 * carrying over from one test to the next.
 */
#include "tools/common/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/root.h"

namespace {

using hv::tools::clsRegistry;
using hv::tools::RegVariant;
using hv::tools::RunTimeError;
using Bytes = std::vector<std::uint8_t>;

// What the platform holds under a key: the value's type and bytes.
struct Stored {
    DWORD type = REG_NONE;
    std::string bytes;
    bool found = false;
};

// A missing key and a missing value both come back with found false; a value of zero length has
// found true and no bytes. The bytes are raw, so a text keeps its terminating NUL.
Stored Read(HKEY root, const std::string& path, const std::string& name) {
    Stored s;
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    if (RegQueryValueExA(k, name.c_str(), nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
        s.bytes.resize(size);
        RegQueryValueExA(k, name.c_str(), nullptr, &s.type, reinterpret_cast<BYTE*>(s.bytes.data()),
                         &size);
        s.found = true;
    }
    RegCloseKey(k);
    return s;
}

// The ASSERT macros need a void function and return only from this helper: the calling test goes
// on after a failed write.
void Write(HKEY root, const std::string& path, const std::string& name, DWORD type,
           const std::string& bytes) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             DWORD(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

clsRegistry At(HKEY root, const std::string& section, const std::string& value = "") {
    clsRegistry r;
    r.ClassKey(root);
    r.SectionKey(section);
    r.ValueKey(value);
    return r;
}

// Registry text is stored with its terminator, which std::string does not count: Sz("42") is three
// bytes long.
std::string Sz(const std::string& s) {
    return s + std::string(1, '\0');
}

// The run-time error that f raises; a failure of the test when it raises none.
template <class F>
RunTimeError Raised(F&& f) {
    try {
        f();
    } catch (const RunTimeError& e) {
        return e;
    }
    // Other exception types pass through to the test. This failure does not stop the test, and the
    // error numbered 0 below gives the caller's comparisons something to fail on.
    ADD_FAILURE() << "no error raised";
    return RunTimeError(0, "", "");
}

TEST(ToolsRegistry, MissingValueOrKeyReadsAsDefaultAndKeepsTheType) {
    // The length is given because the literal contains NULs and would otherwise end after one
    // byte. The write also creates Software\T, so the loop covers a key without the value, then no
    // key.
    Write(HKEY_CURRENT_USER, "Software\\T", "Other", REG_DWORD, std::string("\1\0\0\0", 4));
    for (const char* path : {"Software\\T", "Software\\Missing"}) {
        SCOPED_TRACE(path);
        clsRegistry r = At(HKEY_CURRENT_USER, path, "Absent");
        r.ValueType(REG_SZ);
        EXPECT_TRUE(hv::tools::IsEmpty(r.Value()));
        EXPECT_EQ(r.ValueType(), REG_SZ);
        r.Default(std::string("fallback"));
        EXPECT_EQ(std::get<std::string>(r.Value()), "fallback");
    }
}

TEST(ToolsRegistry, ReadsAreTypedByWhatTheRegistryHolds) {
    setenv("HV_TOOLS_TEST_DIR", "/data", 1);
    // A DWORD comes back signed, so 0x80000007 reads as -2147483641; the big-endian bytes 00 00 01
    // 02 read as 258. A multi-string loses the NUL that ends the list but keeps the one after each
    // string, 6 bytes becoming 5. A variable that is not set stays as written, and a QWORD is
    // handed over as its 8 bytes in stored order.
    struct Case {
        DWORD type;
        std::string bytes;
        RegVariant expected;
    } cases[] = {
        {REG_SZ, Sz("text"), std::string("text")},
        {REG_EXPAND_SZ, Sz("%HV_TOOLS_TEST_DIR%\\x.log"), std::string("/data\\x.log")},
        {REG_EXPAND_SZ, Sz("%HV_NOT_SET_ANYWHERE%"), std::string("%HV_NOT_SET_ANYWHERE%")},
        {REG_MULTI_SZ, std::string("a\0bc\0\0", 6), std::string("a\0bc\0", 5)},
        {REG_DWORD, std::string("\x07\x00\x00\x80", 4), std::int32_t(0x80000007u)},
        {REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x01\x02", 4), std::int32_t(0x0102)},
        {REG_BINARY, std::string("\x01\x00\xFF", 3), Bytes{1, 0, 0xFF}},
        {REG_QWORD, std::string("\x01\x00\x00\x00\x00\x00\x00\x02", 8),
         Bytes{1, 0, 0, 0, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Write(HKEY_CURRENT_USER, "Software\\T", "V", c.type, c.bytes);
        clsRegistry r = At(HKEY_CURRENT_USER, "Software\\T", "V");
        EXPECT_EQ(r.Value(), c.expected);
        // Checked after the read, because the read is what sets the type.
        EXPECT_EQ(r.ValueType(), std::int32_t(c.type));
    }
}

TEST(ToolsRegistry, WritesAreTypedByValueTypeAndTheText) {
    // For text, percent signs override ValueType: a name between two of them gives REG_EXPAND_SZ,
    // while the lone sign in 50% and the pair with nothing between in a%%b give REG_SZ. The number
    // 42 under REG_SZ is stored as digits. A 7 under REG_DWORD_BIG_ENDIAN still becomes a
    // little-endian REG_DWORD, and -2 becomes FE FF FF FF.
    struct Case {
        std::int32_t valueType;
        RegVariant value;
        DWORD storedType;
        std::string storedBytes;
    } cases[] = {
        {REG_SZ, std::string("%TEMP%\\x.log"), REG_EXPAND_SZ, Sz("%TEMP%\\x.log")},
        {REG_EXPAND_SZ, std::string("50%"), REG_SZ, Sz("50%")},
        {REG_SZ, std::string("a%%b"), REG_SZ, Sz("a%%b")},
        {REG_SZ, std::string("%a%"), REG_EXPAND_SZ, Sz("%a%")},
        {REG_SZ, std::int32_t(42), REG_SZ, Sz("42")},
        {REG_DWORD_BIG_ENDIAN, std::int16_t(7), REG_DWORD, std::string("\x07\0\0\0", 4)},
        {REG_DWORD, std::int32_t(-2), REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4)},
        {REG_BINARY, Bytes{9, 0, 8}, REG_BINARY, std::string("\x09\x00\x08", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBytes);
        clsRegistry r = At(HKEY_CURRENT_USER, "Software\\W\\New", "V");
        r.ValueType(c.valueType);
        r.Value(c.value);
        const Stored s = Read(HKEY_CURRENT_USER, "Software\\W\\New", "V");
        EXPECT_EQ(s.type, c.storedType);
        EXPECT_EQ(s.bytes, c.storedBytes);
    }
}

TEST(ToolsRegistry, ReadingANumberMakesTheNextWriteANumber) {
    Write(HKEY_CURRENT_USER, "Software\\T", "N", REG_DWORD, std::string("\1\0\0\0", 4));
    clsRegistry r = At(HKEY_CURRENT_USER, "Software\\T", "N");
    r.ValueType(REG_SZ);
    // The result is dropped; the call matters because finding a DWORD replaces the REG_SZ set
    // above. Without it the 5 would be stored as text, like the 42 in the table above.
    r.Value();
    EXPECT_EQ(r.ValueType(), REG_DWORD);
    r.Value(std::int32_t(5));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\T", "N").type, REG_DWORD);
}

TEST(ToolsRegistry, FailedWritesRaiseTheirNumbersAndWriteNothing) {
    clsRegistry r = At(HKEY_CURRENT_USER, "Software\\W", "V");
    r.ValueType(0);
    {
        const RunTimeError e = Raised([&] { r.Value(std::string("x")); });
        // The cast wraps the hex number to -2147194455. The '-2147483647' in the text is the class
        // key printed as a signed number: HKEY_CURRENT_USER is 0x80000001.
        EXPECT_EQ(e.number, std::int32_t(0x800469A9u));
        EXPECT_EQ(e.source, "clsRegistry.clsRegistry");
        EXPECT_EQ(e.description,
                  "Failed to set registry value Key: '-2147483647',Section: 'Software\\W',Key: "
                  "'V' to value: 'x'");
    }
    EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\W", "V").found);
    EXPECT_EQ(r.ValueType(), 0);  // the object keeps its settings

    r.ValueType(REG_BINARY);
    {
        const RunTimeError e = Raised([&] { r.Value(std::string("not bytes")); });
        EXPECT_EQ(e.number, 26001);
    }

    // The switch outlives the objects, so it is turned back at the end. The checks in between must
    // stay EXPECT: an ASSERT would return early and leave the machine root locked for later tests.
    hv::registry::SetMachineReadOnly(true);
    clsRegistry m = At(HKEY_LOCAL_MACHINE, "Software\\Locked", "V");
    m.ValueType(REG_SZ);
    {
        const RunTimeError e = Raised([&] { m.CreateKey(); });
        EXPECT_EQ(e.number, 26001);
        EXPECT_EQ(e.description, "Failed to create registry Key: 'Software\\Locked");
    }
    EXPECT_THROW(m.Value(std::string("x")), RunTimeError);
    hv::registry::SetMachineReadOnly(false);
}

TEST(ToolsRegistry, KeysAreCreatedTestedAndDeleted) {
    // Creating Software\K\Sub makes the parent Software\K as well, which the refused deletion
    // below needs.
    clsRegistry r = At(HKEY_CURRENT_USER, "Software\\K\\Sub");
    EXPECT_FALSE(r.KeyExists());
    EXPECT_TRUE(r.CreateKey());
    EXPECT_TRUE(r.KeyExists());

    r.SectionKey("Software\\K");
    {  // still has a sub-key
        const RunTimeError e = Raised([&] { r.DeleteKey(); });
        EXPECT_EQ(e.number, 26001);
        EXPECT_EQ(e.description,
                  "Failed to delete registry Key: '-2147483647',Section: 'Software\\K");
    }
    r.SectionKey("Software\\K\\Sub");
    EXPECT_TRUE(r.DeleteKey());
    EXPECT_FALSE(r.KeyExists());

    Write(HKEY_CURRENT_USER, "Software\\K", "V", REG_SZ, Sz("x"));
    clsRegistry v = At(HKEY_CURRENT_USER, "Software\\K", "V");
    EXPECT_TRUE(v.DeleteValue());
    EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\K", "V").found);
    // Here the key opens but the value is already gone, which is an error. The case below fails
    // earlier, at opening the key, and has its own text.
    EXPECT_THROW(v.DeleteValue(), RunTimeError);
    v.SectionKey("Software\\Nowhere");
    {
        const RunTimeError e = Raised([&] { v.DeleteValue(); });
        EXPECT_EQ(e.description,
                  "Failed to open key '-2147483647',Section: 'Software\\Nowhere' for delete "
                  "access");
    }
}

TEST(ToolsRegistry, ValuesAndSectionsListOneBased) {
    Write(HKEY_CURRENT_USER, "Software\\L", "First", REG_SZ, Sz("1"));
    Write(HKEY_CURRENT_USER, "Software\\L", "Second", REG_SZ, Sz("2"));
    // Created in the order B, A and expected back as A, B: sub-keys are listed by name.
    Write(HKEY_CURRENT_USER, "Software\\L\\B", "x", REG_SZ, Sz("x"));
    Write(HKEY_CURRENT_USER, "Software\\L\\A", "x", REG_SZ, Sz("x"));
    clsRegistry r = At(HKEY_CURRENT_USER, "Software\\L");
    std::vector<std::string> names;
    std::int32_t count = -1;
    EXPECT_TRUE(r.EnumerateValues(names, count));
    EXPECT_EQ(count, 2);
    // names has count + 1 elements: index 0 is a filler and the first name stands at index 1.
    EXPECT_EQ(names, (std::vector<std::string>{"", "First", "Second"}));
    EXPECT_TRUE(r.EnumerateSections(names, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"", "A", "B"}));

    // A missing key is not an error here: both calls return true and set count to 0.
    r.SectionKey("Software\\Nowhere");
    EXPECT_TRUE(r.EnumerateValues(names, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(r.EnumerateSections(names, count));
    EXPECT_EQ(count, 0);
}

// The text of a class key without its stored NUL, which the substr drops. A missing key or value
// gives a marker that a test can compare with.
std::string Default(const std::string& path) {
    const Stored s = Read(HKEY_CLASSES_ROOT, path, "");
    if (!s.found) return "<absent>";
    EXPECT_EQ(s.type, REG_SZ) << path;
    return s.bytes.substr(0, s.bytes.size() - 1);
}

std::string FileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ToolsRegistry, AssociationWritesTheClassItsVerbsAndTheDesktopEntry) {
    clsRegistry r;
    // The padded, quoted program path comes out trimmed and quoted once in each command. The one
    // false flag leaves the new verb out, and the final 2 becomes the icon index after the comma
    // in DefaultIcon.
    r.CreateEXEAssociation("  \"/opt/hv/bin/curvescope\" ", "Hv.DatFile", "Echo Data File", "dat",
                           "", true, "", false, "", true, "", 2);
    EXPECT_EQ(Default(".dat"), "Hv.DatFile");
    EXPECT_EQ(Default("Hv.DatFile"), "Echo Data File");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\open"), "&Open");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\open\\command"), "\"/opt/hv/bin/curvescope\" \"%1\"");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\print"), "&Print");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\print\\command"), "\"/opt/hv/bin/curvescope\" /p \"%1\"");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\add"), "&Install dat");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\add\\command"), "\"/opt/hv/bin/curvescope\" /a \"%1\"");
    EXPECT_EQ(Default("Hv.DatFile\\shell\\new"), "<absent>");
    EXPECT_EQ(Default("Hv.DatFile\\DefaultIcon"), "\"/opt/hv/bin/curvescope\",2");
    // The state it leaves: the machine root, a text type and the last key written.
    EXPECT_EQ(r.ClassKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(r.ValueType(), REG_SZ);
    EXPECT_EQ(r.ValueKey(), "");
    EXPECT_EQ(r.SectionKey(), "Hv.DatFile\\DefaultIcon");

    // The association is also written for the desktop: the class name in lower case gives the MIME
    // type, and the "%1" of the command becomes %f.
    const auto share = hv::testing::Root() / "share";
    const std::string desktop = FileText(share / "applications" / "Hv.DatFile.desktop");
    EXPECT_NE(desktop.find("Exec=\"/opt/hv/bin/curvescope\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-hv.datfile;"), std::string::npos);
    EXPECT_NE(desktop.find("[Desktop Action print]\nName=Print\nExec=\"/opt/hv/bin/curvescope\" "
                           "/p %f"),
              std::string::npos)
        << desktop;
    EXPECT_NE(FileText(share / "mime" / "packages" / "Hv.DatFile.xml").find("pattern=\"*.dat\""),
              std::string::npos);

    // A second class keeps the first one's default application.
    clsRegistry again;
    again.CreateEXEAssociation("/x/savedscope", "Hv.BakFile", "Backup", "bak");
    EXPECT_EQ(Default("Hv.BakFile\\shell\\open\\command"), "\"/x/savedscope\" \"%1\"");
    // Compared whole: the second class must be added under the same heading, with the first line
    // unchanged.
    EXPECT_EQ(FileText(share / "applications" / "mimeapps.list"),
              "[Default Applications]\napplication/x-hv.datfile=Hv.DatFile.desktop\n"
              "application/x-hv.bakfile=Hv.BakFile.desktop\n");
}

TEST(ToolsRegistry, AssociationWithoutMachineWriteRightsFails) {
    hv::registry::SetMachineReadOnly(true);
    clsRegistry r;
    {
        const RunTimeError e =
            Raised([&] { r.CreateEXEAssociation("/x/savedscope", "Hv.BakFile", "Backup", "bak"); });
        EXPECT_EQ(e.number, 26001);
    }
    hv::registry::SetMachineReadOnly(false);
    EXPECT_FALSE(Read(HKEY_CLASSES_ROOT, ".bak", "").found);
}

TEST(ToolsRegistry, AdditionalVerbsNeedTriplesAndAClass) {
    clsRegistry r;
    r.ClassKey(HKEY_CLASSES_ROOT);
    // Verbs come in triples of name, menu text and command, so 0, 2 and 4 values are refused. Hv.X
    // does not exist yet either, which shows that the count is checked before the class.
    for (size_t n : {0u, 2u, 4u}) {
        SCOPED_TRACE(n);
        {
            const RunTimeError e = Raised([&] {
                r.CreateAdditionalEXEAssociations("Hv.X",
                                                  std::vector<RegVariant>(n, std::string("a")));
            });
            EXPECT_EQ(e.number, std::int32_t(0x800469ACu));
        }
    }
    const std::vector<RegVariant> verb{std::string("edit"), std::string("&Edit"),
                                       std::string("\"/x/tool\" /e \"%1\"")};
    {
        const RunTimeError e = Raised([&] { r.CreateAdditionalEXEAssociations("Hv.X", verb); });
        EXPECT_EQ(e.number, std::int32_t(0x800469ADu));
        EXPECT_EQ(e.description,
                  "Error - attempt to create additional associations before class defined.");
    }
    r.CreateEXEAssociation("/x/tool", "Hv.X", "X File", "x");
    // The association leaves the machine root set, where the class lies below SOFTWARE\Classes.
    EXPECT_THROW(r.CreateAdditionalEXEAssociations("Hv.X", verb), RunTimeError);
    r.ClassKey(HKEY_CLASSES_ROOT);
    r.CreateAdditionalEXEAssociations("Hv.X", verb);
    EXPECT_EQ(Default("Hv.X\\shell\\edit"), "&Edit");
    EXPECT_EQ(Default("Hv.X\\shell\\edit\\command"), "\"/x/tool\" /e \"%1\"");
}

}  // namespace
