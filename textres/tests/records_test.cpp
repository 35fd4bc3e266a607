/*
 * Checks how the six record types are stored and loaded, and how they behave in memory. A record
 * has a full form, which depends on the schema number, and a delta form with the language texts,
 * which is laid over a record already loaded. Round trips cover schema 11, while bytes written by
 * hand cover older schemas and damaged bodies. The rest deals with editing tables, localizing a
 * host menu and creating records from a type code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "textres/records.h"

using hv::textres::Archive;
using hv::textres::ArchiveError;
using hv::textres::MemorySource;
using namespace textres_test;

namespace {

// Serialize works in both directions: the archive decides whether it stores or loads. Here it is
// built on a vector and therefore stores.
std::vector<BYTE> StoreFull(CKVRResource& r) {
    std::vector<BYTE> out;
    Archive ar(out);
    r.Serialize(ar, 11);
    return out;
}

std::vector<BYTE> StoreDelta(CKVRResource& r) {
    std::vector<BYTE> out;
    Archive ar(out);
    r.SerializeLocalDelta(ar, 11);
    return out;
}

// Loads the bytes into r and checks that all of them were used.
void LoadFull(CKVRResource& r, const std::vector<std::uint8_t>& bytes, int schema) {
    const std::string text(bytes.begin(), bytes.end());
    MemorySource src(text);
    Archive ar(src);
    r.Serialize(ar, schema);
    // Not reached when Serialize throws; the exception then goes on to the EXPECT_THROW of the
    // calling test.
    EXPECT_EQ(ar.Remaining(), 0u);
}

// The delta carries neither type, id nor name, so r must already be the record it belongs to.
void LoadDelta(CKVRResource& r, const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    MemorySource src(text);
    Archive ar(src);
    r.SerializeLocalDelta(ar, 11);
    EXPECT_EQ(ar.Remaining(), 0u);
}

// One pixel of 24 bits takes three bytes and is padded to four. With 14 bytes of file header and
// 40 of info header the pixels start at 54 and the file ends at 58, which are the values in the
// file header.
std::vector<BYTE> SmallBmp() {
    Bytes b;
    b.u8('B').u8('M').u32(58).u32(0).u32(54);  // file header
    b.u32(40).u32(1).u32(1).u16(1).u16(24).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0);
    b.u8(0x10).u8(0x20).u8(0x30).u8(0);  // one padded pixel row
    return b.v;
}

// A function instead of a finished record, because records are held by unique_ptr and a vector
// built from an initializer list copies its elements.
struct Filled {
    const char* name;
    std::function<std::unique_ptr<CKVRResource>()> make;
};

// The values are picked to expose narrow or lossy fields: negative and large coordinates, a number
// with all 32 bits set, bytes above 0x7F, empty texts and a null description.
std::vector<Filled> FilledRecords() {
    return {
        {"string",
         [] {
             auto r = std::make_unique<CKVRResString>();
             r->SetText("Main text \xE4");
             r->SetText2("second");
             r->SetLocalText("Lokaler Text");
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
        {"bitmap",
         [] {
             auto r = std::make_unique<CKVRResBitmap>();
             EXPECT_TRUE(r->SetImage(SmallBmp()));
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
        {"menu",
         [] {
             auto r = std::make_unique<CKVRResMenu>();
             r->Items()["&File"] = {"&File", "&Datei", "", "", 1};
             // The local message is split into two literals because a hex escape takes all hex
             // digits that follow, and the f after D6 is one. In the local text the ampersand
             // already ends the escape.
             r->Items()["&Open"] = {"&Open", "\xD6&ffnen", "Opens a file",
                                    "\xD6"
                                    "ffnet",
                                    0};
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
        {"form",
         [] {
             auto r = std::make_unique<CKVRResHvwForm>();
             r->SetText(0, "one");
             r->SetText(1, "two");
             r->SetText(2, "three");
             r->SetKind(7);
             r->SetBuff(std::vector<BYTE>(3000, 0xAB));
             // 300 characters exceed the one-byte length form, so the list is also tested with a
             // longer prefix.
             r->TextList() = {"Level", "Pegel", std::string(300, 'p')};
             r->RectTable()["ctlA"] = {1, -2, 300, 40000};
             r->RectTable()["ctlB"] = {-5, 6, 7, 8};
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
        {"data",
         [] {
             auto r = std::make_unique<CKVRResData>();
             r->SetText("key=value\r\nother=1");
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
        {"template",
         [] {
             auto r = std::make_unique<CKVRResTblTemplate>();
             r->SetText(0, "Table");
             r->SetText(1, "Caption");
             r->layout[0] = 3;
             r->layout[4] = 999;
             auto* c = r->Add("Tag", "Device tag");
             c->b = 77;
             c->c = 5;
             c->AddField("CV", 50104);
             c->AddField("PV", 0xFFFFFFFF);
             r->Add("Empty", nullptr);
             r->SetLocalizable(1);
             return std::unique_ptr<CKVRResource>(std::move(r));
         }},
    };
}

}  // namespace

// Storing what was loaded gives the same bytes: no field is lost or changed on the way.
TEST(Records, FullAndDeltaFormsRoundTrip) {
    for (const auto& f : FilledRecords()) {
        SCOPED_TRACE(f.name);
        auto original = f.make();
        // The top bit is set, so an id handled as a signed or shortened number would not come back
        // equal.
        original->SetId(0x8123);
        original->SetName(std::string("ZQK_") + f.name);
        const auto full = StoreFull(*original);
        const auto delta = StoreDelta(*original);

        auto loaded = NewStcResource(original->GetType());
        ASSERT_TRUE(loaded);
        LoadFull(*loaded, full, 11);
        EXPECT_EQ(loaded->GetId(), 0x8123);
        EXPECT_EQ(loaded->GetName(), original->GetName());
        LoadDelta(*loaded, delta);
        // Compared after the delta was loaded as well, which shows that language texts do not leak
        // into the full form.
        EXPECT_EQ(StoreFull(*loaded), full);
        EXPECT_EQ(StoreDelta(*loaded), delta);
    }
}

TEST(Records, StringBytesAndSchemaZeroWithoutFlag) {
    CKVRResString s;
    s.SetId(0x10AB);
    s.SetName("N");
    s.SetText("T");
    s.SetText2("");
    s.SetLocalizable(1);
    // The order of the full form: type byte, id, name, localizable flag as a DWORD, then the two
    // texts.
    EXPECT_EQ(StoreFull(s), (Bytes().u8(1).u16(0x10AB).str("N").u32(1).str("T").str("").v));

    CKVRResString old;
    // Schema 0 has no flag between name and text. From schema 1 on it is there, and reading it
    // here would take the first bytes of the text instead.
    LoadFull(old, Bytes().u8(1).u16(7).str("OLD").str("text").str("t2").v, 0);
    EXPECT_EQ(old.GetText(), "text");
    EXPECT_EQ(old.GetText2(), "t2");
    CKVRResString one;
    LoadFull(one, Bytes().u8(1).u16(7).str("ONE").u32(0).str("text").str("").v, 1);
    EXPECT_FALSE(one.IsLocalizable());
    EXPECT_EQ(one.GetShownText(), "text");
    one.SetLocalText("local");
    // A local text wins over the main text even though the flag of this record is 0.
    EXPECT_EQ(one.GetShownText(), "local");
}

TEST(Records, BodyOfAnotherTypeIsRefused) {
    CKVRResString s;
    // The type byte is 5, that of a data record. Apart from this the body is well formed, so the
    // type has to be compared before anything else is trusted.
    EXPECT_THROW(LoadFull(s, Bytes().u8(5).u16(1).str("D").u32(0).str("x").v, 11), ArchiveError);
}

TEST(Records, FormTextsBySchema) {
    // For schema 3 the third text is derived from the text stored in third place. When that is
    // longer than three characters, the first three are put in front: "Level" gives "Lev = Level".
    // "Lvl" has no more than three, so the result is empty.
    struct Case {
        int schema;
        std::string fourth;
        std::string third;
    } cases[] = {{3, "Level", "Lev = Level"}, {3, "Lvl", ""}, {3, "Lvl12", "Lvl = Lvl12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fourth);
        CKVRResHvwForm f;
        Bytes b;
        b.u8(4).u16(1).str("F").u32(1).str("first").str("second").str(c.fourth).str("s2").str("s3");
        b.u32(2).u8(9).u8(8);  // no form kind before schema 8
        LoadFull(f, b.v, c.schema);
        EXPECT_EQ(f.GetText(0), "first");
        EXPECT_EQ(f.GetText(1), "second");
        EXPECT_EQ(f.GetText(2), c.third);
        // The record stores no kind, so this 2 is what the form reports without one; the 2 in the
        // bytes is the buffer length.
        EXPECT_EQ(f.GetKind(), 2u);
        EXPECT_EQ(f.GetBuffSize(), 2u);
    }
    CKVRResHvwForm old;  // schema 2: no texts at all
    // The buffer length follows the flag directly, so the single byte 0x55 must not be taken for
    // part of a text.
    LoadFull(old, Bytes().u8(4).u16(1).str("F").u32(1).u32(1).u8(0x55).v, 2);
    EXPECT_EQ(old.GetText(0), "");
    EXPECT_EQ(old.GetBuff()[0], 0x55);
}

TEST(Records, TemplateColumnsBySchema) {
    CKVRResTblTemplate t5;
    Bytes b5;
    // The stored 9 fills the first layout value, and the other four are expected to be 120, 120,
    // 400 and 300.
    b5.u8(6).u16(1).str("T").u32(0).str("a").str("b").u16(9);  // one layout value before 7
    // One column: its name is cut from 20 to 15 characters, 33 goes to a, and the word 0xDEAD has
    // to be consumed although no check finds it again. Width b and the field CV are not in the
    // data and must be supplied by the loader.
    b5.u16(1).str(std::string(20, 'N')).u16(0xDEAD).u16(33);
    LoadFull(t5, b5.v, 5);
    ASSERT_EQ(t5.GetSize(), 1);
    const WORD expectLayout[5] = {9, 120, 120, 400, 300};
    EXPECT_TRUE(std::equal(std::begin(expectLayout), std::end(expectLayout), t5.layout));
    const CTblVwTmpItem* c = t5.GetAt(0);
    EXPECT_EQ(c->GetName(), std::string(15, 'N'));
    EXPECT_EQ(c->a, 33);
    EXPECT_EQ(c->b, 120);
    ASSERT_EQ(c->fields.size(), 1u);
    EXPECT_EQ(c->fields[0], (CTblVwTmpField{"CV", 50104}));
    EXPECT_EQ(t5.GetAt(1), nullptr);

    CKVRResTblTemplate t10;  // schema 10: b and c, no description; codes cut to 3
    Bytes b10;
    // All five layout values are stored here. The column then has 1, 2 and 3 for a, b and c, and
    // one field whose code ABCDE is cut to ABC.
    b10.u8(6).u16(1).str("T").u32(0).str("").str("").u16(1).u16(2).u16(3).u16(4).u16(5);
    b10.u16(1).str("col").u16(1).u16(2).u16(3).u16(1).str("ABCDE").u32(42);
    LoadFull(t10, b10.v, 10);
    c = t10.GetAt(0);
    EXPECT_EQ(c->b, 2);
    EXPECT_EQ(c->c, 3);
    EXPECT_EQ(c->GetDescription(), "");
    EXPECT_EQ(c->fields.at(0), (CTblVwTmpField{"ABC", 42}));
}

TEST(Records, TemplateEditing) {
    CKVRResTblTemplate t;
    for (int i = 0; i < 21; ++i) t.Add(("c" + std::to_string(i)).c_str(), i % 2 ? "odd" : "even");
    EXPECT_EQ(t.GetSize(), 21);
    // Capacity runs ahead of size: 21 items leave room for 40.
    EXPECT_EQ(t.GetCapacity(), 40);
    // Find ignores case, and a null description matches whatever the item has. Item 3 was added
    // with "odd", so asking for "even" finds nothing.
    EXPECT_EQ(t.Find("C3", nullptr), 3);
    EXPECT_EQ(t.Find("c3", "ODD"), 3);
    EXPECT_EQ(t.Find("c3", "even"), -1);
    t.Swap(0, 3);
    EXPECT_EQ(t.Find("c3", nullptr), 0);
    // Removing an item closes the gap: c3 had been swapped to the front, and c1 moves up into its
    // place.
    t.RemoveAt(0);
    EXPECT_EQ(t.Find("c3", nullptr), -1);
    EXPECT_EQ(t.GetAt(0)->GetName(), "c1");
    // Alloc also shrinks: 20 items are cut to the first five, with no room to spare.
    t.Alloc(5);
    EXPECT_EQ(t.GetSize(), 5);
    EXPECT_EQ(t.GetCapacity(), 5);
    t.RemoveAt(99);  // out of range: nothing happens
    EXPECT_EQ(t.GetSize(), 5);
    t.Flush();
    EXPECT_EQ(t.GetSize(), 0);
    EXPECT_EQ(t.GetCapacity(), 0);
}

TEST(Records, BitmapImagesAndFlags) {
    CKVRResBitmap bmp;
    ASSERT_TRUE(bmp.SetImage(SmallBmp()));
    bmp.SetLocalizable(1);
    // Loading replaces the earlier image instead of keeping it. The flag in the data is 1, but
    // with an image size of 0 the record must still end up not localizable.
    LoadFull(bmp, Bytes().u8(2).u16(1).str("B").u32(1).u32(0).v, 11);
    EXPECT_FALSE(bmp.HasImage());
    EXPECT_FALSE(bmp.IsLocalizable());
    // SetImage reports a bad image through its result, while loading one from a record throws. The
    // BM mark alone is not enough.
    EXPECT_FALSE(bmp.SetImage({'B', 'M', 0, 0}));
    // A body that is no BMP image is damaged.
    EXPECT_THROW(
        LoadFull(bmp, Bytes().u8(2).u16(1).str("B").u32(0).u32(3).u8('x').u8('y').u8('z').v, 11),
        ArchiveError);
}

TEST(Records, MenuDeltaForUnknownItemChangesNothing) {
    CKVRResMenu m;
    // The DWORD after the item text tells a submenu from a command. With 0 a message follows; with
    // 1 there is none, and the next item would start at once.
    LoadFull(m,
             Bytes()
                 .u8(3)
                 .u16(1)
                 .str("M")
                 .u32(1)
                 .u16(2)
                 .str("&Open")
                 .u32(0)
                 .str("Opens")
                 .str("&Sub")
                 .u32(1)
                 .v,
             11);
    ASSERT_EQ(m.Items().size(), 2u);
    EXPECT_EQ(m.Items()["&Open"].message, "Opens");
    EXPECT_EQ(m.Items()["&Sub"].message, "");
    // The delta holds the main text as key, the local text and the local message. The two texts of
    // the unknown item must still be read, or the entry for &Open would be taken from the wrong
    // place.
    LoadDelta(m, Bytes()
                     .u16(2)
                     .str("&Nope")
                     .str("X")
                     .str("Y")
                     .str("&Open")
                     .str("\xD6"
                          "ffnen")
                     .str("msg")
                     .v);
    EXPECT_EQ(m.Items().size(), 2u);
    EXPECT_EQ(m.Items()["&Open"].localText,
              "\xD6"
              "ffnen");
    EXPECT_EQ(m.Items()["&Sub"].localText, "");
}

namespace {

// A host menu: items with text, id and an optional submenu.
struct FakeMenu : IKVRMenu {
    struct Item {
        std::string text;
        UINT id;
        // Not owned, and null for a plain command. The menus are locals of the test and must
        // outlive the walk.
        FakeMenu* sub;
    };
    std::vector<Item> items;
    int GetItemCount() const override { return static_cast<int>(items.size()); }
    // The position is used unchecked, so callers must stay below GetItemCount.
    std::string GetItemText(int pos) const override { return items[pos].text; }
    void SetItemText(int pos, const std::string& text) override { items[pos].text = text; }
    IKVRMenu* GetSubMenu(int pos) override { return items[pos].sub; }
    UINT GetItemId(int pos) const override { return items[pos].id; }
};

}  // namespace

TEST(Records, LocalizeMenuWalksSubmenus) {
    CKVRResMenu m;
    m.Items()["&File"] = {"&File", "&Datei", "", "", 1};
    m.Items()["&Open"] = {"&Open", "\xD6&ffnen", "Opens",
                          "\xD6"
                          "ffnet eine Datei",
                          0};
    m.Items()["E&xit"] = {"E&xit", "", "", "unused", 0};  // no local text: left alone
    FakeMenu sub;
    sub.items = {{"&Open", 100, nullptr}, {"E&xit", 101, nullptr}};
    FakeMenu top;
    // The walk has to stop by itself on this cycle; plain recursion into submenus would never end.
    top.items = {{"&File", 0, &sub}, {"&Other", 0, &top}};  // a menu that contains itself

    m.LocalizeMenu(&top);
    EXPECT_EQ(top.items[0].text, "&Datei");
    EXPECT_EQ(sub.items[0].text, "\xD6&ffnen");
    EXPECT_EQ(sub.items[1].text, "E&xit");
    std::string msg;
    // The record knows texts but no command ids. Id 100 can be linked to &Open only during
    // LocalizeMenu, so that call has to come first. The local message is preferred to "Opens".
    ASSERT_TRUE(m.GetMessageString(100, msg));
    EXPECT_EQ(msg,
              "\xD6"
              "ffnet eine Datei");
    // Having no local text, the item gets no message by id either, although a local message is
    // set.
    EXPECT_FALSE(m.GetMessageString(101, msg));
}

TEST(Records, FactoryByLowByte) {
    // The low byte alone selects the type, so 0x105 gives type 5. It is compared whole: 0x82 is
    // not reduced to 2 and gives no record.
    struct Case {
        DWORD code;
        BYTE type;  // 0: none
    } cases[] = {{1, 1}, {2, 2},     {3, 3}, {4, 4}, {5, 5},
                 {6, 6}, {0x105, 5}, {0, 0}, {7, 0}, {0x82, 0}};
    for (const auto& c : cases) {
        auto r = NewStcResource(c.code);
        if (c.type == 0) {
            EXPECT_EQ(r, nullptr) << c.code;
        } else {
            ASSERT_NE(r, nullptr) << c.code;
            EXPECT_EQ(r->GetType(), c.type);
        }
    }
    // Localisable at construction: strings, menus and forms only.
    EXPECT_TRUE(NewStcResource(1)->IsLocalizable());
    EXPECT_FALSE(NewStcResource(2)->IsLocalizable());
    EXPECT_TRUE(NewStcResource(3)->IsLocalizable());
    EXPECT_TRUE(NewStcResource(4)->IsLocalizable());
    EXPECT_FALSE(NewStcResource(5)->IsLocalizable());
    EXPECT_FALSE(NewStcResource(6)->IsLocalizable());
}
