// The echo spectrum and the threshold curve: windows and decoding from a header as the device
// gives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linkhub/device_work.h"

namespace {

using namespace hv::linkhub;

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

SpectrumHeader Header(LONG type, LONG bins, float factor, float g) {
    SpectrumHeader h;
    h.type = type;
    h.bins = bins;
    h.ready = 1;
    h.factor = factor;
    h.offset = g;
    h.ampScale = 1;
    return h;
}

TEST(SpectrumHeader, FloatsAreReadFromTheirBitPatterns) {
    const SpectrumHeader h =
        SpectrumHeaderOf({5, 400, 1, Bits(0.25f), Bits(1.0f), 0, 0, Bits(0.5f), Bits(10.0f)});
    EXPECT_EQ(h.type, 5);
    EXPECT_EQ(h.bins, 400);
    EXPECT_FLOAT_EQ(h.factor, 0.25f);
    EXPECT_FLOAT_EQ(h.offset, 1.0f);
    EXPECT_FLOAT_EQ(h.ampScale, 0.5f);
    EXPECT_FLOAT_EQ(h.ampOffset, 10.0f);
}

TEST(SpectrumWindow, RegistersCoverTheRequestedDistances) {
    struct Case {
        LONG type;
        const char16_t* device;
        float a, b;
        float first, last, trueMin;
        LONG count, firstRegister;
    } cases[] = {
        {kNormalSpectra, u"VRN", 2.0f, 3.0f, -1.0f, 99.0f, 2.0f, 5, 51044},
        {kPackedSpectra, u"VRN", 2.0f, 3.0f, -1.0f, 99.0f, 2.0f, 3, 51032},
        // BSK packs two bins per counted bin.
        {kPackedSpectra, u"BSK", 2.0f, 3.0f, -1.0f, 199.0f, 2.0f, 3, 51032},
        // A window wider than the spectrum becomes the whole spectrum.
        {kNormalSpectra, u"VRN", -5.0f, 200.0f, -1.0f, 99.0f, -1.0f, 400, 51020},
        // A start beyond the end starts 2 before it; an end before the start ends 2 after it.
        {kNormalSpectra, u"VRN", 150.0f, 150.0f, -1.0f, 99.0f, 97.0f, 9, 51020 + 2 * 392},
        {kNormalSpectra, u"VRN", -9.0f, -9.0f, -1.0f, 99.0f, -1.0f, 9, 51020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.a));
        SpectrumWindow w;
        ASSERT_EQ(PlanSpectrum(Header(c.type, 400, 0.25f, 1.0f), c.device, c.a, c.b, &w), S_OK);
        EXPECT_FLOAT_EQ(w.first, c.first);
        EXPECT_FLOAT_EQ(w.last, c.last);
        EXPECT_FLOAT_EQ(w.trueMin, c.trueMin);
        EXPECT_EQ(w.count, c.count);
        EXPECT_EQ(w.firstRegister, c.firstRegister);
    }
}

TEST(SpectrumWindow, AHeaderThatDescribesNoSpectrumIsRefused) {
    const SpectrumHeader bad[] = {
        Header(kNormalSpectra, 400, 0.0f, 1.0f),      // bin factor 0
        Header(kNormalSpectra, 400, -0.25f, 1.0f),    // negative factor
        Header(kNormalSpectra, 0, 0.25f, 1.0f),       // no bins
        Header(kNormalSpectra, 100000, 0.25f, 1.0f),  // beyond the register space
    };
    for (const SpectrumHeader& h : bad) {
        SpectrumWindow w;
        EXPECT_EQ(PlanSpectrum(h, u"VRN", -5.0f, 1e9f, &w), E_SM_BAD_VALUES) << h.bins << h.factor;
    }
}

TEST(SpectrumDecode, SamplesFollowTheSpectrumType) {
    SpectrumHeader h = Header(kPackedSpectra, 400, 0.25f, 1.0f);
    std::vector<float> out;
    ASSERT_EQ(DecodeSpectrum(h, u"BSK", {0xFFFF0001u}, 1, &out), S_OK);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 65535.0f}));
    h.type = kSignedPackedSpectra;
    ASSERT_EQ(DecodeSpectrum(h, u"BSK", {0xFFFF0001u}, 1, &out), S_OK);
    EXPECT_EQ(out, (std::vector<float>{1.0f, -1.0f}));
    // KLT and VRN samples are scaled: (90 + 10) * 0.5.
    h.type = kPackedSpectra;
    h.ampOffset = 10;
    h.ampScale = 0.5f;
    ASSERT_EQ(DecodeSpectrum(h, u"klt", {(90u << 16) | 90u}, 1, &out), S_OK);
    EXPECT_EQ(out, (std::vector<float>{50.0f, 50.0f}));
    h.type = kNormalSpectra;
    ASSERT_EQ(DecodeSpectrum(h, u"VRN", {Bits(3.5f), Bits(-2.0f)}, 2, &out), S_OK);
    EXPECT_EQ(out, (std::vector<float>{3.5f, -2.0f}));
}

TEST(SpectrumDecode, ACountBeyondTheReplyIsRefused) {
    std::vector<float> out;
    EXPECT_EQ(DecodeSpectrum(Header(kNormalSpectra, 400, 0.25f, 1.0f), u"VRN", {1, 2}, 3, &out),
              E_SM_BAD_VALUES);
    EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {

using namespace hv::linkhub;

TEST(CurveWindow, BinsFollowTheEncoding) {
    SpectrumWindow w;
    // Packed: one register per bin, from 50019 + s.
    SpectrumHeader h = Header(kPackedSpectra, 400, 0.25f, 0.0f);
    ASSERT_EQ(PlanCurve(h, 1.0f, 2.0f, &w), S_OK);
    EXPECT_EQ(w.start, 5);
    EXPECT_EQ(w.firstRegister, 50024);
    EXPECT_FLOAT_EQ(w.trueMin, 1.0f);
    EXPECT_EQ(w.count, 5);
    // A start far before the curve starts at its first bin.
    h = Header(kNormalSpectra, 400, 0.25f, 0.5f);
    ASSERT_EQ(PlanCurve(h, -1000.0f, 0.0f, &w), S_OK);
    EXPECT_EQ(w.firstRegister, 50020);
    EXPECT_EQ(w.count, 3);  // bins 0 to 2
    h.factor = 0;
    EXPECT_EQ(PlanCurve(h, 1.0f, 2.0f, &w), E_SM_BAD_VALUES);
    // A header whose window lies billions of bins out is refused, not converted.
    h = SpectrumHeaderOf({0x4u, 0x630000e8u, 0x63636363u, 0x63636363u, 0x7ecccc63u, 0x4650000u,
                          0xffffffffu, 0x890000a9u, 0x786c6cu});
    EXPECT_EQ(PlanCurve(h, 0.0f, 4.9f, &w), E_SM_BAD_VALUES);
}

TEST(CurveDecode, RegistersAreScaledInTheirEncoding) {
    SpectrumHeader h = Header(kSignedPackedSpectra, 400, 0.25f, 0.0f);
    std::vector<float> out;
    ASSERT_EQ(DecodeCurve(h, {0xFFFFu}, 1, &out), S_OK);
    EXPECT_EQ(out, std::vector<float>{-1.0f});
    h.type = kPackedSpectra;
    ASSERT_EQ(DecodeCurve(h, {0xFFFFu}, 1, &out), S_OK);
    EXPECT_EQ(out, std::vector<float>{65535.0f});
    EXPECT_EQ(DecodeCurve(h, {1}, 2, &out), E_SM_BAD_VALUES);
    // Normal: a float over two 16-bit registers, the low word first (as sign-extended items).
    h.type = kNormalSpectra;
    const std::uint32_t bits = Bits(-812.25f);
    ASSERT_EQ(DecodeCurve(h, {bits & 0xFFFF, std::uint32_t(std::int32_t(std::int16_t(bits >> 16)))},
                          1, &out),
              S_OK);
    EXPECT_EQ(out, std::vector<float>{-812.25f});
    EXPECT_EQ(DecodeCurve(h, {bits & 0xFFFF}, 1, &out), E_SM_BAD_VALUES);
}

}  // namespace
