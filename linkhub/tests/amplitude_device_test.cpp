// The echo spectrum read from the simulated VRN transmitter's spectrum registers through the
// real loopgate process: the amplitudes that arrive at the sink are the ones the transmitter
// holds, and a header in error is refused before any amplitude is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "linkhub/device_work.h"
#include "linkhub/tests/late_bound_client.h"
#include "linkhub/tests/loopgate_rig.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::ComPtr;
using hv::linkhub::testclient::AdviseEvents;
using hv::linkhub::testclient::Events;

uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// 32-bit values as the transmitter keeps them: the low word in the first register.
std::string Words(const std::vector<uint32_t>& values) {
    std::string text;
    for (uint32_t v : values)
        text += " " + std::to_string(v & 0xFFFF) + " " + std::to_string(v >> 16);
    return text;
}

class Spectrum : public lhtest::LoopgateRig {
protected:
    static void SetUpTestSuite() { ShareWorld("vrn", "vrn2A0.ini"); }
    static void TearDownTestSuite() { EndSharedWorld(); }
    Spectrum() : LoopgateRig("vrn", "vrn2A0.ini") {}

    void SetUp() override {
        LoopgateRig::SetUp();
        if (HasFatalFailure()) return;
        device = NewDevice("HART", "0");
        ASSERT_EQ(device->put_DevOnline(1), S_OK);
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        events = AdviseEvents(sink.Get(), DIID__IKVRCallBacksEvents);
        ASSERT_TRUE(events);
    }
    void TearDown() override {
        events = nullptr;
        sink = nullptr;
        device = nullptr;
        LoopgateRig::TearDown();
    }

    // The header registers: type, bins, ready, factor, offset, two unused, scale, offset.
    void Header(uint32_t type, uint32_t bins, float factor, float offset, float scale = 1.0f,
                float ampOffset = 0.0f) {
        ASSERT_EQ(sim_.Command("set ireg 51000" + Words({type, bins, 1, Bits(factor), Bits(offset),
                                                         0, 0, Bits(scale), Bits(ampOffset)})),
                  "ok\n");
    }

    // The completion's arguments: amplitudes, factor, first, last, count, trueMin, status, type.
    const Events::Event* Completion() {
        for (const Events::Event& e : completions_ = events->All())
            if (e.id == DISPID_KVREV_READSPECTRUMCOMPLETE) return &e;
        return nullptr;
    }

    static std::vector<float> Amplitudes(const Events::Event& e) {
        std::vector<float> out;
        SAFEARRAY* a = e.args.at(0)->parray;
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(a, 1, &lo);
        SafeArrayGetUBound(a, 1, &hi);
        for (LONG k = lo; k <= hi; ++k) {
            float f = 0;
            SafeArrayGetElement(a, &k, &f);
            out.push_back(f);
        }
        return out;
    }

    ComPtr<IDevice> device;
    ComPtr<IKVRCallBacks> sink;
    ComPtr<Events> events;
    std::vector<Events::Event> completions_;
};

TEST_F(Spectrum, AmplitudesReadAreTheTransmittersOwn) {
    struct Case {
        const char* what;
        uint32_t type;
        std::vector<uint32_t> registers;  // from 51032 on
        std::vector<float> amplitudes;    // of the request from 2.0 to 3.0
        LONG count;
    };
    // NORMAL: bins 13 to 17 from 51044; PACKED on a VRN: bins 12 to 17 from 51032, scaled
    // (sample + 10) * 0.5.
    const Case cases[] = {
        {"normal",
         hv::linkhub::kNormalSpectra,
         {0, 0, 0, 0, 0, 0, Bits(1.5f), Bits(-2.25f), Bits(40.0f), Bits(0.0f), Bits(1e6f)},
         {1.5f, -2.25f, 40.0f, 0.0f, 1e6f},
         5},
        {"packed",
         hv::linkhub::kPackedSpectra,
         {(92u << 16) | 90u, (100u << 16) | 30u, (0xFFFFu << 16) | 0u},
         {50.0f, 51.0f, 20.0f, 55.0f, 5.0f, 32772.5f},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events->Clear();
        Header(c.type, 400, 0.25f, 1.0f, 0.5f, 10.0f);
        ASSERT_EQ(sim_.Command("set ireg 51032" + Words(c.registers)), "ok\n");
        ASSERT_EQ(device->ReadTankSpectra(sink.Get(), 2.0f, 3.0f), S_OK);
        const Events::Event* e = Completion();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->args.at(6)->lVal, 0);
        EXPECT_EQ(Amplitudes(*e), c.amplitudes);
        EXPECT_FLOAT_EQ(e->args.at(1)->fltVal, 0.25f);
        EXPECT_FLOAT_EQ(e->args.at(2)->fltVal, -1.0f);
        EXPECT_FLOAT_EQ(e->args.at(3)->fltVal, 99.0f);
        EXPECT_EQ(e->args.at(4)->lVal, c.count);
        EXPECT_FLOAT_EQ(e->args.at(5)->fltVal, 2.0f);
        EXPECT_EQ(e->args.at(7)->lVal, LONG(c.type));
        std::vector<LONG> progress;
        for (const Events::Event& p : completions_)
            if (p.id == DISPID_KVREV_SPECTRAEVENT) progress.push_back(p.args.at(0)->lVal);
        EXPECT_EQ(progress, (std::vector<LONG>{30, 70, 99}));
    }
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
}

TEST_F(Spectrum, AHeaderInErrorEndsTheReadWithItsFailure) {
    struct Case {
        const char* what;
        uint32_t type;
        float factor;
        HRESULT status;
    };
    const Case cases[] = {
        {"bin factor 0", hv::linkhub::kNormalSpectra, 0.0f, E_SM_BAD_VALUES},
        {"unknown type", 7, 0.25f, E_SM_SPECTRA_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events->Clear();
        Header(c.type, 400, c.factor, 1.0f);
        EXPECT_EQ(device->ReadTankSpectra(sink.Get(), 2.0f, 3.0f), c.status);
        const Events::Event* e = Completion();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->args.at(6)->lVal, LONG(c.status));
        EXPECT_EQ(Amplitudes(*e), std::vector<float>{0.0f});
        EXPECT_EQ(e->args.at(7)->lVal, LONG(c.type));
    }
}

}  // namespace

#pragma GCC visibility pop
