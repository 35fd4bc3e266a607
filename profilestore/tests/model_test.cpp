/*
 * Checks the ini model from loading to saving: text or a file is loaded into a document of tags
 * and items, edited through its calls, and compared either as a Dump string or as the exact bytes
 * saved. Small helpers convert between ANSI literals and the UTF-16 the model works in, and build
 * the documents, tags and items. Tests that touch the disk work below one root folder and mostly
 * plant known old contents first, so that a refused save can be told from one that wrote
 * something. Failing calls are checked twice, for their result code and for what they leave in the
 * output or the document.
 */
#include "profilestore/inimodel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win/codepage.h"
#include "testing/fsync_watch.h"
#include "testing/root.h"

namespace fs = std::filesystem;
using namespace hv::profilestore;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with non-empty contents also
// proves that the file exists.
std::string ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Errors are not reported, so the folder must exist beforehand. The stream closes on return, which
// makes the bytes visible to the code under test.
void WriteBytes(const fs::path& p, std::string_view data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), std::streamsize(data.size()));
}

std::u16string U(std::string_view ansi) {
    return hv::ToUtf16(ansi);
}

// The document as "[tag]{name|value}..." in ANSI, for comparing whole structures.
std::string Dump(const IniDocument& doc) {
    // Every item ends in ";" even when a part is empty, so "=v" shows as "|v;" and "k=" as "k|;".
    // The tag text carries its own brackets.
    std::string out;
    // Tag and item indexes run from 1 up to and including the count.
    for (LONG t = 1; t <= doc.TagCount(); ++t) {
        Ref<IniTag> tag;
        EXPECT_EQ(doc.GetTagByIndex(t, &tag), S_OK);
        std::u16string text;
        EXPECT_EQ(tag->GetText(&text), S_OK);
        out += hv::FromUtf16(text) + "{";
        for (LONG i = 1; i <= tag->ItemCount(); ++i) {
            Ref<IniItem> item;
            EXPECT_EQ(tag->GetItemByIndex(i, &item), S_OK);
            std::u16string name, value;
            EXPECT_EQ(item->GetName(&name), S_OK);
            EXPECT_EQ(item->GetValue(&value), S_OK);
            out += hv::FromUtf16(name) + "|" + hv::FromUtf16(value) + ";";
        }
        out += "}";
    }
    return out;
}

std::string Saved(const IniDocument& doc) {
    std::string s;
    EXPECT_EQ(doc.SaveText(&s), S_OK);
    return s;
}

Ref<IniDocument> NewDoc() {
    return Ref<IniDocument>::Adopt(new IniDocument);
}
// The brackets belong to the text: callers pass "[T]", and a lookup for plain "T" would not match.
Ref<IniTag> NewTag(std::string_view text) {
    auto tag = Ref<IniTag>::Adopt(new IniTag);
    tag->PutText(U(text));
    return tag;
}
Ref<IniItem> NewItem(std::string_view name, std::string_view value) {
    auto item = Ref<IniItem>::Adopt(new IniItem);
    item->PutName(U(name));
    item->PutValue(U(value));
    return item;
}

// The item is dereferenced unchecked, so a caller must first know that its lookup succeeded.
std::string Name(const Ref<IniItem>& item) {
    std::u16string s;
    item->GetName(&s);
    return hv::FromUtf16(s);
}

}  // namespace

// ---- the text format ----

TEST(IniText, LinesBecomeTagsAndItems) {
    struct Case {
        const char* what;
        std::string text;
        std::string dump;
    };
    const std::string longValue(5000, 'v');
    // A line without "=" becomes a name with an empty value, which is why "[B" and "B]" turn into
    // items while "[]" is a valid header. Trimming takes spaces off the ends of the whole line
    // only: "\t x = 1 \t " keeps both tabs and the spaces around "=". One CR is dropped at the end
    // of a line, so "k=a\rb\r\r\n" still has "a\rb\r" as its value.
    const Case cases[] = {
        {"CR LF", "[A]\r\nx=1\r\n;c\r\n\r\n[B]\r\ny = 2\r\n", "[A]{x|1;}[B]{y | 2;}"},
        {"LF only", "[A]\nx=1\n;c\n\n[B]\ny = 2\n", "[A]{x|1;}[B]{y | 2;}"},
        {"mixed, no end", "[A]\r\nx=1\n[B]\r\ny=2", "[A]{x|1;}[B]{y|2;}"},
        {"one-byte lines", "\n[A]\nx\n\r\n \nz", "[A]{x|;z|;}"},
        {"CR at the end", "[A]\r\nx=1\r", "[A]{x|1;}"},
        {"only spaces trimmed", "  [A]  \r\n\t x = 1 \t \r\n", "[A]{\t x | 1 \t;}"},
        {"first = splits", "[A]\r\na=b=c\r\n=v\r\nk=\r\n", "[A]{a|b=c;|v;k|;}"},
        {"header needs both brackets", "[A]\r\n[B\r\nB]\r\n[]\r\n", "[A]{[B|;B]|;}[]{}"},
        {"CR inside a line stays", "[A]\r\nk=a\rb\r\r\n", "[A]{k|a\rb\r;}"},
        {"long line kept whole", "[A]\r\nk=" + longValue + "\r\n", "[A]{k|" + longValue + ";}"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        auto doc = NewDoc();
        EXPECT_EQ(doc->LoadText(c.text), S_OK) << c.what;
        EXPECT_EQ(Dump(*doc), c.dump) << c.what;
    }
}

TEST(IniText, ErrorsStopLoadAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        std::string text;
        HRESULT hr;
        LONG tags;  // tags held afterwards, beside the one the document had before
    };
    std::string manyTags, manyItems = "[A]\r\n";
    // One section more than fits in an empty document, whose limit is 250. As [BEFORE] already
    // takes one place, 249 of these are added and the next one is refused.
    for (int i = 1; i <= 251; ++i) manyTags += "[T" + std::to_string(i) + "]\r\nk=v\r\n";
    // One item more than a tag holds, so k2001 is the one refused.
    for (int i = 1; i <= 2001; ++i) manyItems += "k" + std::to_string(i) + "=v\r\n";
    const Case cases[] = {
        {"item first", "x=1\r\n[A]\r\n", E_LINI_PARSE_ERROR, 0},
        {"comment then item", "; c\r\n\r\nx=1\r\n", E_LINI_PARSE_ERROR, 0},
        {"251 tags", manyTags, E_LINI_ADD_TAG_FAILED, 249},
        {"2001 items", manyItems, E_LINI_ADD_ITEM_FAILED, 1},
    };
    for (const auto& c : cases) {
        auto doc = NewDoc();
        // This tag shows that a load does not carry on in a tag that was there before: a leading
        // "x=1" is a parse error even though the document is not empty.
        ASSERT_EQ(doc->AddTag2(U("[BEFORE]")), S_OK);
        EXPECT_EQ(doc->LoadText(c.text), c.hr) << c.what;
        EXPECT_EQ(doc->TagCount(), 1 + c.tags) << c.what;
        Ref<IniTag> first;
        EXPECT_EQ(doc->GetTagByIndex(1, &first), S_OK);
        // No item of the loaded text may have ended up in [BEFORE].
        EXPECT_EQ(first->ItemCount(), 0) << c.what;
    }
    // What was read stays: the 2000 items of the full section, the 249 sections that fitted.
    auto doc = NewDoc();
    // This document starts empty, so [A] is its tag 1.
    EXPECT_EQ(doc->LoadText(manyItems), E_LINI_ADD_ITEM_FAILED);
    Ref<IniTag> tag;
    ASSERT_EQ(doc->GetTagByIndex(1, &tag), S_OK);
    EXPECT_EQ(tag->ItemCount(), kMaxItems);
    Ref<IniItem> last;
    ASSERT_EQ(tag->GetItemByIndex(kMaxItems, &last), S_OK);
    EXPECT_EQ(Name(last), "k2000");
}

TEST(IniText, RepeatedHeaderContinuesTheFirstTag) {
    auto doc = NewDoc();
    ASSERT_EQ(doc->LoadText("[A]\r\na=1\r\n[a]\r\nb=2\r\n"), S_OK);
    // The second header does add a tag of its own, but the items after it go to the first tag
    // whose text matches without regard to case. So b=2 joins [A], and [a] stays empty.
    EXPECT_EQ(Dump(*doc), "[A]{a|1;b|2;}[a]{}");
    // An empty tag is still written, as its header and the blank line that ends each section.
    EXPECT_EQ(Saved(*doc), "[A]\r\na=1\r\nb=2\r\n\r\n[a]\r\n\r\n");
    // Loading adds to what the document holds, and again continues the first [A].
    ASSERT_EQ(doc->LoadText("[A]\nc=3\n"), S_OK);
    EXPECT_EQ(Dump(*doc), "[A]{a|1;b|2;c|3;}[a]{}[A]{}");
}

TEST(IniText, SaveWritesTheFixedFormat) {
    auto doc = NewDoc();
    // Without tags there is no text at all, not even a blank line.
    EXPECT_EQ(Saved(*doc), "");
    ASSERT_EQ(doc->AddTag2(U("[S]")), S_OK);
    Ref<IniTag> tag;
    ASSERT_EQ(doc->GetTagByName(U("[S]"), &tag), S_OK);
    ASSERT_EQ(tag->AddItem2(U("k"), U("v")), S_OK);
    // Five bytes for the header line, five for the item line and two for the blank line that
    // closes the section.
    EXPECT_EQ(Saved(*doc), "[S]\r\nk=v\r\n\r\n");  // 12 bytes

    // Texts outside Windows-1252 are written as "?".
    ASSERT_EQ(tag->AddItem2(u"\u03A9", u"\u00E4\u20AC"), S_OK);
    // Only the omega has no Windows-1252 code. U+00E4 and U+20AC do have one, E4 and 80, and are
    // written as those single bytes.
    EXPECT_EQ(Saved(*doc), "[S]\r\nk=v\r\n?=\xE4\x80\r\n\r\n");
}

TEST(IniText, UnsetTextFailsSaveBeforeTheFileIsTouched) {
    const fs::path file = hv::testing::Root() / "config" / "keep.cfg";
    WriteBytes(file, "old contents");
    const std::u16string name = U(file.string());

    auto doc = NewDoc();
    auto tag = Ref<IniTag>::Adopt(new IniTag);  // text never set
    ASSERT_EQ(doc->AddTag(tag.get()), S_OK);
    // An unset text is reported with the out-of-memory code, which here says nothing about actual
    // memory.
    EXPECT_EQ(doc->Save(name), E_LINI_OUT_OF_MEMORY);
    EXPECT_EQ(ReadBytes(file), "old contents");

    // The document holds this same tag object, so setting its text now mends the document too. The
    // next failure can then only come from the item.
    tag->PutText(U("[T]"));
    auto item = Ref<IniItem>::Adopt(new IniItem);
    item->PutName(U("n"));  // value never set
    ASSERT_EQ(tag->AddItem(item.get()), S_OK);
    EXPECT_EQ(doc->Save(name), E_LINI_OUT_OF_MEMORY);
    EXPECT_EQ(ReadBytes(file), "old contents");

    item->PutValue(U("v"));
    EXPECT_EQ(doc->Save(name), S_OK);
    EXPECT_EQ(ReadBytes(file), "[T]\r\nn=v\r\n\r\n");
}

// A disk that takes no more (here a file size limit) is named as a full disk, not as a file
// error, and the old file stays as it was.
TEST(IniText, AFullDiskIsNamedAndKeepsTheOldFile) {
    const fs::path file = hv::testing::Root() / "config" / "full.cfg";
    WriteBytes(file, "old contents");
    // The pipe brings the result of Save from the child process back to the test.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The size limit and the ignored signal last for the life of a process, so they are set in a
    // child, where they cannot affect later tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes per file. With SIGXFSZ ignored, a write past the limit fails with an error
        // instead of killing the child.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto doc = NewDoc();
        auto tag = NewTag("[T]");
        // The value alone is 4096 bytes and the whole saved text 4107, far beyond the limit.
        tag->AddItem(NewItem("k", std::string(4096, 'x').c_str()).get());
        doc->AddTag(tag.get());
        const HRESULT hr = doc->Save(U(file.string()));
        (void)!::write(out[1], &hr, sizeof hr);
        ::_exit(0);
    }
    ::close(out[1]);
    HRESULT hr = S_OK;
    // If the child dies before it writes, this read returns 0 and the check fails. That works only
    // because the parent has closed its own write end; otherwise the read would wait forever.
    EXPECT_EQ(::read(out[0], &hr, sizeof hr), ssize_t(sizeof hr));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << std::hex << hr;
    EXPECT_EQ(ReadBytes(file), "old contents");
}

// A text the file format cannot carry is refused before the file is touched; a CR alone
// stays inside its line and reloads as it was.
TEST(IniText, LineFeedsAreRefusedAndCarriageReturnsReload) {
    const fs::path file = hv::testing::Root() / "config" / "breaks.ini";
    WriteBytes(file, "old contents");
    // Written as it stands, the first value below would come back as a new section [Injected]
    // holding x=1, so a line feed in any of the three texts must stop the save.
    struct Case {
        const char *what, *tag, *name, *value;
    } refused[] = {
        {"LF in a value", "[T]", "k", "one\n[Injected]\nx=1"},
        {"CR LF in a value", "[T]", "k", "one\r\ntwo"},
        {"LF in a name", "[T]", "k\nx", "v"},
        {"LF in a section", "[T\n]", "k", "v"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto doc = NewDoc();
        auto tag = NewTag(c.tag);
        // Adding accepts such a text; it is Save that refuses it.
        ASSERT_EQ(tag->AddItem(NewItem(c.name, c.value).get()), S_OK);
        ASSERT_EQ(doc->AddTag(tag.get()), S_OK);
        EXPECT_EQ(doc->Save(U(file.string())), E_LINI_INVALID_ENTRY);
        EXPECT_EQ(ReadBytes(file), "old contents");
    }

    auto doc = NewDoc();
    auto tag = NewTag("[T]");
    // The item is saved as "k=a\rb\r\r\n". Loading drops only the CR right before the LF, so the
    // value's own last CR survives.
    ASSERT_EQ(tag->AddItem(NewItem("k", "a\rb\r").get()), S_OK);
    ASSERT_EQ(doc->AddTag(tag.get()), S_OK);
    ASSERT_EQ(doc->Save(U(file.string())), S_OK);
    auto again = NewDoc();
    ASSERT_EQ(again->Load(U(file.string())), S_OK);
    EXPECT_EQ(Dump(*again), "[T]{k|a\rb\r;}");
}

// The saved text reaches the disk before it replaces the file, and the folder after.
TEST(IniFile, SaveFlushesTheNewFileAndItsFolder) {
    const fs::path dir = hv::testing::Root() / "config";
    const fs::path file = dir / "flushed.ini";
    WriteBytes(file, "old");
    auto doc = NewDoc();
    ASSERT_EQ(doc->AddTag2(U("[T]")), S_OK);
    std::vector<std::pair<std::string, std::string>> syncs;
    {
        // Each sync is noted together with what the target file holds at that moment, which
        // reveals the order of the steps inside Save.
        hv::testing::FsyncWatch watch([&](const std::string& path) {
            syncs.push_back({path, ReadBytes(file)});
        });
        ASSERT_EQ(doc->Save(U(file.string())), S_OK);
    }
    ASSERT_EQ(syncs.size(), 2u);
    // The first sync is of a file in the target's own folder, while the target still has its old
    // contents, so the replacement has not happened yet.
    EXPECT_EQ(fs::path(syncs[0].first).parent_path(), fs::canonical(dir));
    EXPECT_EQ(syncs[0].second, "old");
    // By the time the folder is synced, the new text must already stand under the target's name.
    EXPECT_EQ(syncs[1].first, fs::canonical(dir).string());
    EXPECT_EQ(syncs[1].second, "[T]\r\n\r\n");
}

TEST(IniFile, FileNamesAreFoundWithoutRegardToCase) {
    const fs::path dir = hv::testing::Root() / "shared";
    fs::create_directories(dir);
    WriteBytes(dir / "vrn2A0.ini", "[A]\r\nk=1\r\n");
    auto doc = NewDoc();
    ASSERT_EQ(doc->Load(U((dir / "VRN2A0.INI").string())), S_OK);
    EXPECT_EQ(Dump(*doc), "[A]{k|1;}");

    // A save under another spelling replaces the file that is there.
    ASSERT_EQ(doc->AddTag2(U("[B]")), S_OK);
    ASSERT_EQ(doc->Save(U((dir / "Vrn2a0.Ini").string())), S_OK);
    EXPECT_EQ(ReadBytes(dir / "vrn2A0.ini"), "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n");
    // One entry means that the save made no second file under the new spelling and left no
    // temporary file. It also means that nothing else may be put in this folder before this point.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---- files ----

TEST(IniFile, RealisticFileRoundTrips) {
    const fs::path data = hv::testing::SourceDir() / "profilestore" / "tests" / "data";
    const fs::path out = hv::testing::Root() / "config" / "device.cfg";
    const std::string expected = ReadBytes(data / "device.saved.ini");
    // A missing data file would read as empty, so this stops the test before it compares against
    // nothing.
    ASSERT_FALSE(expected.empty());

    auto doc = NewDoc();
    ASSERT_EQ(doc->Load(U((data / "device.ini").string())), S_OK);
    ASSERT_EQ(doc->Save(U(out.string())), S_OK);
    EXPECT_EQ(ReadBytes(out), expected);

    // Its texts arrive as UTF-16 from Windows-1252.
    Ref<IniTag> info;
    ASSERT_EQ(doc->GetTagByName(u"[info]", &info), S_OK);
    Ref<IniItem> comment;
    ASSERT_EQ(info->GetItemByName(u"COMMENT", &comment), S_OK);
    std::u16string value;
    ASSERT_EQ(comment->GetValue(&value), S_OK);
    EXPECT_EQ(value, u"Messbereich 0\u202610 bar, Ger\u00E4t \u20AC-Version");

    // A saved file reads back to the same document and saves to the same bytes.
    auto again = NewDoc();
    ASSERT_EQ(again->Load(U(out.string())), S_OK);
    EXPECT_EQ(Dump(*again), Dump(*doc));
    // The expected file is a fixed point: loading and saving it again changes nothing.
    EXPECT_EQ(Saved(*again), expected);
}

TEST(IniFile, LargeFileRoundTripsByteForByte) {
    // A file already in the saved form: every section full of entries, lines of every length
    // up to well past the old 1000-byte line limit.
    std::string text;
    // 250 sections and, in the first of them, 2000 items are exactly the limits, so this also
    // shows that a full document still loads.
    for (int t = 1; t <= 250; ++t) {
        text += "[SECTION" + std::to_string(t) + "]\r\n";
        const int items = t == 1 ? 2000 : 40;
        // The run of "x" is i * 7 % 1500 long: 7 for i = 1, 1498 for i = 214, then 5 for i = 215.
        // Over the 2000 items of the first section it takes every length from 0 to 1499.
        for (int i = 1; i <= items; ++i)
            text += "Entry" + std::to_string(i) + "=" + std::to_string(i) + ",Name" +
                    std::to_string(i) + "," + std::string(size_t(i * 7 % 1500), 'x') + "\r\n";
        text += "\r\n";
    }
    const fs::path in = hv::testing::Root() / "shared" / "big.ini";
    const fs::path out = hv::testing::Root() / "shared" / "big.out";
    WriteBytes(in, text);
    auto doc = NewDoc();
    ASSERT_EQ(doc->Load(U(in.string())), S_OK);
    ASSERT_EQ(doc->Save(U(out.string())), S_OK);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both of these very large texts.
    EXPECT_TRUE(ReadBytes(out) == text);

    // The same file with LF line ends reads to the same document.
    std::string lf;
    // The text has CRs in its line ends only, so dropping every CR gives the same lines ended by
    // LF.
    for (char c : text)
        if (c != '\r') lf += c;
    auto fromLf = NewDoc();
    ASSERT_EQ(fromLf->LoadText(lf), S_OK);
    EXPECT_TRUE(Saved(*fromLf) == text);
}

TEST(IniFile, FileErrorsLeaveTheDocumentAlone) {
    const fs::path root = hv::testing::Root();
    const fs::path fifo = root / "run" / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A single name of 300 bytes is over the 255 that common Linux file systems allow.
    const std::string tooLong = (root / std::string(300, 'n')).string();
    struct Case {
        const char* what;
        TextArg name;
        bool saveFails;  // a name Save cannot write either
    };
    const std::u16string missing = U((root / "missing.ini").string());
    const std::u16string folder = U(root.string());
    const std::u16string pipe = U(fifo.string());  // would block an open without a writer
    const std::u16string longName = U(tooLong);
    // The omega cannot be converted to the ANSI name. The name must be refused, not opened with a
    // substitute character in it.
    const std::u16string foreign = U((root / "a").string()) + u"\u03A9.ini";
    // As a C string this path would end at the null and name the file "a" in the root folder. The
    // check after the loop makes sure that no such file was made.
    const std::u16string withNull = U((root / "a").string()) + std::u16string(1, u'\0') + u"x";
    const Case cases[] = {
        {"null", std::nullopt, true},
        {"empty", u"", true},
        {"missing", missing, false},
        {"folder", folder, true},
        {"fifo", pipe, true},
        {"too long", longName, true},
        {"not in the code page", foreign, true},
        {"null inside", withNull, true},
    };
    for (const auto& c : cases) {
        auto doc = NewDoc();
        // The document starts with contents, so a failed load that cleared it or added to it would
        // show.
        ASSERT_EQ(doc->LoadText("[A]\r\nk=v\r\n"), S_OK);
        EXPECT_EQ(doc->Load(c.name), E_LINI_FILE_ERROR) << c.what;
        EXPECT_EQ(Dump(*doc), "[A]{k|v;}") << c.what;
        // Saving to the missing name would simply create the file, so that case is left out here.
        if (c.saveFails) {
            EXPECT_EQ(doc->Save(c.name), E_LINI_FILE_ERROR) << c.what;
        }
    }
    // A save that moved a new file over its target would have replaced the fifo with a regular
    // file.
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(root / "a"));

    // A folder that does not exist cannot take the file.
    auto doc = NewDoc();
    EXPECT_EQ(doc->Save(U((root / "no" / "such.cfg").string())), E_LINI_FILE_ERROR);
}

TEST(IniFile, SaveReplacesTheTargetItNames) {
    const fs::path dir = hv::testing::Root() / "config" / "replace";
    fs::create_directories(dir);
    const fs::path real = dir / "real.cfg";
    const fs::path link = dir / "link.cfg";
    WriteBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);

    auto doc = NewDoc();
    ASSERT_EQ(doc->LoadText("[S]\r\nk=v\r\n"), S_OK);
    ASSERT_EQ(doc->Save(U(link.string())), S_OK);
    // The save follows the link: the link itself stays, and the file it points to gets the text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[S]\r\nk=v\r\n\r\n");
    // The mode 0640 set above must carry over to the new contents.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Backslashes are folder separators, and no temporary file is left behind.
    const std::string win = dir.string() + "\\win.cfg";
    ASSERT_EQ(doc->Save(U(win)), S_OK);
    EXPECT_EQ(ReadBytes(dir / "win.cfg"), "[S]\r\nk=v\r\n\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    // The three are real.cfg, link.cfg and win.cfg.
    EXPECT_EQ(entries, 3);

    // A second hard link sees the new text too.
    const fs::path hard = dir / "hard.cfg";
    fs::create_hard_link(real, hard);
    ASSERT_EQ(doc->AddTag2(U("[H]")), S_OK);
    ASSERT_EQ(doc->Save(U(hard.string())), S_OK);
    // Putting a new file in place of hard.cfg would split the two names and leave real.cfg with
    // the old text. A file with several links therefore has to be written in place.
    EXPECT_EQ(ReadBytes(real), "[S]\r\nk=v\r\n\r\n[H]\r\n\r\n");

    // A link to a file not yet made makes that file.
    const fs::path later = dir / "later.cfg";
    fs::create_symlink(later, dir / "dangling.cfg");
    ASSERT_EQ(doc->Save(U((dir / "dangling.cfg").string())), S_OK);
    EXPECT_TRUE(fs::is_regular_file(later));

    // A file we may not write stays as it was (root may write anything).
    if (::geteuid() != 0) {
        ::chmod(real.c_str(), 0440);
        EXPECT_EQ(doc->Save(U(real.string())), E_LINI_FILE_ERROR);
        // real.cfg and hard.cfg are one file, so the mode set through one name holds for both, and
        // reading either shows whether it was changed.
        EXPECT_EQ(ReadBytes(hard), "[S]\r\nk=v\r\n\r\n[H]\r\n\r\n");
    }
}

// ---- tags and items ----

TEST(IniTagItems, KeySearch) {
    auto tag = NewTag("[HREG]");
    // The order of the items matters, since several of them match the same key and the first one
    // wins within the same kind of match. The first pair names its type, and the plain braces
    // after it take theirs from it.
    for (auto [n, v] : {std::pair{"IREG_Entry1", "1,a,2"},
                        {"IREG_Entry10", "2,b,2"},
                        {"X", "0,Group-Name,12,8"},
                        {"Y", "0,XTemp1,3"},
                        {"Z", "Temp1,4"},
                        {"Entry2Copy", "7"},
                        {"Entry2", "8"}})
        ASSERT_EQ(tag->AddItem2(U(n), U(v)), S_OK);
    // A key matches inside a name, or inside a value where a "," follows it. "12,8" stands at the
    // end of X's list with no comma after it, so it is not found. "Temp1" also occurs within
    // "XTemp1," in the earlier Y, but Z's list begins with it, and that counts for more.
    struct Case {
        const char16_t* key;
        const char* found;  // null: not found
    } cases[] = {
        {u"Entry1", "IREG_Entry1"},  // the first that contains it
        {u"Entry10", "IREG_Entry10"},
        {u"entry1", "IREG_Entry1"},
        {u"group-name", "X"},   // in the comma list
        {u"12,8", nullptr},     // the end of a list is not followed by ","
        {u"Temp1", "Z"},        // the head of a list wins over a part of a later one
        {u"Entry2", "Entry2"},  // the exact name wins over an earlier longer one
        {u"nothing", nullptr},
    };
    for (const auto& c : cases) {
        // The output starts out holding an item, so a failed search must be seen to clear it.
        Ref<IniItem> item = NewItem("stale", "");
        const HRESULT hr = tag->GetItemByKey(c.key, &item);
        if (c.found) {
            EXPECT_EQ(hr, S_OK) << c.found;
            ASSERT_TRUE(item) << c.found;
            EXPECT_EQ(Name(item), c.found);
        } else {
            EXPECT_EQ(hr, E_LINI_ITEM_NOT_FOUND);
            EXPECT_FALSE(item);
        }
    }
    Ref<IniItem> item;
    // A null key is an invalid argument and has its own code, apart from a key that matches
    // nothing.
    EXPECT_EQ(tag->GetItemByKey(std::nullopt, &item), E_LINI_INVALID_ENTRY);
}

TEST(IniTagItems, LookupsIndexesAndRemoval) {
    auto tag = NewTag("[T]");
    for (const char* n : {"One", "Two", "Three"}) ASSERT_EQ(tag->AddItem2(U(n), U("v")), S_OK);

    Ref<IniItem> item;
    EXPECT_EQ(tag->GetItemByName(u"tWO", &item), S_OK);
    EXPECT_EQ(Name(item), "Two");
    // A lookup by name needs the whole name, unlike the key search, where a part is enough.
    EXPECT_EQ(tag->GetItemByName(u"Tw", &item), E_LINI_ITEM_NOT_FOUND);
    EXPECT_FALSE(item);
    item = NewItem("stale", "");
    EXPECT_EQ(tag->GetItemByName(std::nullopt, &item), E_LINI_INVALID_ENTRY);
    EXPECT_FALSE(item);
    // With three items, these are the values just outside the range 1 to 3, and a negative one.
    for (LONG bad : {0, -1, 4}) {
        item = NewItem("stale", "");
        EXPECT_EQ(tag->GetItemByIndex(bad, &item), E_LINI_INDEX_OUT_OF_RANGE) << bad;
        EXPECT_FALSE(item);
        EXPECT_EQ(tag->RemoveItemByIndex(bad), E_LINI_INDEX_OUT_OF_RANGE) << bad;
    }

    ASSERT_EQ(tag->RemoveItemByIndex(1), S_OK);
    ASSERT_EQ(tag->ItemCount(), 2);
    // Removal closes the gap, so the items behind it move down: "Two" goes from index 2 to 1 and
    // "Three" from 3 to 2. An index kept across a removal is no longer valid.
    ASSERT_EQ(tag->GetItemByIndex(1, &item), S_OK);
    EXPECT_EQ(Name(item), "Two");
    ASSERT_EQ(tag->GetItemByIndex(2, &item), S_OK);
    EXPECT_EQ(Name(item), "Three");
    EXPECT_EQ(tag->RemoveItemByName(u"THREE"), S_OK);
    EXPECT_EQ(tag->RemoveItemByName(u"Three"), E_LINI_ITEM_NOT_FOUND);
    EXPECT_EQ(tag->RemoveItemByName(std::nullopt), E_LINI_INVALID_ENTRY);
    EXPECT_EQ(tag->ItemCount(), 1);
}

TEST(IniTagItems, TextsMayBeUnset) {
    auto item = Ref<IniItem>::Adopt(new IniItem);
    std::u16string s = u"untouched";
    EXPECT_EQ(item->GetName(&s), E_LINI_OUT_OF_MEMORY);
    EXPECT_EQ(item->GetValue(&s), E_LINI_OUT_OF_MEMORY);
    // An empty text counts as set; only a text that was never put, or was put as null, is unset.
    EXPECT_EQ(item->PutValue(u""), S_OK);
    EXPECT_EQ(item->GetValue(&s), S_OK);
    EXPECT_EQ(s, u"");
    EXPECT_EQ(item->PutValue(std::nullopt), E_LINI_OUT_OF_MEMORY);
    // Putting null reports an error and still takes effect: the empty value set before is gone.
    EXPECT_EQ(item->GetValue(&s), E_LINI_OUT_OF_MEMORY);

    // AddItem2 keeps an item whose texts could not be set, as the item's puts leave it.
    auto tag = NewTag("[T]");
    EXPECT_EQ(tag->AddItem2(std::nullopt, U("v")), S_OK);
    Ref<IniItem> added;
    ASSERT_EQ(tag->GetItemByIndex(1, &added), S_OK);
    EXPECT_EQ(added->GetName(&s), E_LINI_OUT_OF_MEMORY);
    // An unset name is not the same as an empty one, so searching for "" does not find this item.
    EXPECT_EQ(tag->GetItemByName(u"", &added), E_LINI_ITEM_NOT_FOUND);

    // A document does not take a tag without text.
    auto doc = NewDoc();
    // This applies to AddTag2, which gets the text itself. AddTag takes a ready tag whose text is
    // still unset, and the problem then shows up when saving.
    EXPECT_EQ(doc->AddTag2(std::nullopt), E_LINI_OUT_OF_MEMORY);
    EXPECT_EQ(doc->TagCount(), 0);
}

TEST(IniTagItems, LimitsAreRefusedWithTheirCodes) {
    auto tag = NewTag("[T]");
    // Names need not be unique: all 2000 items are called "k".
    for (LONG i = 0; i < kMaxItems; ++i) ASSERT_EQ(tag->AddItem2(U("k"), U("v")), S_OK);
    // A full tag refuses the item instead of dropping it.
    EXPECT_EQ(tag->AddItem2(U("k"), U("v")), E_LINI_ADD_ITEM_FAILED);
    auto extra = NewItem("k", "v");
    EXPECT_EQ(tag->AddItem(extra.get()), E_LINI_ADD_ITEM_FAILED);
    EXPECT_EQ(tag->ItemCount(), kMaxItems);
    // The tag is full at this point, yet the null pointer is reported, so that check comes before
    // the one for the limit.
    EXPECT_EQ(tag->AddItem(nullptr), E_POINTER);

    auto doc = NewDoc();
    for (LONG i = 0; i < kMaxTags; ++i) ASSERT_EQ(doc->AddTag2(U("[T]")), S_OK);
    EXPECT_EQ(doc->AddTag2(U("[T]")), E_LINI_ADD_TAG_FAILED);
    EXPECT_EQ(doc->AddTag(tag.get()), E_LINI_ADD_TAG_FAILED);
    EXPECT_EQ(doc->TagCount(), kMaxTags);
    EXPECT_EQ(doc->AddTag(nullptr), E_POINTER);
}

TEST(IniTagItems, DocumentLookupsAndRemoval) {
    auto doc = NewDoc();
    ASSERT_EQ(doc->LoadText("[INFO]\r\n[HREG]\r\n[info]\r\n"), S_OK);
    Ref<IniTag> tag;
    EXPECT_EQ(doc->GetTagByName(u"[info]", &tag), S_OK);
    // Comparing addresses shows that the lookup returned the first of the two matching tags, and
    // the object itself rather than a copy.
    EXPECT_EQ(tag.get(), [&] {
        Ref<IniTag> first;
        doc->GetTagByIndex(1, &first);
        return first.get();
    }());
    EXPECT_EQ(doc->GetTagByName(u"INFO", &tag), E_LINI_TAG_NOT_FOUND);
    EXPECT_FALSE(tag);
    // With a null name the document leaves the output untouched, whereas a tag's GetItemByName
    // clears it. The other failed lookups here clear it as well.
    tag = NewTag("[KEEP]");
    EXPECT_EQ(doc->GetTagByName(std::nullopt, &tag), E_LINI_INVALID_ENTRY);
    EXPECT_TRUE(tag);  // left as it was
    EXPECT_EQ(doc->GetTagByIndex(4, &tag), E_LINI_INDEX_OUT_OF_RANGE);
    EXPECT_FALSE(tag);

    EXPECT_EQ(doc->RemoveTagByName(u"[INFO]"), S_OK);  // the first of the two
    EXPECT_EQ(Dump(*doc), "[HREG]{}[info]{}");
    EXPECT_EQ(doc->RemoveTagByName(u"[none]"), E_LINI_TAG_NOT_FOUND);
    EXPECT_EQ(doc->RemoveTagByName(std::nullopt), E_LINI_INVALID_ENTRY);
    EXPECT_EQ(doc->RemoveTagByIndex(3), E_LINI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(doc->RemoveTagByIndex(2), S_OK);
    EXPECT_EQ(Dump(*doc), "[HREG]{}");
    doc->Unload();
    EXPECT_EQ(doc->TagCount(), 0);
}

TEST(IniTagItems, SharedObjectsOutliveTheirHolders) {
    auto item = NewItem("k", "1");
    auto tag = NewTag("[T]");
    auto other = NewTag("[U]");
    // One item sits in two tags, and below one tag sits in two documents. A change made through
    // any holder shows in all of them.
    ASSERT_EQ(tag->AddItem(item.get()), S_OK);
    ASSERT_EQ(other->AddItem(item.get()), S_OK);
    item->PutValue(U("2"));
    auto doc1 = NewDoc(), doc2 = NewDoc();
    ASSERT_EQ(doc1->AddTag(tag.get()), S_OK);
    ASSERT_EQ(doc2->AddTag(tag.get()), S_OK);
    ASSERT_EQ(doc2->AddTag(other.get()), S_OK);
    // Kept for comparing addresses at the end only; it does not keep the tag alive and is never
    // dereferenced.
    IniTag* raw = tag.get();
    // From here on the test's own references go away one by one, and doc1 with them. What doc2
    // still holds must survive that.
    tag.Reset();
    item.Reset();
    other.Reset();
    doc1.Reset();
    EXPECT_EQ(Saved(*doc2), "[T]\r\nk=2\r\n\r\n[U]\r\nk=2\r\n\r\n");
    Ref<IniTag> again;
    ASSERT_EQ(doc2->GetTagByIndex(1, &again), S_OK);
    EXPECT_EQ(again.get(), raw);
}

TEST(IniTagItems, ConcurrentReadersAndWritersDoNotTear) {
    // One document read by several threads while another reloads and edits it; under the
    // sanitizer build this shows any field touched without its lock.
    auto doc = NewDoc();
    // The list values end in "," because the key search for "y" needs a comma after the match.
    const std::string text = "[A]\r\nk1=1,x,\r\nk2=2,y,\r\n[B]\r\nk3=3\r\n";
    ASSERT_EQ(doc->LoadText(text), S_OK);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                Ref<IniTag> tag;
                // The results are not asserted: between Unload and LoadText the tag may be absent,
                // and a save may catch the document half filled. A tag once obtained stays usable
                // even after the document has dropped it.
                if (doc->GetTagByName(u"[A]", &tag) == S_OK) {
                    Ref<IniItem> item;
                    tag->GetItemByKey(u"y", &item);
                    std::u16string v;
                    if (item) item->GetValue(&v);
                }
                std::string saved;
                doc->SaveText(&saved);
            }
        });
    for (int i = 0; i < 300; ++i) {
        doc->Unload();
        ASSERT_EQ(doc->LoadText(text), S_OK);
        Ref<IniTag> tag;
        ASSERT_EQ(doc->GetTagByIndex(1, &tag), S_OK);
        // Each round appends "n" and then removes k1, so readers meet a list that changes at both
        // ends.
        tag->AddItem2(U("n"), U("v"));
        tag->RemoveItemByIndex(1);
    }
    // The readers loop until they see this flag, so it has to be set before the joins or they
    // would never return.
    stop = true;
    for (auto& t : readers) t.join();
    // Only the last round may be visible: k1 removed, "n" appended once, and [B] as it was loaded.
    EXPECT_EQ(Dump(*doc), "[A]{k2|2,y,;n|v;}[B]{k3|3;}");
}
