#include "servers/framework/device_change.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/root.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records what it hears, for the test thread to wait on.
class Recorder : public CDeviceChangeListener {
public:
    explicit Recorder(std::string name = "") : name_(std::move(name)) {}
    void OnPortArrival(CHLVString port) override { Note("+" + name_ + std::string(port)); }
    void OnPortRemoval(CHLVString port) override { Note("-" + name_ + std::string(port)); }

    // The events once there are n of them (or what came within a generous bound).
    std::vector<std::string> Wait(size_t n) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, 10s, [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mu_);
        return events_;
    }

private:
    void Note(const std::string& e) {
        std::lock_guard lock(mu_);
        events_.push_back(e);
        cv_.notify_all();
    }
    std::string name_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
};

std::vector<char> PortRecord(const char* name) {
    std::vector<char> rec(offsetof(DEV_BROADCAST_PORT_A, dbcp_name) + std::strlen(name) + 1);
    DEV_BROADCAST_HDR head{DWORD(rec.size()), DBT_DEVTYP_PORT, 0};
    std::memcpy(rec.data(), &head, sizeof head);
    std::strcpy(rec.data() + offsetof(DEV_BROADCAST_PORT_A, dbcp_name), name);
    return rec;
}

class NotifierTest : public ::testing::Test {
protected:
    NotifierTest() : dev_(hv::testing::Root() / "dev") { fs::create_directories(dev_); }
    const fs::path dev_;
};

TEST_F(NotifierTest, ListenersHearPortsThatComeAndGoInTheirOrder) {
    CDeviceChangeNotifier notifier(dev_);
    ASSERT_EQ(notifier.WatchResult(), 0u);
    Recorder a("a:"), b("b:");
    notifier.AddListener(&a);
    notifier.AddListener(&b);
    const std::string node = (dev_ / "ttyUSB0").string();
    std::ofstream(dev_ / "sda1") << "";  // not a port
    std::ofstream(node) << "";
    ASSERT_EQ(a.Wait(1), (std::vector<std::string>{"+a:" + node}));
    fs::remove(node);
    EXPECT_EQ(a.Wait(2), (std::vector<std::string>{"+a:" + node, "-a:" + node}));
    EXPECT_EQ(b.Wait(2), (std::vector<std::string>{"+b:" + node, "-b:" + node}));
    notifier.RemoveListener(&a);
    notifier.RemoveListener(&b);
}

TEST_F(NotifierTest, BroadcastsOfPortsAreHandedOnAndOthersIgnored) {
    CDeviceChangeNotifier notifier(dev_);
    Recorder r;
    notifier.AddListener(&r);
    const auto com7 = PortRecord("COM7");
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR) + 8, DBT_DEVTYP_VOLUME, 0};
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEARRIVAL, &volume));
    EXPECT_TRUE(notifier.OnDeviceChange(0x0007, com7.data()));  // nodes changed: no port news
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEARRIVAL, nullptr));
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com7.data()));
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, com7.data()));
    // A name that runs to the end of its record without a terminator is cut there.
    auto cut = PortRecord("COM12");
    DEV_BROADCAST_HDR head{DWORD(cut.size() - 2), DBT_DEVTYP_PORT, 0};
    std::memcpy(cut.data(), &head, sizeof head);
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEARRIVAL, cut.data()));
    EXPECT_EQ(r.Events(), (std::vector<std::string>{"+COM7", "-COM7", "+COM1"}));
    notifier.RemoveListener(&r);
    // With nobody listening an event is taken and dropped.
    EXPECT_TRUE(notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com7.data()));
    EXPECT_EQ(r.Events().size(), 3u);
}

TEST_F(NotifierTest, AListenerRegisteredTwiceHearsTwiceUntilRemovedOnce) {
    CDeviceChangeNotifier notifier(dev_);
    Recorder twice, other;
    notifier.AddListener(&twice);
    notifier.AddListener(&other);
    notifier.AddListener(&twice);
    const auto com3 = PortRecord("COM3");
    notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com3.data());
    EXPECT_EQ(twice.Events(), (std::vector<std::string>{"+COM3", "+COM3"}));
    notifier.RemoveListener(&twice);
    notifier.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, com3.data());
    EXPECT_EQ(twice.Events(), (std::vector<std::string>{"+COM3", "+COM3", "-COM3"}));
    EXPECT_EQ(other.Events(), (std::vector<std::string>{"+COM3", "-COM3"}));
    notifier.RemoveListener(&twice);
    notifier.RemoveListener(&other);
}

// A handler runs without the notifier's lock: it may wait for another thread that registers
// a listener, and a listener may leave from its own handler.
TEST_F(NotifierTest, HandlersRunWithoutTheNotifiersLock) {
    CDeviceChangeNotifier notifier(dev_);
    Recorder late;
    struct Waiter : CDeviceChangeListener {
        CDeviceChangeNotifier* n;
        Recorder* late;
        void OnPortArrival(CHLVString) override {
            std::thread([&] { n->AddListener(late); }).join();
            n->RemoveListener(this);
        }
    } waiter;
    waiter.n = &notifier;
    waiter.late = &late;
    notifier.AddListener(&waiter);
    const auto com1 = PortRecord("COM1");
    notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com1.data());
    notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com1.data());  // the waiter has left
    EXPECT_EQ(late.Events(), (std::vector<std::string>{"+COM1"}));
    notifier.RemoveListener(&late);
}

// Removing a listener from another thread while its handler runs waits for the handler, so
// the caller may destroy it right after.
TEST_F(NotifierTest, RemovingAListenerWaitsForItsRunningHandler) {
    CDeviceChangeNotifier notifier(dev_);
    struct Slow : CDeviceChangeListener {
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic<bool> done{false};
        void OnPortArrival(CHLVString) override {
            entered.set_value();
            release.get_future().wait();
            done = true;
        }
    } slow;
    notifier.AddListener(&slow);
    const auto com2 = PortRecord("COM2");
    auto delivery = std::async(std::launch::async,
                               [&] { notifier.OnDeviceChange(DBT_DEVICEARRIVAL, com2.data()); });
    slow.entered.get_future().wait();
    auto removal = std::async(std::launch::async, [&] { notifier.RemoveListener(&slow); });
    EXPECT_EQ(removal.wait_for(200ms), std::future_status::timeout);
    slow.release.set_value();
    removal.get();
    EXPECT_TRUE(slow.done);
    delivery.get();
}

TEST(DeviceChangeNotifier, OneInstancePerProcess) {
    auto other =
        std::async(std::launch::async, [] { return CDeviceChangeNotifier::GetInstance(); });
    CDeviceChangeNotifier* mine = CDeviceChangeNotifier::GetInstance();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(other.get(), mine);
    Recorder r;
    mine->AddListener(&r);
    mine->RemoveListener(&r);
}

}  // namespace
