/*
 * Runs the registry calls within one process against a real store file and checks return codes,
 * stored bytes and listings. Tests make keys with MustCreate and mostly hold them in Key, which
 * closes them at scope end; SetBytes and SetText write, while Get, SubkeyNames and ValueNames read
 * back whole strings and lists to compare. Two things are shared by the whole process:
 * HOLVISTA_ROOT, which selects the store, and the read-only switch of the machine hive; the tests
 * that change them set them back near their end. Within a test the order of calls matters, because
 * later expectations build on what earlier calls stored, deleted or refused.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/win/sync.h"
#include "testing/root.h"

namespace {

// Closes the key when it goes.
struct Key {
    // Null means there is nothing to close. A test that closes the handle itself must put null
    // back here, or the destructor closes it a second time.
    HKEY h = nullptr;
    Key() = default;
    explicit Key(HKEY k) : h(k) {}
    // Copying is barred because two copies would both close the same handle.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h) RegCloseKey(h);
    }
    // Lets a Key stand wherever a call takes an HKEY. The Key still owns the handle, so the
    // callee's HKEY must not be closed separately.
    operator HKEY() const { return h; }
    // Makes &key usable as the out parameter of open and create calls. It does not close a handle
    // already held, so use it on a Key that is still null; otherwise the old handle is overwritten
    // and stays open.
    HKEY* operator&() { return &h; }
};

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the test then goes on with a null handle. The caller owns the result and has to close it
// or wrap it in Key.
HKEY MustCreate(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &k, nullptr), ERROR_SUCCESS)
        << path;
    return k;
}

// The length comes from the string's size and not from a terminator, so embedded NULs survive and
// a REG_SZ of "abc" is stored as 3 bytes. The code is returned unchecked because many callers
// expect a refusal.
LONG SetBytes(HKEY k, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// The terminating NUL is part of the stored data: "one" becomes 4 bytes, which is why expectations
// read std::string("two", 4).
LONG SetText(HKEY k, const char* name, const char* text) {
    return SetBytes(k, name, REG_SZ, std::string(text, std::strlen(text) + 1));
}

// The stored type and bytes of a value, read with a buffer of the exact size.
LONG Get(HKEY k, const char* name, DWORD* type, std::string* bytes) {
    // Two calls: the first, without a buffer, yields type and size, the second fills a buffer of
    // that size. If the first fails, bytes keeps what the caller had in it. An empty value passes
    // through with cb at 0.
    DWORD cb = 0;
    LONG e = RegQueryValueExA(k, name, nullptr, type, nullptr, &cb);
    if (e != ERROR_SUCCESS) return e;
    bytes->assign(cb, '\0');
    e = RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(bytes->data()), &cb);
    // cb now holds the size the second call reported, so the string is cut to what was really
    // delivered.
    bytes->resize(cb);
    return e;
}

// Walks the indexes from 0 until ERROR_NO_MORE_ITEMS, so the list has the order of the enumeration
// itself. Any other error fails the test and also ends the loop, which has no other bound.
std::vector<std::string> SubkeyNames(HKEY k) {
    std::vector<std::string> names;
    // Room for the longest key name, 255 characters, and its NUL; creating a name of 256 is
    // refused, as OpenCreateAndPathRules shows.
    char buf[300];
    for (DWORD i = 0;; ++i) {
        // Must be set anew in each round: the call replaces the capacity with the length of the
        // name. After "MyKey" it would be 5, and the next name of 5 characters or more would give
        // ERROR_MORE_DATA.
        DWORD cch = sizeof buf;
        const LONG e = RegEnumKeyExA(k, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(e, ERROR_SUCCESS);
        if (e != ERROR_SUCCESS) break;
        // cch excludes the NUL here, so it is exactly the length of the name.
        names.emplace_back(buf, cch);
    }
    return names;
}

// The same walk over values. Type and data pointers are null, so only names are asked for, and a
// value with large data cannot cause ERROR_MORE_DATA here.
std::vector<std::string> ValueNames(HKEY k) {
    std::vector<std::string> names;
    char buf[300];
    for (DWORD i = 0;; ++i) {
        DWORD cch = sizeof buf;
        const LONG e = RegEnumValueA(k, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(e, ERROR_SUCCESS);
        if (e != ERROR_SUCCESS) break;
        names.emplace_back(buf, cch);
    }
    return names;
}

using Names = std::vector<std::string>;

// ---- keys ----

TEST(RegistryKeys, NamesFoldCaseAndKeepTheirCreationCase) {
    // a and b become two handles to one key, opened under different spellings.
    Key a(MustCreate(HKEY_CURRENT_USER, "Software\\Orvik\\MyKey"));
    DWORD disp = 0;
    Key b;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\orvik\\MYKEY", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &b, &disp),
              ERROR_SUCCESS);
    // The disposition tells that the second create found the key and did not make a sibling that
    // differs only in case.
    EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
    Key parent;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\ORVIK", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(parent), Names{"MyKey"});

    // One value under any spelling; the first spelling stays.
    ASSERT_EQ(SetText(a, "Value", "one"), ERROR_SUCCESS);
    // Written through b and read through a: the data is replaced in the shared key while the value
    // name keeps its first spelling.
    ASSERT_EQ(SetText(b, "vALUE", "two"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(a), Names{"Value"});
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Get(a, "VALUE", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("two", 4));

    // Windows-1252 letters fold too ("\xC4" is A-umlaut, "\xE4" a-umlaut).
    Key u(MustCreate(HKEY_CURRENT_USER, "Software\\\xC4rger"));
    Key u2;
    // A hex escape runs as far as hex digits follow. It ends here because R is none; a name going
    // on with a letter from A to F would need the literal split in two.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\\xE4RGER", 0, KEY_READ, &u2),
              ERROR_SUCCESS);
}

// A trailing backslash is accepted, while a leading or doubled one is ERROR_BAD_PATHNAME. That is
// a different answer from ERROR_FILE_NOT_FOUND, which is given for a well-formed path with no key
// behind it.
TEST(RegistryKeys, OpenCreateAndPathRules) {
    // Creates both Paths and Paths\Exists, so the malformed spellings below fail for their form
    // and not because the key is absent.
    Key base(MustCreate(HKEY_CURRENT_USER, "Paths\\Exists"));
    struct Case {
        const char* path;
        LONG open;
    } cases[] = {
        {"Paths\\Exists", ERROR_SUCCESS},         {"Paths\\Exists\\", ERROR_SUCCESS},
        {"Paths\\Missing", ERROR_FILE_NOT_FOUND}, {"Missing\\Deeper", ERROR_FILE_NOT_FOUND},
        {"\\Paths", ERROR_BAD_PATHNAME},          {"Paths\\\\Exists", ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases) {
        Key k;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &k), c.open) << c.path;
        // A failed open must leave the handle null, or the Key would go on to close a handle that
        // was never opened.
        EXPECT_EQ(k.h == nullptr, c.open != ERROR_SUCCESS) << c.path;
    }
    // One character over the limit of 255 for the name of a single level.
    const std::string tooLong(256, 'x');
    Key k;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_INVALID_PARAMETER);

    // Create makes every missing level and says so.
    DWORD disp = 0;
    Key deep;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "New\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &deep, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
    // The levels made on the way are ordinary keys that can be opened by themselves.
    Key mid;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "New\\A\\B", 0, KEY_READ, &mid), ERROR_SUCCESS);
    // A null or empty subkey opens a new handle to the same key.
    Key same;
    ASSERT_EQ(RegOpenKeyExA(mid, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    // The handles differ, so each has to be closed, though both reach the same subkeys.
    EXPECT_NE(same.h, mid.h);
    EXPECT_EQ(SubkeyNames(same), Names{"C"});
}

// ---- values ----

TEST(RegistryValues, TypedValuesKeepTheirBytesAndType) {
    Key k(MustCreate(HKEY_CURRENT_USER, "Types"));
    const DWORD dw = 0xC00410AB;
    const ULONGLONG qw = 0x0123456789ABCDEFull;
    // Lengths are written out where the data holds a NUL, since a plain literal would stop at the
    // first one. "C:\Orvik\Shared" has 15 characters and is stored as 16 bytes; the multi entry is
    // 4 bytes for "one", 4 for "two" and 1 for the closing NUL, 9 in all.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"sz", REG_SZ, std::string("C:\\Orvik\\Shared", 16)},
        {"sz without NUL", REG_SZ, "abc"},
        {"empty sz", REG_SZ, std::string("", 1)},
        {"expand", REG_EXPAND_SZ, std::string("%ROOT%\\bin", 11)},
        {"dword", REG_DWORD, std::string(reinterpret_cast<const char*>(&dw), 4)},
        {"qword", REG_QWORD, std::string(reinterpret_cast<const char*>(&qw), 8)},
        {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"binary", REG_BINARY, std::string("\x00\x01\xFF\x00", 4)},
        {"empty binary", REG_BINARY, std::string()},
        {"", REG_SZ, std::string("default", 8)},
    };
    // All cases are stored before the first is read back, so a value that disturbed another one
    // would show.
    for (const auto& c : cases) ASSERT_EQ(SetBytes(k, c.name, c.type, c.bytes), ERROR_SUCCESS);
    for (const auto& c : cases) {
        DWORD type = 0;
        std::string bytes;
        ASSERT_EQ(Get(k, c.name, &type, &bytes), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    // The default value is the one with the empty name, also when asked for with null.
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    // "default" with its NUL.
    EXPECT_EQ(cb, 8u);
    // Overwriting with another type replaces type and bytes.
    ASSERT_EQ(SetText(k, "dword", "now text"), ERROR_SUCCESS);
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Get(k, "dword", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The new data is longer than the old: 4 bytes give way to 8 characters and a NUL.
    EXPECT_EQ(bytes, std::string("now text", 9));
}

// The size argument works both ways: the buffer's capacity goes in, the size of the stored data
// comes out. It is also set on ERROR_MORE_DATA, so a caller can allocate that much and ask again.
TEST(RegistryValues, QueryBufferRules) {
    Key k(MustCreate(HKEY_CURRENT_USER, "Buffers"));
    const std::string long300(299, 'x');  // 300 bytes with the NUL
    ASSERT_EQ(SetText(k, "Long", long300.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, "Short", "abc"), ERROR_SUCCESS);

    char buf[260];
    DWORD type = 0, cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Long", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_MORE_DATA);
    EXPECT_EQ(cb, 300u);
    // The type is delivered even when the data does not fit.
    EXPECT_EQ(type, REG_SZ);

    // With a null buffer a capacity of 0 is a question about the size and succeeds, instead of
    // counting as a buffer that is too small.
    cb = 0;  // no buffer: the size
    EXPECT_EQ(RegQueryValueExA(k, "Long", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 300u);

    cb = 4;  // exactly enough
    // The fill leaves no NUL in the buffer, so the terminator that the string comparison needs can
    // only come from the call.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(RegQueryValueExA(k, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(cb, 4u);
    EXPECT_STREQ(buf, "abc");

    cb = 3;  // one short: nothing copied
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(RegQueryValueExA(k, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_MORE_DATA);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(buf[0], '#');

    cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_FILE_NOT_FOUND);
    // A buffer without a size gives the call no capacity to respect, so the arguments are refused
    // although the value exists.
    EXPECT_EQ(RegQueryValueExA(k, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    // Null data is refused when the length says there are 4 bytes to read.
    EXPECT_EQ(RegSetValueExA(k, "Null", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    // With every out pointer null the query only asks whether the value exists; the refused write
    // must not have left an empty one.
    EXPECT_EQ(RegQueryValueExA(k, "Null", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);

    // Deletion folds case as well, so the second call, in the original spelling, finds nothing.
    EXPECT_EQ(RegDeleteValueA(k, "SHORT"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(k, "Short"), ERROR_FILE_NOT_FOUND);
}

// These calls work on the default value of a subkey given by path. Setting creates the missing
// levels and takes the length from the text itself, here with 0 passed as the size: "C:\x.so" is 7
// characters and reads back as 8 bytes.
TEST(RegistryValues, DefaultValueCalls) {
    Key root(MustCreate(HKEY_CURRENT_USER, "Defaults"));
    ASSERT_EQ(RegSetValueA(root, "Made\\Here", REG_SZ, "C:\\x.so", 0), ERROR_SUCCESS);
    char buf[64];
    // This call takes its size as a LONG, unlike the DWORD of RegQueryValueExA.
    LONG cb = sizeof buf;
    ASSERT_EQ(RegQueryValueA(root, "made\\here", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "C:\\x.so");
    EXPECT_EQ(cb, 8);
    // Too small for the 8 bytes stored; the call answers with the size needed.
    cb = 3;
    EXPECT_EQ(RegQueryValueA(root, "Made\\Here", buf, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 8);
    // A key without a default value reads as the empty text; a missing key does not.
    cb = sizeof buf;
    // Made exists because it was created as a level above Here, and it was never given a value of
    // its own.
    ASSERT_EQ(RegQueryValueA(root, "Made", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(RegQueryValueA(root, "Nothing", buf, &cb), ERROR_FILE_NOT_FOUND);
    // This call stores text only, so another type is an invalid argument.
    EXPECT_EQ(RegSetValueA(root, "X", REG_DWORD, "1", 0), ERROR_INVALID_PARAMETER);
}

// A value and the store's version read at once answer as opening the key and querying the
// value would; an answer about the data is kept with the version, a bad handle or path is not.
TEST(RegistryValues, AValueReadWithTheVersionAnswersAsOpenAndQuery) {
    Key k(MustCreate(HKEY_CURRENT_USER, "Reader\\Deep"));
    ASSERT_EQ(SetText(k, "Cmd", "/bin/x -a"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, "", "default"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(k, "Raw", REG_BINARY, std::string("\0\1", 2)), ERROR_SUCCESS);
    Key classes(MustCreate(HKEY_LOCAL_MACHINE, "Software\\Classes\\ReaderClass"));
    ASSERT_EQ(SetText(classes, "", "class"), ERROR_SUCCESS);
    // The handle stays open while its key is deleted, which gives the table a root that was valid
    // once and now answers ERROR_KEY_DELETED.
    HKEY gone = MustCreate(HKEY_CURRENT_USER, "Reader\\Gone");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Reader\\Gone"), ERROR_SUCCESS);
    // Its address is a non-null pointer that no registry call handed out.
    int notAKey = 0;
    const HKEY bogus = reinterpret_cast<HKEY>(&notAKey);
    struct Case {
        HKEY root;
        const char* subKey;
        const char* name;
        LONG rc;
        DWORD type;
        std::string data;
        // Whether the answer carries a store version. Misses and a deleted key count too: they are
        // facts about the stored data and change only when the store does.
        bool kept;
    };
    // Roots are predefined keys as well as open handles, and a null or empty subkey means the root
    // itself. Sizes include the NUL: "/bin/x -a" has 9 characters and is expected as 10 bytes.
    const std::vector<Case> cases = {
        {HKEY_CURRENT_USER, "reader\\DEEP", "cmd", ERROR_SUCCESS, REG_SZ, {"/bin/x -a", 10}, true},
        {HKEY_CURRENT_USER, "Reader\\Deep\\", nullptr, ERROR_SUCCESS, REG_SZ, {"default", 8}, true},
        {HKEY_CURRENT_USER, "Reader\\Deep", "Raw", ERROR_SUCCESS, REG_BINARY, {"\0\1", 2}, true},
        {k, "", "Cmd", ERROR_SUCCESS, REG_SZ, {"/bin/x -a", 10}, true},
        {k, nullptr, "", ERROR_SUCCESS, REG_SZ, {"default", 8}, true},
        {HKEY_CLASSES_ROOT, "ReaderClass", nullptr, ERROR_SUCCESS, REG_SZ, {"class", 6}, true},
        {HKEY_CURRENT_USER, "Reader\\Deep", "none", ERROR_FILE_NOT_FOUND, REG_NONE, "", true},
        {HKEY_CURRENT_USER, "Reader\\Missing\\Deep", "Cmd", ERROR_FILE_NOT_FOUND, REG_NONE, "",
         true},
        {gone, "", "Cmd", ERROR_KEY_DELETED, REG_NONE, "", true},
        {HKEY_CURRENT_USER, "\\Reader", "Cmd", ERROR_BAD_PATHNAME, REG_NONE, "", false},
        {HKEY_CURRENT_USER, "Reader\\\\Deep", "Cmd", ERROR_BAD_PATHNAME, REG_NONE, "", false},
        {bogus, "Deep", "Cmd", ERROR_INVALID_HANDLE, REG_NONE, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subKey ? c.subKey : "(null)") + " " +
                     (c.name ? c.name : "(null)"));
        // A new object for each case, so no version from an earlier case can let a kept answer be
        // served.
        hv::registry::ValueRead read;
        // Stale content that the read has to replace; the failing cases expect an empty string and
        // not "left".
        read.data = "left";
        EXPECT_EQ(hv::registry::ReadValue(c.root, c.subKey, c.name, &read), c.rc);
        EXPECT_EQ(read.rc, c.rc);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.data, c.data);
        // A store number of 0 marks an answer that is not tied to any version.
        EXPECT_EQ(read.version.store != 0, c.kept);
    }
    EXPECT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, "Reader", "Cmd", nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(gone);
}

// ---- enumeration ----

TEST(RegistryEnum, SubkeysSortedValuesInFirstSetOrder) {
    // Subkeys and values follow different orders: subkeys are sorted by name, values stay in the
    // order in which they were first set.
    Key k(MustCreate(HKEY_CURRENT_USER, "Enum"));
    // Each handle is closed at the end of its round; the keys remain, since they live in the store
    // and not in the handle.
    for (const char* n : {"beta", "Alpha", "_under", "gamma", "ALPHA2"}) {
        Key sub(MustCreate(k, n));
    }
    // The order is that of the upper-cased names. "_" is 0x5F and comes after "Z" at 0x5A, so
    // "_under" is last; with lower-cased names it would come before "Alpha", because "a" is 0x61.
    EXPECT_EQ(SubkeyNames(k), (Names{"Alpha", "ALPHA2", "beta", "gamma", "_under"}));

    for (const char* n : {"z", "a", "M"}) ASSERT_EQ(SetText(k, n, n), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, "A", "again"), ERROR_SUCCESS);  // keeps its place and its case
    EXPECT_EQ(ValueNames(k), (Names{"z", "a", "M"}));

    // Small buffers: names and data ask for more; the end is ERROR_NO_MORE_ITEMS.
    char name[8];
    DWORD cch = 5;  // "Alpha" needs 6 with the NUL
    EXPECT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Exactly enough for "Alpha" and its NUL. This call takes the capacity by value, so it cannot
    // report a length.
    EXPECT_EQ(RegEnumKeyA(k, 0, name, 6), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Alpha");
    // Five subkeys have the indexes 0 to 4, so 5 is just past the end.
    EXPECT_EQ(RegEnumKeyA(k, 5, name, sizeof name), ERROR_NO_MORE_ITEMS);

    BYTE data[8];
    DWORD type = 0, cb = 2;
    cch = sizeof name;
    // Index 1 is the value "a". Its name fits, but its data does not fit into 2 bytes, and that
    // alone gives ERROR_MORE_DATA, with the size needed in cb.
    EXPECT_EQ(RegEnumValueA(k, 1, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 6u);  // "again" with its NUL
    cb = sizeof data;
    cch = sizeof name;
    ASSERT_EQ(RegEnumValueA(k, 1, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(name, "a");
    // The name length leaves the NUL out, whereas the data size counts it: 1 for "a", 6 for
    // "again".
    EXPECT_EQ(cch, 1u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "again");
    cch = 1;  // no room for the NUL
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof name;
    EXPECT_EQ(RegEnumValueA(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // The maxima follow the same counting: names without their NUL, data with it.
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME ft{};
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                               &maxName, &maxData, nullptr, &ft),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 5u);
    EXPECT_EQ(maxSub, 6u);  // "ALPHA2", "_under"
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 1u);
    // "again" takes 6 bytes; the data of the other values, "z" and "M", takes 2 each.
    EXPECT_EQ(maxData, 6u);
    // A FILETIME counts steps of 100 ns from 1601, so the high half of any present-day time is not
    // zero. Zero would mean that the time was not filled in.
    EXPECT_NE(ft.dwHighDateTime, 0u);
}

// ---- deletion ----

TEST(RegistryDelete, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
    Key root(MustCreate(HKEY_CURRENT_USER, "Del"));
    {
        Key deep(MustCreate(root, "Tree\\L1\\L2\\L3"));
        ASSERT_EQ(SetText(deep, "v", "x"), ERROR_SUCCESS);
        Key leaf(MustCreate(root, "Leaf"));
    }
    EXPECT_EQ(RegDeleteKeyA(root, "Tree"), ERROR_ACCESS_DENIED);
    // The refused deletion must have left the tree in place.
    EXPECT_EQ(SubkeyNames(root), (Names{"Leaf", "Tree"}));
    EXPECT_EQ(RegDeleteKeyA(root, "leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(root, "Leaf"), ERROR_FILE_NOT_FOUND);

    // Removes L1 with everything below it, the value in L3 included. Tree, the level above, stays.
    EXPECT_EQ(RegDeleteTreeA(root, "TREE\\l1"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(RegOpenKeyExA(root, "Tree\\L1\\L2\\L3", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubkeyNames(root), Names{"Tree"});
    // Deleting a tree that is not there is an error and not a silent success.
    EXPECT_EQ(RegDeleteTreeA(root, "Tree\\L1"), ERROR_FILE_NOT_FOUND);

    // A recreated key is a new one: no old values come back.
    Key again(MustCreate(root, "Tree\\L1\\L2\\L3"));
    // The old L3 held "v"; the new key at the same path must not show it.
    EXPECT_EQ(ValueNames(again), Names{});

    // Null subkey: the contents go, the key stays.
    ASSERT_EQ(SetText(root, "value", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(root, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(root), Names{});
    EXPECT_EQ(ValueNames(root), Names{});
    // The handle still works after its key was emptied, so the key itself was not replaced.
    EXPECT_EQ(SetText(root, "still", "here"), ERROR_SUCCESS);

    // The shell's form deletes a tree too.
    { Key t(MustCreate(root, "Sh\\a\\b")); }
    EXPECT_EQ(SHDeleteKeyA(root, "Sh"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(root), Names{});

    // Hive roots and the keys that hold HKCR cannot go.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
    // The empty subkey names the key of the handle, here HKCR itself.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
    Key classes;
    // This test never created Classes, yet it is there, and the refused deletions above did not
    // take it away.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, KEY_READ, &classes),
              ERROR_SUCCESS);
}

// A handle belongs to the key it was opened on and not to the path. Deleting the parent tree
// invalidates it, and reads, writes, listings and opens below it then give ERROR_KEY_DELETED, even
// with a new key at the same path.
TEST(RegistryDelete, HandlesOfDeletedKeysSayKeyDeleted) {
    Key k(MustCreate(HKEY_CURRENT_USER, "Doomed\\Child"));
    ASSERT_EQ(SetText(k, "v", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Doomed"), ERROR_SUCCESS);
    // Recreating the path does not revive the old handle.
    Key fresh(MustCreate(HKEY_CURRENT_USER, "Doomed\\Child"));

    char buf[32];
    DWORD cb = sizeof buf, cch = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_KEY_DELETED);
    EXPECT_EQ(SetText(k, "v", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(k, "v"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyExA(k, 0, buf, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    cch = sizeof buf;
    EXPECT_EQ(RegEnumValueA(k, 0, buf, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    Key sub;
    EXPECT_EQ(RegCreateKeyExA(k, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExA(k, "", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
    // Closing is the exception: the handle itself is still open and has to be released as usual.
    EXPECT_EQ(RegCloseKey(k.h), ERROR_SUCCESS);
    // The destructor would otherwise close the handle again.
    k.h = nullptr;
    // The writes refused on the old handle must not have landed in the new key.
    EXPECT_EQ(ValueNames(fresh), Names{});
}

// ---- handles and access ----

TEST(RegistryHandles, BadHandlesAreRefused) {
    int notAKey = 0;
    HKEY bogus = reinterpret_cast<HKEY>(&notAKey);
    // A handle that was valid and has been closed; using it or closing it again must give an
    // error.
    HKEY closed = MustCreate(HKEY_CURRENT_USER, "Handles");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Neither an open handle nor a root that is served here, so it is refused like the others. The
    // unsigned constant is widened without sign extension.
    const HKEY config = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u));
    // The open in the loop fails each time, so no new handle is given out that could happen to
    // reuse the value of the closed one.
    for (HKEY h : {HKEY(nullptr), bogus, closed, config}) {
        DWORD cb = 0;
        EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetText(h, "v", "x"), ERROR_INVALID_HANDLE);
        Key k;
        EXPECT_EQ(RegOpenKeyExA(h, "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined: a no-op
}

// The access given at opening is checked on every later call. A KEY_READ handle can list but not
// change, and a KEY_SET_VALUE handle can write but not even ask for the size of a value.
TEST(RegistryAccess, HandlesKeepTheAccessTheyWereOpenedWith) {
    { Key w(MustCreate(HKEY_CURRENT_USER, "Access\\Sub")); }
    Key r;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Access", 0, KEY_READ, &r), ERROR_SUCCESS);
    EXPECT_EQ(SetText(r, "v", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(r, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(r, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(r, ""), ERROR_ACCESS_DENIED);
    // Reading is allowed, and the refused deletions left Sub in place.
    EXPECT_EQ(SubkeyNames(r), Names{"Sub"});

    Key w;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Access", 0, KEY_SET_VALUE, &w), ERROR_SUCCESS);
    EXPECT_EQ(SetText(w, "v", "x"), ERROR_SUCCESS);
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExA(w, "v", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
    char name[16];
    EXPECT_EQ(RegEnumKeyA(w, 0, name, sizeof name), ERROR_ACCESS_DENIED);
}

// ---- hives ----

TEST(RegistryHives, ClassesRootIsTheMachineClassesKey) {
    // Goes in through HKCR and is read through HKLM; further down a key takes the opposite way.
    // Both must be the same key and not copies.
    Key viaClasses(MustCreate(HKEY_CLASSES_ROOT, "Orvik.Thing\\CLSID"));
    ASSERT_EQ(SetText(viaClasses, "", "{01234567-89AB-CDEF-0123-456789ABCDEF}"), ERROR_SUCCESS);
    Key viaMachine;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\orvik.thing\\clsid", 0,
                            KEY_READ, &viaMachine),
              ERROR_SUCCESS);
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Get(viaMachine, "", &type, &bytes), ERROR_SUCCESS);
    // The stored data ends in a NUL that counts in the size of bytes; c_str() drops it for the
    // comparison with plain text.
    EXPECT_EQ(bytes.c_str(), std::string("{01234567-89AB-CDEF-0123-456789ABCDEF}"));

    Key m(MustCreate(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.dat"));
    Key c;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".DAT", 0, KEY_READ, &c), ERROR_SUCCESS);
    // The user hive is apart.
    Key u;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Classes\\.dat", 0, KEY_READ, &u),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegistryHives, ReadOnlyMachineRefusesWritesAndServesReads) {
    // Opened with full access before the switch, to see what becomes of a handle that already has
    // write rights.
    Key before(MustCreate(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvik\\GDX"));
    const DWORD one = 1;
    ASSERT_EQ(
        RegSetValueExA(before, "IsRestarted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
        ERROR_SUCCESS);
    hv::registry::SetMachineReadOnly(true);

    Key r;
    // Create on a key that exists, asking only for read access, amounts to an open and is allowed.
    // The refusals below need either a new key or write access.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\GDX", 0, nullptr, 0, KEY_READ,
                              nullptr, &r, nullptr),
              ERROR_SUCCESS);
    DWORD v = 0, cb = 4;
    EXPECT_EQ(
        RegQueryValueExA(r, "IsRestarted", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb),
        ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);

    Key k;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\New", 0, nullptr, 0, KEY_READ,
                              nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\GDX", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\GDX", 0, KEY_WRITE, &k),
              ERROR_ACCESS_DENIED);
    // Every refused call left k null, which is also why one Key can serve them all without losing
    // a handle.
    EXPECT_EQ(k.h, nullptr);
    // A handle opened for writing before loses its write rights too.
    EXPECT_EQ(SetText(before, "IsRestarted", "0"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(before, "IsRestarted"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Orvik"), ERROR_ACCESS_DENIED);
    // A missing key is reported as missing and not as denied, also while the hive is read-only.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\Missing"), ERROR_FILE_NOT_FOUND);
    // HKCR lies in the machine hive and is therefore covered by the switch.
    EXPECT_EQ(SetText(HKEY_CLASSES_ROOT, "", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_ACCESS_DENIED);
    // "Maximum allowed" opens give read access.
    Key max;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\GDX", &max), ERROR_SUCCESS);
    EXPECT_EQ(SetText(max, "x", "x"), ERROR_ACCESS_DENIED);
    cb = 4;
    EXPECT_EQ(
        RegQueryValueExA(max, "IsRestarted", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb),
        ERROR_SUCCESS);

    // The user's hive stays writable.
    Key user(MustCreate(HKEY_CURRENT_USER, "Software\\Orvik\\GDX"));
    EXPECT_EQ(SetText(user, "Language", "en"), ERROR_SUCCESS);

    hv::registry::SetMachineReadOnly(false);
    // The old handle can write again without being reopened: the switch is looked at on each call
    // and takes nothing from the handle for good.
    EXPECT_EQ(SetText(before, "IsRestarted", "0"), ERROR_SUCCESS);
}

TEST(RegistryHives, RemoteRegistriesAreNotReachable) {
    // Zeroed, with the last byte held back from gethostname, so the name ends in a NUL even if it
    // is cut off.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Spellings that all mean this machine, its own host name among them.
    const char* locals[] = {nullptr, "", host, "localhost"};
    for (const char* local : locals) {
        HKEY h = nullptr;
        EXPECT_EQ(RegConnectRegistryA(local, HKEY_LOCAL_MACHINE, &h), ERROR_SUCCESS)
            << (local ? local : "(null)");
        // A local connection returns the predefined root itself and no new handle, so the close
        // that follows has nothing to release.
        EXPECT_EQ(h, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    }
    // Starts out non-null, so the null expected afterwards shows that the failed call cleared it.
    HKEY h = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(RegConnectRegistryA("\\\\PLANT-PC-7", HKEY_LOCAL_MACHINE, &h), ERROR_BAD_NETPATH);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(RegConnectRegistryA("plant-pc-7", HKEY_LOCAL_MACHINE, &h), ERROR_BAD_NETPATH);
}

// ---- the store ----

TEST(RegistryStore, AFileThatIsNoStoreIsRefusedAndKept) {
    // The directory must exist already, because ofstream creates none, and no valid store may be
    // in use under this root yet.
    const auto file = hv::testing::Root() / "registry" / "registry.db";
    const std::string junk(4096, 'J');
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the registry opens it.
    std::ofstream(file, std::ios::binary) << junk;
    Key k;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(k.h, nullptr);
    std::ifstream in(file, std::ios::binary);
    // The file must still hold the same bytes: it is neither replaced by a new store nor written
    // to.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

// A process whose root changes (a test runner's fresh root per test) reads and writes the new
// root's store, not the one it opened first.
TEST(RegistryStore, AChangedRootIsTheStoreUsedFromThen) {
    {
        // The inner scope closes the key while its own store is still the current one.
        Key k(MustCreate(HKEY_LOCAL_MACHINE, "Software\\RootProbe"));
        ASSERT_EQ(SetText(k, "Where", "first"), ERROR_SUCCESS);
    }
    // Copied into a string because setenv can invalidate the pointer that getenv returned.
    const std::string first = std::getenv("HOLVISTA_ROOT");
    // A writable array, since mkdtemp puts the name it chose in place of the X characters.
    char tmpl[] = "/tmp/hvroot-second-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    // Outlives the change of root, so the second read is offered an answer that belongs to the
    // other store.
    hv::registry::ValueRead kept;
    ASSERT_EQ(hv::registry::ReadValue(HKEY_LOCAL_MACHINE, "Software\\RootProbe", "Where", &kept),
              ERROR_SUCCESS);
    ::setenv("HOLVISTA_ROOT", tmpl, 1);
    // A read kept from the store before is read again in this one.
    EXPECT_EQ(hv::registry::ReadValue(HKEY_LOCAL_MACHINE, "Software\\RootProbe", "Where", &kept),
              ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    std::string bytes;
    {
        Key k;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\RootProbe", 0, KEY_READ, &k),
                  ERROR_FILE_NOT_FOUND);
        // The first create under the new root also makes the store file there, which is checked
        // below.
        Key made(MustCreate(HKEY_LOCAL_MACHINE, "Software\\RootProbe"));
        EXPECT_EQ(SetText(made, "Where", "second"), ERROR_SUCCESS);
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(tmpl) / "registry" / "registry.db"));
    ::setenv("HOLVISTA_ROOT", first.c_str(), 1);
    {
        Key k;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\RootProbe", 0, KEY_READ, &k),
                  ERROR_SUCCESS);
        ASSERT_EQ(Get(k, "Where", &type, &bytes), ERROR_SUCCESS);
        // "second" went into the other store only; back under the first root the old value is
        // unchanged.
        EXPECT_EQ(bytes, std::string("first", 6));
    }
    std::filesystem::remove_all(tmpl);
}

// ---- change notification (in this process; the cross-process case is in the process tests)

struct Event {
    // Auto-reset and unsignaled at first: a wait that succeeds uses up the signal, so the next
    // wait can only see a new one.
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(h); }
};

// Long enough for several polls of the watcher; only used where no signal is expected.
constexpr DWORD kQuietMs = 300;
// Generous bound for a signal that must come.
constexpr DWORD kSignalMs = 10000;

TEST(RegistryNotify, SignalsOnceForTheChangesItWasAskedFor) {
    Key k(MustCreate(HKEY_CURRENT_USER, "Watch"));
    Key child(MustCreate(k, "Child"));
    Event ev;

    // Not the subtree: a value below does not count, a value of the key does.
    ASSERT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, ev.h, TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(child, "v", "1"), ERROR_SUCCESS);
    // A change that does not match leaves the registration armed; the write to k below is caught
    // by this same registration.
    EXPECT_EQ(WaitForSingleObject(ev.h, kQuietMs), WAIT_TIMEOUT);
    ASSERT_EQ(SetText(k, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(ev.h, kSignalMs), WAIT_OBJECT_0);
    // One-shot.
    ASSERT_EQ(SetText(k, "v", "2"), ERROR_SUCCESS);
    // The registration ended with its first signal, so nothing reports this change until a new
    // call is made.
    EXPECT_EQ(WaitForSingleObject(ev.h, kQuietMs), WAIT_TIMEOUT);

    // Names: a new subkey counts, a value does not.
    ASSERT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_NAME, ev.h, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, "v", "3"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(ev.h, kQuietMs), WAIT_TIMEOUT);
    { Key other(MustCreate(k, "Other")); }
    EXPECT_EQ(WaitForSingleObject(ev.h, kSignalMs), WAIT_OBJECT_0);

    // The subtree: a value two levels down counts.
    ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, ev.h, TRUE),
              ERROR_SUCCESS);
    { Key deep(MustCreate(child, "Deep")); }
    // Creating Deep changes names and not values, so the filter for values ignores it, even with
    // the subtree included.
    EXPECT_EQ(WaitForSingleObject(ev.h, kQuietMs), WAIT_TIMEOUT);
    // Opens the Deep created above, so the write below is the only change of a value under the
    // watched key.
    Key deep(MustCreate(child, "Deep"));
    ASSERT_EQ(SetText(deep, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(ev.h, kSignalMs), WAIT_OBJECT_0);
}

// The end of a watch is signaled as well, whatever the filter: the deleted key was watched for
// value changes only, the closed one for names only.
TEST(RegistryNotify, DeletingOrClosingTheKeySignals) {
    Event deleted, closed;
    Key k(MustCreate(HKEY_CURRENT_USER, "Gone"));
    ASSERT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, deleted.h, TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(deleted.h, kSignalMs), WAIT_OBJECT_0);

    // A bare handle and no Key, because the test closes it itself.
    HKEY c = MustCreate(HKEY_CURRENT_USER, "Closed");
    ASSERT_EQ(RegNotifyChangeKeyValue(c, TRUE, REG_NOTIFY_CHANGE_NAME, closed.h, TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(c), ERROR_SUCCESS);
    // A wait of 0 ms: the event must already be set when RegCloseKey returns, without a poll of
    // the watcher in between.
    EXPECT_EQ(WaitForSingleObject(closed.h, 0), WAIT_OBJECT_0);
}

TEST(RegistryNotify, RefusesWhatItCannotServe) {
    Key k(MustCreate(HKEY_CURRENT_USER, "NotifyArgs"));
    Event ev;
    // FALSE as the last argument asks the call to block until a change comes, a form that is
    // refused here.
    EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, ev.h, FALSE),
              ERROR_INVALID_PARAMETER);
    // Without a filter there is no kind of change that could ever signal.
    EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, 0, ev.h, TRUE), ERROR_INVALID_PARAMETER);
    // An asynchronous watch needs an event to report through.
    EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE),
              ERROR_INVALID_HANDLE);
    Key noNotify;
    // KEY_QUERY_VALUE does not include KEY_NOTIFY, whereas KEY_READ does.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "NotifyArgs", 0, KEY_QUERY_VALUE, &noNotify),
              ERROR_SUCCESS);
    EXPECT_EQ(RegNotifyChangeKeyValue(noNotify, FALSE, REG_NOTIFY_CHANGE_LAST_SET, ev.h, TRUE),
              ERROR_ACCESS_DENIED);
}

}  // namespace
