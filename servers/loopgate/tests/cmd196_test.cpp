/*
 * Runs CHartCmdCodec in both directions on small hand-made frames and compares bytes, names,
 * values and error codes exactly. Requests start as a flat list of VARIANTs, index count and page
 * first and then the values of the blocks, which Pack turns into a frame. Responses go the other
 * way: Unpack feeds in received bytes and gets parallel arrays of values, names and descriptions.
 * Byte 0 of a frame counts the bytes after it, so tests that grow a frame fill it in last.
 */
#include "servers/loopgate/cmd196.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/comptr.h"

using namespace HartCmd196Cmd197;

namespace {

hv::Variant U4(DWORD x) {
    hv::Variant v;
    v->vt = VT_UI4;
    v->ulVal = x;
    return v;
}

hv::Variant R4(float f) {
    hv::Variant v;
    v->vt = VT_R4;
    v->fltVal = f;
    return v;
}

// A VT_ARRAY | VT_VARIANT input of the given values.
hv::Variant Input(const std::vector<hv::Variant>& values) {
    hv::Variant v;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        SafeArrayPutElement(sa, &i, const_cast<VARIANT*>(values[i].Get()));
    v->vt = VT_ARRAY | VT_VARIANT;
    v->parray = sa;
    return v;
}

// A value of another type gives an empty list. ub starts at -1 so that the loop does not run when
// the bounds can't be read.
std::vector<hv::Variant> Elements(const hv::Variant& v) {
    std::vector<hv::Variant> out;
    if (v.Type() != (VT_ARRAY | VT_VARIANT)) return out;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(v->parray, 1, &lb);
    SafeArrayGetUBound(v->parray, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        hv::Variant e;
        SafeArrayGetElement(v->parray, &i, e.Put());
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> Texts(const hv::Variant& v) {
    std::vector<std::string> out;
    for (const hv::Variant& e : Elements(v)) out.push_back(e.ToString());
    return out;
}

struct Packed {
    int ok;
    DWORD error;
    std::vector<BYTE> data;  // from the byte-count byte, as far as it says
    int requestLength, responseLength, byteCount;
};

// The 0xEE filling makes a byte that is counted but never written differ from the expected one.
// buffer[0] is at most 255, so the copied range ends within the 512 bytes. After a failed run data
// stays empty.
Packed Pack(int mode, const std::vector<hv::Variant>& values) {
    CHartCmdCodec codec;
    codec.Reset();
    BYTE buffer[512];
    std::memset(buffer, 0xEE, sizeof buffer);
    hv::Variant in = Input(values);
    hv::Variant names, descriptions;
    Packed p{};
    p.ok = codec.Run(mode, buffer, sizeof buffer, in.Get(), names.Get(), descriptions.Get());
    p.error = codec.m_dwError;
    if (p.ok) p.data.assign(buffer, buffer + 1 + buffer[0]);
    codec.GetLengths(&p.requestLength, &p.responseLength, &p.byteCount);
    return p;
}

struct Unpacked {
    int ok;
    DWORD error;
    hv::Variant values, names, descriptions;
};

// data is a copy, so a caller can alter its frame and unpack it again. Its size is passed as the
// number of bytes received, whatever count data[0] claims; the two may disagree.
Unpacked Unpack(int mode, std::vector<BYTE> data) {
    CHartCmdCodec codec;
    codec.Reset();
    Unpacked u;
    u.ok = codec.Run(mode, data.data(), static_cast<int>(data.size()), u.values.Get(),
                     u.names.Get(), u.descriptions.Get());
    u.error = codec.m_dwError;
    return u;
}

}  // namespace

// In a block the index is followed by the request's data length, the response's data length and
// the data. requestLength and responseLength are 9 more than the counted bytes: 2 + 9 = 11 for the
// empty request, 6 + 9 = 15 and 7 + 9 = 16 for the single block. byteCount belongs to the expected
// response: four header bytes, index, length and one value make 7.
TEST(Cmd196Codec, RequestsPackHeadersBlocksAndLengths) {
    // Index count 0: byte count, count and page only.
    Packed empty = Pack(kPack196Request, {U4(0), U4(100)});
    ASSERT_EQ(empty.ok, 1);
    EXPECT_EQ(empty.data, (std::vector<BYTE>{2, 0, 100}));
    EXPECT_EQ(empty.requestLength, 11);
    EXPECT_EQ(empty.byteCount, 4);

    // One 197 block of page 100 index 10 with a one-byte value.
    Packed one = Pack(kPack197Request, {U4(1), U4(100), U4(10), U4(7)});
    ASSERT_EQ(one.ok, 1) << one.error;
    EXPECT_EQ(one.data, (std::vector<BYTE>{6, 1, 100, 10, 1, 1, 7}));
    EXPECT_EQ(one.requestLength, 15);
    EXPECT_EQ(one.responseLength, 16);
    EXPECT_EQ(one.byteCount, 7);

    // The 196 request of 102/13 carries offset and count; the count repeats "Value" in the
    // expected response: 2 + 1 + 1 + 5.
    Packed rep = Pack(kPack196Request, {U4(1), U4(102), U4(13), U4(0x1234), U4(5)});
    ASSERT_EQ(rep.ok, 1) << rep.error;
    EXPECT_EQ(rep.data, (std::vector<BYTE>{8, 1, 102, 13, 3, 9, 0x12, 0x34, 5}));

    // Two 197 blocks take their values in table order, index first; floats big-endian.
    Packed two = Pack(kPack197Request, {U4(2), U4(102), U4(8), U4(1), R4(1.0f), R4(2.0f), R4(-1.0f),
                                        U4(12), U4(3), R4(0.5f)});
    ASSERT_EQ(two.ok, 1) << two.error;
    // Block 102/8 is a byte and three floats, 1 + 3 * 4 = 13; 102/12 is a byte and a float, 5.
    // With three leading bytes per block, plus count and page, that is 2 + 16 + 8 = 26.
    EXPECT_EQ(two.data,
              (std::vector<BYTE>{26, 2,    102,  8, 13, 13, 1, 0x3F, 0x80, 0,    0, 0x40, 0, 0,
                                 0,  0xBF, 0x80, 0, 0,  12, 5, 5,    3,    0x3F, 0, 0,    0}));

    // A page with a variable in no frame gives an empty block.
    Packed none = Pack(kPack197Request, {U4(1), U4(122), U4(4)});
    ASSERT_EQ(none.ok, 1);
    EXPECT_EQ(none.data, (std::vector<BYTE>{5, 1, 122, 4, 0, 0}));
}

TEST(Cmd196Codec, RequestFailures) {
    struct Case {
        const char* what;
        int mode;
        std::vector<hv::Variant> values;
        DWORD error;
    } cases[] = {
        {"values used up", kPack197Request, {U4(1), U4(100), U4(10)}, kErrInputMissing},
        {"page not in the table", kPack196Request, {U4(1), U4(101), U4(0)}, kErrUnknownPage},
        {"index not in the page", kPack196Request, {U4(1), U4(120), U4(1)}, kErrUnknownPage},
        {"page 0 is no device page", kPack196Request, {U4(1), U4(0), U4(0)}, kErrUnknownPage},
        {"float kind takes VT_R4 only",
         kPack197Request,
         {U4(1), U4(102), U4(12), U4(1), U4(2)},
         kErrConversion},
        {"integer kind refuses text",
         kPack197Request,
         {U4(1), U4(100), U4(10), hv::Variant("7")},
         kErrConversion},
        {"three blocks of 102/18 exceed 75 bytes", kPack197Request, {}, kErrFrameTooLong},
        {"expected response beyond 90 bytes",
         kPack196Request,
         {U4(1), U4(102), U4(13), U4(0), U4(200)},
         kErrFrameTooLong},
    };
    // Three full blocks of 102/18: index then nine values each.
    std::vector<hv::Variant>& big = cases[6].values;
    // cases[6] is the row of the three blocks, so a row put in before it would shift that index.
    // Seven floats of 4 bytes are 28 per block; the floats of three blocks, 84 bytes, are already
    // past 75.
    big = {U4(3), U4(102)};
    for (int b = 0; b < 3; ++b) {
        big.push_back(U4(18));
        for (int i = 1; i <= 9; ++i) big.push_back(i == 5 || i == 9 ? U4(1) : R4(1.0f));
    }
    // The last row fails on the size of the answer: its request block has 3 data bytes, but a
    // count of 200 announces 2 + 1 + 1 + 200 = 204 in the response.
    for (const Case& c : cases) {
        Packed p = Pack(c.mode, c.values);
        EXPECT_EQ(p.ok, 0) << c.what;
        EXPECT_EQ(p.error, c.error) << c.what;
    }

    // An empty values VARIANT fails at the index count.
    CHartCmdCodec codec;
    BYTE buffer[128] = {};
    hv::Variant empty;
    EXPECT_EQ(codec.Run(kPack196Request, buffer, sizeof buffer, empty.Get(), nullptr, nullptr), 0);
    EXPECT_EQ(codec.m_dwError, kErrInputMissing);
}

TEST(Cmd196Codec, ResponseNamesValuesAndDescriptions) {
    // Header only: the four named header bytes.
    Unpacked h = Unpack(kUnpack196Response, {4, 0, 0x40, 0, 100});
    ASSERT_EQ(h.ok, 1) << h.error;
    EXPECT_EQ(Texts(h.names), (std::vector<std::string>{"HART_CMD_RSP[1]", "HART_CMD_RSP[2]",
                                                        "HART_CMD_RSP[3]", "HART_CMD_RSP[4]"}));
    EXPECT_EQ(Texts(h.descriptions),
              (std::vector<std::string>{"ResponseCode", "DeviceStatus", "IndexCount", "Page"}));
    std::vector<hv::Variant> hv = Elements(h.values);
    ASSERT_EQ(hv.size(), 4u);
    EXPECT_EQ(hv[1].Type(), VT_UI4);
    EXPECT_EQ(hv[1]->ulVal, 0x40u);

    // 102/13: "Value" repeats as often as "Count" says, numbered from 0.
    Unpacked r =
        Unpack(kUnpack196Response, {13, 0, 0, 1, 102, 13, 7, 0x00, 0x10, 3, 0xA5, 11, 22, 33});
    ASSERT_EQ(r.ok, 1) << r.error;
    std::vector<std::string> names = Texts(r.names);
    // Four header entries, the index, three single variables and three repeated values; the length
    // byte gets no entry. Its 7 is 2 bytes for 0x0010, the count, 0xA5 and three values.
    ASSERT_EQ(names.size(), 4u + 1 + 3 + 3);
    EXPECT_EQ(names[4], "HART_CMD_RSP[5]");
    EXPECT_EQ(names[5], "HART_CMD_PAGE102_INDEX13_VAR1");
    EXPECT_EQ(names[7], "HART_CMD_PAGE102_INDEX13_VAR3");
    EXPECT_EQ(names[8], "HART_CMD_PAGE102_INDEX13_VAR4[0]");
    EXPECT_EQ(names[10], "HART_CMD_PAGE102_INDEX13_VAR4[2]");
    std::vector<hv::Variant> values = Elements(r.values);
    EXPECT_EQ(values[5]->ulVal, 0x10u);
    EXPECT_EQ(values[10]->ulVal, 33u);

    // 100/35: every variable after "VarIndex" carries its value in brackets; floats unpack.
    std::vector<BYTE> d = {0, 0, 0, 1, 100, 35, 26, 4, 32};
    // Block length 26 is VarIndex, one more byte and six floats: 1 + 1 + 6 * 4. VarIndex is 4
    // here, so the [4] in the later names comes from the frame and is no running number as in
    // 102/13.
    for (int i = 0; i < 6; ++i) d.insert(d.end(), {0xC1, 0x20, 0, 0});  // -10.0f
    d[0] = static_cast<BYTE>(d.size() - 1);
    Unpacked l = Unpack(kUnpack196Response, d);
    ASSERT_EQ(l.ok, 1) << l.error;
    names = Texts(l.names);
    EXPECT_EQ(names[5], "HART_CMD_PAGE100_INDEX35_VAR1");
    EXPECT_EQ(names[6], "HART_CMD_PAGE100_INDEX35_VAR2[4]");
    EXPECT_EQ(names.back(), "HART_CMD_PAGE100_INDEX35_VAR8[4]");
    values = Elements(l.values);
    EXPECT_EQ(values.back().Type(), VT_R4);
    EXPECT_FLOAT_EQ(values.back()->fltVal, -10.0f);
    EXPECT_EQ(Texts(l.descriptions).back(), "LowerSensorWarnVal");
}

TEST(Cmd196Codec, ResponseFailuresAndBounds) {
    // The block length must be the table's: 22 for 100/11.
    std::vector<BYTE> d = {0, 0, 0, 1, 100, 11, 22};
    d.resize(d.size() + 22);
    d[0] = static_cast<BYTE>(d.size() - 1);
    EXPECT_EQ(Unpack(kUnpack196Response, d).ok, 1);
    d[6] = 21;
    Unpacked bad = Unpack(kUnpack196Response, d);
    EXPECT_EQ(bad.ok, 0);
    EXPECT_EQ(bad.error, kErrBlockLength);

    // A response cut short is never read beyond what was received.
    d[6] = 22;
    // Byte 0 still says 28 and the block 22, but 20 of the 29 bytes are left, so the block would
    // run past the received size.
    d.resize(20);
    Unpacked cut = Unpack(kUnpack196Response, d);
    EXPECT_EQ(cut.ok, 0);
    EXPECT_EQ(cut.error, kErrFrameTooLong);

    // An output that is not a VARIANT array fails; one that is keeps its elements.
    CHartCmdCodec codec;
    BYTE head[] = {4, 0, 0, 0, 100};
    hv::Variant i4{LONG(5)}, names, descriptions;
    EXPECT_EQ(
        codec.Run(kUnpack196Response, head, sizeof head, i4.Get(), names.Get(), descriptions.Get()),
        0);
    EXPECT_EQ(codec.m_dwError, kErrInputMissing);
    EXPECT_EQ(i4.Type(), VT_EMPTY);

    hv::Variant values = Input({U4(99)});
    names = Input({hv::Variant("first")});
    descriptions = Input({hv::Variant("first")});
    // Run appends, so the four header entries follow the one already there. The names are numbered
    // by their place in the frame: entry 4 is HART_CMD_RSP[4], not [5].
    ASSERT_EQ(codec.Run(kUnpack196Response, head, sizeof head, values.Get(), names.Get(),
                        descriptions.Get()),
              1);
    std::vector<std::string> n = Texts(names);
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[0], "first");
    EXPECT_EQ(n[4], "HART_CMD_RSP[4]");
    EXPECT_EQ(Elements(values)[0]->ulVal, 99u);
}

// Each character gives its low six bits, four characters to three bytes, so 32 characters fill 24
// bytes. 'a' (0x61) gives 0x21, 'b' 0x22, 'c' 0x23 and the padding blank 0x20, together 86 28 E0.
// On the way back 0x21 stays and reads as '!', while 0x02 gets 0x40 added and reads as 'B'.
TEST(Cmd196Codec, PackedTextKeepsSixBitsAndDoesNotFoldCase) {
    BYTE out[24];
    PackText32("abc", 3, out);
    EXPECT_EQ(out[0], 0x86);
    EXPECT_EQ(out[1], 0x28);
    EXPECT_EQ(out[2], 0xE0);
    for (int g = 1; g < 8; ++g) {
        EXPECT_EQ(out[3 * g], 0x82);
        EXPECT_EQ(out[3 * g + 1], 0x08);
        EXPECT_EQ(out[3 * g + 2], 0x20);
    }
    char text[33] = {};
    UnpackText32(out, text);
    EXPECT_EQ(std::string(text), "!\"#" + std::string(29, ' '));

    BYTE bs[24];
    for (int g = 0; g < 8; ++g) {
        bs[3 * g] = 0x08;
        bs[3 * g + 1] = 0x20;
        bs[3 * g + 2] = 0x82;
    }
    UnpackText32(bs, text);
    EXPECT_EQ(std::string(text), std::string(32, 'B'));

    // Model numbers arrive as packed text through the codec.
    std::vector<BYTE> d = {0, 0, 0, 1, 100, 12, 72};
    for (int v = 0; v < 3; ++v) d.insert(d.end(), bs, bs + 24);
    d[0] = static_cast<BYTE>(d.size() - 1);
    Unpacked u = Unpack(kUnpack196Response, d);
    ASSERT_EQ(u.ok, 1) << u.error;
    std::vector<hv::Variant> values = Elements(u.values);
    EXPECT_EQ(values.back().Type(), VT_BSTR);
    EXPECT_EQ(values.back().ToString(), std::string(32, 'B'));
}
