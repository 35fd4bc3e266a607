// The mbsim program as the end-to-end tests start it, and the program functions 13 and 14.
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "testing/hartsim/sim_process.h"
#include "testing/mbsim/tests/fixture.h"

using namespace mbsim_test;

namespace {

std::string Mbsim() {
    return (hv::testing::BuildDir() / "bin" / "mbsim").string();
}

}  // namespace

TEST(MbsimProgram, PrintsEndpointsAndTakesCommands) {
    hv::hartsim::SimProcess p(Mbsim(), {"--ini", DataFile("vrn2A0.ini"), "--address", "9"});
    ASSERT_TRUE(p.Ready());
    ASSERT_FALSE(p.Pty().empty());
    ASSERT_GT(p.TcpPort(), 0);
    ASSERT_GT(p.UdpPort(), 0);
    EXPECT_EQ(p.Command("set hreg 30 12"), "ok\n");
    Net net(p.TcpPort(), false);
    EXPECT_EQ(net.Ask(1, {9, 3, 0, 30, 0, 1}), Cat({0, 1, 0, 0, 0, 5}, {9, 3, 2, 0, 12}));
    Line line(p.Pty());
    EXPECT_EQ(line.Ask(Rtu({9, 3, 0, 1, 0, 1}), 7), Rtu({9, 3, 2, 0, 246}));
    const std::string h = p.Command("history");
    EXPECT_NE(h.find("tcp 0903001E0001\n"), std::string::npos) << h;
    EXPECT_NE(h.find("ok 2"), std::string::npos) << h;
    EXPECT_EQ(p.Command("fault sideways"), "error unknown fault sideways\n");
    EXPECT_EQ(p.Command("dev 3 status"), "error no device 3\n");
    EXPECT_EQ(p.Command("value hreg NoSuchThing"), "error no such register NoSuchThing\n");
    EXPECT_EQ(p.Command("quit"), "ok bye\n");
    EXPECT_EQ(p.Wait(10000), 0);
}

TEST(MbsimProgram, RefusesBadOptions) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--device", "type=vrn,address=300"}, {"--bogus"}}) {
        hv::hartsim::SimProcess p(Mbsim(), args, false);
        EXPECT_EQ(p.Wait(10000), 2) << args[0];
    }
}

// Both simulators read their command lines in one place: the usage, and nothing started.
TEST(SimulatorPrograms, HelpPrintsTheUsageAndEndsWell) {
    for (const char* program : {"mbsim", "hartsim"}) {
        hv::hartsim::SimProcess p((hv::testing::BuildDir() / "bin" / program).string(), {"--help"},
                                  false);
        EXPECT_EQ(p.Line(), std::string("usage: ") + program + " [options]");
        EXPECT_EQ(p.Wait(10000), 0) << program;
    }
}

// A fault named on the command line holds from the first request; an unknown one ends the
// program before it serves anything.
TEST(MbsimProgram, StartsWithTheFaultItIsGiven) {
    hv::hartsim::SimProcess bad(Mbsim(), {"--ini", DataFile("vrn2A0.ini"), "--fault", "sideways"},
                                false);
    EXPECT_EQ(bad.Wait(10000), 2);

    hv::hartsim::SimProcess p(
        Mbsim(), {"--ini", DataFile("vrn2A0.ini"), "--address", "9", "--fault", "silent"});
    ASSERT_TRUE(p.Ready());
    Line line(p.Pty());
    line.Write(Rtu({9, 3, 0, 1, 0, 1}));
    EXPECT_TRUE(ReadSome(line.Fd(), 7, 500).empty());
    EXPECT_EQ(p.Command("fault none"), "ok\n");
    EXPECT_EQ(line.Ask(Rtu({9, 3, 0, 1, 0, 1}), 7), Rtu({9, 3, 2, 0, 246}));
}

TEST(MbsimProgramFunctions, DownloadIsAcknowledgedBusyThenDone) {
    auto sim = StartSim({Device("vrn", 2)}, true, false);
    ASSERT_TRUE(sim);
    Line line(sim->PtyPath());
    sim->Control("program busy 200");
    // Stop: acknowledged, the poll completes it.
    EXPECT_EQ(line.Ask(Rtu({2, 13, 1, 1}), 5), Rtu({2, 0x8D, 5}));
    Bytes a;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        a = line.Ask(Rtu({2, 14}), 5);
        if (a != Rtu({2, 0x8E, 6})) break;  // busy: poll again
    }
    if (a.size() == 5 && a[1] == 14) a = Cat(a, ReadSome(line.Fd(), 2, 5000));
    EXPECT_EQ(a, Rtu({2, 14, 2, 0, 0}));
    EXPECT_NE(sim->Control("program").find("ok stopped"), std::string::npos);
    // A block of four bytes: count byte 7, kind 4, 4 / 2 - 1, 0, the bytes.
    sim->Control("program busy 0");
    EXPECT_EQ(line.Ask(Rtu({2, 13, 7, 4, 1, 0, 1, 2, 3, 4}), 5), Rtu({2, 0x8D, 5}));
    EXPECT_EQ(line.Ask(Rtu({2, 14}), 7), Rtu({2, 14, 2, 0, 0}));
    // A block whose word count byte disagrees with its length.
    EXPECT_EQ(line.Ask(Rtu({2, 13, 7, 4, 2, 0, 1, 2, 3, 4}), 5), Rtu({2, 0x8D, 3}));
    EXPECT_NE(sim->Control("program").find("blocks 1 bytes 4 sum 10"), std::string::npos);
    // An erase failure reported by the poll.
    sim->Control("program error 17");
    EXPECT_EQ(line.Ask(Rtu({2, 13, 1, 2}), 5), Rtu({2, 0x8D, 5}));
    EXPECT_EQ(line.Ask(Rtu({2, 14}), 7), Rtu({2, 14, 2, 0x80, 17}));
}

// A shipped description of the Modbus gauge: live values that follow the level and a
// strapping table.
TEST(MbsimProgram, TheShippedDescriptionHoldsALivingImage) {
    hv::hartsim::SimProcess p(Mbsim(), {"--ini", DataFile("bsk2B8.ini"), "--address", "3"});
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.Command("ramp 5 5 60"), "ok\n");
    EXPECT_EQ(p.Command("value ireg Standard-Level"), "ok 5\n");
    EXPECT_EQ(p.Command("value ireg EchoInf-EchoDist_1"), "ok 15\n");
    EXPECT_EQ(p.Command("value ireg Standard-Volume"), "ok 62.5\n");
    EXPECT_EQ(p.Command("value hreg Vol-StrapTable.Level_3"), "ok 6\n");
}
