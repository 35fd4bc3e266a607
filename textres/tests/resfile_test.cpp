/*
 * Tests the low-level reader against files from the current writer and against hand-built files of
 * older schemas, then against damaged ones. WrittenFile supplies a sound schema 11 file that other
 * tests take apart, shorten or alter. Opening reads the header, directory and name table, while
 * GetResource reads a record body later, so damage shows up at different stages depending on where
 * it lies. The tests hold the reader to two answers for bad input: false from the call, and a
 * record object left as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "textres/resedit.h"
#include "textres/resfile.h"

using namespace textres_test;

namespace {

// A full schema-11 file made by the writer, with every record type, names and comments.
fs::path WrittenFile() {
    // The ids are chosen to make the directory order visible: types repeat ids, and 0x8000 is the
    // first id with the top bit set.
    CKVRResourcesEdit e;
    e.SetProductName("Product");
    e.SetProductVer("2.0");
    e.SetInclFileName("res.h");
    auto s = std::make_unique<CKVRResString>();
    s->SetId(1);
    s->SetName("ZQKS_ONE");
    s->SetText("one");
    e.Add(std::move(s))->m_sComment = "first";
    auto hi = std::make_unique<CKVRResString>();
    hi->SetId(0x8000);
    hi->SetName("ZQKS_HIGH");
    hi->SetText("high");
    e.Add(std::move(hi));
    auto f = std::make_unique<CKVRResHvwForm>();
    f->SetId(1);
    f->SetName("ZQKF_FORM1");
    // A long run of one byte gives the form a body worth compressing, so that compressed and plain
    // contents clearly differ.
    f->SetBuff(std::vector<BYTE>(500, 0x42));
    f->TextList() = {"a", "b"};
    e.Add(std::move(f))->m_sComment = "a form";
    auto d = std::make_unique<CKVRResData>();
    d->SetId(3);
    d->SetName("ZQKD_DATA3");
    d->SetText("data");
    e.Add(std::move(d));
    auto t = std::make_unique<CKVRResTblTemplate>();
    t->SetId(2);
    t->SetName("ZQKT_T");
    // Add returns the new column, and the field is attached to that.
    t->Add("col", "desc")->AddField("XY", 5);
    e.Add(std::move(t));
    auto m = std::make_unique<CKVRResMenu>();
    m->SetId(4);
    m->SetName("ZQKM_M");
    m->Items()["&Go"] = {"&Go", "", "Goes", "", 0};
    e.Add(std::move(m));
    const fs::path p = Dir() / "written.csr";
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and this
    // one returns the path.
    EXPECT_TRUE(e.SaveAs(p.c_str(), FALSE));
    return p;
}

}  // namespace

TEST(ResFile, VersionKeyOfTheResourceFile) {
    // The low byte of the key is clear, which leaves room for the schema number: 0xEEAC9A00 with
    // schema 8 is 0xEEAC9A08, stored as 08 9A AC EE. That is the mark of the hand-built schema 8
    // files.
    EXPECT_EQ(CKVRVersionInfo::HashKey("CObject"), 0xEEAC9A00u);
    EXPECT_EQ(CKVRVersionInfo::HashKey("") & 0xFF, 0u);
}

TEST(ResFile, WriterLayoutHeaderDirectoryAndCompressedMember) {
    const fs::path p = WrittenFile();
    const auto bytes = ReadFile(p);
    Bytes head;
    // Schema 11 in the first byte, the rest of the mark, the three strings each with a length byte
    // in front, then the help-id base, which nobody set and so has its default 0x8000.
    head.u8(0x0B).u8(0xCD).u8(0xCD).u8(0xBA).str("Product").str("2.0").str("res.h").u16(0x8000);
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head.size()), head.v);

    CKVRResFile f;
    ASSERT_TRUE(f.OpenResources(p.c_str()));
    EXPECT_EQ(f.GetSchema(), 11);
    ASSERT_EQ(f.ResDirGetLength(), 6);
    // Ascending by type + id * 65536 taken as signed: id 0x8000 sorts first.
    const std::pair<BYTE, WORD> order[] = {{1, 0x8000}, {1, 1}, {4, 1}, {6, 2}, {5, 3}, {3, 4}};
    DWORD formOffset = 0;
    // The sort keys for the expected order: id 0x8000 of type 1 gives 0x80000001, negative as a
    // signed number; the others are 65537, 65540, 131078, 196613 and 262147. An unsigned
    // comparison would put the first entry last.
    for (int i = 0; i < 6; ++i) {
        BYTE type;
        WORD id;
        DWORD offset;
        f.ResDirGetAt(i, type, id, offset);
        EXPECT_EQ(type, order[i].first) << i;
        EXPECT_EQ(id, order[i].second) << i;
        // The search must use the same signed order as the directory, or the entry with the
        // negative key could be missed.
        EXPECT_EQ(f.ResDirSeach(type, id), offset);
        if (type == 4) formOffset = offset;
        // Compressed on disk: forms (and bitmaps) only.
        EXPECT_EQ(bytes.at(offset), type | (type == 4 ? 0x80 : 0)) << i;
    }
    EXPECT_EQ(f.Lookup("ZQKS_HIGH"), 0x8000);
    EXPECT_EQ(f.Lookup("zqks_high"), KVR_NO_ID);  // names are case-sensitive

    // The form's member is real gzip: python inflates it to the record's own serialisation.
    const fs::path member = Dir() / "form.gz";
    const fs::path body = Dir() / "form.body";
    // Skips the type byte and takes everything up to the end of the file. The surplus does no
    // harm, because the decompressor stops at the end of the gzip member.
    WriteFile(member, std::vector<std::uint8_t>(bytes.begin() + formOffset + 1, bytes.end()));
    // The value 31 is 15 + 16 in zlib's terms: the largest window, with a gzip header and trailer
    // required. Raw deflate or zlib data would make the command fail.
    const std::string cmd =
        "python3 -c \"import zlib,sys; d=zlib.decompressobj(31); "
        "open(sys.argv[2],'wb').write(d.decompress(open(sys.argv[1],'rb').read()))\" '" +
        member.string() + "' '" + body.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CKVRResHvwForm form;
    ASSERT_TRUE(f.GetResource(&form, 1, FALSE));
    std::vector<BYTE> expected;
    // Serialises the form just read, at the file's schema, and expects the inflated bytes to
    // match. This compares the reader and the writer with each other as well as with an
    // independent decompressor.
    hv::textres::Archive ar(expected);
    form.Serialize(ar, 11);
    EXPECT_EQ(ReadFile(body), expected);
}

// A table out of order, with shared beginnings and a name twice (the later value holds, as
// the original reader's map kept it), looks up each name; the writer's table keeps its order.
TEST(ResFile, NameTableInAnyOrderAndTwice) {
    Bytes b;
    b.u8(0x08).u8(0x9A).u8(0xAC).u8(0xEE).str("P").str("V").str("I").u16(0x8000);
    const std::size_t nameAt = b.size();
    // Name table offset, patched below, and a directory count of 0: names can be looked up without
    // any record behind them.
    b.u32(0).u32(0);
    b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
    const std::pair<const char*, WORD> table[] = {
        {"ZQ_ABC", 3}, {"ZQ_A", 1},  {"ZQ_LONGER_THAN_THE_SHORT_STRING_BUFFER", 7},
        {"ZQ_AB", 2},  {"ZQ_A", 11}, {"", 9}};
    // Six rows are written, with ZQ_A among them twice, so five names remain.
    b.u16(std::size(table));
    for (const auto& [name, value] : table) b.str(name).u16(value);
    const fs::path p = Dir() / "names.csr";
    WriteFile(p, b.v);
    CKVRResFile f;
    ASSERT_TRUE(f.OpenResources(p.c_str()));
    // A name has to match in full: "ZQ_" is a mere beginning of stored names and "ZQ_ABCD" goes
    // one letter too far, so both miss. The empty name is an ordinary key.
    const std::pair<const char*, WORD> found[] = {{"ZQ_A", 11},
                                                  {"ZQ_AB", 2},
                                                  {"ZQ_ABC", 3},
                                                  {"ZQ_LONGER_THAN_THE_SHORT_STRING_BUFFER", 7},
                                                  {"", 9},
                                                  {"ZQ_", KVR_NO_ID},
                                                  {"ZQ_ABCD", KVR_NO_ID},
                                                  {"zq_a", KVR_NO_ID}};
    for (const auto& [name, value] : found) EXPECT_EQ(f.Lookup(name), value) << name;
    const std::vector<std::pair<std::string, WORD>> sorted = {
        {"", 9},
        {"ZQ_A", 11},
        {"ZQ_AB", 2},
        {"ZQ_ABC", 3},
        {"ZQ_LONGER_THAN_THE_SHORT_STRING_BUFFER", 7}};
    // The table is handed out sorted by name, with one row per name, whatever the order in the
    // file.
    EXPECT_EQ(f.GetNameTable(), sorted);

    // This name belongs between ZQ_A and ZQ_AB, so the insertion has to keep the order for the
    // lookups after it. The next call changes an existing name, which adds no row: 5 + 1 = 6.
    f.NameTableSet("ZQ_AA", 5);
    f.NameTableSet("ZQ_ABC", 4);
    EXPECT_EQ(f.Lookup("ZQ_AA"), 5);
    EXPECT_EQ(f.Lookup("ZQ_ABC"), 4);
    EXPECT_EQ(f.Lookup("ZQ_AB"), 2);
    EXPECT_EQ(f.GetNameTable().size(), sorted.size() + 1);
    f.NameTableClear();
    EXPECT_EQ(f.Lookup("ZQ_A"), KVR_NO_ID);
    EXPECT_TRUE(f.GetNameTable().empty());
}

TEST(ResFile, OlderSchemas) {
    Messages msgs;
    {
        SCOPED_TRACE("schema 9");
        const fs::path p = Dir() / "s9.csr";
        WriteFile(p, Schema9File(true));
        CKVRResFile f;
        ASSERT_TRUE(f.OpenResources(p.c_str()));
        EXPECT_EQ(f.GetSchema(), 9);
        EXPECT_EQ(f.GetProductName(), "Prod");
        EXPECT_EQ(f.GetHelpIdBase(), 0x1234);
        // The index refers to the directory's second entry, counted from 0, and the lookup turns
        // it into the id 9.
        EXPECT_EQ(f.Lookup("NINE"), 9);  // a directory index in the table
        // The index stored with this name matches no directory entry; for the plain reader that
        // counts as an unknown name and gives no message.
        EXPECT_EQ(f.Lookup("BAD"), KVR_NO_ID);
        CKVRResString s;
        ASSERT_TRUE(f.GetResource(&s, 9, FALSE));
        EXPECT_EQ(s.GetText(), "nine");
        const auto comments = f.ReadCommentTable();
        ASSERT_EQ(comments.size(), 1u);
        // Comments are keyed by directory index as well, so the 1 here means the entry of NINE and
        // not a record id.
        EXPECT_EQ(comments[0], (std::pair<WORD, std::string>{1, "about nine"}));
    }
    {
        SCOPED_TRACE("schema 8: the old key, no comment offset, ids in the name table");
        Bytes b;
        b.u8(0x08).u8(0x9A).u8(0xAC).u8(0xEE).str("P").str("V").str("I").u16(0x8000);
        const std::size_t nameAt = b.size();
        // One table offset, then the directory count and the entry; a comment offset would shift
        // everything after it by four bytes.
        b.u32(0).u32(1).u8(1).u8(0).u16(20);
        b.u32(static_cast<std::uint32_t>(b.size() + 4));
        b.u8(1);
        StringBody(b, 20, "TWENTY", "twenty", true);
        b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
        b.u16(1).str("TWENTY").u16(20);
        const fs::path p = Dir() / "s8.csr";
        WriteFile(p, b.v);
        CKVRResFile f;
        ASSERT_TRUE(f.OpenResources(p.c_str()));
        EXPECT_EQ(f.GetSchema(), 8);
        EXPECT_EQ(f.GetCommentTableOffset(), 0u);
        EXPECT_EQ(f.Lookup("TWENTY"), 20);
        CKVRResString s;
        ASSERT_TRUE(f.GetResource(&s, 20, FALSE));
        EXPECT_EQ(s.GetText(), "twenty");
    }
    {
        SCOPED_TRACE("no mark: schema -1");
        Bytes b;
        // The three strings are followed directly by the directory count, with no help-id base and
        // no name table offset in between.
        b.str("P").str("V").str("I").u32(1).u8(1).u8(0).u16(3);
        b.u32(static_cast<std::uint32_t>(b.size() + 4));
        b.u8(1);
        StringBody(b, 3, "THREE", "three", false);  // no flag before schema 1
        const fs::path p = Dir() / "s-1.csr";
        WriteFile(p, b.v);
        CKVRResFile f;
        ASSERT_TRUE(f.OpenResources(p.c_str()));
        EXPECT_EQ(f.GetSchema(), -1);
        // With no value in the file, the help-id base takes its default.
        EXPECT_EQ(f.GetHelpIdBase(), 0x8000);
        // The record does contain the name THREE, but lookups use the name table alone, and this
        // schema has none. The record can be reached by its id.
        EXPECT_EQ(f.Lookup("THREE"), KVR_NO_ID);
        CKVRResString s;
        ASSERT_TRUE(f.GetResource(&s, 3, FALSE));
        EXPECT_EQ(s.GetText(), "three");
    }
    EXPECT_EQ(msgs.Count(), 0u);
}

// Damaged directory entries and record bodies: the corruption message, false, and the record
// object as it was.
TEST(ResFile, DamagedRecordsGiveTheCorruptionMessage) {
    // Each make function receives the file built so far and the position of the entry's offset
    // field, and either appends a bad record and points the entry at it or spoils the offset
    // itself.
    struct Case {
        const char* what;
        std::function<void(Bytes&, std::size_t entryAt)> make;
    } cases[] = {
        {"type byte of a compressed bitmap",
         [](Bytes& b, std::size_t at) {
             b.put32(at, static_cast<std::uint32_t>(b.size()));
             // 0x82 is type 2 with the compression bit, while the directory announces type 1. The
             // gzip data is sound, so the type alone has to cause the refusal.
             b.u8(0x82).raw(hv::textres::GzipCompress({1, 2, 3}));
         }},
        {"offset beyond the end", [](Bytes& b, std::size_t at) { b.put32(at, 100000); }},
        {"body cut short",
         [](Bytes& b, std::size_t at) {
             b.put32(at, static_cast<std::uint32_t>(b.size()));
             // The text claims 50 bytes, but just 12 follow: a length byte and the 11 letters.
             b.u8(1).u8(1).u16(1).str("NAME").u32(1).u8(50).str("only a part");
         }},
        {"compressed body that is no gzip",
         [](Bytes& b, std::size_t at) {
             b.put32(at, static_cast<std::uint32_t>(b.size()));
             // 0x81 is the right type with the compression bit set, so the reader gets as far as
             // trying to inflate plain text.
             b.u8(0x81).str("not compressed at all");
         }},
        {"body of another id",
         [](Bytes& b, std::size_t at) {
             b.put32(at, static_cast<std::uint32_t>(b.size()));
             b.u8(1);
             // Well formed, but with id 2 where the directory entry says 1.
             StringBody(b, 2, "NAME", "text", true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Header, directory of one string (id 1), an empty name table, then the record.
        Bytes b;
        b.u8(0x0B).u8(0xCD).u8(0xCD).u8(0xBA).str("").str("").str("").u16(0x8000);
        const std::size_t nameAt = b.size();
        b.u32(0).u32(0).u32(1).u8(1).u8(0).u16(1);
        const std::size_t entryAt = b.size();
        b.u32(0);
        b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
        b.u16(0);
        // Runs last, so a record it appends lies behind the tables and leaves the offsets already
        // patched valid.
        c.make(b, entryAt);
        const fs::path p = Dir() / "damaged.csr";
        WriteFile(p, b.v);

        Messages msgs;
        CKVRResFile f;
        // Opening does not follow the record offsets, so even an offset of 100000 goes unnoticed
        // until GetResource.
        ASSERT_TRUE(f.OpenResources(p.c_str()));
        CKVRResString s;
        // A value to recognise: if the reader filled the object before it had checked the whole
        // record, this text would be lost.
        s.SetText("kept");
        EXPECT_FALSE(f.GetResource(&s, 1, FALSE));
        EXPECT_EQ(s.GetText(), "kept");
        EXPECT_EQ(msgs.Last(), "Resource file is corrupted!");
        EXPECT_EQ(msgs.LastType() & MB_ICONMASK, MB_ICONERROR);
        // An id the directory lacks is no corruption: silent false.
        msgs.Clear();
        EXPECT_FALSE(f.GetResource(&s, 2, FALSE));
        EXPECT_EQ(msgs.Count(), 0u);
    }
}

// Every cut of a good file: before the end of the name table the file does not open (and the
// directory is empty); after it, the reader opens but the comment table is damaged, which the
// editor refuses. Nothing crashes at any length.
TEST(ResFile, TruncatedAtEveryLength) {
    const fs::path good = WrittenFile();
    const auto bytes = ReadFile(good);
    CKVRResFile whole;
    ASSERT_TRUE(whole.OpenResources(good.c_str()));
    // The comment table is the last part of the file, so its offset is also the first length at
    // which header, directory and name table are complete.
    const DWORD commentAt = whole.GetCommentTableOffset();
    ASSERT_GT(commentAt, whole.GetNameTableOffset());

    Messages msgs;
    const fs::path p = Dir() / "cut.csr";
    // The full length is left out, as nothing would be missing from it.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        SCOPED_TRACE(len);
        WriteFile(p, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + len));
        CKVRResFile f;
        const bool opened = f.OpenResources(p.c_str());
        if (len < commentAt) {
            ASSERT_FALSE(opened);
            // A failed open must not leave a partly read directory behind.
            EXPECT_EQ(f.ResDirGetLength(), 0);
        } else {
            ASSERT_TRUE(opened);
            CKVRResourcesEdit e;
            // Each of these lengths cuts into the comment table. The editor reads that table while
            // opening, and would lose comments on the next save if it accepted the file.
            EXPECT_FALSE(e.OpenResources(p.c_str(), FALSE, FALSE));
            EXPECT_EQ(e.GetSize(), 0);
        }
    }
}

// Every byte of a good file flipped in turn: whatever the reader makes of it, it answers
// without crashing, and what it reads as good is a complete record.
TEST(ResFile, EveryByteFlipped) {
    const auto bytes = ReadFile(WrittenFile());
    Messages msgs;
    const fs::path p = Dir() / "flipped.csr";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A fresh copy for each round, so that exactly one byte differs from the good file; XOR
        // with 0xFF turns over all eight of its bits.
        auto damaged = bytes;
        damaged[i] ^= 0xFF;
        WriteFile(p, damaged);
        CKVRResourcesEdit e;
        // A refused file is a valid outcome, and so is a failed LoadAllResources, whose result is
        // not checked. What counts is the state of the entries afterwards.
        if (!e.OpenResources(p.c_str(), FALSE, FALSE)) continue;
        e.LoadAllResources();
        for (int k = 0; k < e.GetSize(); ++k) {
            CKVRResAbout* a = e.GetAt(k);
            if (a->m_pResource) {
                // A loaded object has to agree with its directory entry, even if the flipped byte
                // was the type in one of the two places.
                EXPECT_EQ(a->m_pResource->GetType(), a->m_bType);
            }
        }
    }
}

TEST(ResFile, OpenRefusesWhatIsNoRegularFile) {
    const fs::path fifo = Dir() / "fifo.csr";
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // guard against it would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CKVRResFile f;
    EXPECT_FALSE(f.OpenResources(fifo.c_str()));  // returns at once, no writer needed
    EXPECT_FALSE(f.OpenResources(Dir().c_str()));
    EXPECT_FALSE(f.OpenResources((Dir() / "missing.csr").c_str()));
    EXPECT_FALSE(f.OpenResources(""));
    EXPECT_FALSE(f.OpenResources(nullptr));
}

TEST(ResFile, FailedOpenKeepsTheHeaderOfTheLastFile) {
    const fs::path good = WrittenFile();
    CKVRResFile f;
    ASSERT_TRUE(f.OpenResources(good.c_str()));
    const fs::path bad = Dir() / "bad.csr";
    auto bytes = ReadFile(good);
    // The header ends at 24 (4 + 8 + 4 + 6 + 2), so 30 bytes hold the name table offset and half
    // of the comment table offset.
    bytes.resize(30);
    WriteFile(bad, bytes);
    EXPECT_FALSE(f.OpenResources(bad.c_str()));
    // Directory and names are emptied by the failed open, whereas the product name can still be
    // asked for.
    EXPECT_EQ(f.ResDirGetLength(), 0);
    EXPECT_EQ(f.GetProductName(), "Product");
    EXPECT_EQ(f.Lookup("ZQKS_ONE"), KVR_NO_ID);
}
