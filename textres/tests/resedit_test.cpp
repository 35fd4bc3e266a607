/*
 * Checks the resource editor by building record lists in memory, saving them with SaveAs and
 * reading the outcome back from disk. Records go in through Add, which takes ownership and hands
 * back a list entry; an entry from an opened file can have a null m_pResource until LoadResource
 * or LoadAllResources fills it. Where an older file is assembled byte by byte, its name table
 * offset is patched once that table has been placed. The failure cases compare the files on disk
 * with their state before the save and read the reported text through a Messages object.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"
#include "textres/resedit.h"

using namespace textres_test;

namespace {

// Hands the record over as a unique_ptr so that it can go straight into Add, which becomes the
// owner.
std::unique_ptr<CKVRResString> Str(WORD id, const std::string& name, const std::string& text) {
    auto s = std::make_unique<CKVRResString>();
    s->SetId(id);
    s->SetName(name);
    s->SetText(text);
    return s;
}

// Loads the record before looking at it, because an entry of a freshly opened file may hold no
// object yet. A load that leaves m_pResource null ends in "<not a string>" too, since dynamic_cast
// of a null pointer gives null.
std::string TextOf(CKVRResourcesEdit& e, const char* name) {
    CKVRResAbout* a = e.GetById(name);
    if (!a) return "<missing>";
    e.LoadResource(a);
    auto* s = dynamic_cast<CKVRResString*>(a->m_pResource.get());
    return s ? s->GetText() : "<not a string>";
}

// Sorted because directory_iterator promises no order; without it a comparison with a list of
// several names could fail by chance.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The next name is the stem plus one more than the highest number found behind that stem, and the
// next id is one more than the highest id of the type. Gaps are not filled.
TEST(ResEdit, UniqueNamesAndIds) {
    CKVRResourcesEdit e;
    EXPECT_EQ(e.GetUniqueName(1, nullptr), "ZQKS_STRING1");
    EXPECT_EQ(e.GetUniqueId(1), 1);
    e.Add(Str(3, "ZQKS_STRING1", "a"));
    e.Add(Str(0x10, "ZQKS_STRING7", "b"));
    e.Add(Str(4, "ZQKS_STRING007", "c"));  // reads as 7 but is not written so: not counted
    // Digits followed by a letter are no number, so 12 does not raise the result; the bare stem in
    // the next record has no number at all.
    e.Add(Str(5, "ZQKS_STRING12x", "d"));
    e.Add(Str(6, "ZQKS_STRING", "e"));
    // The numbers that count are 1 and 7, hence 8. A null stem and an empty one both select the
    // default stem of the type.
    EXPECT_EQ(e.GetUniqueName(1, nullptr), "ZQKS_STRING8");
    EXPECT_EQ(e.GetUniqueName(1, ""), "ZQKS_STRING8");
    // With the stem ZQKS_STRING00 the name ZQKS_STRING007 is number 7 written back exactly.
    EXPECT_EQ(e.GetUniqueName(1, "ZQKS_STRING00"), "ZQKS_STRING008");
    EXPECT_EQ(e.GetUniqueName(1, "OTHER"), "OTHER1");
    // String ids in use are 3, 0x10, 4, 5 and 6. The result follows the highest, 0x10 + 1 = 0x11,
    // although 1 and 2 are free.
    EXPECT_EQ(e.GetUniqueId(1), 0x11);
    // Ids are counted per record type: no record of type 5 is listed, so its numbering starts at
    // 1.
    EXPECT_EQ(e.GetUniqueId(5), 1);

    // Types 1 to 6 have their own default stems; 9, which has none, falls back to the bare prefix.
    const std::pair<BYTE, const char*> stems[] = {
        {1, "ZQKS_STRING1"}, {2, "ZQKB_BITMAP1"},   {3, "ZQKM_MENU1"}, {4, "ZQKF_FORM1"},
        {5, "ZQKD_DATA1"},   {6, "ZQKT_TEMPLATE1"}, {9, "ZQK_1"}};
    CKVRResourcesEdit empty;
    for (const auto& [type, name] : stems) EXPECT_EQ(empty.GetUniqueName(type, nullptr), name);

    // The highest id a WORD can hold: 0xFFFF + 1 = 0x10000, which is cut to 0.
    e.Add(Str(0xFFFF, "LAST", "f"));
    EXPECT_EQ(e.GetUniqueId(1), 0);  // 16-bit arithmetic
}

// Index access throws outside 0 to GetSize() - 1, while the searches by name or id answer a miss
// with null, so callers have to treat the two differently.
TEST(ResEdit, ListAccess) {
    CKVRResourcesEdit e;
    CKVRResAbout* a = e.Add(Str(1, "A", "a"));
    e.Add(Str(2, "B", "b"));
    EXPECT_EQ(e.GetSize(), 2);
    EXPECT_EQ(e.GetAt(0), a);
    EXPECT_THROW(e.GetAt(2), std::invalid_argument);
    EXPECT_THROW(e.GetAt(-1), std::invalid_argument);
    EXPECT_EQ(e.GetById("B")->m_wId, 2);
    // Names are compared with regard to case, so "b" does not find "B".
    EXPECT_EQ(e.GetById("b"), nullptr);
    EXPECT_EQ(e.GetById(1, KVR_RES_STRING), a);
    // An id identifies a record only together with its type: id 1 exists as a string, not as data.
    EXPECT_EQ(e.GetById(1, KVR_RES_DATA), nullptr);
    e.Delete(a);
    e.Delete(a);  // no longer listed: nothing happens
    EXPECT_EQ(e.GetSize(), 1);
    EXPECT_EQ(e.Add(nullptr), nullptr);
}

// Edit an older file, save it over itself, and find everything in the new file.
TEST(ResEdit, EditSaveOverTheOpenFileAndReload) {
    const fs::path p = Dir() / "edit.csr";
    WriteFile(p, Schema9File(false));
    CKVRResourcesEdit e;
    ASSERT_TRUE(e.OpenResources(p.c_str(), FALSE, TRUE));
    ASSERT_EQ(e.GetSize(), 2);
    EXPECT_EQ(e.GetById("NINE")->m_sComment, "about nine");
    EXPECT_EQ(e.GetById("FIVE")->m_pResource, nullptr);  // loaded on demand only

    // No listed name starts with this stem, so numbering begins at 1; the id follows the highest
    // string id in the file, 9 + 1 = 10.
    const std::string name = e.GetUniqueName(KVR_RES_STRING, "ZQKS_NEW");
    const WORD id = e.GetUniqueId(KVR_RES_STRING);
    EXPECT_EQ(name, "ZQKS_NEW1");
    EXPECT_EQ(id, 10);
    // Comments belong to the list entry and not to the record object, which is why this one is set
    // through the pointer that Add returns.
    e.Add(Str(id, name, "brand new"))->m_sComment = "added";
    e.Delete(e.GetById("FIVE"));
    // This value is not written to the file. It serves as a marker: finding 0 there after the save
    // shows that the entries were built anew from disk, so entry pointers taken before SaveAs must
    // not be used afterwards.
    e.GetById("NINE")->m_dwUser[2] = 5;

    Messages msgs;
    // The target is the very file the editor still reads from. NINE has not been loaded at this
    // point, so its contents must be fetched from the old file before that is replaced.
    ASSERT_TRUE(e.SaveAs(p.c_str(), FALSE));
    EXPECT_EQ(msgs.Count(), 0u);
    // Reopened from the new file: a fresh list.
    ASSERT_EQ(e.GetSize(), 2);
    EXPECT_EQ(e.GetById("NINE")->m_dwUser[2], 0u);
    EXPECT_EQ(TextOf(e, "NINE"), "nine");
    EXPECT_EQ(TextOf(e, "ZQKS_NEW1"), "brand new");
    EXPECT_EQ(e.GetById("ZQKS_NEW1")->m_sComment, "added");
    EXPECT_EQ(e.GetById("FIVE"), nullptr);
    // The name table has to be renewed by the save as well, otherwise the added name would be
    // unknown to a lookup by name.
    EXPECT_EQ(e.GetString("ZQKS_NEW1"), "brand new");
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"edit.csr"});  // no temporary left

    // A separate reader looks at the file itself: the schema 9 input was written back as schema
    // 11, and the header values came through unchanged.
    CKVRResFile f;
    ASSERT_TRUE(f.OpenResources(p.c_str()));
    EXPECT_EQ(f.GetSchema(), 11);
    EXPECT_EQ(f.GetProductName(), "Prod");
    EXPECT_EQ(f.GetHelpIdBase(), 0x1234);

    // Saving again gives the same bytes.
    const auto first = ReadFile(p);
    // Equal bytes mean that the output depends on the records alone, with no trace of the time,
    // the temporary file's name or the number of saves.
    ASSERT_TRUE(e.SaveAs(p.c_str(), FALSE));
    EXPECT_EQ(ReadFile(p), first);
}

TEST(ResEdit, SchemaEightNamesComeFromTheRecords) {
    Bytes b;
    // The mark holds the schema number in its lowest byte, 0x08, which comes first in
    // little-endian order, followed by the three upper bytes of the version key.
    b.u8(0x08).u8(0x9A).u8(0xAC).u8(0xEE).str("P").str("V").str("I").u16(0x8000);
    const std::size_t nameAt = b.size();
    // Schema 8 has a single table offset, for the names, filled in further down. Then come the
    // directory count 1 and the start of its entry: type 1, a zero byte and id 20.
    b.u32(0).u32(1).u8(1).u8(0).u16(20);
    // The record follows this 4-byte offset directly, so its position is the current size plus 4.
    b.u32(static_cast<std::uint32_t>(b.size() + 4));
    b.u8(1);
    StringBody(b, 20, "TWENTY", "twenty", true);
    b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
    // In this schema the value beside a name is the record id, 20, and not an index into the
    // directory.
    b.u16(1).str("TWENTY").u16(20);
    const fs::path p = Dir() / "s8.csr";
    WriteFile(p, b.v);
    CKVRResourcesEdit e;
    ASSERT_TRUE(e.OpenResources(p.c_str(), FALSE, TRUE));
    ASSERT_EQ(e.GetSize(), 1);
    EXPECT_EQ(e.GetAt(0)->m_sName, "TWENTY");
    EXPECT_NE(e.GetAt(0)->m_pResource, nullptr);  // loaded while opening
}

// The plain reader accepts the same bytes and merely fails to find the name; the editor refuses
// the whole file, because it needs to tie names to entries.
TEST(ResEdit, DamagedNameTableIndexFailsTheOpen) {
    const fs::path p = Dir() / "bad.csr";
    WriteFile(p, Schema9File(true));
    Messages msgs;
    CKVRResourcesEdit e;
    EXPECT_FALSE(e.OpenResources(p.c_str(), FALSE, FALSE));
    EXPECT_EQ(e.GetSize(), 0);
    // The corruption is reported although the last argument of OpenResources is FALSE, and the
    // message names the file.
    EXPECT_EQ(msgs.Count(), 1u);
    EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONERROR);
    EXPECT_NE(msgs.Last().find(p.string()), std::string::npos);
    // Both files are closed: records cannot be read any more.
    EXPECT_EQ(e.GetString(WORD(9)), "");
}

// A language file carries just the translatable parts. Five kinds of case go in, a string, a
// bitmap, a data record, a template with the flag on and one with it off, and a form; string,
// flagged template and form should come out.
TEST(ResEdit, LanguageOnlySaveWritesTheDeltasOfLocalisableRecords) {
    CKVRResourcesEdit e;
    e.SetProductName("Suite");
    e.SetProductVer("3.1");
    auto s = Str(1, "HELLO", "Hello");
    s->SetLocalText("Hallo");
    e.Add(std::move(s))->m_sComment = "greeting";
    auto bmp = std::make_unique<CKVRResBitmap>();
    bmp->SetId(1);
    bmp->SetName("PIC");
    bmp->SetLocalizable(1);  // cleared when read back: bitmaps are never translated
    e.Add(std::move(bmp));
    auto d = std::make_unique<CKVRResData>();
    d->SetId(1);
    d->SetName("DATA");
    e.Add(std::move(d));
    auto tOn = std::make_unique<CKVRResTblTemplate>();
    tOn->SetId(1);
    tOn->SetName("TPL_ON");
    tOn->SetLocalizable(1);
    e.Add(std::move(tOn));
    auto tOff = std::make_unique<CKVRResTblTemplate>();
    tOff->SetId(2);
    tOff->SetName("TPL_OFF");
    e.Add(std::move(tOff));
    auto f = std::make_unique<CKVRResHvwForm>();
    f->SetId(7);
    f->SetName("FORM");
    f->TextList() = {"Pegel"};
    f->RectTable()["c"] = {1, 2, 3, 4};
    e.Add(std::move(f));

    const fs::path main = Dir() / "App.csr";
    ASSERT_TRUE(e.SaveAs(main.c_str(), FALSE));
    CKVRResourcesEdit opened;
    ASSERT_TRUE(opened.OpenResources(main.c_str(), FALSE, TRUE));
    // The main file carries no deltas: set them again on the loaded records.
    ASSERT_TRUE(opened.LoadAllResources());
    // The reference form of dynamic_cast throws std::bad_cast if the record has another type, so a
    // wrong load fails here instead of being used.
    dynamic_cast<CKVRResString&>(*opened.GetById("HELLO")->m_pResource).SetLocalText("Hallo");
    auto& loadedForm = dynamic_cast<CKVRResHvwForm&>(*opened.GetById("FORM")->m_pResource);
    EXPECT_TRUE(loadedForm.TextList().empty());
    loadedForm.TextList() = {"Pegel"};
    loadedForm.RectTable()["c"] = {1, 2, 3, 4};
    // The DEU folder does not exist yet; SaveAs creates it. TRUE as the second argument selects
    // the language-only output.
    const fs::path lang = Dir() / "DEU" / "App.DEU";
    ASSERT_TRUE(opened.SaveAs(lang.c_str(), TRUE));

    CKVRResFile lf;
    ASSERT_TRUE(lf.OpenResources(lang.c_str()));
    EXPECT_EQ(lf.GetProductName(), "Suite");
    EXPECT_EQ(lf.GetProductVer(), "3.1");
    // Offset 0 stands for no comment table: the comment on HELLO stays in the main file.
    EXPECT_EQ(lf.GetCommentTableOffset(), 0u);
    ASSERT_EQ(lf.ResDirGetLength(), 3);
    EXPECT_EQ(lf.Lookup("HELLO"), 1);
    EXPECT_EQ(lf.Lookup("TPL_ON"), 1);
    EXPECT_EQ(lf.Lookup("FORM"), 7);
    EXPECT_EQ(lf.Lookup("PIC"), KVR_NO_ID);
    EXPECT_EQ(lf.Lookup("DATA"), KVR_NO_ID);
    EXPECT_EQ(lf.Lookup("TPL_OFF"), KVR_NO_ID);
    // The string record there is the delta alone: type byte and the local text.
    const auto bytes = ReadFile(lang);
    const DWORD at = lf.ResDirSeach(KVR_RES_STRING, 1);
    // Seven bytes: the type byte, the length byte 5 and the five letters of "Hallo". Id and name
    // are not repeated in the record, since directory and name table supply them.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 7),
              (Bytes().u8(1).str("Hallo").v));

    // Opening with the language switched on builds the path from this global, here DEU/App.DEU
    // beside the main file, so it must be set before the call.
    g_sLocalExt = "DEU";
    CKVRResources r;
    ASSERT_TRUE(r.OpenResources(main.c_str(), TRUE, TRUE));
    EXPECT_EQ(r.GetString("HELLO"), "Hallo");
    CKVRResHvwForm form;
    ASSERT_TRUE(r.GetResource(&form, 7));
    EXPECT_EQ(form.TextList(), std::vector<std::string>{"Pegel"});
    EXPECT_EQ(form.RectTable().at("c"), (CKVRResHvwForm::Rect{1, 2, 3, 4}));
    // The global outlives the test, so it is put back for the tests that run later in the same
    // process.
    g_sLocalExt = "";
}

TEST(ResEdit, SaveCreatesOneMissingFolderLevel) {
    CKVRResourcesEdit e;
    e.Add(Str(1, "A", "a"));
    const fs::path p = Dir() / "new" / "x.csr";
    ASSERT_TRUE(e.SaveAs(p.c_str(), FALSE));
    EXPECT_TRUE(fs::is_regular_file(p));

    Messages msgs;
    const fs::path deep = Dir() / "two" / "levels" / "x.csr";
    // Two levels are missing, so the temporary file has no folder to go into. The save fails and
    // creates neither level.
    EXPECT_FALSE(e.SaveAs(deep.c_str(), FALSE));
    // rfind with position 0 tests for a prefix; the system's reason that follows is left open.
    EXPECT_EQ(msgs.Last().rfind("Can't create temporary file : ", 0), 0u) << msgs.Last();
    EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_FALSE(fs::exists(Dir() / "two"));
}

TEST(ResEdit, FailedRenameKeepsTheDataInTheTemporaryFile) {
    CKVRResourcesEdit e;
    e.Add(Str(1, "A", "kept"));
    const fs::path target = Dir() / "target.csr";
    // A file cannot be renamed onto a directory, so the save gets as far as a complete temporary
    // file and fails in the last step.
    fs::create_directories(target / "occupied");  // a folder that rename cannot replace
    Messages msgs;
    EXPECT_FALSE(e.SaveAs(target.c_str(), FALSE));
    const std::string text = msgs.Last();
    const std::string head = "Cant save the \"" + target.string() + "\" file : ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string mark = "\n\nResources are kept in the temporary file \"";
    const std::size_t at = text.find(mark);
    ASSERT_NE(at, std::string::npos);
    // The path lies between the mark and the closing quote and full stop, hence the final minus 2.
    const std::string temp = text.substr(at + mark.size(), text.size() - at - mark.size() - 2);
    EXPECT_EQ(text.substr(text.size() - 2), "\".");
    CKVRResources r;
    // The temporary file named in the message must be a complete resource file, as it is the one
    // place where the saved data now exists.
    ASSERT_TRUE(r.OpenResources(temp.c_str(), FALSE, TRUE));
    EXPECT_EQ(r.GetString("A"), "kept");
}

// A write that fails half-way (the file size limit) leaves the old file byte for byte and no
// temporary file behind.
TEST(ResEdit, FailedWriteLeavesTheFileUntouched) {
    CKVRResourcesEdit small;
    small.Add(Str(1, "A", "old"));
    const fs::path p = Dir() / "limited.csr";
    ASSERT_TRUE(small.SaveAs(p.c_str(), FALSE));
    const auto before = ReadFile(p);

    CKVRResourcesEdit big;
    // The texts alone take 300 * 100 = 30000 bytes, well over the limit of 4096 set below, so the
    // write breaks off part of the way through.
    for (WORD id = 1; id <= 300; ++id)
        big.Add(Str(id, "S" + std::to_string(id), std::string(100, 'x')));
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write return an error that SaveAs can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Just the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Messages msgs;
    // The result is stored and checked later, so that the limit is lifted before anything else in
    // the test writes to a file.
    const BOOL saved = big.SaveAs(p.c_str(), FALSE);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(msgs.Count(), 0u);
    EXPECT_EQ(ReadFile(p), before);
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"limited.csr"});
}

// Directory entries are found by type and id, and names by their text, so a second record with the
// same key could not be reached in the saved file.
TEST(ResEdit, RecordsThatCouldNotBeReadBackAreRefused) {
    const fs::path p = Dir() / "dup.csr";
    CKVRResourcesEdit ok;
    ok.Add(Str(1, "A", "a"));
    ASSERT_TRUE(ok.SaveAs(p.c_str(), FALSE));
    const auto before = ReadFile(p);
    struct Case {
        const char* what;
        std::vector<std::pair<WORD, std::string>> strings;
    } cases[] = {
        {"same id", {{1, "A"}, {1, "B"}}},
        {"same name", {{1, "A"}, {2, "A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKVRResourcesEdit e;
        for (const auto& [id, name] : c.strings) e.Add(Str(id, name, "t"));
        Messages msgs;
        EXPECT_FALSE(e.SaveAs(p.c_str(), FALSE));
        EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONWARNING);
        // Refusal has to come before the target is replaced: the file still holds what the first
        // save wrote.
        EXPECT_EQ(ReadFile(p), before);
    }
    // The same id in two record types is fine.
    CKVRResourcesEdit mixed;
    mixed.Add(Str(1, "A", "a"));
    auto d = std::make_unique<CKVRResData>();
    d->SetId(1);
    d->SetName("D");
    mixed.Add(std::move(d));
    EXPECT_TRUE(mixed.SaveAs(p.c_str(), FALSE));
}

TEST(ResEdit, RecordsThatCannotBeLoadedStayUnloaded) {
    // NINE's directory entry points at FIVE's record: another id in the body.
    auto bytes = Schema9File(false);
    CKVRResFile probe;
    const fs::path p = Dir() / "mixed.csr";
    WriteFile(p, bytes);
    ASSERT_TRUE(probe.OpenResources(p.c_str()));
    // Both offsets are taken from the intact file, before the bytes are changed.
    const DWORD fiveAt = probe.ResDirSeach(KVR_RES_STRING, 5);
    const DWORD nineAt = probe.ResDirSeach(KVR_RES_STRING, 9);
    // Header: mark 4, "Prod" 5, "1.2" 4, "incl.h" 7, help-id base 2, two offsets and the
    // count 12: the directory starts at 34, and the second entry's offset at 46.
    const std::size_t secondOffsetAt = 34 + 8 + 4;
    // Confirms the computed position by comparing the low 16 bits with the offset the reader
    // reported; a change to the header of the sample file would show up here.
    ASSERT_EQ(bytes[secondOffsetAt] | (bytes[secondOffsetAt + 1] << 8), nineAt);
    // Writes the offset lowest byte first, as the file stores it: k = 1 puts bits 8 to 15 into the
    // second byte.
    for (int k = 0; k < 4; ++k)
        bytes[secondOffsetAt + k] = static_cast<std::uint8_t>(fiveAt >> (8 * k));
    WriteFile(p, bytes);
    Messages msgs;
    CKVRResourcesEdit e;
    ASSERT_TRUE(e.OpenResources(p.c_str(), FALSE, TRUE));
    // Opening succeeds because record bodies are not read at that point; the mismatch of ids
    // appears on loading. FIVE is usable, and NINE keeps its entry with a null object.
    EXPECT_FALSE(e.LoadAllResources());
    EXPECT_NE(e.GetById("FIVE")->m_pResource, nullptr);
    EXPECT_EQ(e.GetById("NINE")->m_pResource, nullptr);
    EXPECT_EQ(msgs.Last(), "Resource file is corrupted!");

    // Saving would drop NINE: refused, over the file and elsewhere, and nothing is written.
    const fs::path other = Dir() / "other.csr";
    for (const fs::path& target : {p, other}) {
        SCOPED_TRACE(target.string());
        EXPECT_FALSE(e.SaveAs(target.c_str(), FALSE));
        EXPECT_EQ(msgs.Last(), "Cant save the \"" + target.string() +
                                   "\" file : the resource NINE could not be read.");
        EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONWARNING);
    }
    EXPECT_EQ(ReadFile(p), bytes);
    EXPECT_FALSE(fs::exists(other));
}
