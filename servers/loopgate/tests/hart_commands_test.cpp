// Builders and decoders of single HART device commands.
#include "servers/loopgate/hart_commands.h"

#include <gtest/gtest.h>

#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;
using namespace hart_command;

namespace {

// Any other type gives an empty vector, so callers check the size before they index it. The
// starting bounds 0 and -1 also keep the loop empty if a bound call fails. The upper bound is
// inclusive, hence the <= in the loop.
std::vector<DWORD> UI4s(const VARIANT& v) {
    std::vector<DWORD> out;
    if (v.vt != (VT_ARRAY | VT_UI4)) return out;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(v.parray, 1, &lb);
    SafeArrayGetUBound(v.parray, 1, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        DWORD x = 0;
        SafeArrayGetElement(v.parray, &i, &x);
        out.push_back(x);
    }
    return out;
}

// Runs one answer through the decoder with transport status 0 and returns the decoder's status, 0
// on success. The retry flag is dropped here, so a test that checks it has to call
// DecodeDeviceCommand itself.
LONG Exchange(CHartQuery& q, DeviceRequest& r, const Bytes& answer) {
    Receive(q, answer);
    BOOL retry = TRUE;
    return q.DecodeDeviceCommand(&r, 0, &retry);
}

DeviceRequest WithArray(const std::vector<DWORD>& values) {
    DeviceRequest r;
    SetUI4Array(*r.vArgument.Get(), values);
    return r;
}

DeviceRequest WithNumber(DWORD x) {
    DeviceRequest r;
    SetUI4(*r.vArgument.Get(), x);
    return r;
}

// A command 196 read of page 1, block 100/10.
DeviceRequest Cmd196Read() {
    DeviceRequest read;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    const DWORD in[] = {1, 100, 10};
    for (LONG i = 0; i < 3; ++i) {
        hv::Variant e;
        e->vt = VT_UI4;
        e->ulVal = in[i];
        // SafeArrayPutElement stores a copy of the variant, so the local element may go out of
        // scope after each pass.
        SafeArrayPutElement(sa, &i, e.Get());
    }
    // The variant takes over the array: clearing it destroys the array, so sa must not be
    // destroyed separately. The type has to name VARIANT elements, unlike the plain UI4 array that
    // WithArray makes.
    read.vArgument.Get()->vt = VT_ARRAY | VT_VARIANT;
    read.vArgument.Get()->parray = sa;
    return read;
}

}  // namespace

TEST(HartCommands, Command0IsShortToPollingAddressesAndLongAboveThem) {
    CHartQuery s(7, &Env());
    ASSERT_TRUE(s.BuildCmd0(5, 5, kMfr, kDevType, 5));
    // The check byte is the XOR of the bytes before it: 0x02 ^ 0x05 = 0x07. The query length of 10
    // below counts five bytes more than the frame compared here.
    EXPECT_EQ(Sent(s), (Bytes{0x02, 0x05, 0x00, 0x00, 0x07}));
    EXPECT_EQ(s.GetQueryLength(), 10u);

    CHartQuery l(7, &Env());
    // 0x123456 is no polling address, so the frame takes the long form: delimiter 0x82,
    // manufacturer, device type, three id bytes, command and byte count. With the check byte that
    // makes nine.
    ASSERT_TRUE(l.BuildCmd0(0x123456, 0x123456, kMfr, kDevType, 5));
    const Bytes f = Sent(l);
    EXPECT_EQ(f.size(), 9u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0x82, 0x26, 0x51, 0x12, 0x34, 0x56, 0, 0}));
}

TEST(HartCommands, Command0IdentityAndExtendedResultsByRevision) {
    // Identity answer: 254, mfr, type, preambles, revision, ..., flags, id, then HART 7 fields.
    auto data = [](BYTE revision, size_t length) {
        Bytes d(length, 0);
        d[0] = 254;
        d[1] = 0x26;
        d[2] = 0x51;
        d[3] = 5;
        d[4] = revision;
        // One byte feeds two results: 0xFB splits into its upper five bits, 0xF8 in v[7], and its
        // lower three, 3 in v[8].
        d[7] = 0xFB;
        d[9] = 0x0A;
        d[10] = 0x0B;
        d[11] = 0x0C;
        // A 12-byte answer ends with the id at d[11], so these fields must not be written for it.
        // Its four tail results are then expected as 0xFFFFFFFF.
        if (length >= 22) {
            d[13] = 3;
            d[14] = 0xE0;
            d[15] = 0x05;
            d[21] = 9;
        }
        return d;
    };
    struct Case {
        // The query starts with the channel's revision and takes over the one in the answer: in
        // the 7/5 case GetRevision goes from 7 to 5.
        WORD channelRevision;
        BYTE deviceRevision;
        size_t length;
        std::vector<DWORD> tail;
    } cases[] = {
        {7, 7, 22, {3, 0xE005, 0, 9}},
        {7, 5, 12, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {5, 5, 12, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        CHartQuery q(c.channelRevision, &Env());
        ASSERT_TRUE(q.BuildCmd0(3, 3, kMfr, kDevType, 5));
        // The frame has to be built first, because the answer copies its address byte from it.
        q.BuildRequest();
        // A short-frame answer: delimiter 0x06, the address byte, command 0.
        Bytes a = {0x06, q.Frame()[1], 0, BYTE(2 + c.length), 0, 0};
        // The byte count already written covers the two status bytes plus this data, 24 for the
        // 22-byte identity. The check byte can only be computed once the data is joined.
        a = Join(a, data(c.deviceRevision, c.length));
        a.push_back(CHartFrame::Checksum(a.data(), static_cast<WORD>(a.size())));
        DeviceRequest r;
        ASSERT_EQ(Exchange(q, r, a), 0) << int(c.deviceRevision);
        EXPECT_EQ(r.dwUnitId, 0x0A0B0Cu);
        EXPECT_EQ(r.nManufacturerId, 0x26);
        EXPECT_EQ(r.nHartDeviceType, 0x51);
        EXPECT_EQ(q.GetRevision(), c.deviceRevision);
        const std::vector<DWORD> v = UI4s(*r.vResult[0].Get());
        ASSERT_EQ(v.size(), 14u);
        EXPECT_EQ(v[2], 0x0A0B0Cu);
        EXPECT_EQ(v[7], 0xF8u);
        EXPECT_EQ(v[8], 3u);
        EXPECT_EQ(std::vector<DWORD>(v.begin() + 10, v.end()), c.tail);
    }
}

TEST(HartCommands, BuildersWriteTheirArguments) {
    struct Case {
        const char* what;
        LONG command;
        DeviceRequest request;
        Bytes frameFrom6;  // command, byte count, data
    };
    std::vector<Case> cases;
    cases.push_back({"38 below 65536", 38, WithNumber(0x1234), {38, 2, 0x12, 0x34}});
    // 70000 does not fit the 16-bit field. The build still succeeds, but the command goes out with
    // byte count 0.
    cases.push_back({"38 above sends nothing", 38, WithNumber(70000), {38, 0}});
    // Intervals go out in 1/32 ms. 4000000 is cut to 3600000, and 3600000 * 32 = 115200000 =
    // 0x06DDD000; 1000 is below the cap and gives 32000 = 0x7D00. One byte and two 32-bit fields
    // make the count of 9.
    cases.push_back({"103 caps both intervals",
                     103,
                     WithArray({1, 4000000, 1000}),
                     {103, 9, 1, 0x06, 0xDD, 0xD0, 0x00, 0x00, 0x00, 0x7D, 0x00}});
    // Each array element becomes one byte, so 0x104 keeps just its low byte, 4.
    cases.push_back({"51 four bytes", 51, WithArray({1, 2, 3, 0x104}), {51, 4, 1, 2, 3, 4}});
    // A command number above one byte travels inside command 31: its high and low byte, 3 and 2,
    // lead the data, followed by 1000 * 32 as a 32-bit value.
    cases.push_back({"0x0302 in 1/32 ms", 0x0302, WithNumber(1000), {31, 6, 3, 2, 0, 0, 0x7D, 0}});
    for (Case& c : cases) {
        CHartQuery q(7, &Env());
        ASSERT_TRUE(q.BuildDeviceCommand(c.command, &c.request, kDeviceId, kMfr, kDevType, 5))
            << c.what;
        const Bytes f = Sent(q);
        // Skips the delimiter and five address bytes in front and the check byte at the end, which
        // is compared on its own below.
        EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), c.frameFrom6) << c.what;
        EXPECT_EQ(f.back(), CHartFrame::Checksum(f.data(), WORD(f.size() - 1))) << c.what;
    }

    // Tag search: packed tag behind an all-zero long address.
    CHartQuery tag(7, &Env());
    // The tag is padded with spaces to eight characters of six bits each, which pack into six
    // bytes: "TANK" gives 50 13 8B and "1" with three spaces gives C6 08 20.
    ASSERT_TRUE(tag.BuildCmd11("TANK1", 5));
    EXPECT_EQ(Sent(tag), (Bytes{0x82, 0, 0, 0, 0, 0, 11, 6, 0x50, 0x13, 0x8B, 0xC6, 0x08, 0x20,
                                BYTE(0x82 ^ 11 ^ 6 ^ 0x50 ^ 0x13 ^ 0x8B ^ 0xC6 ^ 0x08 ^ 0x20)}));
}

TEST(HartCommands, BuildersRefuseWhatTheDeviceOrArgumentDoesNotAllow) {
    DeviceRequest none;
    DeviceRequest number = WithNumber(1);
    struct Case {
        const char* what;
        WORD revision;
        LONG command;
        LONG deviceType;
        // The builder has to return FALSE for each row. An argument of the wrong shape counts as
        // much as a missing one: the single number is refused where an array, a text or an address
        // with mode is needed.
        const DeviceRequest* request;
    } cases[] = {
        {"196 on another device type", 7, 196, 111, &number},
        {"196 on revision 5", 5, 196, 110, &number},
        {"7 on revision 6", 6, 7, kDevType, &none},
        {"54 without an argument", 7, 54, kDevType, &none},
        {"51 wants an array", 7, 51, kDevType, &number},
        {"17 wants text", 7, 17, kDevType, &number},
        {"Ambor 203 on another type", 7, 203, 79, &none},
        {"Corra 165 on another type", 7, 165, 78, &number},
        {"unknown command", 7, 99, kDevType, &number},
        {"6 wants address and mode", 7, 6, kDevType, &number},
    };
    for (const Case& c : cases) {
        CHartQuery q(c.revision, &Env());
        EXPECT_FALSE(q.BuildDeviceCommand(c.command, c.request, kDeviceId, kMfr, c.deviceType, 5))
            << c.what;
    }

    // 196 builds through the codec on a HART 7 device of type 110.
    DeviceRequest read = Cmd196Read();
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.BuildCmd196(&read, kDeviceId, kMfr, 110, 5));
    const Bytes f = Sent(q);
    // The request's 1, 100 and 10 become the first three data bytes, and the builder appends 0 and
    // 1 itself.
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{196, 5, 1, 100, 10, 0, 1}));
    EXPECT_EQ(q.GetExpectedByteCount(), 7);
}

TEST(HartCommands, DecodersFillResultsOrFailWithoutThem) {
    // Command 6 answered with another polling address.
    CHartQuery six(7, &Env());
    ASSERT_TRUE(six.BuildCmd6(kDeviceId, 4, kMfr, kDevType, 5, 0));
    six.BuildRequest();
    DeviceRequest r6 = WithArray({4, 0});
    EXPECT_EQ(Exchange(six, r6, Answer(six.Frame(), 6, 0, 0, {3, 0})),
              kHartStatusPollAddressMismatch);
    // Just the polling address has to agree. The mode comes back as 1 although 0 was requested,
    // and the result reports the answered value.
    EXPECT_EQ(Exchange(six, r6, Answer(six.Frame(), 6, 0, 0, {4, 1})), 0);
    EXPECT_EQ(UI4s(*r6.vResult[0].Get()), (std::vector<DWORD>{4, 1}));

    // A result field beyond the answer's byte count gives no results.
    CHartQuery seven(7, &Env());
    ASSERT_TRUE(seven.BuildTableCommand(7, nullptr, kDeviceId, kMfr, kDevType, 5));
    seven.BuildRequest();
    DeviceRequest r7;
    // Command 7 needs two data bytes and this answer has one. The byte that did arrive is not
    // handed out either: the result stays VT_EMPTY, and the status is both returned and kept in
    // the record.
    EXPECT_EQ(Exchange(seven, r7, Answer(seven.Frame(), 7, 0, 0, {9})), kHartStatusTooShort);
    EXPECT_EQ(r7.vResult[0].Type(), VT_EMPTY);
    EXPECT_EQ(r7.nDeviceStatus, kHartStatusTooShort);
    EXPECT_EQ(Exchange(seven, r7, Answer(seven.Frame(), 7, 0, 0, {9, 2})), 0);
    EXPECT_EQ(UI4s(*r7.vResult[0].Get()), (std::vector<DWORD>{9, 2}));

    // A refused command leaves its status in the record.
    DeviceRequest refused;
    EXPECT_EQ(Exchange(seven, refused, Answer(seven.Frame(), 7, 64, 0, {})),
              kHartStatusRefusedCommand);
    EXPECT_EQ(refused.nDeviceStatus, kHartStatusRefusedCommand);
}

TEST(HartCommands, AmborGatewayEntries) {
    // 202 with two of four entries.
    DeviceRequest r = WithArray({0x1234, 0x00ABCDEF});
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.BuildDeviceCommand(202, &r, kDeviceId, kMfr, 78, 5));
    Bytes f = Sent(q);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{202, 5, 0x12, 0x34, 0xAB, 0xCD, 0xEF}));
    // Offsets count from C, and the first data byte is C+4, hence the "- 4" in the indexes. Entry
    // 1 starts at B = C+43 and entry 2 eleven bytes later at C+54, so the signed byte B+5 of entry
    // 1 is C+48.
    Bytes data(39 + 22, 0);  // C+4 .. C+42 then two entries of 11 bytes
    data[9 - 4] = 0x01;      // R32(C9) = 0x01000000
    data[41 - 4] = 0;
    data[42 - 4] = 2;  // n
    data[43 - 4] = 0x00;
    data[44 - 4] = 0x07;  // entry 1 R16(B)
    data[48 - 4] = 0xFE;  // entry 1 signed byte B+5
    data[54 - 4] = 0x00;
    data[55 - 4] = 0x09;  // entry 2 R16(B)
    ASSERT_EQ(Exchange(q, r, Answer(q.Frame(), 202, 0, 0, data)), 0);
    const std::vector<DWORD> u = UI4s(*r.vResult[0].Get());
    // Seven leading values, the last being the entry count, then two for each of four possible
    // entries: 7 + 4 * 2 = 15. With two entries present, u[11] to u[14] stay zero.
    ASSERT_EQ(u.size(), 15u);
    EXPECT_EQ(u[0], 0x01000000u);
    EXPECT_EQ(u[6], 2u);
    EXPECT_EQ(u[7], 7u);
    EXPECT_EQ(u[9], 9u);
    EXPECT_EQ(std::vector<DWORD>(u.begin() + 11, u.end()), (std::vector<DWORD>{0, 0, 0, 0}));
    ASSERT_EQ(r.vResult[1].Type(), VT_ARRAY | VT_R4);
    LONG at = 2;
    float signedByte = 0;
    SafeArrayGetElement(r.vResult[1]->parray, &at, &signedByte);
    EXPECT_FLOAT_EQ(signedByte, -2.0f);
    EXPECT_EQ(r.vResult[2].Type(), VT_DATE);
    // A millisecond count near the top of its range is no date: the field comes back empty.
    for (int i = 32; i < 40; ++i) data[size_t(i - 4)] = 0xFF;
    // The record still holds the date from the first answer, so VT_EMPTY also shows that decoding
    // cleared the old value.
    ASSERT_EQ(Exchange(q, r, Answer(q.Frame(), 202, 0, 0, data)), 0);
    EXPECT_EQ(r.vResult[2].Type(), VT_EMPTY);

    // 203: the expected answer length agrees with its byte count.
    CHartQuery e(7, &Env());
    DeviceRequest r3 = WithArray({1, 2});
    ASSERT_TRUE(e.BuildDeviceCommand(203, &r3, kDeviceId, kMfr, 78, 5));
    // The nine bytes around the counted part of a long frame are the delimiter, five address
    // bytes, command, byte count and check byte.
    EXPECT_EQ(e.GetExpectedLength(), DWORD(e.GetExpectedByteCount() + 9));
    e.BuildRequest();
    Bytes d3(23 + 32, 0);  // C+4 .. C+26, one entry
    d3[26 - 4] = 1;
    d3[27 - 4] = 0x33;  // entry B
    ASSERT_EQ(Exchange(e, r3, Answer(e.Frame(), 203, 0, 0, d3)), 0);
    const std::vector<DWORD> u3 = UI4s(*r3.vResult[0].Get());
    ASSERT_EQ(u3.size(), 38u);
    EXPECT_EQ(u3[5], 1u);
    EXPECT_EQ(u3[6], 0x33u);
    // An entry count beyond what the answer carries gives no results.
    d3[26 - 4] = 3;
    // Three entries of 32 bytes would need 96 bytes, but the answer carries 32.
    EXPECT_EQ(Exchange(e, r3, Answer(e.Frame(), 203, 0, 0, d3)), kHartStatusTooShort);
}

TEST(HartCommands, Command196FailureReadsTheResponseCodeOnlyWhenItArrived) {
    DeviceRequest read = Cmd196Read();
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.BuildCmd196(&read, kDeviceId, kMfr, 110, 5));
    // Leaves tries over, so that a cleared retry flag comes from the response code and not from a
    // used-up count.
    q.SetMaxTries(3);
    q.BuildRequest();
    // Response code 11 ends the tries at once.
    const Bytes refused = Answer(q.Frame(), 196, 11, 0, {});
    BOOL retry = TRUE;
    Receive(q, refused);
    EXPECT_NE(q.DecodeDeviceCommand(&read, 0, &retry), 0);
    EXPECT_FALSE(retry);
    // The same bytes in the buffer, but the answer ended behind its byte count: the code
    // byte did not arrive and must not end the tries.
    q.Reset();
    std::memcpy(q.GetResponseData(), refused.data(), refused.size());
    // Eight received bytes are the delimiter, five address bytes, command and byte count. The code
    // 11 sits at index 8, in the buffer but just past the received length.
    q.SetResult(0, 8, GetTickCount());
    retry = TRUE;
    EXPECT_NE(q.DecodeDeviceCommand(&read, 0, &retry), 0);
    EXPECT_TRUE(retry);
}
