// The hartsim program as the end-to-end tests start it: endpoints on standard output and in
// the info file, control commands on standard input and on the control socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/hartsim/sim_process.h"
#include "testing/hartsim/tests/fixture.h"

using namespace hartsim_test;

namespace {

// The program, started without waiting for its endpoints: the tests read them themselves.
class Program : public hv::hartsim::SimProcess {
public:
    explicit Program(std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / "hartsim").string(), std::move(args),
                     false) {}
    // A command with a one-line answer.
    std::string Command(const std::string& cmd) {
        Send(cmd);
        return Line();
    }
};

std::string Field(const std::string& line, size_t n) {
    std::istringstream in(line);
    std::string w;
    for (size_t i = 0; i <= n && in >> w;) ++i;
    return w;
}

}  // namespace

TEST(HartsimProgram, ServesThePtyAndTakesCommandsOnStandardInput) {
    const std::string info = (hv::testing::Root() / "hartsim.info").string();
    Program p({"--ini", DataFile("vrn2A0.ini"), "--address", "2", "--info", info, "--exit-on-eof"});
    const std::string ptyLine = p.Line(), tcpLine = p.Line(), udpLine = p.Line();
    ASSERT_EQ(ptyLine.rfind("pty /dev/", 0), 0u) << ptyLine;
    EXPECT_EQ(tcpLine.rfind("tcp 127.0.0.1 ", 0), 0u) << tcpLine;
    EXPECT_EQ(udpLine.rfind("udp 127.0.0.1 ", 0), 0u) << udpLine;
    EXPECT_EQ(p.Line(), "ready");
    std::ifstream f(info);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), ptyLine + "\n" + tcpLine + "\n" + udpLine + "\nready\n");

    LineClient line(Field(ptyLine, 1));
    ASSERT_TRUE(line.IsOpen());
    EXPECT_TRUE(line.Exchange(ShortRequest(2, 0)).checkOk);
    HipClient hip(std::stoi(Field(tcpLine, 2)), false);
    EXPECT_TRUE(hip.Initiate(1));

    EXPECT_EQ(p.Command("fault silent"), "ok");
    line.Send(ShortRequest(2, 0));
    EXPECT_FALSE(line.Read(400).complete);
    EXPECT_EQ(p.Command("fault none"), "ok");
    EXPECT_EQ(p.Command("setvalue hreg Sip-TankHeight 12345.5"), "ok");
    EXPECT_EQ(p.Command("value hreg 8"), "ok 12345.5");
    EXPECT_EQ(p.Command("get hreg 1"), "ok 246");
    EXPECT_EQ(p.Command("fault sideways").rfind("error", 0), 0u);
    EXPECT_EQ(p.Command("value hreg 4242").rfind("error", 0), 0u);
    EXPECT_EQ(p.Command("history 1"), "0 -");
    EXPECT_EQ(p.Line().rfind("ok ", 0), 0u);

    p.CloseInput();
    EXPECT_EQ(p.Wait(10000), 0);
}

TEST(HartsimProgram, ControlSocketAndSeveralDevices) {
    const std::string sock = (hv::testing::Root() / "run" / "hartsim.ctl").string();
    Program p({"--device", "type=vrn,address=1,ini=" + DataFile("vrn2A0.ini"), "--device",
               "type=bsk,address=2,id=0x222222,revision=5,ini=" + DataFile("bsk2A0.ini"),
               "--no-hartip", "--control", sock});
    const std::string ptyLine = p.Line();
    ASSERT_EQ(p.Line(), "ready");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, sock.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string cmd = "dev 1 status\n";
    ASSERT_EQ(::write(fd, cmd.data(), cmd.size()), ssize_t(cmd.size()));
    char buf[512] = {};
    pollfd pf{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&pf, 1, 10000), 1);
    ASSERT_GT(::read(fd, buf, sizeof buf - 1), 0);
    EXPECT_NE(std::string(buf).find("type bsk mfr 79 code 237 id 0x222222 address 2 revision 5"),
              std::string::npos)
        << buf;
    ::close(fd);

    LineClient line(Field(ptyLine, 1));
    EXPECT_EQ(line.Exchange(ShortRequest(2, 0)).data.at(2), 237);
    EXPECT_EQ(line.Exchange(ShortRequest(1, 0)).data.at(2), 81);
}

TEST(HartsimProgram, RefusesBadArguments) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                                 {"--address", "64"},
                                                 {"--type", "nonesuch"},
                                                 {"--device", "type=vrn,address=x"},
                                                 {"--ini", "/nonexistent/vrn2A0.ini"},
                                                 {"--data", "/nonexistent"}}) {
        Program p(args);
        EXPECT_NE(p.Wait(10000), 0) << args[0];
    }
}

// The shipped description of the demonstration's transmitter: live values that follow the
// level, a strapping table and the analog output.
TEST(HartsimProgram, TheShippedDescriptionHoldsALivingImage) {
    Program p({"--ini", DataFile("ysl2A0.ini"), "--no-hartip", "--exit-on-eof"});
    while (p.Line() != "ready") {
    }
    ASSERT_EQ(p.Command("ramp 5 5 60"), "ok");
    EXPECT_EQ(p.Command("value ireg Standard-Level"), "ok 5");
    EXPECT_EQ(p.Command("value ireg Standard-Ullage"), "ok 15");
    EXPECT_EQ(p.Command("value ireg EchoInf-EchoDist_1"), "ok 15");
    EXPECT_EQ(p.Command("value ireg AOutInfo-Current"), "ok 8");
    EXPECT_EQ(p.Command("value hreg Vol-StrapTableLength"), "ok 10");
    EXPECT_EQ(p.Command("value hreg Vol-StrapTable.Volume_4"), "ok 100");
    ASSERT_EQ(p.Command("ramp 12 12 60"), "ok");
    EXPECT_EQ(p.Command("value ireg EchoInf-EchoDist_1"), "ok 8");
    // The hold-off distance in use is the one the master stored.
    ASSERT_EQ(p.Command("setvalue hreg Sip-HoldOffDist 0.5"), "ok");
    EXPECT_EQ(p.Command("value ireg MeasInfo-UsedHoldOffDist"), "ok 0.5");
    // Its software version numbers, packed as "2A0" and "1B0" are.
    EXPECT_EQ(p.Command("value ireg DevInfo-ApplSWVerNum"), "ok " + std::to_string(0x02410000));
    EXPECT_EQ(p.Command("value ireg DevInfo-BootSWVerNum"), "ok " + std::to_string(0x01420000));
}

// The threshold curve's raw points follow the level; a point written from outside stays.
// The shipped Vorn holds an echo curve that follows the level and a threshold curve in the
// millivolts its header gives, whose points a backup counts; the threshold stays where it is
// while the level moves, until the master stores a point.
TEST(HartsimProgram, TheEchoAndThresholdCurvesAreTheOnesTheirHeadersDescribe) {
    Program p({"--ini", DataFile("vrn2A0.ini"), "--no-hartip", "--exit-on-eof"});
    while (p.Line() != "ready") {
    }
    const auto words = [&](const std::string& what) {
        std::istringstream in(p.Command("get " + what));
        std::string ok;
        in >> ok;
        std::vector<unsigned long> w;
        for (unsigned long v = 0; in >> v;) w.push_back(v);
        return w;
    };
    const auto dword = [](const std::vector<unsigned long>& w, size_t k) {
        return uint32_t(w.at(2 * k) | w.at(2 * k + 1) << 16);
    };
    const auto asFloat = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    // The echo curve: floats, a bin every 10 cm over the 20 m tank and a metre beyond.
    ASSERT_EQ(p.Command("ramp 5 5 60"), "ok");
    const auto spectrum = words("ireg 51000 18");
    ASSERT_EQ(spectrum.size(), 18u);
    EXPECT_EQ(dword(spectrum, 0), 5u);
    const uint32_t bins = dword(spectrum, 1);
    EXPECT_EQ(bins, 210u);
    EXPECT_FLOAT_EQ(asFloat(dword(spectrum, 3)), 0.1f);
    const auto amplitudes = [&] {
        // A read of the trigger takes the curve of now.
        words("ireg 59998 2");
        std::vector<float> a;
        for (uint32_t from = 0; from < bins; from += 50) {
            const auto w = words("ireg " + std::to_string(51020 + 2 * from) + " 100");
            for (size_t k = 0; k < 50 && from + k < bins; ++k) a.push_back(asFloat(dword(w, k)));
        }
        return a;
    };
    const auto strongest = [](const std::vector<float>& a) {
        return double(std::max_element(a.begin() + 20, a.end()) - a.begin()) * 0.1;
    };
    const std::vector<float> at5 = amplitudes();
    ASSERT_EQ(at5.size(), 210u);
    EXPECT_NEAR(strongest(at5), 15, 0.2);
    EXPECT_GT(*std::max_element(at5.begin(), at5.end()), 1000);
    EXPECT_LT(*std::max_element(at5.begin(), at5.end()), 5000);

    // The threshold curve: packed millivolts over the same bins, counted where a backup reads.
    const auto header = words("ireg 58200 18");
    EXPECT_EQ(dword(header, 0), 4u);
    EXPECT_EQ(dword(header, 1), 210u);
    EXPECT_FLOAT_EQ(asFloat(dword(header, 3)), 0.1f);
    EXPECT_FLOAT_EQ(asFloat(dword(header, 7)), 1.0f);
    EXPECT_EQ(p.Command("value hreg AtcRawHeader-SignalLen"), "ok 210");
    const auto curve = [&] { return words("hreg 50020 20"); };
    const auto before = curve();
    EXPECT_EQ(before, std::vector<unsigned long>(20, 800));
    ASSERT_EQ(p.Command("ramp 15 15 60"), "ok");
    EXPECT_NEAR(strongest(amplitudes()), 5, 0.2);
    EXPECT_EQ(curve(), before);
    ASSERT_EQ(p.Command("setvalue hreg AtcRawData-Point2 1234"), "ok");
    EXPECT_EQ(curve().at(2), 1234u);
}

// A date register of the shipped description holds a date a master can read (month, day, 0,
// years after 1900), not zeros.
TEST(HartsimProgram, TheShippedDateRegisterHoldsADate) {
    std::ifstream in(DataFile("ysl2A0.ini"));
    std::string line, number;
    while (std::getline(in, line) && number.empty())
        if (const size_t at = line.find(",HART-Date,"); at != std::string::npos)
            number = line.substr(at + 11, line.find(',', at + 11) - at - 11);
    ASSERT_FALSE(number.empty());
    Program p({"--ini", DataFile("ysl2A0.ini"), "--no-hartip", "--exit-on-eof"});
    while (p.Line() != "ready") {
    }
    EXPECT_EQ(p.Command("get hreg " + number + " 2"), "ok 271 126");
}

// The loop current and the percent of range follow the output's range as a master stores it
// (a Kelt's and a Vorn's range values, a Ysolde's range of the variable its output carries) and
// the measured value; a Vorn's level stops at the end of its probe.
TEST(HartsimProgram, TheOutputFollowsItsRangeAndTheLevelStaysWhereTheProbeReaches) {
    struct Case {
        const char* file;
        std::vector<std::string> stores;
        double level;     // held by the ramp
        double measured;  // m, the level the device reports
        double current;   // mA
    };
    const Case cases[] = {
        {"klt2D0.ini", {}, 6.25, 6.25, 9.0},
        {"klt2D0.ini", {"setvalue hreg Aout-UpperRangeValue_CH0 12"}, 6.25, 6.25, 12.3333},
        {"ysl2B8.ini", {"setvalue hreg Aout-Level_HiRange 12"}, 6.25, 6.25, 12.3333},
        {"ysl2B8.ini",
         {"setvalue hreg Aout-VarNumberChannel0 1", "setvalue hreg Aout-Ullage_HiRange 16",
          "setvalue hreg Aout-Ullage_LoRange 4"},
         6.25,
         6.25,
         17.0},
        {"ysl2B8.ini", {"setvalue hreg Aout-Level_HiRange 5"}, 6.25, 6.25, 20.0},
        {"vrn2L0.ini",
         {"setvalue hreg DefaultProtected-ProbeLength 10",
          "setvalue hreg Aout-UpperRangeValue_CH0 12"},
         4.6,
         10.0,
         17.3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.stores.empty() ? std::string() : " " + c.stores.back()));
        Program p({"--ini", DataFile(c.file), "--no-hartip", "--exit-on-eof"});
        while (p.Line() != "ready") {
        }
        for (const std::string& store : c.stores) ASSERT_EQ(p.Command(store), "ok") << store;
        ASSERT_EQ(
            p.Command("ramp " + std::to_string(c.level) + " " + std::to_string(c.level) + " 60"),
            "ok");
        const auto number = [&](const std::string& command) {
            const std::string a = p.Command(command);
            return a.rfind("ok ", 0) == 0 ? std::stod(a.substr(3)) : -1.0;
        };
        EXPECT_NEAR(number("variable 0"), c.measured, 1e-4);
        EXPECT_NEAR(number("variable 245"), c.current, 1e-3);
        EXPECT_NEAR(number("value ireg AOutInfo-Current"), c.current, 1e-3);
        EXPECT_NEAR(number("variable 244"), (c.current - 4) / 16 * 100, 1e-2);
    }
}

// What the Vorn measures, in its registers' units, makes up its tank height: the level
// (0.1 mm), the ullage (m) and the distance (mm) of one measurement cycle, in the tank height
// the master last stored.
TEST(HartsimProgram, TheVornsLevelAndUllageMakeUpItsTankHeight) {
    Program p({"--ini", DataFile("vrn2A0.ini"), "--no-hartip", "--exit-on-eof"});
    while (p.Line() != "ready") {
    }
    const auto value = [&](const std::string& reg) {
        const std::string a = p.Command("value " + reg);
        return a.rfind("ok ", 0) == 0 ? std::stod(a.substr(3)) : -1.0;
    };
    // Level, ullage and distance in metres.
    const auto measured = [&] {
        return std::array{value("ireg Standard-Level") / 10000, value("ireg Standard-Ullage"),
                          value("ireg Standard-Distance") / 1000};
    };
    // Within one cycle the level a master reads first and the ullage it reads next belong
    // together, though the level moves.
    ASSERT_EQ(p.Command("freeze 12.2"), "ok");
    const auto first = measured();
    ASSERT_EQ(p.Command("freeze 12.9"), "ok");
    EXPECT_EQ(measured(), first);
    ASSERT_EQ(p.Command("freeze 13.2"), "ok");
    EXPECT_NE(measured()[0], first[0]);

    struct Case {
        const char* store;  // "": as the description's defaults have it
        const char* ramp;
        double height, level;
    };
    for (const Case& c : {Case{"", "ramp 6.25 6.25 60", 20, 6.25},
                          Case{"setvalue hreg Sip-TankHeight_R 15", "ramp 6.25 6.25 60", 15, 6.25},
                          Case{"", "ramp 18 18 60", 15, 15}}) {
        SCOPED_TRACE(std::string(c.store) + " " + c.ramp);
        if (*c.store) {
            ASSERT_EQ(p.Command(c.store), "ok");
        }
        ASSERT_EQ(p.Command(c.ramp), "ok");
        const auto m = measured();
        EXPECT_NEAR(m[0], c.level, 1e-4);
        EXPECT_NEAR(m[0] + m[1], c.height, 1e-4);
        EXPECT_NEAR(m[0] + m[2], c.height, 1e-3);
    }
}

// Without a revision of its own, each device answers command 0 in the revision its family
// speaks at its description's version; one that knows revision 7 switches on the messages
// "HART5" and "HART7", one that does not keeps revision 5.
TEST(HartsimProgram, EachFamilyAnswersItsOwnRevisionAndSwitchesOnTheMessage) {
    struct Case {
        const char* file;
        uint8_t mfr, code;
        uint8_t revision;
    };
    const Case cases[] = {{"ysl2B8.ini", 79, 239, 5}, {"bsk2B8.ini", 79, 237, 5},
                          {"vrn2E0.ini", 38, 81, 5},  {"vrn2L0.ini", 38, 81, 7},
                          {"klt1D0.ini", 38, 67, 5},  {"klt2D0.ini", 38, 67, 7}};
    std::vector<std::string> args{"--no-hartip"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string type = std::string(cases[i].file).substr(0, 3);
        args.insert(args.end(), {"--device", "type=" + type + ",address=" + std::to_string(i) +
                                                 ",id=" + std::to_string(0x100 + i) +
                                                 ",ini=" + DataFile(cases[i].file)});
    }
    Program p(args);
    const std::string ptyLine = p.Line();
    ASSERT_EQ(p.Line(), "ready");
    LineClient line(Field(ptyLine, 1));
    ASSERT_TRUE(line.IsOpen());
    const auto revision = [&](size_t i) {
        const Rx r = line.Exchange(ShortRequest(uint8_t(i), 0));
        return r.complete && r.data.size() > 4 ? int(r.data[4]) : -1;
    };
    const auto message = [&](size_t i, const std::string& text) {
        const Case& k = cases[i];
        return line.Exchange(LongRequest(k.mfr, k.code, uint32_t(0x100 + i), 17,
                                         hv::hartsim::PackAscii(text, 32)));
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(revision(i), cases[i].revision);
        const bool knows7 = cases[i].revision == 7;
        EXPECT_TRUE(message(i, knows7 ? "HART5" : "HART7").checkOk);
        EXPECT_EQ(revision(i), 5);
        EXPECT_TRUE(message(i, "HART7").checkOk);
        EXPECT_EQ(revision(i), knows7 ? 7 : 5);
    }
}
