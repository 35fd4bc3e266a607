// The threshold curve's edited points, backup and upload, checked in the simulated VRN
// transmitter's registers through the real loopgate process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/tests/late_bound_client.h"
#include "linkhub/tests/loopgate_rig.h"
#include "platform/com/object.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;

// A 32-bit value as the transmitter keeps it: the low word in the first register.
std::string Words(uint32_t bits) {
    return std::to_string(bits & 0xFFFF) + " " + std::to_string(bits >> 16);
}
std::string Words(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Words(bits);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Curve : public lhtest::LoopgateRig {
protected:
    // The small register set: its SetATC command takes the curve length as its argument.
    static std::string Description() {
        return hv::testing::SmallDescription("vrn2A0.ini").string();
    }
    static void SetUpTestSuite() { ShareWorld("vrn", Description()); }
    static void TearDownTestSuite() { EndSharedWorld(); }
    Curve() : LoopgateRig("vrn", Description()) {}

    // The curve header: encoding, bin count, ready, bin length, distance offset, amplitude
    // scale and offset.
    void Header(uint32_t encoding, float binLength, float scale, float offset) {
        const std::string words = Words(encoding) + " " + Words(uint32_t(100)) + " " +
                                  Words(uint32_t(1)) + " " + Words(binLength) + " " + Words(0.0f) +
                                  " 0 0 0 0 " + Words(scale) + " " + Words(offset);
        ASSERT_EQ(sim_.Command("set ireg 58200 " + words), "ok\n");
    }

    // A backup file holding the curve length as the backup's registers give it.
    fs::path Backup(const std::string& name, const std::string& atc) {
        const fs::path p = hv::testing::Root() / name;
        std::ofstream(p, std::ios::binary)
            << "[INFO]\r\nTag=Tank1\r\nDeviceType=vrn\r\n[HREG]\r\nAtcRawHeader-SignalLen=2\r\n"
            << "[IREG]\r\n[ATC]\r\n"
            << atc << "[END]\r\nComplete=1\r\n";
        return p;
    }

    // The amplitudes as an array of VARIANTs, or of floats when raw is given.
    static HRESULT Store(IDevice* d, std::vector<float> amplitudes, std::vector<hv::Variant> bins,
                         std::vector<float>* raw = nullptr) {
        hv::SafeArray values(raw ? VT_R4 : VT_VARIANT, ULONG(amplitudes.size()));
        for (LONG k = 0; k < LONG(amplitudes.size()); ++k) {
            if (raw)
                values.SetElement(k, amplitudes[size_t(k)]);
            else
                values.SetElement(k, hv::Variant(double(amplitudes[size_t(k)])));
        }
        hv::SafeArray indexes = hv::SafeArray::Vector(VT_VARIANT, bins);
        SAFEARRAY* v = values.Get();
        SAFEARRAY* i = indexes.Get();
        hv::SafeArray codes;
        const HRESULT hr = d->StoreATPCurve(&v, &i, codes.Put());
        if (raw) {
            raw->clear();
            std::vector<hv::Variant> out;
            hv::SafeArray::Variants(values.Get(), &out);
            for (hv::Variant& x : out) raw->push_back(float(x.ToDouble()));
        }
        return hr;
    }
};

TEST_F(Curve, EditedPointsAreWrittenRawWithTheScaleOfTheDevicesOwnRead) {
    Header(4, 0.25f, 2.0f, 10.0f);
    // The points held at 0: the ones not stored stay as they were.
    ASSERT_EQ(sim_.Command("set hreg 50020 0 0 0 0 0 0 0 0 0 0"), "ok\n");
    // The first traffic to the transmitter: a device that has read no curve stores with scale
    // 1, offset 0 and first bin 0.
    ComPtr<IDevice> other = NewDevice("HART", "0");
    ASSERT_EQ(other->put_DevOnline(1), S_OK);
    ASSERT_EQ(Store(other.Get(), {7.0f, 9.0f}, {hv::Variant(LONG(1)), hv::Variant(LONG(3))}), S_OK);
    EXPECT_EQ(sim_.Command("get hreg 50020 3"), "ok 7 0 9\n");

    ComPtr<IDevice> read = NewDevice("HART", "0");
    ASSERT_EQ(read->put_DevOnline(1), S_OK);
    ComPtr<IKVRCallBacks> sink;
    ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
    // A window from 1.0 to 2.0 starts at bin 5: register 50024.
    ASSERT_EQ(read->ReadATPCurve(sink.Get(), 1.0f, 2.0f), S_OK);
    std::vector<float> raw;
    ASSERT_EQ(Store(read.Get(), {40.0f, 60.0f}, {hv::Variant(LONG(0)), hv::Variant(LONG(2))}, &raw),
              S_OK);
    EXPECT_EQ(sim_.Command("get hreg 50024 3"), "ok 10 0 20\n");
    EXPECT_EQ(raw, (std::vector<float>{10.0f, 20.0f}));
    // The other device still has its own state.
    ASSERT_EQ(Store(other.Get(), {5.0f}, {hv::Variant(LONG(1))}), S_OK);
    EXPECT_EQ(sim_.Command("get hreg 50020 1"), "ok 5\n");

    EXPECT_EQ(Store(read.Get(), {1.0f}, {hv::Variant("x")}), E_FAIL);
    EXPECT_EQ(Store(NewDevice("FF", "0").Get(), {1.0f}, {hv::Variant(LONG(0))}),
              E_SM_INVALID_SERVER);
}

TEST_F(Curve, ANormalCurveIsReadAndStoredAsWholeFloats) {
    Header(5, 0.25f, 1.0f, 0.0f);
    // Bins 0 to 3, each a float in a register pair: the high words are not zero.
    ASSERT_EQ(sim_.Command("set hreg 50020 " + Words(1.5f) + " " + Words(812.25f) + " " +
                           Words(-3.0f) + " " + Words(70000.5f)),
              "ok\n");
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IKVRCallBacks> sink;
    ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID__IKVRCallBacksEvents, point.Put()), S_OK);
    auto events = hv::com::MakeObject<hv::linkhub::testclient::Events>(DIID__IKVRCallBacksEvents);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(events->Unknown(), &cookie), S_OK);
    // From 0.25 m to 0.75 m: bins 1 to 3.
    ASSERT_EQ(d->ReadATPCurve(sink.Get(), 0.25f, 0.75f), S_OK);
    std::vector<float> curve;
    for (const auto& e : events->All()) {
        if (e.id != DISPID_KVREV_READATPCURVECOMPLETE) continue;
        std::vector<hv::Variant> v;
        ASSERT_EQ(hv::SafeArray::Variants(e.args[0]->parray, &v), S_OK);
        for (const hv::Variant& x : v) curve.push_back(float(x.ToDouble()));
        EXPECT_EQ(e.args[6]->lVal, 0);
    }
    point->Unadvise(cookie);
    EXPECT_EQ(curve, (std::vector<float>{812.25f, -3.0f, 70000.5f}));

    // Point 1 of that read is bin 2: its register pair takes the float, its neighbours stay.
    std::vector<float> raw;
    ASSERT_EQ(Store(d.Get(), {-1234.5f}, {hv::Variant(LONG(1))}, &raw), S_OK);
    EXPECT_EQ(raw, std::vector<float>{-1234.5f});
    EXPECT_EQ(sim_.Command("get hreg 50022 6"),
              "ok " + Words(812.25f) + " " + Words(-1234.5f) + " " + Words(70000.5f) + "\n");
}

TEST_F(Curve, BackedUpPointsAreUploadedInTheCurvesEncoding) {
    struct Case {
        const char* what;
        uint32_t encoding;
        std::string registers;  // the two points in the curve registers
        const char* entries;    // as the backup keeps them
        int width;              // registers per point
    };
    const Case cases[] = {
        {"packed", 4, "11 12", "ATC_Entry0=11\r\nATC_Entry1=12\r\n", 1},
        {"normal", 5, Words(1.5f) + " " + Words(-2.25f),
         "ATC_Entry0=1.500000\r\nATC_Entry1=-2.250000\r\n", 2},
    };
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header(c.encoding, 0.25f, 1.0f, 0.0f);
        ASSERT_EQ(sim_.Command("set hreg 50020 " + c.registers), "ok\n");
        const fs::path bak = Backup(std::string(c.what) + ".bak", "");
        ASSERT_EQ(d->BackupATCCurve(Bstr(std::string_view(bak.string())).Get()), S_OK);
        const std::string text = ReadAll(bak);
        EXPECT_NE(text.find(std::string("[ATC]\r\nATC_SignalLen=2\r\n") + c.entries),
                  std::string::npos)
            << text;

        ASSERT_EQ(sim_.Command("set hreg 50020 0 0 0 0"), "ok\n");
        ASSERT_EQ(d->UploadATC(Bstr(std::string_view(bak.string())).Get()), S_OK);
        EXPECT_EQ(sim_.Command("get hreg 50020 4"),
                  "ok " + c.registers + (c.width == 1 ? " 0 0" : "") + "\n");
    }

    // Only the length: nothing to write.
    ASSERT_EQ(sim_.Command("set hreg 50020 5"), "ok\n");
    const fs::path empty = Backup("empty.bak", "ATC_SignalLen=0\r\n");
    EXPECT_EQ(d->UploadATC(Bstr(std::string_view(empty.string())).Get()), S_OK);
    EXPECT_EQ(sim_.Command("get hreg 50020 1"), "ok 5\n");
    // No curve length among the backed-up registers.
    const fs::path none = hv::testing::Root() / "none.bak";
    std::ofstream(none, std::ios::binary) << "[INFO]\r\n[HREG]\r\n[IREG]\r\n[ATC]\r\n";
    EXPECT_TRUE(FAILED(d->BackupATCCurve(Bstr(std::string_view(none.string())).Get())));
}

TEST_F(Curve, AnUploadedBackupsCurveIsTakenIntoUseWithSetATC) {
    // The description with the command that takes written curve points into use.
    const fs::path description = hv::testing::Root() / "vrn2A0.ini";
    std::ofstream(description, std::ios::binary)
        << ReadAll(ini_) << "\r\n[Device_Capabilities]\r\nSetATC=1,7,DWORD,2,DWORD,0,DWORD\r\n";
    ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(description.string()), S_OK);
    Header(4, 0.25f, 1.0f, 0.0f);
    const fs::path cfg = hv::testing::Root() / "Tank1.cfg";
    const hv::linkhub::CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"vrn", u"2A0", false, 0};
    ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(cfg.string(), id), S_OK);
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_CfgFilePath(Bstr(std::string_view(cfg.string())).Get()), S_OK);
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IKVRCallBacks> sink;
    ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);

    const fs::path bak =
        Backup("upload.bak", "ATC_SignalLen=2\r\nATC_Entry0=21\r\nATC_Entry1=22\r\n");
    ASSERT_EQ(d->UploadCfgFile(sink.Get(), Bstr(std::string_view(bak.string())).Get()), S_OK);
    EXPECT_EQ(sim_.Command("get hreg 50020 2"), "ok 21 22\n");
    EXPECT_EQ(sim_.Command("get hreg 65000 6"), "ok 7 0 2 0 0 0\n");
}

}  // namespace

#pragma GCC visibility pop
