// The answer layouts of the commands a HART master sends, over a real pseudo-terminal: the
// cyclic reads, the register reads and writes from the device description file, identity,
// tag and message commands, the page commands 196/197 and the model-specific commands.
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "testing/hartsim/tests/fixture.h"
#include "testing/wait.h"

using namespace hartsim_test;
using hv::hartsim::DeviceConfig;
using hv::hartsim::RegKind;

namespace {

class Commands : public ::testing::Test {
protected:
    void Start(DeviceConfig c) {
        cfg = c;
        sim = StartSim({c});
        line = std::make_unique<LineClient>(sim->PtyPath());
        sim->Device().Freeze(10.0);  // values stand still while a test compares them
    }
    Rx Ask(uint8_t cmd, const Bytes& data = {}) {
        Rx r = line->Exchange(To(cfg, cmd, data));
        EXPECT_TRUE(r.complete && r.checkOk) << "command " << int(cmd);
        return r;
    }
    Rx AskExpanded(uint16_t cmd, const Bytes& data = {}) {
        Rx r = line->Exchange(ToExpanded(cfg, cmd, data));
        EXPECT_TRUE(r.complete && r.checkOk) << "command " << cmd;
        return r;
    }
    static Bytes Words(std::initializer_list<uint16_t> w) {
        Bytes b;
        for (uint16_t v : w) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        return b;
    }
    DeviceConfig cfg;
    std::unique_ptr<hv::hartsim::Simulator> sim;
    std::unique_ptr<LineClient> line;
};

}  // namespace

TEST_F(Commands, CyclicReadsCarryTheChangingVariables) {
    Start(Device());
    auto& dev = sim->Device();
    const float level = dev.Level();

    // 3: loop current, then units and value of PV, SV, TV, QV.
    Rx r = Ask(3);
    ASSERT_EQ(r.byteCount, 26);
    EXPECT_NEAR(F32(&r.data[0]), 4.0 + 16.0 * level / 20.0, 1e-4);
    EXPECT_EQ(r.data[4], 45);  // metres
    EXPECT_FLOAT_EQ(F32(&r.data[5]), level);
    EXPECT_FLOAT_EQ(F32(&r.data[10]), 20.0f - level);  // distance
    EXPECT_EQ(r.data[14], 32);                         // degrees C

    // 9: extended status, then code, class, units, value, status per slot, then the time.
    r = Ask(9, {0, 2, 250});
    ASSERT_EQ(r.byteCount, 7 + 8 * 3);
    EXPECT_EQ(r.data[1], 0);
    EXPECT_EQ(r.data[3], 45);
    EXPECT_FLOAT_EQ(F32(&r.data[4]), level);
    EXPECT_EQ(r.data[8], 0xC0);
    EXPECT_EQ(r.data[9], 2);
    EXPECT_FLOAT_EQ(F32(&r.data[12]), dev.VariableValue(2));
    EXPECT_EQ(r.data[17], 250);
    EXPECT_TRUE(std::isnan(F32(&r.data[20])));
    const uint32_t ts1 = U32(&r.data[25]);
    dev.Freeze(20.0);
    r = Ask(9, {0});
    EXPECT_EQ(U32(&r.data[9]) - ts1, 10u * 32000u) << "time stamp in 1/32 ms";
    EXPECT_NE(F32(&r.data[4]), level) << "the level ramps";

    // 33: code, units, value per requested variable.
    r = Ask(33, {1, 3});
    ASSERT_EQ(r.byteCount, 2 + 12);
    EXPECT_EQ(r.data[0], 1);
    EXPECT_FLOAT_EQ(F32(&r.data[2]), dev.VariableValue(1));
    EXPECT_EQ(r.data[6], 3);
    EXPECT_EQ(r.data[7], 36);  // mV

    // 9 with more than eight slots, 33 with more than four, or none at all: refused.
    EXPECT_EQ(Ask(9, Bytes(9, 0)).rc, 3);
    EXPECT_EQ(Ask(33, Bytes(5, 0)).rc, 3);
    EXPECT_EQ(Ask(9).rc, 5);
}

TEST_F(Commands, Command9NeedsHart7) {
    Start(Device("vrn", 0, 0x0A1B2C, 5));
    EXPECT_EQ(Ask(9, {0}).rc, 64);
}

TEST_F(Commands, AdditionalStatusLengthByDeviceType) {
    struct Case {
        const char* type;
        uint8_t byteCount;
    };
    for (const Case k : {Case{"vrn", 27}, Case{"osvel", 15}, Case{"ambor", 15}}) {
        SCOPED_TRACE(k.type);
        Start(Device(k.type));
        EXPECT_EQ(Ask(48).byteCount, k.byteCount);
    }
}

TEST_F(Commands, RegisterReadsFollowTheDescriptionFile) {
    Start(Device("vrn"));
    auto& dev = sim->Device();
    // 200 input registers: level (QBX2_LINT, high word first, 0.1 mm), temperature (INT,
    // 0.1 C) and the version register 1110 (2A0, low word first).
    Rx r = Ask(200, Words({0, 9}));
    ASSERT_EQ(r.byteCount, 2 * 9 + 6);
    EXPECT_EQ(U16(&r.data[0]), 0u);
    EXPECT_EQ(U16(&r.data[2]), 9u);
    const int32_t level = int32_t(U32(&r.data[4]));
    EXPECT_EQ(level, std::lround(double(dev.Level()) * 10000));
    EXPECT_EQ(int16_t(U16(&r.data[4 + 8])), std::lround(double(dev.VariableValue(2)) * 10));
    r = Ask(200, Words({1110, 2}));
    EXPECT_EQ(U16(&r.data[4]), 0x0000u);
    EXPECT_EQ(U16(&r.data[6]), 0x0241u);

    // 201 holding registers: defaults of the file; FLOAT 20000 at 8, low word first.
    r = Ask(201, Words({1, 10}));
    EXPECT_EQ(U16(&r.data[4]), 246u);
    uint32_t bits = (U16(&r.data[4 + 2 * 8]) << 16) | U16(&r.data[4 + 2 * 7]);
    float f;
    std::memcpy(&f, &bits, 4);
    EXPECT_FLOAT_EQ(f, 20000.0f);

    // 133 / 134: a window of ten registers behind the start register.
    r = Ask(134, Words({4}));
    ASSERT_EQ(r.byteCount, 24);
    EXPECT_EQ(U16(&r.data[0]), 4u);
    EXPECT_EQ(int16_t(U16(&r.data[2])), std::lround(double(dev.VariableValue(2)) * 10));
    r = Ask(133, Words({0}));
    EXPECT_EQ(U16(&r.data[2 + 2]), 246u);

    // Block sizes the device cannot serve.
    EXPECT_EQ(Ask(200, Words({0, 0})).rc, 4);
    EXPECT_EQ(Ask(200, Words({0, 125})).rc, 3);
    EXPECT_EQ(Ask(201, Words({65530, 10})).rc, 2);
    EXPECT_EQ(Ask(200, {0}).rc, 5);
}

// A rate, and a level that is a signal level, do not show the product level.
TEST_F(Commands, RatesAndSignalLevelsAreNoLengths) {
    Start(Device("vrn"));  // frozen at 10 s
    auto& dev = sim->Device();
    dev.SetRamp(2, 8, 60);  // the level rises 2 m to 8 m and back in 60 s
    const double level = dev.Level();
    ASSERT_GT(level, 2.5);
    EXPECT_NEAR(dev.GetRegisterValue(RegKind::Input, "Standard-LevelRate").value_or(-1), 0.2, 1e-3);
    // The surface is the second echo of the list.
    EXPECT_NEAR(dev.GetRegisterValue(RegKind::Input, "EchoInf-EchoLevelRate_1").value_or(-1), 0.2,
                1e-3);
    EXPECT_NE(dev.GetRegisterValue(RegKind::Input, "Echo-NoiseLevel").value_or(level), level);
    EXPECT_NEAR(dev.GetRegisterValue(RegKind::Input, "Standard-Level").value_or(-1), level * 10000,
                1);
}

TEST_F(Commands, RegisterWritesReachTheImage) {
    Start(Device("bsk"));
    auto& dev = sim->Device();
    Rx r = Ask(135, Words({5, 33}));
    EXPECT_EQ(r.byteCount, 4);
    EXPECT_EQ(U16(&r.data[0]), 5u);
    EXPECT_EQ(Ask(136, Words({6, 0xFFF0, 777})).byteCount, 4);
    r = Ask(202, Words({50, 3, 4, 1200, 1}));
    EXPECT_EQ(r.byteCount, 6);
    EXPECT_EQ(U16(&r.data[2]), 3u);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 5), 33);
    EXPECT_EQ(dev.GetRegisterValue(RegKind::Holding, "Gauge-Offset"), -16.0);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 7), 777);
    EXPECT_EQ(dev.GetRegisterValue(RegKind::Holding, "Temp-Position"), 1200.0);

    // 137 writes all ten registers it carries, 0xFFFF included.
    Bytes ten = Words({65000});
    for (uint16_t v : {1, 2, 3, 4, 5, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}) {
        ten.push_back(uint8_t(v >> 8));
        ten.push_back(uint8_t(v));
    }
    EXPECT_EQ(Ask(137, ten).rc, 0);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 65005), 6);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 65009), 0xFFFF);

    // A 202 whose values do not match its count, and writes while write-protected.
    EXPECT_EQ(Ask(202, Words({50, 3, 4})).rc, 5);
    dev.SetWriteProtect(true);
    EXPECT_EQ(Ask(135, Words({5, 99})).rc, 7);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 5), 33);
}

// The device's message is its message register: the message commands and the register
// commands read and write the same 24 bytes, two a register with the first in its low byte.
TEST_F(Commands, TheMessageIsTheDescriptionsMessageRegister) {
    Start(Device("bsk"));  // HART-Message at holding register 7130
    auto& dev = sim->Device();
    Bytes seeded = Ask(12).data;
    ASSERT_EQ(seeded.size(), 24u);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 7130), seeded[0] | seeded[1] << 8)
        << "the starting message is in the register";

    const uint16_t after = dev.GetRegister(RegKind::Holding, 7142);
    Bytes msg;
    for (uint8_t k = 0; k < 24; ++k) msg.push_back(uint8_t(0x10 + k));
    EXPECT_EQ(Ask(17, msg).rc, 0);
    for (uint16_t k = 0; k < 12; ++k)
        EXPECT_EQ(dev.GetRegister(RegKind::Holding, uint16_t(7130 + k)),
                  msg[2 * k] | msg[2 * k + 1] << 8);
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 7142), after) << "nothing past the message";

    // Registers written one by one: command 12 reads them.
    Ask(136, Words({7130, 0x4142, 0x4344}));
    Bytes now = Ask(12).data;
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 4), (Bytes{0x42, 0x41, 0x44, 0x43}));

    dev.SetWriteProtect(true);
    EXPECT_EQ(Ask(17, msg).rc, 7);
    EXPECT_EQ(Ask(12).data, now);
}

// The descriptor is the description's descriptor register: a blank device reads as its text,
// not as zeros ("@@@@"), and command 18 and the register writes change one descriptor.
TEST_F(Commands, TheDescriptorIsTheDescriptionsDescriptorRegister) {
    Start(Device("bsk"));  // HART-Descriptor at holding register 7122
    auto& dev = sim->Device();
    Bytes seeded = Ask(13).data;  // tag 6, descriptor 12, date 3
    ASSERT_EQ(seeded.size(), 21u);
    EXPECT_EQ(hv::hartsim::UnpackAscii(seeded.data() + 6, 12), "LEVEL GAUGE     ");
    EXPECT_EQ(dev.GetRegister(RegKind::Holding, 7122), seeded[6] | seeded[7] << 8);

    Bytes written = seeded;
    const Bytes text = hv::hartsim::PackAscii("TANK FARM 3", 16);
    std::copy(text.begin(), text.end(), written.begin() + 6);
    EXPECT_EQ(Ask(18, written).rc, 0);
    for (uint16_t k = 0; k < 6; ++k)
        EXPECT_EQ(dev.GetRegister(RegKind::Holding, uint16_t(7122 + k)),
                  text[2 * k] | text[2 * k + 1] << 8);

    EXPECT_EQ(Ask(136, Words({7122, 0x4142, 0x4344})).rc, 0);
    const Bytes now = Ask(13).data;
    EXPECT_EQ(Bytes(now.begin() + 6, now.begin() + 8), (Bytes{0x42, 0x41}));
}

// The variable assignments are the description's registers: commands 50 and 51 and the
// register writes see one assignment, and a code that names no device variable is refused.
TEST_F(Commands, TheVariableAssignmentsAreTheDescriptionsRegisters) {
    const std::string ini = DataFile("vrn2A0.ini");
    Start(Device("vrn"));
    auto& dev = sim->Device();
    const char* kTags[] = {"HART-PV", "HART-SV", "HART-TV", "HART-FV"};
    const auto registers = [&] {
        Bytes b;
        for (const char* t : kTags)
            b.push_back(uint8_t(dev.GetRegisterValue(RegKind::Holding, t).value_or(99)));
        return b;
    };
    EXPECT_EQ(Ask(50).data, (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(registers(), (Bytes{0, 1, 2, 3}));

    EXPECT_EQ(Ask(51, {1, 0, 2, 3}).rc, 0);
    EXPECT_EQ(registers(), (Bytes{1, 0, 2, 3}));

    // The register of the TV, as its description numbers it; 32 bits, low word first.
    std::ifstream in(ini);
    std::string line;
    uint16_t tv = 0;
    while (std::getline(in, line))
        if (const size_t at = line.find(",HART-TV,");
            at != std::string::npos && line.starts_with("HREG_Entry"))
            tv = uint16_t(std::stoi(line.substr(at + 9)));
    ASSERT_NE(tv, 0);
    EXPECT_EQ(Ask(136, Words({tv, 3, 0})).rc, 0);
    EXPECT_EQ(Ask(50).data, (Bytes{1, 0, 3, 3}));
    EXPECT_EQ(Ask(136, Words({tv, 9, 0})).rc, 0);
    EXPECT_EQ(Ask(50).data, (Bytes{1, 0, 3, 3}));
    EXPECT_EQ(registers(), (Bytes{1, 0, 3, 3}));
}

// The long tag is the description's long-tag register: the long-tag commands and the register
// commands read and write the same 32 characters, two a register with the first in its low
// byte.
TEST_F(Commands, TheLongTagIsTheDescriptionsLongTagRegister) {
    DeviceConfig c = Device("klt");
    c.iniPath = DataFile("klt2A0.ini");
    Start(c);
    auto& dev = sim->Device();
    std::ifstream in(c.iniPath);
    uint16_t reg = 0;
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find(",HART-LongTag,"); at != std::string::npos)
            reg = uint16_t(std::stoi(line.substr(at + 14)));
    ASSERT_NE(reg, 0);
    const auto registers = [&] {
        std::string t;
        for (uint16_t k = 0; k < 16; ++k) {
            const uint16_t v = dev.GetRegister(RegKind::Holding, uint16_t(reg + k));
            t += char(v & 0xFF);
            t += char(v >> 8);
        }
        return t;
    };
    const Bytes seeded = Ask(20).data;
    EXPECT_EQ(std::string(seeded.begin(), seeded.end()), registers());

    const std::string tag = "North roof radar, tank 12 of 40 ";
    EXPECT_EQ(Ask(22, Bytes(tag.begin(), tag.end())).rc, 0);
    EXPECT_EQ(registers(), tag);
    // Written as registers: command 20 reads them.
    EXPECT_EQ(Ask(136, Words({reg, 'b' << 8 | 'A', 'd' << 8 | 'c'})).rc, 0);
    const Bytes now = Ask(20).data;
    EXPECT_EQ(std::string(now.begin(), now.begin() + 4), "Abcd");

    dev.SetWriteProtect(true);
    EXPECT_EQ(Ask(22, Bytes(32, 'X')).rc, 7);
    EXPECT_EQ(Ask(20).data, now);
}

TEST_F(Commands, WriteBracketsAreEchoedAndLogged) {
    Start(Device());
    EXPECT_EQ(Ask(130, {2, 0, 1, 0x0E, 0x10}).data, (Bytes{2, 0, 1}));
    Ask(135, Words({5, 1}));
    EXPECT_EQ(Ask(130, {1, 0, 1, 0x0E, 0x10}).data, (Bytes{1, 0, 1}));
    const auto h = sim->Device().History();
    ASSERT_GE(h.size(), 3u);
    EXPECT_EQ(h[h.size() - 3].command, 130u);
    EXPECT_EQ(h[h.size() - 3].payload[0], 2);
    EXPECT_EQ(h[h.size() - 2].command, 135u);
    EXPECT_EQ(h.back().payload[0], 1);
}

TEST_F(Commands, PollingAddressChange) {
    Start(Device("vrn", 0));
    Rx r = Ask(6, {7, 1});
    EXPECT_EQ(r.data, (Bytes{7, 1}));
    EXPECT_EQ(Ask(7).data, (Bytes{7, 1}));
    line->Send(ShortRequest(0, 0));
    EXPECT_FALSE(line->Read(400).complete);
    EXPECT_TRUE(line->Exchange(ShortRequest(7, 0)).checkOk);
    EXPECT_EQ(Ask(6, {64}).rc, 2);
}

TEST_F(Commands, FindByTagAnswersOnlyTheMatchingDevice) {
    Start(Device());
    const Bytes packedTank1{0x50, 0x13, 0x8B, 0xC6, 0x08, 0x20};  // "TANK1   "
    Bytes req = LongRequest(0, 0, 0, 11, packedTank1);
    const Rx r = line->Exchange(req);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.address, (Bytes{0x80, 0, 0, 0, 0}));
    EXPECT_EQ(U24(&r.data[9]), cfg.deviceId);
    line->Send(LongRequest(0, 0, 0, 11, {0x50, 0x13, 0x8B, 0xC6, 0x08, 0x21}));
    EXPECT_FALSE(line->Read(400).complete);
    line->Send(LongRequest(0, 0, 0, 3));
    EXPECT_FALSE(line->Read(400).complete) << "only command 11 goes to the broadcast address";
}

TEST_F(Commands, TagMessageAndDescriptorRoundTrip) {
    Start(Device());
    // 13 reads tag, descriptor and date as the device has them.
    Rx r = Ask(13);
    ASSERT_EQ(r.data.size(), 21u);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 6),
              (Bytes{0x50, 0x13, 0x8B, 0xC6, 0x08, 0x20}));
    EXPECT_EQ(Bytes(r.data.begin() + 18, r.data.end()), (Bytes{15, 7, 121}));

    // 18 writes them; 13 reads the new ones back.
    Bytes w{0x04, 0x20, 0xE0, 0x82, 0x08, 0x20};  // "ABC" and blanks
    for (int i = 0; i < 4; ++i) w.insert(w.end(), {0x82, 0x08, 0x20});
    w.insert(w.end(), {1, 2, 99});
    EXPECT_EQ(Ask(18, w).data, w);
    EXPECT_EQ(Ask(13).data, w);
    EXPECT_EQ(sim->Device().Config().tag, "ABC     ");

    // 17 / 12: the 24-byte packed message.
    const Bytes msg(24, 0x04);
    EXPECT_EQ(Ask(17, msg).rc, 0);
    EXPECT_EQ(Ask(12).data, msg);
    EXPECT_EQ(Ask(17, Bytes(10, 0)).rc, 5);
    // The control line reads it as text: "ABC" and blanks.
    Bytes abc{0x04, 0x20, 0xE0, 0x82, 0x08, 0x20};
    for (int i = 0; i < 6; ++i) abc.insert(abc.end(), {0x82, 0x08, 0x20});
    EXPECT_EQ(Ask(17, abc).rc, 0);
    EXPECT_EQ(sim->Control("message"), "ok ABC\n");

    // 22 / 20: the long tag, 32 plain characters.
    Bytes longTag(32, ' ');
    std::memcpy(longTag.data(), "north tank", 10);
    EXPECT_EQ(Ask(22, longTag).rc, 0);
    EXPECT_EQ(Ask(20).data, longTag);

    // 16: the final assembly number.
    EXPECT_EQ(U24(Ask(16).data.data()), cfg.finalAssembly);
}

TEST_F(Commands, DeviceSettingsCommands) {
    Start(Device());
    EXPECT_EQ(Ask(50).data, (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(Ask(51, {2, 0, 1, 3}).rc, 0);
    EXPECT_FLOAT_EQ(F32(&Ask(1).data[1]), sim->Device().VariableValue(2)) << "PV is now TV";
    EXPECT_EQ(Ask(51, {9, 0, 1, 3}).rc, 2);
    EXPECT_EQ(Ask(53, {0, 44}).data, (Bytes{0, 44}));

    Rx r = Ask(54, {0});
    ASSERT_EQ(r.byteCount, 29);
    EXPECT_EQ(U24(&r.data[1]), cfg.deviceId);
    EXPECT_EQ(U32(&r.data[23]) / 32, 1000u);  // update period, ms

    EXPECT_EQ(Ask(71, {1}).data, (Bytes{1}));
    EXPECT_EQ(Ask(76).data, (Bytes{1}));
    EXPECT_EQ(Ask(74).byteCount, 10);
    r = Ask(84, {0, 0});
    ASSERT_EQ(r.byteCount, 46);
    EXPECT_EQ(U16(&r.data[4]), 38u);
    EXPECT_EQ(U24(&r.data[8]), cfg.deviceId);
    EXPECT_EQ(Ask(84, {0, 1}).rc, 2);
    EXPECT_EQ(Ask(42).rc, 0);
    line->Send(To(cfg, 0));
    EXPECT_FALSE(line->Read(50).complete) << "restarting";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Ask(99).rc, 64);
}

TEST_F(Commands, BurstConfigurationCommands) {
    Start(Device());
    EXPECT_EQ(Ask(101, {0}).byteCount, 5);
    EXPECT_EQ(Ask(102, {0, 0, 0}).byteCount, 5);
    // 103: period 2 s in 1/32 ms; 105 reports it back.
    const uint32_t p = 2000 * 32;
    const Bytes period{0, uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0, 0, 0,
                       0};
    EXPECT_EQ(Ask(103, period).byteCount, 11);
    EXPECT_EQ(Ask(104, {0, 0, 0, 45, 0, 0, 0, 0}).byteCount, 10);
    const Rx r = Ask(105, {0});
    ASSERT_EQ(r.byteCount, 31);
    EXPECT_EQ(r.data[0], 0);  // burst off
    EXPECT_EQ(U16(&r.data[12]), 1u);
    EXPECT_EQ(U32(&r.data[14]), p);
    EXPECT_EQ(sim->Device().BurstIntervalMs(), 2000u);
    EXPECT_EQ(Ask(109, {5}).rc, 2);
}

TEST_F(Commands, PageCommandsOfTheRevision7Device) {
    Start(Device("osvel"));
    // 196 of page 100 index 11: block length 22, the level as AltLevelValue.
    Rx r = Ask(196, {1, 100, 11, 0, 22});
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.data.size(), 2u + 2 + 22);
    EXPECT_EQ(r.data[0], 1);
    EXPECT_EQ(r.data[1], 100);
    EXPECT_EQ(r.data[2], 11);
    EXPECT_EQ(r.data[3], 22);
    EXPECT_FLOAT_EQ(F32(&r.data[4 + 4 + 1 + 4 + 1 + 1]), sim->Device().Level());

    // 196 of 102/13 with Count 5: block length 9, five samples behind offset, count, status.
    r = Ask(196, {1, 102, 13, 3, 9, 0, 10, 5});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.data[3], 9);
    EXPECT_EQ(r.data.size(), 4u + 9);

    // 197 writes page 102 index 8 (units, tank height, angle, length); 196 reads it back.
    Bytes w{1, 102, 8, 13, 13, 45};
    for (float v : {12.5f, 0.0f, 11.0f}) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        w.insert(w.end(), {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
    }
    r = Ask(197, w);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(Bytes(r.data.begin() + 4, r.data.end()), Bytes(w.begin() + 5, w.end()));
    r = Ask(196, {1, 102, 8, 0, 13});
    EXPECT_FLOAT_EQ(F32(&r.data[5]), 12.5f);

    // Unknown page and index, a block whose length is wrong.
    EXPECT_EQ(Ask(196, {1, 101, 0, 0, 0}).rc, 11);
    EXPECT_EQ(Ask(196, {1, 120, 1, 0, 0}).rc, 12);
    EXPECT_EQ(Ask(196, {1, 100, 35, 0, 0}).rc, 5);
}

TEST_F(Commands, PageCommandsOnlyForTheirDeviceType) {
    Start(Device("vrn"));
    EXPECT_EQ(Ask(196, {1, 100, 11, 0, 22}).rc, 64);
}

TEST_F(Commands, ExpandedWirelessCommands) {
    Start(Device());
    Rx r = AskExpanded(774);
    EXPECT_EQ(r.command, 31);
    ASSERT_EQ(r.byteCount, 6);
    EXPECT_EQ(U16(&r.data[0]), 774u);
    EXPECT_EQ(AskExpanded(773, {0x12, 0x34}).byteCount, 6);
    EXPECT_EQ(U16(&AskExpanded(774).data[2]), 0x1234u);
    EXPECT_EQ(AskExpanded(768, Bytes(16, 7)).byteCount, 20);
    r = AskExpanded(770, {0, 0, 0x7D, 0});
    ASSERT_EQ(r.byteCount, 13);
    EXPECT_EQ(U32(&r.data[2]), 0x7D00u);
    EXPECT_EQ(AskExpanded(778).byteCount, 6);
}

TEST_F(Commands, GatewayModelCommands) {
    Start(Device("ambor"));
    const Bytes sub{38, 81, 0x12, 0x34, 0x56};
    EXPECT_EQ(Ask(201).data, (Bytes{1}));
    Rx r = Ask(200, sub);
    EXPECT_EQ(r.byteCount, 8);
    // 202 and 203 grow by their entries: 39 + 11 n and 23 + 32 n data bytes.
    r = Ask(202, sub);
    ASSERT_EQ(r.data.size(), 39u + 2 * 11);
    EXPECT_EQ(U16(&r.data[37]), 2u);
    Bytes req203 = sub;
    req203.push_back(0);
    r = Ask(203, req203);
    ASSERT_EQ(r.data.size(), 23u + 32);
    EXPECT_EQ(r.data[22], 1);
    EXPECT_EQ(Ask(213, {1}).byteCount, 41);
    Bytes req199 = sub;
    req199.insert(req199.end(), {1, 0, 0, 0, 5});
    EXPECT_EQ(Ask(199, req199).byteCount, 12);
    req199[4] = 0x57;
    EXPECT_EQ(Ask(199, req199).rc, 9) << "no such device behind the gateway";
}

TEST_F(Commands, AdapterModelCommands) {
    Start(Device("corra"));
    EXPECT_EQ(Ask(164, {3}).byteCount, 3);
    EXPECT_EQ(Ask(165, {3}).data, (Bytes{3, 4}));
    EXPECT_EQ(Ask(166, {1, 2}).byteCount, 4);
    EXPECT_EQ(Ask(181, {1}).byteCount, 3);
    EXPECT_EQ(Ask(184).byteCount, 6);
    EXPECT_EQ(Ask(185, {1, 2, 3, 4}).byteCount, 6);
}

// Each echo and calibration command of the shipped descriptions, written to the command
// registers as a master writes it: one that takes a while shows in the device command status
// while it runs, and its effect shows in the registers once it is done.
TEST_F(Commands, TheCalibrationCommandsShowTheirEffectOnceDone) {
    const auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const struct {
        const char* file;
        uint16_t code;
        uint32_t args[2];
        bool runs;
        const char* reg;  // input register that shows the effect
        double before, after;
    } cases[] = {
        {"vrn2E0.ini", 4103, {0, 0}, true, "SysInfo-CfgDone", 0, 2},  // near zone trimmed
        // The empty tank trimmed, where a projection is possible (bit 0).
        {"vrn2E0.ini", 4104, {0, 0}, true, "PEP_Info-PEP_Status", 1, 5},
        {"vrn2E0.ini", 4107, {0, 0}, true, "SysInfo-PEP_RawProductDCEstimation", 0, 2.2},
        {"vrn2E0.ini", 4108, {bits(0.6f), 0}, true, "HLSInfo-RRCalibDist", 0, 0.6},
        {"vrn2E0.ini", 4108, {0, 0}, true, "HLSInfo-RRCalibDist", 0, 0.35},  // searched
        {"vrn2E0.ini", 4109, {0, 0}, false, "HLSInfo-TestModeStatus", 0, 1},
        {"vrn2E0.ini", 4111, {0, 0}, true, "SysInfo-CfgDone", 0, 4},  // vapour calibrated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.reg);
        DeviceConfig d = Device("vrn");
        d.iniPath = DataFile(c.file);
        Start(d);
        auto& dev = sim->Device();
        dev.Run();
        const auto value = [&](const char* id) {
            return dev.GetRegisterValue(RegKind::Input, id).value_or(-1);
        };
        ASSERT_NEAR(value(c.reg), c.before, 1e-4);
        EXPECT_EQ(
            Ask(202, Words({65000, 6, c.code, 0, uint16_t(c.args[0]), uint16_t(c.args[0] >> 16),
                            uint16_t(c.args[1]), uint16_t(c.args[1] >> 16)}))
                .rc,
            0);
        EXPECT_EQ(value("SysInfo-DeviceCommandStatus"), c.runs ? 1 : 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (value("SysInfo-DeviceCommandStatus") != 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(value("SysInfo-DeviceCommandStatus"), 0);
        EXPECT_NEAR(value(c.reg), c.after, 1e-4);
        line.reset();
        sim.reset();
    }
}

// A Vorn says in its vapour compensation status that its configuration supports the option
// from the version whose software calibrates it; an older one says it does not, and gdx tells
// the user so instead of offering the calibration.
TEST_F(Commands, TheVornsVapourCompensationIsSupportedFromItsCalibratingVersion) {
    const struct {
        const char* file;
        double supported;
    } cases[] = {{"vrn2A0.ini", 0}, {"vrn2A1.ini", 0}, {"vrn2A2.ini", 1}, {"vrn2L0.ini", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DeviceConfig d = Device("vrn");
        d.iniPath = DataFile(c.file);
        Start(d);
        EXPECT_EQ(sim->Device().GetRegisterValue(RegKind::Input, "VaporCompInfo-VaporCompStatus"),
                  c.supported);
        line.reset();
        sim.reset();
    }
}

// A state set as the device's own goes on following its commands; a value set as a test's
// stays where it was put.
TEST_F(Commands, AStateSetAsTheDevicesOwnFollowsItsCommands) {
    DeviceConfig d = Device("vrn");
    d.iniPath = DataFile("vrn2L0.ini");
    Start(d);
    auto& dev = sim->Device();
    dev.Run();
    const auto status = [&] {
        return dev.GetRegisterValue(RegKind::Input, "PEP_Info-PEP_Status").value_or(-1);
    };
    const auto resetEstimate = [&] {  // ResetPEPDCEst, once it has run
        ASSERT_EQ(Ask(202, Words({65000, 6, 4106, 0, 0, 0, 0, 0})).rc, 0);
        EXPECT_TRUE(hv::testing::WaitUntil([&] {
            return dev.GetRegisterValue(RegKind::Input, "SysInfo-DeviceCommandStatus") == 0;
        }));
    };
    for (const char* set : {"setstate", "setvalue"}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(sim->Control(std::string(set) + " ireg PEP_Info-PEP_Status 257"), "ok\n");
        resetEstimate();
        EXPECT_EQ(status(), std::string(set) == "setstate" ? 1 : 257);
    }
}

// What a service engineer's restart and burst switch leave for the control socket to see: each
// restart counts, and a HART 7 device bursts while a burst message register selects a message.
TEST_F(Commands, RestartsCountAndTheBurstSelectRegistersSwitchBurstMode) {
    DeviceConfig d = Device("klt");
    d.iniPath = DataFile("klt2D0.ini");  // HartAux-BurstModeSelect1 at holding register 7178
    Start(d);
    const auto word = [&](const std::string& name) {
        const std::string s = sim->Control("status");
        const auto at = s.find(" " + name + " ");
        return at == std::string::npos
                   ? std::string("?")
                   : s.substr(at + name.size() + 2,
                              s.find_first_of(" \n", at + name.size() + 2) - at - name.size() - 2);
    };
    EXPECT_EQ(word("restarts"), "0");
    EXPECT_EQ(Ask(42).rc, 0);
    EXPECT_EQ(word("restarts"), "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the restart's silence

    EXPECT_EQ(Ask(202, Words({7178, 1, 1})).rc, 0);
    EXPECT_EQ(word("burst"), "on");
    // The bursting device's frames share the line with its answers: the switch back is waited
    // for.
    Ask(202, Words({7176, 3, 0, 0, 0}));  // a write around the register
    EXPECT_TRUE(hv::testing::WaitUntil([&] { return word("burst") == "off"; }));
    EXPECT_EQ(Ask(202, Words({5, 1, 1})).rc, 0);
    EXPECT_EQ(word("burst"), "off") << "another register leaves the mode";
    EXPECT_EQ(sim->Control("reset"), "ok\n");
    EXPECT_EQ(word("restarts"), "0");
}

// The output and factory commands of the shipped descriptions: a constant current shows as
// the output's current until it is left, a trim restarts the output's calibration clock, a
// factory reset gives the chosen groups their defaults, and the factory area locks and
// unlocks.
TEST_F(Commands, TheOutputAndFactoryCommandsShowTheirEffect) {
    DeviceConfig d = Device("klt");
    d.iniPath = DataFile("klt2D0.ini");
    Start(d);
    auto& dev = sim->Device();
    dev.Run();
    const auto send = [&](uint16_t code, uint32_t a, uint32_t b) {
        return Ask(202, Words({65000, 6, code, 0, uint16_t(a), uint16_t(a >> 16), uint16_t(b),
                               uint16_t(b >> 16)}))
            .rc;
    };
    const auto in = [&](const char* id) {
        return dev.GetRegisterValue(RegKind::Input, id).value_or(-1);
    };
    const double following = in("AOutInfo-Current");
    ASSERT_GE(following, 4.0);
    ASSERT_GT(in("DevInfo-ElapsedTimeAout0Calib"), 1000);

    ASSERT_EQ(send(4113, 0, 12345), 0);  // constant current on output 1
    EXPECT_NEAR(in("AOutInfo-Current"), 12.345, 1e-4);
    EXPECT_NEAR(in("AOutInfo-CurrentAout1"), following, 0.5);
    ASSERT_EQ(send(4115, 0, 4020), 0);  // 4 mA point trimmed
    EXPECT_EQ(in("DevInfo-ElapsedTimeAout0Calib"), 0);
    EXPECT_GT(in("DevInfo-ElapsedTimeAout1Calib"), 1000);
    ASSERT_EQ(send(4114, 0, 0), 0);
    EXPECT_NEAR(in("AOutInfo-Current"), following, 0.5);
    EXPECT_GT(std::abs(in("AOutInfo-Current") - 12.345), 1e-3);

    // Output (bit 4) taken back, the echo settings (bit 1) kept.
    const auto hold = [&](const char* id) {
        return dev.GetRegisterValue(RegKind::Holding, id).value_or(-1);
    };
    ASSERT_TRUE(dev.SetRegisterValue(RegKind::Holding, "Aout-AlarmModeChannel0", 2));
    ASSERT_TRUE(dev.SetRegisterValue(RegKind::Holding, "Echo-CloseDist", 1.5));
    ASSERT_EQ(send(4117, 1u << 4, 0), 0);
    EXPECT_EQ(hold("Aout-AlarmModeChannel0"), 0);
    EXPECT_NEAR(hold("Echo-CloseDist"), 1.5, 1e-6);

    ASSERT_EQ(send(4117, 63, 0), 0);  // every group
    EXPECT_EQ(hold("Echo-CloseDist"), 0);
    const auto factoryLocked = [&] { return int(in("DevInfo-DeviceSWConfig")) & 1; };
    ASSERT_EQ(factoryLocked(), 0);
    ASSERT_EQ(send(4118, 1234, 1), 0);
    EXPECT_EQ(factoryLocked(), 1);
    ASSERT_EQ(send(4118, 1234, 0), 0);
    EXPECT_EQ(factoryLocked(), 0);
}

// The configuration lock of each family's latest description shows in its status word, as the
// lock check of the program reads it, and an unlock clears it again.
TEST_F(Commands, TheConfigurationLockShowsInTheStatusWord) {
    struct Family {
        const char* type;
        const char* ini;
        int bit;  // of the configuration's write protection
    };
    for (const Family& f : {Family{"ysl", "ysl2B8.ini", 4}, Family{"klt", "klt2D0.ini", 6},
                            Family{"vrn", "vrn2L0.ini", 4}}) {
        SCOPED_TRACE(f.type);
        DeviceConfig d = Device(f.type);
        d.iniPath = DataFile(f.ini);
        Start(d);
        auto& dev = sim->Device();
        const auto send = [&](uint32_t option) {
            return Ask(202, Words({65000, 6, 4099, 0, 1234, 0, uint16_t(option), 0})).rc;
        };
        const auto writeProtected = [&] {
            return (int(dev.GetRegisterValue(RegKind::Input, "Standard-DeviceStatus")
                            .value_or(-1)) >>
                    f.bit) &
                   1;
        };
        ASSERT_EQ(writeProtected(), 0);
        ASSERT_EQ(send(1), 0);
        EXPECT_EQ(writeProtected(), 1);
        ASSERT_EQ(send(0), 0);
        EXPECT_EQ(writeProtected(), 0);
        line.reset();
        sim.reset();
    }
}

// A Vorn of the demonstration takes a stored value into use at once, corrects its level by the
// calibration distance a master stores, and reports the options and recommendations of its
// version: both outputs and the temperature, the probe-end projection from 2A2.
TEST_F(Commands, TheVornTakesStoredValuesIntoUseAndReportsWhatItsVersionHas) {
    const auto number = [](const std::string& file, const std::string& id) {
        std::ifstream in(DataFile(file));
        for (std::string line; std::getline(in, line);)
            if (const auto at = line.find("," + id + ","); at != std::string::npos)
                return uint16_t(std::stoul(line.substr(at + id.size() + 2)));
        ADD_FAILURE() << id << " is not in " << file;
        return uint16_t(0);
    };
    const auto store = [&](uint16_t reg, float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        EXPECT_EQ(Ask(202, Words({reg, 2, uint16_t(b), uint16_t(b >> 16)})).rc, 0);
    };
    const auto bit = [](hv::hartsim::SimDevice& dev, const char* reg, int n) {
        return (uint32_t(dev.GetRegisterValue(RegKind::Input, reg).value_or(0)) >> n & 1) != 0;
    };
    {
        DeviceConfig d = Device("vrn");
        d.iniPath = DataFile("vrn2L0.ini");
        d.levelMin = d.levelMax = 6.0;
        Start(d);
        auto& dev = sim->Device();
        const auto used = [&](const char* id) {
            return dev.GetRegisterValue(RegKind::Input, id).value_or(-1);
        };
        // The used thresholds are the stored ones from the start, and follow a store.
        EXPECT_NEAR(used("SysInfo-UsedReferenceThresh"),
                    dev.GetRegisterValue(RegKind::Holding, "Sip-ReferenceThresh").value_or(-2),
                    1e-3);
        store(number("vrn2L0.ini", "Sip-ReferenceThresh"), 740.0f);
        store(number("vrn2L0.ini", "Sip-InterfaceThresh"), 310.0f);
        EXPECT_NEAR(used("SysInfo-UsedReferenceThresh"), 740.0, 1e-3);
        EXPECT_NEAR(used("SysInfo-UsedInterfaceThresh"), 310.0, 1e-3);
        // A used value set at the device stays as set.
        ASSERT_TRUE(dev.SetRegisterValue(RegKind::Input, "SysInfo-UsedProbeEndThresh", 123));
        store(number("vrn2L0.ini", "Sip-ProbeEndThresh"), 900.0f);
        EXPECT_NEAR(used("SysInfo-UsedProbeEndThresh"), 123.0, 1e-3);

        const double level = dev.GetRegisterValue(RegKind::Input, "Standard-Level").value_or(-1);
        store(number("vrn2L0.ini", "Sip-CalibrationDist"), 0.05f);
        EXPECT_NEAR(dev.GetRegisterValue(RegKind::Input, "Standard-Level").value_or(-1),
                    level + 0.05 * 10000, 1)
            << "in 0.1 mm";

        for (int n : {0, 1, 3}) EXPECT_TRUE(bit(dev, "DevInfo-DeviceHWConfig", n)) << n;
        EXPECT_TRUE(bit(dev, "PEP_Info-PEP_Status", 0)) << "PEPPossible";
        EXPECT_EQ(used("SysInfo-CfgRecommendations"), 15);
        line.reset();
        sim.reset();
    }
    DeviceConfig d = Device("vrn");
    Start(d);
    auto& dev = sim->Device();
    EXPECT_FALSE(bit(dev, "PEP_Info-PEP_Status", 0)) << "no projection before 2A2";
    EXPECT_EQ(dev.GetRegisterValue(RegKind::Input, "SysInfo-CfgRecommendations").value_or(-1), 10)
        << "the near zone and the tank material";
}
