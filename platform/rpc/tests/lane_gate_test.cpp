// The bound on a client's calls out at once: real threads entering and leaving one gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/pool.h"
#include "testing/wait.h"

using hv::rpc::CallGate;
using std::chrono::milliseconds;

namespace {

constexpr auto kNever = std::chrono::seconds(60);  // longer than any test runs
constexpr long kBoundMs = 20000;                   // generous, for loaded machines

}  // namespace

// Threads that never pause between calls still take turns: every one of them gets a room
// again and again, never more calls than rooms are out at once, and nobody waits out the
// wait bound (which is far off), so every turn was handed on.
TEST(LaneGate, ThreadsCallingWithoutPauseTakeTurnsWithinTheRooms) {
    constexpr int kRooms = 2, kThreads = 8, kTurnsEach = 4;
    CallGate gate(kRooms, {milliseconds(6), kNever, kNever, kNever});
    std::atomic<int> inside{0}, most{0}, withoutRoom{0}, short_{kThreads};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            CallGate::Ticket ticket;
            int turns = 0;
            while (!stop.load()) {
                const bool had = ticket.room >= 0;
                gate.Enter(ticket);
                if (ticket.room < 0)
                    ++withoutRoom;
                else if (!had && ++turns == kTurnsEach)
                    --short_;
                const int now = ++inside;
                for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
                }
                --inside;
                gate.Leave(ticket);
            }
            gate.Drop(ticket);
        });
    const bool allHadTurns = hv::testing::WaitUntil([&] { return short_.load() == 0; }, kBoundMs);
    stop = true;
    if (!allHadTurns) gate.Close();  // lets the waiters go
    for (auto& t : threads) t.join();
    EXPECT_TRUE(allHadTurns);
    EXPECT_LE(most.load(), kRooms);
    EXPECT_EQ(withoutRoom.load(), 0);
    EXPECT_EQ(gate.WentWithoutRoom(), 0u);
    EXPECT_EQ(gate.Held(), 0);  // every thread dropped its room
}

// A turn that began while nobody waited is cut to the waiters who came since: each of them
// gets in within about the rotation, well before the wait bound, though the holder's turn
// alone was as long as the rotation when it began.
TEST(LaneGate, WaitersWhoComeDuringATurnGetInWithinTheRotation) {
    constexpr int kWaiters = 3;
    constexpr auto kRotation = milliseconds(600);
    CallGate gate(1, {kRotation, kNever, kNever, kRotation * 3 / 2});
    std::atomic<bool> stop{false};
    std::atomic<int> inTurn{0}, withoutRoom{0};
    // A waiter counts its first turn; the holder's later ones are not counted.
    const auto callUntilStopped = [&](CallGate::Ticket& ticket, bool waiter) {
        while (!stop.load()) {
            const bool had = ticket.room >= 0;
            gate.Enter(ticket);
            if (ticket.room < 0) {
                ++withoutRoom;
            } else if (!had && waiter) {
                ++inTurn;
                waiter = false;
            }
            gate.Leave(ticket);
        }
        gate.Drop(ticket);
    };
    CallGate::Ticket holderTicket;
    gate.Enter(holderTicket);  // its turn begins with nobody waiting
    gate.Leave(holderTicket);
    ASSERT_GE(holderTicket.room, 0);
    std::thread holder([&] { callUntilStopped(holderTicket, false); });
    std::vector<std::thread> waiters;
    for (int t = 0; t < kWaiters; ++t)
        waiters.emplace_back([&] {
            CallGate::Ticket ticket;
            callUntilStopped(ticket, true);
        });
    const bool allIn = hv::testing::WaitUntil(
        [&] { return inTurn.load() >= kWaiters || withoutRoom.load() > 0; }, kBoundMs);
    stop = true;
    holder.join();
    for (auto& t : waiters) t.join();
    EXPECT_TRUE(allIn);
    EXPECT_EQ(withoutRoom.load(), 0);
    EXPECT_EQ(gate.WentWithoutRoom(), 0u);
}

// Threads that make their last call and stay alive hold their rooms until the linger: the
// waiters behind them still get in, round after round, long before the wait bound.
TEST(LaneGate, WaitersBehindThreadsThatAllStopCallingStillGetIn) {
    constexpr int kRooms = 2, kThreads = 8;
    CallGate gate(kRooms, {kNever, milliseconds(5), kNever, kNever});
    std::atomic<int> called{0}, withoutRoom{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            CallGate::Ticket ticket;
            gate.Enter(ticket);
            if (ticket.room < 0) ++withoutRoom;
            gate.Leave(ticket);
            ++called;
            released.wait_for(std::chrono::milliseconds(kBoundMs));  // alive, not calling
            gate.Drop(ticket);
        });
    const bool allCalled = hv::testing::WaitUntil([&] { return called == kThreads; }, kBoundMs);
    if (!allCalled) gate.Close();
    release.set_value();
    for (auto& t : threads) t.join();
    EXPECT_TRUE(allCalled);
    EXPECT_EQ(withoutRoom.load(), 0);
}

// A room comes to a waiter whichever way its holder stops using it: between calls past the
// linger, inside a call past the stall, or by ending. The holder is still at it meanwhile.
TEST(LaneGate, AWaiterGetsTheRoomOfAHolderThatStoppedUsingIt) {
    enum class Holder { kPausesBetweenCalls, kStaysInACall, kEnds };
    struct Case {
        const char* name;
        CallGate::Timing timing;
        Holder holder;
    };
    const Case cases[] = {
        {"pauses between calls",
         {kNever, milliseconds(30), kNever, kNever},
         Holder::kPausesBetweenCalls},
        {"stays in a call", {kNever, kNever, milliseconds(30), kNever}, Holder::kStaysInACall},
        {"ends", {kNever, kNever, kNever, kNever}, Holder::kEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallGate gate(1, c.timing);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> holding{false}, holderDone{false};
        std::thread holder([&] {
            CallGate::Ticket ticket;
            gate.Enter(ticket);
            if (c.holder != Holder::kStaysInACall) gate.Leave(ticket);
            holding = true;
            if (c.holder == Holder::kEnds) {
                // Once the waiter queued, so that the room is handed over, not found free.
                hv::testing::WaitUntil([&] { return gate.Waiting() == 1; }, kBoundMs);
                gate.Drop(ticket);
            } else {
                released.wait_for(std::chrono::milliseconds(kBoundMs));
                if (c.holder == Holder::kStaysInACall) gate.Leave(ticket);
                // Its room went to the waiter: the next call waits its turn and gets one.
                gate.Enter(ticket);
                EXPECT_GE(ticket.room, 0);
                gate.Leave(ticket);
                gate.Drop(ticket);
            }
            holderDone = true;
        });
        EXPECT_TRUE(hv::testing::WaitUntil([&] { return holding.load(); }, kBoundMs));
        CallGate::Ticket mine;
        gate.Enter(mine);
        EXPECT_GE(mine.room, 0);
        if (c.holder != Holder::kEnds) {
            EXPECT_FALSE(holderDone.load());
        }
        gate.Leave(mine);
        gate.Drop(mine);
        release.set_value();
        holder.join();
        EXPECT_EQ(gate.WentWithoutRoom(), 0u);
    }
}

// No waiter waits past the wait bound, nor at all once the gate is closed: it goes on without
// a room while the holder is still in its call.
TEST(LaneGate, AWaiterGoesOnWithoutARoomAtTheBoundOrWhenClosed) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "bound");
        CallGate gate(1, {kNever, kNever, kNever, close ? kNever : milliseconds(30)});
        CallGate::Ticket holder;
        gate.Enter(holder);
        std::atomic<bool> through{false};
        std::thread waiter([&] {
            CallGate::Ticket ticket;
            gate.Enter(ticket);
            EXPECT_LT(ticket.room, 0);
            gate.Leave(ticket);
            through = true;
        });
        if (close) {
            EXPECT_TRUE(hv::testing::WaitUntil([&] { return gate.Waiting() == 1; }, kBoundMs));
            gate.Close();
        }
        EXPECT_TRUE(hv::testing::WaitUntil([&] { return through.load(); }, kBoundMs));
        waiter.join();
        EXPECT_GE(holder.room, 0);
        gate.Leave(holder);
        EXPECT_EQ(gate.WentWithoutRoom(), 1u);
    }
}
