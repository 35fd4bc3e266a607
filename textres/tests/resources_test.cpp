/*
 * Tests the class programs use to fetch their texts: lookup by name or id, translation from a
 * language file, the messages shown for missing names or files, and checked formatting. MainFile
 * and LanguageFile supply a pair whose ids differ on purpose, so that the matching between them is
 * visible. The language code, the replacement error text, the application name and the message
 * handler are process-wide, so a test that sets one puts it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "textres/resedit.h"
#include "textres/resources.h"

using hv::textres::FormatArg;
using hv::textres::FormatChecked;
using namespace textres_test;

namespace {

// Returns ownership to the caller, who moves it into Add.
std::unique_ptr<CKVRResString> Str(WORD id, const char* name, const char* text) {
    auto s = std::make_unique<CKVRResString>();
    s->SetId(id);
    s->SetName(name);
    s->SetText(text);
    return s;
}

// Main file: strings A (1), B (2), C (3) and a data record D (1).
fs::path MainFile(const fs::path& path) {
    CKVRResourcesEdit e;
    e.Add(Str(1, "A", "Hello"));
    e.Add(Str(2, "B", "World"));
    e.Add(Str(3, "C", "Only main"));
    auto d = std::make_unique<CKVRResData>();
    // The same id as string A, allowed because the types differ; the test on missing names relies
    // on this pair.
    d->SetId(1);
    d->SetName("D");
    d->SetText("data one");
    e.Add(std::move(d));
    EXPECT_TRUE(e.SaveAs(path.c_str(), FALSE));
    return path;
}

// A language file written by hand: A under another id with "Hallo", B with an empty local
// text, X (id 4) that the main file lacks.
std::vector<std::uint8_t> LanguageFile() {
    Bytes b;
    b.u8(0x0B).u8(0xCD).u8(0xCD).u8(0xBA).str("").str("").str("").u16(0x8000);
    const std::size_t nameAt = b.size();
    // Name table offset, filled in at the end, comment table offset 0 for no comments, and three
    // directory entries.
    b.u32(0).u32(0).u32(3);
    const std::size_t dir = b.size();
    // Entries of 8 bytes each: type, a zero byte, id and a 4-byte offset. The offset fields
    // therefore lie at dir + 4, dir + 12 and dir + 20, and the ids 4, 10 and 11 are in ascending
    // order.
    b.u8(1).u8(0).u16(4).u32(0).u8(1).u8(0).u16(10).u32(0).u8(1).u8(0).u16(11).u32(0);
    b.put32(dir + 4, static_cast<std::uint32_t>(b.size()));
    // A language record consists of the type byte and the local text, without id or name.
    b.u8(1).str("Nur Sprache");
    b.put32(dir + 12, static_cast<std::uint32_t>(b.size()));
    b.u8(1).str("Hallo");
    b.put32(dir + 20, static_cast<std::uint32_t>(b.size()));
    b.u8(1).str("");
    b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
    // The values are directory indexes: X is entry 0 with id 4, A entry 1 with id 10, B entry 2
    // with id 11.
    b.u16(3).str("X").u16(0).str("A").u16(1).str("B").u16(2);
    return b.v;
}

// Sets the code for one scope. The destructor also runs when a failed ASSERT leaves the test
// early, so the code cannot leak into later tests.
class LanguageCode {
public:
    explicit LanguageCode(const char* code) { g_sLocalExt = code; }
    ~LanguageCode() { g_sLocalExt = ""; }
};

}  // namespace

TEST(Resources, LanguagePathOfAMainFile) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Suite\\Shared\\OpcError.csr", "C:\\Suite\\Shared\\DEU\\OpcError.DEU"},
        {"/opt/suite/shared/OpcError.csr", "/opt/suite/shared/DEU/OpcError.DEU"},
        {"OpcError.csr", "DEU/OpcError.DEU"},
        {"file", "DEU/file.DEU"},
        {"C:file.csr", "C:DEU/file.DEU"},
        {"/a.b/name", "/a.b/DEU/name.DEU"},
        {"/x/a.b.csr", "/x/DEU/a.b.DEU"},
    };
    // The folder goes in behind the last slash, backslash or drive colon, using the separator
    // found in the path or "/" if there is none. Only a dot in the file name starts an extension:
    // "/a.b/name" keeps its folder and gains ".DEU", and "a.b.csr" loses just ".csr".
    for (const auto& c : cases) EXPECT_EQ(GetLangSupportFilePath(c.path, "DEU"), c.expected);
}

TEST(Resources, LanguageOverlay) {
    const fs::path main = MainFile(Dir() / "Texts.csr");
    fs::create_directories(Dir() / "deu");
    WriteFile(Dir() / "deu" / "TEXTS.deu", LanguageFile());  // found without regard to case
    // Has to be in place before OpenResources, which derives the language file's path from it.
    LanguageCode deu("DEU");
    Messages msgs;

    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(main.c_str(), TRUE, TRUE));
    // The translation is stored under id 10, while A has id 1 in the main file, so the two are
    // matched by name.
    EXPECT_EQ(r.GetString("A"), "Hallo");
    EXPECT_EQ(r.GetString(WORD(1)), "Hallo");
    EXPECT_EQ(r.GetString("B"), "World");      // empty local text: the main text stays
    EXPECT_EQ(r.GetString("C"), "Only main");  // no translation
    EXPECT_EQ(r.GetString(WORD(4)), "");       // records are found through the main file
    CKVRResString a;
    ASSERT_TRUE(r.GetResource(&a, 1));
    EXPECT_EQ(a.GetId(), 1);  // the language file's id does not stick
    // The record keeps both texts: GetText returns the main one, and GetString prefers the local
    // one if it is not empty.
    EXPECT_EQ(a.GetText(), "Hello");
    EXPECT_EQ(msgs.Count(), 0u);

    CKVRResources plain;
    // With FALSE the language file is ignored, even though the code is still set and the file is
    // there.
    ASSERT_TRUE(plain.OpenResources(main.c_str(), FALSE, TRUE));
    EXPECT_EQ(plain.GetString("A"), "Hello");

    // A language file that does not open is no error.
    fs::remove_all(Dir() / "deu");
    CKVRResources noLang;
    // The folder is gone, yet the open succeeds without a message and the main texts are used.
    ASSERT_TRUE(noLang.OpenResources(main.c_str(), TRUE, TRUE));
    EXPECT_EQ(noLang.GetString("A"), "Hello");
    EXPECT_EQ(msgs.Count(), 0u);
}

TEST(Resources, MissingNamesAndTheirMessages) {
    const fs::path main = MainFile(Dir() / "m.csr");
    Messages msgs;
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(main.c_str(), FALSE, TRUE));

    // Without a caption text the miss is silent; with one, as in the later call, it starts the
    // message.
    EXPECT_EQ(r.Lookup("NOPE", nullptr), KVR_NO_ID);
    EXPECT_EQ(r.GetStringErrorCheck("NOPE", FALSE), "");
    // A missing id is silent, unlike a missing name passed to the same function, which reports the
    // file and the identifier.
    EXPECT_EQ(r.GetString(WORD(99)), "");
    EXPECT_EQ(msgs.Count(), 0u);

    EXPECT_EQ(r.Lookup("NOPE", "Dialog"), KVR_NO_ID);
    EXPECT_EQ(msgs.Last(), "Dialog : resource NOPE not found");
    EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONERROR);

    const std::string expected =
        "String not found.\n\nResource file: " + main.string() + "\nString identifier: NOPE";
    EXPECT_EQ(r.GetString("NOPE"), "");
    EXPECT_EQ(msgs.Last(), expected);
    msgs.Clear();
    EXPECT_EQ(r.GetStringErrorCheck("NOPE", TRUE), "");
    EXPECT_EQ(msgs.Last(), expected);
    EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONSTOP);

    // D names a data record: it is no string, whatever string has the same id.
    msgs.Clear();
    EXPECT_EQ(r.Lookup("D", nullptr), 1);
    // D resolves to id 1, which is also the id of string A. Checking the id alone would return
    // "Hello" here.
    EXPECT_EQ(r.GetStringErrorCheck("D", FALSE), "");
    EXPECT_EQ(msgs.Count(), 0u);
}

TEST(Resources, OpenErrorMessage) {
    const fs::path main = MainFile(Dir() / "ok.csr");
    const std::string missing = (Dir() / "missing.csr").string();
    Messages msgs;
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(main.c_str(), FALSE, FALSE));

    EXPECT_FALSE(r.OpenResources(missing.c_str(), FALSE, FALSE));
    EXPECT_EQ(msgs.Count(), 0u);
    // The third argument alone decides whether a missing file is reported; the result is false
    // either way.
    EXPECT_FALSE(r.OpenResources(missing.c_str(), FALSE, TRUE));
    EXPECT_EQ(msgs.Last(), "Can't open resource file " + missing + ".");
    EXPECT_EQ(msgs.LastType(), MB_OK);
    // The name of the last file opened stays, so it can differ from the one just asked for.
    EXPECT_EQ(r.GetFileName(), main.string());  // unchanged by a failed open

    // A replacement for the built-in text, in which %s stands for the path.
    g_sErrOpenCsr = "Datei %s fehlt";
    EXPECT_FALSE(r.OpenResources(missing.c_str(), FALSE, TRUE));
    EXPECT_EQ(msgs.Last(), "Datei " + missing + " fehlt");
    g_sErrOpenCsr = "%n%s%s%d";  // a bad replacement text is shown, not obeyed
    EXPECT_FALSE(r.OpenResources(missing.c_str(), FALSE, TRUE));
    // The path is the one argument, so the first %s takes it; %n is never carried out, and the
    // conversions with no argument left stay as text.
    EXPECT_EQ(msgs.Last(), "%n" + missing + "%s%d");
    g_sErrOpenCsr = "";
}

TEST(Resources, CloseKeepsTheNamesButNotTheRecords) {
    const fs::path main = MainFile(Dir() / "c.csr");
    Messages msgs;
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(main.c_str(), FALSE, TRUE));
    r.CloseResources();
    EXPECT_EQ(r.Lookup("B", nullptr), 2);
    // The name still gives an id, but the file behind it is closed, so reading the record fails
    // and is reported as corruption.
    EXPECT_EQ(r.GetString(WORD(2)), "");
    EXPECT_EQ(msgs.Last(), "Resource file is corrupted!");
    ASSERT_TRUE(r.OpenResources(main.c_str(), FALSE, TRUE));
    EXPECT_EQ(r.GetString(WORD(2)), "World");
}

TEST(Resources, ManyThreadsReadOneReader) {
    CKVRResourcesEdit e;
    for (WORD id = 1; id <= 200; ++id) {
        const std::string name = "S" + std::to_string(id);
        const std::string text = "text of " + std::to_string(id);
        e.Add(Str(id, name.c_str(), text.c_str()));
    }
    const fs::path p = Dir() / "many.csr";
    ASSERT_TRUE(e.SaveAs(p.c_str(), FALSE));
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(p.c_str(), FALSE, TRUE));
    // Counted atomically, since eight threads may add to it at the same time; it is checked after
    // they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                // Stays within 1 to 200: for i = 3 and t = 2 it is 1 + 47 = 48. As 7 and 200 share
                // no factor, 400 rounds take a thread through each id twice, and t shifts the
                // starting point so that threads read different records at once.
                const int id = 1 + (i * 7 + t * 13) % 200;
                const std::string want = "text of " + std::to_string(id);
                if (r.GetString(static_cast<WORD>(id)) != want) ++wrong;
                // The lookup by name adds the name table to what the threads share.
                if (r.GetString(("S" + std::to_string(id)).c_str()) != want) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Resources, FormatChecksEachConversionAgainstItsArgument) {
    struct Case {
        const char* format;
        // Arguments carry their own type, so a conversion can be compared with what it is given.
        // In "%*d" the 4 is used up as the width and the 7 is printed, giving three spaces and a
        // 7.
        std::vector<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"%d items", {5LL}, "5 items"},
        {"%5.2f|%-4s|%04X", {3.14159, std::string("ab"), 255ULL}, " 3.14|ab  |00FF"},
        {"%ld and %I64u", {-7LL, 9ULL}, "-7 and 9"},
        {"100%% %c", {65LL}, "100% A"},
        {"%*d", {4LL, 7LL}, "   7"},
        {"%s", {42LL}, "%s"},  // wrong type: shown as it stands
        {"%d", {std::string("x")}, "%d"},
        {"%n%p", {1LL, 2LL}, "%n%p"},
        {"%s and %s", {std::string("one")}, "one and %s"},  // missing argument
        {"trailing %", {}, "trailing %"},
        {"%99999999999d", {1LL}, "   1"},  // the width is bounded (4 digits are kept)
    };
    for (const auto& c : cases) {
        const std::string got = FormatChecked(c.format, c.args);
        // The width is cut to its first four digits, 9999, so the length is compared here; the
        // expected text in the table is not used for this case.
        if (std::string(c.format) == "%99999999999d")
            EXPECT_EQ(got.size(), 9999u) << c.format;
        else
            EXPECT_EQ(got, c.expected) << c.format;
    }
}

TEST(Resources, MsgBoxFormatsTheStringAndAnswersWithTheButton) {
    CKVRResourcesEdit e;
    e.Add(Str(1, "ASK", "Delete %d files from %s?"));
    const fs::path p = Dir() / "ask.csr";
    ASSERT_TRUE(e.SaveAs(p.c_str(), FALSE));
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(p.c_str(), FALSE, TRUE));
    EXPECT_EQ(r.FormatString("ASK", 3, "/tmp"), "Delete 3 files from /tmp?");

    hv::textres::SetApplicationName("gdx");
    hv::textres::MessageBoxRequest seen;
    // Stands in for the user: it keeps the request for the checks below and presses No. The
    // previous handler is returned and kept for restoring.
    auto old = hv::textres::SetMessageHandler([&](const hv::textres::MessageBoxRequest& req) {
        seen = req;
        return IDNO;
    });
    EXPECT_EQ(r.MsgBox(MB_YESNO | MB_ICONQUESTION, 77, "ASK", 2, std::string("here")), IDNO);
    // The handler refers to the local variable seen, so it must be removed before the test ends.
    hv::textres::SetMessageHandler(old);
    hv::textres::SetApplicationName("");
    // The text comes from the string record with its arguments filled in, and the caption from the
    // application name; type and help id are passed on unchanged.
    EXPECT_EQ(seen.text, "Delete 2 files from here?");
    EXPECT_EQ(seen.caption, "gdx");
    EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(seen.helpId, 77u);

    // Without a handler nobody can press a button: the box's default one answers.
    EXPECT_EQ(hv::textres::DefaultButton(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(hv::textres::DefaultButton(MB_OKCANCEL), IDOK);
    EXPECT_EQ(hv::textres::DefaultButton(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
    // The second button of Retry and Cancel is Cancel, so MsgBox itself gives the same answer as
    // DefaultButton would.
    EXPECT_EQ(r.MsgBox(MB_RETRYCANCEL | MB_DEFBUTTON2, 0, "ASK", 1, "x"), IDCANCEL);
}
