// The answers of a simulated device over a real pseudo-terminal, byte by byte: every function
// a master sends, the exception replies, the writes' range checks, the faults, the address
// changes, the ASCII gauge mode and the protocol-switch telegram.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "testing/mbsim/tests/fixture.h"
#include "testing/simcore/text.h"

using namespace mbsim_test;
using hv::mbsim::DeviceConfig;

namespace {

class MbsimRtu : public ::testing::Test {
protected:
    void Start(std::vector<DeviceConfig> devs) {
        sim = StartSim(std::move(devs), true, false);
        ASSERT_TRUE(sim);
        line = std::make_unique<Line>(sim->PtyPath());
        sim->Device().Freeze(30.0);  // the level stands still while a test compares it
    }
    std::string Ctl(const std::string& c) { return sim->Control(c); }
    std::unique_ptr<hv::mbsim::Simulator> sim;
    std::unique_ptr<Line> line;
};

struct Case {
    const char* what;
    Bytes request;  // without check sum
    Bytes answer;   // without check sum
};

}  // namespace

TEST_F(MbsimRtu, EachFunctionAnswersByteByByte) {
    DeviceConfig c = Device("vrn", 7);
    c.unitId = 0x00012345;
    c.configCode = 0x0A0B;
    Start({c});
    ASSERT_EQ(Ctl("set di 3 1"), "ok\n");
    ASSERT_EQ(Ctl("set di 9 1"), "ok\n");
    const Case cases[] = {
        // Holding 1 defaults to 246; 8-9 hold the tank height 20000.0 as a float, low word first.
        {"read holding", {7, 3, 0, 1, 0, 1}, {7, 3, 2, 0, 246}},
        {"read float pair", {7, 3, 0, 8, 0, 2}, {7, 3, 4, 0x40, 0x00, 0x46, 0x9C}},
        {"read discrete", {7, 2, 0, 0, 0, 10}, {7, 2, 2, 0x08, 0x02}},
        {"write single", {7, 6, 0, 30, 0, 42}, {7, 6, 0, 30, 0, 42}},
        {"read back", {7, 3, 0, 30, 0, 1}, {7, 3, 2, 0, 42}},
        {"write block", Cat({7, 16, 0, 30, 0, 1, 2}, Words({7})), {7, 16, 0, 30, 0, 1}},
        {"diagnostics echo", {7, 8, 0, 0, 0x12, 0x34}, {7, 8, 0, 0, 0x12, 0x34}},
        {"restart", {7, 8, 0, 1, 0, 0}, {7, 8, 0, 1, 0, 0}},
        {"report slave id",
         {7, 17},
         {7, 17, 10, 22, 0x0A, 0x0B, 2, 'A', 0, 0x23, 0x45, 0x00, 0x01}},
        {"program poll idle", {7, 14}, {7, 14, 2, 0, 0}},
        {"unknown function", {7, 43, 14, 1, 0}, {7, 43 | 0x80, 1}},
        {"quantity zero", {7, 3, 0, 0, 0, 0}, {7, 0x83, 3}},
        {"quantity 126", {7, 4, 0, 0, 0, 126}, {7, 0x84, 3}},
        {"past the last register", {7, 3, 0xFF, 0xFF, 0, 2}, {7, 0x83, 2}},
        {"byte count wrong", Cat({7, 16, 0, 30, 0, 2, 2}, Words({1})), {7, 0x90, 3}},
        {"above maximum", {7, 6, 0, 30, 0, 51}, {7, 0x86, 3}},
        {"below minimum", {7, 6, 0, 1, 0, 0}, {7, 0x86, 3}},
        {"unknown diagnostics", {7, 8, 0, 2, 0, 0}, {7, 0x88, 1}},
    };
    for (const auto& k : cases) {
        const Bytes want = Rtu(k.answer);
        EXPECT_EQ(line->Ask(Rtu(k.request), want.size()), want) << k.what;
    }
    // A refused write left the image as it was.
    EXPECT_EQ(Ctl("get hreg 30"), "ok 7\n");
    EXPECT_EQ(Ctl("get hreg 1"), "ok 246\n");
    EXPECT_EQ(Ctl("status").find("restarts 1") != std::string::npos, true);
}

TEST_F(MbsimRtu, ShortSlaveIdCarriesASixteenBitUnitId) {
    DeviceConfig c = Device("bsk", 3);
    c.shortSlaveId = true;
    c.unitId = 0xABCD1234;
    Start({c});
    const Bytes want = Rtu({3, 17, 8, 19, 0x01, 0x02, 2, 'A', 0, 0x12, 0x34});
    EXPECT_EQ(line->Ask(Rtu({3, 17}), want.size()), want);
}

// A gauge runs the version its description was written for unless told another: its
// identification and its version register say the same.
TEST_F(MbsimRtu, TheVersionIsTheDescriptionsUnlessGiven) {
    const struct {
        const char* spec;
        uint8_t version, letter, build;
    } cases[] = {{"type=bsk,address=3", 2, 'B', 8}, {"type=bsk,address=3,version=2A1", 2, 'A', 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.spec);
        DeviceConfig c;
        std::string error;
        ASSERT_TRUE(hv::mbsim::ParseDeviceSpec(
            std::string(k.spec) + ",unitid=4660,ini=" + DataFile("bsk2B8.ini"), &c, &error))
            << error;
        line.reset();
        sim.reset();
        Start({c});
        const Bytes want =
            Rtu({3, 17, 10, 19, 0x01, 0x02, k.version, k.letter, k.build, 0x12, 0x34, 0, 0});
        EXPECT_EQ(line->Ask(Rtu({3, 17}), want.size()), want);
        const uint32_t packed =
            uint32_t(k.version) << 24 | uint32_t(k.letter) << 16 | uint32_t(k.build) << 8;
        EXPECT_EQ(Ctl("value ireg DevInfo-ApplSWVerNum"), "ok " + std::to_string(packed) + "\n");
    }
}

// The gauge's packed HART texts hold blanks and its descriptor a text, as a device holds them:
// registers of zeros read as "@@@@".
TEST_F(MbsimRtu, PackedTextsHoldTextNotZeros) {
    Start({Device("bsk", 2)});
    const Bytes text = hv::simcore::PackAscii("LEVEL GAUGE", 16);
    Bytes want{2, 3, 12};
    for (size_t k = 0; k + 1 < text.size(); k += 2) want.insert(want.end(), {text[k], text[k + 1]});
    EXPECT_EQ(line->Ask(Rtu({2, 3, 7122 >> 8, 7122 & 0xFF, 0, 6}), want.size() + 2), Rtu(want));
}

TEST_F(MbsimRtu, FloatWriteIsCheckedAsAWholeValue) {
    Start({Device("vrn", 1)});
    // 50000.0 (0x47435000) is above the tank height's maximum of 40000; the low word alone
    // would pass as a number, the pair must not.
    const Bytes tooHigh = Cat({1, 16, 0, 8, 0, 2, 4}, Words({0x5000, 0x4743}));
    EXPECT_EQ(line->Ask(Rtu(tooHigh), 5), Rtu({1, 0x90, 3}));
    EXPECT_EQ(Ctl("value hreg Sip-TankHeight"), "ok 20000\n");
    const Bytes ok = Cat({1, 16, 0, 8, 0, 2, 4}, Words({0x4000, 0x461C}));  // 10000.0
    EXPECT_EQ(line->Ask(Rtu(ok), 8), Rtu({1, 16, 0, 8, 0, 2}));
    EXPECT_EQ(Ctl("value hreg 8"), "ok 10000\n");
}

TEST_F(MbsimRtu, LevelFollowsTheClockAndSetValuePinsIt) {
    Start({Device("vrn", 1)});
    Ctl("ramp 2 18 100");
    Ctl("freeze 25");  // a quarter period: halfway up, 10 m
    const Bytes a = line->Ask(Rtu({1, 4, 0, 0, 0, 2}), 9);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(uint32_t(a[3] << 24 | a[4] << 16 | a[5] << 8 | a[6]), 100000u);  // 0.1 mm
    Ctl("freeze 50");
    EXPECT_EQ(Ctl("value ireg Standard-Level"), "ok 180000\n");
    EXPECT_EQ(Ctl("value ireg Standard-Distance"), "ok 2000\n");
    EXPECT_EQ(Ctl("setvalue ireg Standard-Level 12345"), "ok\n");
    Ctl("freeze 10");
    EXPECT_EQ(Ctl("value ireg Standard-Level"), "ok 12345\n");
}

// The raw threshold curve's ten holding registers follow the level like the echo curve, until
// the master stores a point.
TEST_F(MbsimRtu, ThresholdCurveFollowsTheLevelUntilAPointIsStored) {
    Start({Device("vrn", 1)});
    const auto points = [&] {
        const Bytes a = line->Ask(Rtu({1, 3, 0xC3, 0x64, 0, 10}), 25);  // 50020, ten words
        std::vector<int> words;
        for (size_t i = 3; a.size() == 25 && i + 1 < 23; i += 2)
            words.push_back(a[i] << 8 | a[i + 1]);
        return words;
    };
    const auto strongest = [](const std::vector<int>& w) {
        return w.empty() ? -1 : int(std::max_element(w.begin(), w.end()) - w.begin());
    };
    Ctl("ramp 5 5 60");
    EXPECT_EQ(strongest(points()), 7);
    Ctl("ramp 15 15 60");
    const std::vector<int> before = points();
    EXPECT_EQ(strongest(before), 2);
    EXPECT_EQ(line->Ask(Rtu({1, 6, 0xC3, 0x66, 0x04, 0xD2}), 8),
              Rtu({1, 6, 0xC3, 0x66, 0x04, 0xD2}));
    Ctl("ramp 5 5 60");
    const std::vector<int> after = points();
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after[2], 1234);
    EXPECT_EQ(strongest(after), 7);
}

TEST_F(MbsimRtu, OtherAddressesBadChecksAndBroadcastsGetNoAnswer) {
    Start({Device("vrn", 1), Device("bsk", 2)});
    EXPECT_TRUE(line->Quiet(Rtu({9, 3, 0, 1, 0, 1})));
    Bytes bad = Rtu({1, 3, 0, 1, 0, 1});
    bad.back() ^= 1;
    EXPECT_TRUE(line->Quiet(bad));
    // A broadcast write lands in both devices and is not answered.
    line->Write(Rtu({0, 6, 0, 30, 0, 5}));
    EXPECT_TRUE(line->Drain().empty());
    EXPECT_EQ(Ctl("get hreg 30"), "ok 5\n");
    EXPECT_EQ(Ctl("dev 1 get hreg 30"), "ok 5\n");
    // The second device still answers on its own address after the noise.
    EXPECT_EQ(line->Ask(Rtu({2, 3, 0, 1, 0, 1}), 7), Rtu({2, 3, 2, 0, 1}));
    EXPECT_NE(Ctl("history").find("rtu 0006001E0005 -\n"), std::string::npos);
}

TEST_F(MbsimRtu, FaultsShapeTheAnswer) {
    Start({Device("vrn", 5)});
    const Bytes req = Rtu({5, 3, 0, 30, 0, 1});
    const Bytes good = Rtu({5, 3, 2, 0, 0});

    Ctl("fault busy count 1");
    EXPECT_EQ(line->Ask(req, 5), Rtu({5, 0x83, 6}));
    EXPECT_EQ(line->Ask(req, 7), good);  // the count ran out

    Ctl("fault code 4 fc 6");
    EXPECT_EQ(line->Ask(req, 7), good);  // other functions are not touched
    EXPECT_EQ(line->Ask(Rtu({5, 6, 0, 30, 0, 1}), 5), Rtu({5, 0x86, 4}));
    EXPECT_EQ(Ctl("get hreg 30"), "ok 0\n");  // and the write did not happen

    Ctl("fault silent count 1");
    EXPECT_TRUE(line->Quiet(req));
    EXPECT_NE(Ctl("history 1").find(" -\n"), std::string::npos);

    Ctl("fault badcrc count 1");
    Bytes a = line->Ask(req, 7);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 5, good.begin()));
    EXPECT_FALSE(hv::mbsim::CrcOk(a.data(), a.size()));

    Ctl("fault wrongaddr count 1");
    EXPECT_EQ(line->Ask(req, 7), Rtu({6, 3, 2, 0, 0}));

    Ctl("fault cut count 1");
    line->Write(req);
    EXPECT_EQ(line->Drain(), Bytes(good.begin(), good.begin() + 3));

    Ctl("fault noise count 1");
    EXPECT_EQ(line->Ask(req, 10), Cat({0xFF, 0x00, 0x55}, good));
    EXPECT_NE(Ctl("status").find("fault none"), std::string::npos);
}

TEST_F(MbsimRtu, AddressChangesBySerialAndById) {
    DeviceConfig q = Device("quarne", 10);
    q.unitId = 0x00A1B2C3;
    DeviceConfig v = Device("vrn", 11);
    v.unitId = 0x4455;
    Start({q, v});
    // 72 broadcast: register field = slave type 27, the number low word first, new address.
    line->Write(Rtu(Cat(Cat({0, 72}, Words({27, 0xB2C3, 0x00A1})), {20})));
    EXPECT_TRUE(line->Drain().empty());
    EXPECT_EQ(sim->Device(0).Address(), 20);
    // Addressed 72 with another number: refused, address kept.
    EXPECT_EQ(line->Ask(Rtu(Cat(Cat({20, 72}, Words({27, 0xB2C3, 0x00A2})), {21})), 5),
              Rtu({20, 72 | 0x80, 3}));
    // Addressed 65: answered from the old address, byte 2 the new one.
    EXPECT_EQ(line->Ask(Rtu(Cat(Cat({11, 65}, Words({0x4455})), {30})), 5), Rtu({11, 65, 30}));
    EXPECT_EQ(line->Ask(Rtu({30, 3, 0, 1, 0, 1}), 7), Rtu({30, 3, 2, 0, 246}));
    // 65 broadcast with a unit id nobody has moves nobody.
    line->Write(Rtu(Cat(Cat({0, 65}, Words({0x9999})), {40})));
    line->Drain();
    EXPECT_EQ(sim->Device(1).Address(), 30);
}

TEST_F(MbsimRtu, GaugeModeEchoesTheRecordRequestUntilTheProtocolSwitch) {
    DeviceConfig c = Device("vrn", 5);
    c.gpu = true;
    Start({c, Device("bsk", 2)});
    const Bytes gpu{0x02, 0x30, 0x35, 0x3D, 0x3D, 0x3F, 0x3F, 0x3F, 0x3F, 0x03, 0x79};
    EXPECT_EQ(line->Ask(gpu, gpu.size()), gpu);
    // Another gauge's address, and a broken check character, are not answered.
    Bytes other{0x02, 0x30, 0x36, 0x3D, 0x3D, 0x3F, 0x3F, 0x3F, 0x3F, 0x03, 0};
    other.back() = hv::mbsim::GpuBlockCheck(other.data(), other.size() - 1);
    EXPECT_TRUE(line->Quiet(other));
    // Address 2 begins with STX too: the Modbus device there still answers.
    EXPECT_EQ(line->Ask(Rtu({2, 3, 0, 1, 0, 1}), 7), Rtu({2, 3, 2, 0, 1}));
    // In gauge mode the device does not speak Modbus.
    EXPECT_TRUE(line->Quiet(Rtu({5, 3, 0, 1, 0, 1})));
    Ctl("fault busy count 1");
    EXPECT_EQ(line->Ask(gpu, 1), Bytes{0x06});
    line->Drain();

    Bytes sw{60, 4, 0x1C, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 8, 0xFD, 0xE8, 0, 6, 0, 15};
    sw.resize(31, 0);
    line->Write(Rtu(sw));
    EXPECT_TRUE(line->Drain().empty());  // the telegram expects no answer
    const std::string st = Ctl("status");
    EXPECT_NE(st.find("mode modbus baud 4800 switches 1"), std::string::npos) << st;
    EXPECT_EQ(line->Ask(Rtu({5, 3, 0, 1, 0, 1}), 7), Rtu({5, 3, 2, 0, 246}));
}

TEST_F(MbsimRtu, StrictDeviceRefusesUndescribedRegisters) {
    DeviceConfig c = Device("bsk", 4);
    c.strict = true;
    Start({c});
    EXPECT_EQ(line->Ask(Rtu({4, 3, 0, 5, 0, 3}), 11), Rtu({4, 3, 6, 0, 10, 0, 0, 0x4E, 0x20}));
    EXPECT_EQ(line->Ask(Rtu({4, 3, 0, 7, 0, 2}), 5), Rtu({4, 0x83, 2}));  // 8 is not described
    EXPECT_EQ(line->Ask(Rtu({4, 6, 0, 8, 0, 1}), 5), Rtu({4, 0x86, 2}));
}

// What the tests of one shared simulator rely on between them: "reset" gives every device
// back as it started, whatever the requests and the commands before it changed.
TEST_F(MbsimRtu, ResetGivesBackEveryDeviceAsItStarted) {
    Start({Device("vrn", 11), Device("bsk", 12)});
    const auto withoutClock = [&](const std::string& cmd) {
        const std::string s = Ctl(cmd);
        return s.substr(0, s.find(" clock "));
    };
    const std::string statusA = withoutClock("status"), statusB = withoutClock("dev 1 status");
    const std::string curve = Ctl("get hreg 50020 10");
    // A stored curve point, a new address, a fault, another identity and mode.
    EXPECT_EQ(line->Ask(Rtu({11, 6, 0xC3, 0x66, 0x04, 0xD2}), 8),
              Rtu({11, 6, 0xC3, 0x66, 0x04, 0xD2}));
    for (const char* cmd : {"address 21", "dev 1 fault silent", "dev 1 unitid 77",
                            "password require", "program busy 500", "ramp 1 2 5"})
        ASSERT_EQ(Ctl(cmd), "ok\n") << cmd;
    ASSERT_NE(withoutClock("status"), statusA);

    EXPECT_EQ(Ctl("reset"), "ok\n");
    EXPECT_EQ(withoutClock("status"), statusA);
    EXPECT_EQ(withoutClock("dev 1 status"), statusB);
    EXPECT_EQ(Ctl("history"), "ok 0\n");
    sim->Device().Freeze(30.0);
    EXPECT_EQ(Ctl("get hreg 50020 10"), curve) << "the stored point is gone";
    EXPECT_EQ(line->Ask(Rtu({11, 3, 0, 1, 0, 1}), 7).size(), 7u) << "at its first address";
    EXPECT_EQ(line->Ask(Rtu({12, 3, 0, 1, 0, 1}), 7).size(), 7u) << "the fault is gone";
    EXPECT_EQ(Ctl("reset extra").rfind("error", 0), 0u);
}

// The output and factory commands of the shipped Brask, written to the command registers as a
// master writes them: a constant current shows as the output's current until it is left, a
// trim restarts the output's calibration clock, a reset gives the chosen groups their
// defaults.
TEST_F(MbsimRtu, TheOutputAndFactoryCommandsShowTheirEffect) {
    DeviceConfig brask = Device("bsk", 1), prn = Device("prn", 2);
    brask.iniPath = DataFile("bsk2B8.ini");
    prn.iniPath = DataFile("prn2A0.ini");
    Start({brask, prn});
    const auto send = [&](uint16_t code, uint32_t a, uint32_t b, uint8_t to = 1) {
        const Bytes write =
            Cat({to, 16, 0xFD, 0xE8, 0, 6, 12},
                Words({code, 0, uint16_t(a), uint16_t(a >> 16), uint16_t(b), uint16_t(b >> 16)}));
        return line->Ask(Rtu(write), 8) == Rtu({to, 16, 0xFD, 0xE8, 0, 6});
    };
    const auto value = [&](const std::string& what) {
        const std::string v = Ctl(what.rfind("dev ", 0) == 0 ? what : "value " + what);
        return v.rfind("ok ", 0) == 0 ? std::stod(v.substr(3)) : -1;
    };
    const double following = value("ireg AOutInfo-Current");
    ASSERT_GE(following, 4.0);
    ASSERT_GT(value("ireg DevInfo-ElapsedTimeAout0Calib"), 1000);
    ASSERT_TRUE(send(4113, 0, 12345));
    EXPECT_NEAR(value("ireg AOutInfo-Current"), 12.345, 1e-4);
    ASSERT_TRUE(send(4115, 0, 4020));
    EXPECT_EQ(value("ireg DevInfo-ElapsedTimeAout0Calib"), 0);
    ASSERT_TRUE(send(4114, 0, 0));
    EXPECT_NEAR(value("ireg AOutInfo-Current"), following, 1e-4);

    ASSERT_EQ(Ctl("setvalue hreg Aout-AlarmModeChannel0 2"), "ok\n");
    ASSERT_EQ(Ctl("setvalue hreg Echo-CloseDist 1.5"), "ok\n");
    ASSERT_TRUE(send(4117, 1u << 4, 0));  // the output group only
    EXPECT_EQ(value("hreg Aout-AlarmModeChannel0"), 0);
    EXPECT_NEAR(value("hreg Echo-CloseDist"), 1.5, 1e-6);

    // The Prn's factory area locks and unlocks.
    const auto locked = [&] { return int(value("dev 1 value ireg DevInfo-DeviceSWConfig")) & 1; };
    ASSERT_EQ(locked(), 0);
    ASSERT_TRUE(send(4118, 1234, 1, 2));
    EXPECT_EQ(locked(), 1);
    ASSERT_TRUE(send(4118, 1234, 0, 2));
    EXPECT_EQ(locked(), 0);
}
