#include "platform/serial/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "testing/root.h"

namespace hv::serial {
namespace {

namespace fs = std::filesystem;
using Event = PortWatcher::Event;

// Collects what a watcher reports, for the test thread to wait on.
class Seen {
public:
    PortWatcher::Callback Callback() {
        return [this](Event e, const std::string& path) {
            std::lock_guard lock(mu_);
            events_.emplace_back(e, path);
            cv_.notify_all();
        };
    }
    // The next event, or none within a generous bound.
    std::optional<std::pair<Event, std::string>> Next(int timeoutMs = 10000) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return !events_.empty(); }))
            return std::nullopt;
        auto e = events_.front();
        events_.pop_front();
        return e;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<Event, std::string>> events_;
};

void Touch(const fs::path& p) {
    std::ofstream(p) << "";
}

TEST(PortWatcher, ReportsPortsThatComeAndGo) {
    const fs::path dev = hv::testing::Root() / "dev";
    fs::create_directories(dev);
    Touch(dev / "ttyS0");  // there before the watch: no arrival
    Seen seen;
    PortWatcher watcher(seen.Callback(), dev);
    ASSERT_EQ(watcher.Start(), 0u);

    Touch(dev / "sda1");  // not a serial port
    Touch(dev / "ttyUSB3");
    auto e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->first, Event::Arrival);
    EXPECT_EQ(e->second, (dev / "ttyUSB3").string());

    fs::rename(dev / "ttyUSB3", dev / "ttyACM0");
    e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::make_pair(Event::Removal, (dev / "ttyUSB3").string()));
    e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::make_pair(Event::Arrival, (dev / "ttyACM0").string()));

    fs::remove(dev / "ttyS0");
    e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::make_pair(Event::Removal, (dev / "ttyS0").string()));

    // A node made over an existing one is no second arrival.
    Touch(dev / "ttyACM1");
    fs::rename(dev / "ttyACM1", dev / "ttyACM0");
    e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::make_pair(Event::Arrival, (dev / "ttyACM1").string()));
    e = seen.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, std::make_pair(Event::Removal, (dev / "ttyACM1").string()));
    watcher.Stop();
    EXPECT_FALSE(seen.Next(300));  // sda1 never showed, ttyACM0 did not arrive twice
}

TEST(PortWatcher, StopFromTheCallbackAndAMissingFolder) {
    Seen dummy;
    PortWatcher missing(dummy.Callback(), hv::testing::Root() / "nodev");
    EXPECT_EQ(missing.Start(), DWORD(ERROR_PATH_NOT_FOUND));

    const fs::path dev = hv::testing::Root() / "dev2";
    fs::create_directories(dev);
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    PortWatcher* self = nullptr;
    PortWatcher watcher(
        [&](Event, const std::string&) {
            self->Stop();  // must not wait for itself
            std::lock_guard lock(mu);
            ++calls;
            cv.notify_all();
        },
        dev);
    self = &watcher;
    ASSERT_EQ(watcher.Start(), 0u);
    Touch(dev / "ttyUSB0");
    Touch(dev / "ttyUSB1");
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; }));
    lock.unlock();
    watcher.Stop();
    EXPECT_EQ(calls, 1);  // stopped after the first
}

}  // namespace
}  // namespace hv::serial
